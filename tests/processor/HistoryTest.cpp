#include "processor/FerrinProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <map>
#include <thread>

namespace
{
using ferrin::testing::sameSetting;

// The processor's history with a clock the test moves by hand.
class History : public ::testing::Test
{
protected:
    History()
    {
        processor.historyClock = [this] { return nowMs.load(); };
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }

    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** One user edit: a gesture on one parameter, then time passes. */
    void edit (const char* id, float plainValue, double thenWaitMs = 500.0)
    {
        setParameterNotifyingHost (param (id), plainValue);
        wait (thenWaitMs);
    }

    void begin (const char* id) { param (id).beginChangeGesture(); }
    void end (const char* id) { param (id).endChangeGesture(); }

    void wait (double ms) { nowMs.store (nowMs.load() + ms); }

    std::atomic<double> nowMs { 10000.0 };
    FerrinProcessor processor;
};

// Counts the gestures each parameter makes.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
            ++perParameter[index];
    }

    int total() const
    {
        int sum = 0;
        for (const auto& [index, count] : perParameter)
            sum += count;
        return sum;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> perParameter;
};
} // namespace

TEST_F (History, FirstGestureAfterConstructionPushesTheSettingBeforeIt)
{
    EXPECT_FALSE (processor.canUndo());
    const auto before = processor.captureParameterSnapshot();

    edit ("b1_gain", 6.0f);
    ASSERT_EQ (processor.getUndoStepCount(), 1);

    processor.undo();
    EXPECT_TRUE (sameSetting (processor.captureParameterSnapshot(), before));
    EXPECT_TRUE (processor.canRedo());
}

TEST_F (History, OverlappingGesturesOfADragAreOneStep)
{
    edit ("b1_on", 1.0f);
    const int steps = processor.getUndoStepCount();

    // A band drag opens gestures on all 16 of a band's parameters and moves a few of them.
    for (const auto* suffix : bandParameterSuffixes)
        begin (("b1_" + juce::String (suffix)).toRawUTF8());
    for (int step = 0; step < 10; ++step)
    {
        param ("b1_freq").setValueNotifyingHost ((float) step / 10.0f);
        param ("b1_gain").setValueNotifyingHost ((float) step / 20.0f);
        wait (16.0);
    }
    for (const auto* suffix : bandParameterSuffixes)
        end (("b1_" + juce::String (suffix)).toRawUTF8());

    EXPECT_EQ (processor.getUndoStepCount(), steps + 1);
}

TEST_F (History, GesturesCloserThan120MsJoinTheStepBeforeThem)
{
    const struct { double gapMs; int newSteps; } cases[] = {
        { 0.0, 0 }, { 100.0, 0 }, { 120.0, 0 }, { 120.5, 1 }, { 200.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        edit ("b2_gain", 1.0f, 0.0);
        const int steps = processor.getUndoStepCount();

        wait (c.gapMs);
        edit ("b2_gain", 2.0f, 1000.0);
        EXPECT_EQ (processor.getUndoStepCount(), steps + c.newSteps);
    }
}

TEST_F (History, KeepsTheNewest100Steps)
{
    // 101 steps: step k sets b3_gain to k / 10 dB. Undo can go back to 0.1 dB, the setting
    // from before step 2; the setting before step 1 (0 dB) is gone.
    for (int k = 1; k <= 101; ++k)
        edit ("b3_gain", (float) k / 10.0f);

    EXPECT_EQ (processor.getUndoStepCount(), 100);

    for (int k = 0; k < 100; ++k)
        processor.undo();

    EXPECT_FALSE (processor.canUndo());
    EXPECT_NEAR (plain ("b3_gain"), 0.1f, 1.0e-4f);
    EXPECT_EQ (processor.getRedoStepCount(), 100);
}

TEST_F (History, UndoRedoRoundTripAndANewStepClearsRedo)
{
    edit ("b4_on", 1.0f);
    edit ("b4_gain", -3.0f);
    edit ("b4_freq", 2500.0f);
    const auto latest = processor.captureParameterSnapshot();

    processor.undo();
    processor.undo();
    EXPECT_EQ (processor.getUndoStepCount(), 1);
    EXPECT_EQ (processor.getRedoStepCount(), 2);
    EXPECT_FLOAT_EQ (plain ("b4_gain"), 0.0f);

    processor.redo();
    processor.redo();
    EXPECT_TRUE (sameSetting (processor.captureParameterSnapshot(), latest));
    EXPECT_EQ (processor.getUndoStepCount(), 3);
    EXPECT_EQ (processor.getRedoStepCount(), 0);

    processor.undo();
    edit ("b5_on", 1.0f);
    EXPECT_FALSE (processor.canRedo());

    // Empty stacks: nothing happens.
    FerrinProcessor fresh;
    const auto untouched = fresh.captureParameterSnapshot();
    fresh.undo();
    fresh.redo();
    EXPECT_TRUE (sameSetting (fresh.captureParameterSnapshot(), untouched));
}

TEST_F (History, OwnWritesPushNoStepsAndTouchOnlyWhatDiffers)
{
    edit ("b6_on", 1.0f);
    edit ("b6_gain", 4.0f);
    edit ("b6_q", 2.0f);
    const int steps = processor.getUndoStepCount();

    GestureCounter gestures (processor);
    processor.undo();
    EXPECT_EQ (gestures.total(), 1);   // only "q" differs from the step before
    EXPECT_EQ (gestures.perParameter[param ("b6_q").getParameterIndex()], 1);

    processor.redo();
    processor.toggleCompareSlot();     // B is a copy of A: nothing to write
    processor.toggleCompareSlot();
    EXPECT_EQ (gestures.total(), 2);

    // The two switches are one step each, the undo and redo none.
    EXPECT_EQ (processor.getUndoStepCount(), steps + 2);

    // A snapshot of another size is refused.
    auto wrong = processor.captureParameterSnapshot();
    wrong.pop_back();
    std::fill (wrong.begin(), wrong.end(), 0.0f);
    processor.applyParameterSnapshot (wrong);
    EXPECT_FLOAT_EQ (plain ("b6_gain"), 4.0f);
}

TEST_F (History, CompareSlotSwitches)
{
    setParameterNotifyingHost (param ("phase"), 0.0f);
    setParameterNotifyingHost (param ("lpres"), 1.0f);
    wait (500.0);

    // A active, B empty: B becomes a copy, nothing changes.
    edit ("b7_gain", 5.0f);
    auto settingA = processor.captureParameterSnapshot();
    processor.toggleCompareSlot();
    EXPECT_EQ (processor.getActiveCompareSlot(), 1);
    EXPECT_TRUE (processor.isCompareSlotFilled (0));
    EXPECT_TRUE (processor.isCompareSlotFilled (1));
    EXPECT_TRUE (sameSetting (processor.captureParameterSnapshot(), settingA));

    // B active, A filled: A's settings come back, phase mode and resolution stay.
    wait (500.0);
    edit ("b7_gain", -8.0f);
    edit ("phase", 1.0f);
    edit ("lpres", 3.0f);
    processor.toggleCompareSlot();
    EXPECT_EQ (processor.getActiveCompareSlot(), 0);
    EXPECT_FLOAT_EQ (plain ("b7_gain"), 5.0f);
    EXPECT_FLOAT_EQ (plain ("phase"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("lpres"), 3.0f);

    // A active, B filled: B's settings come back, phase mode and resolution stay.
    wait (500.0);
    edit ("phase", 0.0f);
    edit ("lpres", 0.0f);
    processor.toggleCompareSlot();
    EXPECT_EQ (processor.getActiveCompareSlot(), 1);
    EXPECT_FLOAT_EQ (plain ("b7_gain"), -8.0f);
    EXPECT_FLOAT_EQ (plain ("phase"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("lpres"), 0.0f);

    // Undo right after a switch: the settings before it, the active slot unchanged.
    processor.undo();
    EXPECT_FLOAT_EQ (plain ("b7_gain"), 5.0f);
    EXPECT_EQ (processor.getActiveCompareSlot(), 1);
}

TEST_F (History, UndoRedoAndSwitchesBringBackExactlyWhatTheyStored)
{
    // Settings a host wrote, switches and choices between their steps included, come back
    // exactly; so does a frequency a hair above another, closer to it than any tolerance.
    juce::Random random (5);
    const auto hostWritesEverything = [&] (float freqNormalised)
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        param ("b1_freq").setValueNotifyingHost (freqNormalised);
        return processor.captureParameterSnapshot();
    };

    const auto first = hostWritesEverything (1.0e-8f);
    edit ("b2_gain", 5.0f);   // one step, holding `first`
    const auto second = hostWritesEverything (5.0e-8f);

    const auto freq = (size_t) param ("b1_freq").getParameterIndex();
    ASSERT_NE (first[freq], second[freq]);
    ASSERT_LT (std::abs (first[freq] - second[freq]), 1.0e-7f);

    processor.undo();
    EXPECT_TRUE (processor.captureParameterSnapshot() == first);
    processor.redo();
    EXPECT_TRUE (processor.captureParameterSnapshot() == second);

    processor.toggleCompareSlot();   // A holds `second`; B, a copy, is active
    const auto third = hostWritesEverything (0.25f);
    processor.toggleCompareSlot();

    auto backToA = second;
    for (const char* kept : { "phase", "lpres" })
    {
        const auto index = (size_t) param (kept).getParameterIndex();
        backToA[index] = third[index];
    }
    EXPECT_TRUE (processor.captureParameterSnapshot() == backToA);

    processor.toggleCompareSlot();
    EXPECT_TRUE (processor.captureParameterSnapshot() == third);
}

TEST_F (History, CopyToTheOtherSlotThenSwitchChangesNothing)
{
    edit ("b8_gain", 3.0f);
    processor.toggleCompareSlot();
    edit ("b8_gain", -3.0f);
    const int steps = processor.getUndoStepCount();

    processor.copyToOtherCompareSlot();
    EXPECT_EQ (processor.getUndoStepCount(), steps);
    EXPECT_EQ (processor.getActiveCompareSlot(), 1);

    const auto live = processor.captureParameterSnapshot();
    processor.toggleCompareSlot();
    EXPECT_TRUE (sameSetting (processor.captureParameterSnapshot(), live));
    EXPECT_EQ (processor.getActiveCompareSlot(), 0);
}

TEST_F (History, AGestureJustAfterASwitchJoinsTheSwitchStep)
{
    processor.toggleCompareSlot();
    const int steps = processor.getUndoStepCount();

    wait (60.0);
    edit ("b9_gain", 2.0f);
    EXPECT_EQ (processor.getUndoStepCount(), steps);

    wait (200.0);
    edit ("b9_gain", 3.0f);
    EXPECT_EQ (processor.getUndoStepCount(), steps + 1);
}

TEST_F (History, AFactoryPresetIsOneStep)
{
    edit ("b10_on", 1.0f);
    const auto before = processor.captureParameterSnapshot();
    const int steps = processor.getUndoStepCount();

    processor.presetManager.applyFactoryPreset (4);   // hundreds of gestures, all within 120 ms
    EXPECT_EQ (processor.getUndoStepCount(), steps + 1);

    processor.undo();
    EXPECT_TRUE (sameSetting (processor.captureParameterSnapshot(), before));
}

TEST_F (History, AStateLoadStartsAfresh)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    edit ("b11_gain", 1.0f);
    edit ("b11_gain", 2.0f);
    processor.undo();
    processor.toggleCompareSlot();
    ASSERT_TRUE (processor.canUndo());

    begin ("b12_gain");   // a gesture still open across the load stays counted
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_FALSE (processor.canUndo());
    EXPECT_FALSE (processor.canRedo());
    EXPECT_FALSE (processor.isCompareSlotFilled (0));
    EXPECT_FALSE (processor.isCompareSlotFilled (1));
    EXPECT_EQ (processor.getActiveCompareSlot(), 0);

    wait (500.0);
    edit ("b12_q", 3.0f);   // joins the open gesture: no step of its own
    EXPECT_FALSE (processor.canUndo());
    end ("b12_gain");
    wait (500.0);
    edit ("b12_q", 4.0f);
    EXPECT_TRUE (processor.canUndo());
}

// A host saving, restoring and picking programs on its own thread while the editor works the
// history on the message thread: nothing may crash, and the gesture bookkeeping must come out
// balanced (a later edit still makes a step).
TEST_F (History, HostThreadAndEditorThreadShareTheHistorySafely)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        for (int round = 0; ! stop.load(); ++round)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            if (round % 3 == 0)
                processor.setStateInformation (state.getData(), (int) state.getSize());
            else if (round % 3 == 1)
                processor.setCurrentProgram (round % processor.getNumPrograms());
            juce::ignoreUnused (processor.presetManager.getCurrentPresetName());
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        setParameterNotifyingHost (param ("b13_gain"), (float) (round % 30) - 15.0f);
        wait (200.0);
        switch (round % 5)
        {
            case 0: processor.undo(); break;
            case 1: processor.redo(); break;
            case 2: processor.toggleCompareSlot(); break;
            case 3: processor.copyToOtherCompareSlot(); break;
            default: juce::ignoreUnused (processor.canUndo(), processor.canRedo(), processor.getActiveCompareSlot()); break;
        }
        processor.presetManager.setCurrentPresetName ("Editor " + juce::String (round));
    }

    stop = true;
    host.join();

    processor.setStateInformation (state.getData(), (int) state.getSize());
    wait (500.0);
    edit ("b14_gain", 1.0f);
    EXPECT_EQ (processor.getUndoStepCount(), 1);
}
