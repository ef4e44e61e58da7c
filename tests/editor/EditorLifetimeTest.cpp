// The editor's life: opening and closing under running audio, several instances, state changes
// under an open editor, and the window width it keeps.

#include "editor/EditorTestSupport.h"
#include "editor/FerrinEditor.h"
#include "kit/ScaledEditor.h"
#include "processor/ParameterLayout.h"

#include <atomic>
#include <thread>

using namespace editortest;

namespace
{
/** Processes blocks of a sine on its own thread until destroyed, like a host's audio thread. */
class AudioThread
{
public:
    explicit AudioThread (FerrinProcessor& p) : processor (p)
    {
        // Preparing comes before the thread starts, so no block is processed on an unprepared
        // processor. The processor is held by reference and must outlive this object.
        processor.prepareToPlay (48000.0, 256);
        worker = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        // The flag ends the loop after the current block, and the join waits for it. Once the
        // destructor returns, nothing on this thread touches the processor any more.
        running = false;
        worker.join();
    }
    int blocks() const { return processed.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto s = (float) (0.3 * std::sin (phase));
                // The phase runs on across blocks, so the 440 Hz tone has no jump at a block
                // boundary.
                phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            processor.processBlock (buffer, midi);
            ++processed;
            // A block lasts 256 / 48000 s, about 5.3 ms, so a pause of about half a millisecond
            // runs the audio well above real time and gives more chances to collide with the
            // editor.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    FerrinProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> processed { 0 };
    // Started in the constructor body, when the flag and the counter that the loop uses are
    // already initialised.
    std::thread worker;
};

// The caller owns the editor and closes it by dropping the pointer. If the type is wrong, the
// failure is recorded and null is returned.
std::unique_ptr<FerrinEditor> openEditor (FerrinProcessor& p)
{
    auto* editor = dynamic_cast<FerrinEditor*> (p.createEditor());
    EXPECT_NE (editor, nullptr) << "createEditor must give the product's editor";
    return std::unique_ptr<FerrinEditor> (editor);
}

// Calls the timer callback directly, so a test controls the exact number of ticks without running
// a message loop or waiting.
void tick (FerrinEditor& editor, int times = 1)
{
    for (int i = 0; i < times; ++i)
        editor.timerCallback();
}
} // namespace

class EditorLifetimeTest : public EditorFixture
{
};

TEST_F (EditorLifetimeTest, OpensAtTheDesignSizeWithTheProductsAccentsAndTimer)
{
    // The accent colours are shared beyond one editor, so they are cleared first; the check below
    // then shows that opening this editor set them.
    vek::accentColours() = {};
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 700);
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 33);
    EXPECT_TRUE (editor->isResizable());

    auto* content = editor->getFerrinContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (editor->getContent(), content);
    EXPECT_EQ (content->getParentComponent(), editor.get());
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 1100, 700));

    EXPECT_EQ (vek::accentColours().first, juce::Colour (0xffff4fc4));
    EXPECT_EQ (vek::accentColours().second, juce::Colour (0xff4fb8ff));

    // The frame's tick reaches the content: a first tick stores the band count.
    EXPECT_EQ (content->activeBandCount, -1);
    tick (*editor);
    EXPECT_EQ (content->activeBandCount, 0);
}

TEST_F (EditorLifetimeTest, OpenedAndClosedTwoHundredTimesWhileAudioRuns)
{
    setPlain ("b1_on", 1.0f);
    setPlain ("b1_dyn", 1.0f);
    AudioThread audio (processor);

    // Each pass closes its editor at the end of the scope while the audio goes on. The different
    // remainders mix the cases: one to three ticks, a render on each tenth pass, a gain change
    // from -6 to 6 on each seventh.
    for (int i = 0; i < 200; ++i)
    {
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        tick (*editor, 1 + i % 3);
        if (i % 10 == 0)
        {
            editor->getFerrinContent()->selectBand (0);
            render (*editor, 0.25f);
        }
        if (i % 7 == 0)
            setPlain ("b1_gain", (float) (i % 13) - 6.0f);
        // Odd passes close straight after a resize that keeps the design proportions: at i = 1 the
        // size is 801 by 510.
        if (i % 2 == 1)
            editor->setSize (800 + i, juce::roundToInt ((800 + i) * 700.0f / 1100.0f));
    }
    EXPECT_GT (audio.blocks(), 0);
}

TEST_F (EditorLifetimeTest, TwoInstancesWithEditorsAtOnceAndOneClosing)
{
    // The second processor and its audio thread are held by pointer so that they can be destroyed
    // in the middle of the test.
    auto secondOwner = std::make_unique<FerrinProcessor>();
    auto& second = *secondOwner;
    AudioThread audioA (processor);
    auto audioB = std::make_unique<AudioThread> (second);

    auto editorA = openEditor (processor);
    auto editorB = openEditor (second);
    ASSERT_NE (editorA, nullptr);
    ASSERT_NE (editorB, nullptr);
    EXPECT_EQ (vek::accentColours().first, juce::Colour (0xffff4fc4));

    for (int i = 0; i < 20; ++i)
    {
        tick (*editorA);
        tick (*editorB);
    }

    // Each editor edits its own processor only.
    setPlain ("b3_on", 1.0f);
    tick (*editorA);
    tick (*editorB);
    EXPECT_EQ (editorA->getFerrinContent()->activeBandCount, 1);
    EXPECT_EQ (editorB->getFerrinContent()->activeBandCount, 0);

    // The other instance closes completely while this editor keeps ticking.
    editorB.reset();
    audioB.reset();
    secondOwner.reset();
    for (int i = 0; i < 20; ++i)
        tick (*editorA);
    EXPECT_EQ (editorA->getFerrinContent()->activeBandCount, 1);
}

TEST_F (EditorLifetimeTest, StateChangesUnderAnOpenEditorKeepItConsistent)
{
    setPlain ("b2_on", 1.0f);
    juce::MemoryBlock withBand;
    processor.getStateInformation (withBand);

    auto editor = openEditor (processor);
    auto* content = editor->getFerrinContent();

    // A factory preset from the host (program change), then a restored state, then automation.
    content->selectBand (1);
    processor.setCurrentProgram (0);
    tick (*editor);
    // The expected selection is read from the parameter, so the test does not depend on whether
    // the preset has this band on. Parameter IDs count bands from 1 and selectBand from 0, so band
    // 1 here is b2.
    EXPECT_EQ (content->selectedBand, processor.parameters.getRawParameterValue ("b2_on")->load() > 0.5f ? 1 : -1);

    processor.setStateInformation (withBand.getData(), (int) withBand.getSize());
    // The preset may have cleared the selection, so the band is selected again once the restored
    // state has switched it on.
    content->selectBand (1);
    ASSERT_EQ (content->selectedBand, 1);
    setPlain ("b2_on", 0.0f);
    tick (*editor);
    EXPECT_EQ (content->selectedBand, -1);

    // A garbage blob changes nothing.
    const char junk[] = "not a state";
    processor.setStateInformation (junk, (int) sizeof (junk));
    tick (*editor, 3);
    render (*editor, 0.5f);
}

//==============================================================================
TEST_F (EditorLifetimeTest, WindowWidthIsRestoredAndAResizeIsWrittenWhenClosingAtOnce)
{
    const auto file = vek::vek_default::windowSizeFile ("VEK-FERRIN");
    // A width left from an earlier run would be restored on opening and spoil the check for 1100
    // below.
    ASSERT_FALSE (file.exists());

    {
        auto editor = openEditor (processor);
        EXPECT_EQ (editor->getWidth(), 1100);
        // Forty ticks are more than the 30 the frame waits, so a write set off by opening would
        // have happened by now.
        tick (*editor, 40);
        EXPECT_FALSE (file.exists()) << "opening never writes the width";

        editor->setSize (1320, 840);
        tick (*editor, 3);
        EXPECT_FALSE (file.exists()) << "the frame waits 30 ticks";
    } // closed right after the resize
    // Three ticks were too few for the countdown, so this file comes from closing the editor with
    // a width still waiting to be saved.
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString().trim(), "1320");

    {
        auto editor = openEditor (processor);
        // The file holds the width alone. The height follows from the design proportions, 1320 *
        // 700 / 1100 = 840, and the content is scaled by 1320 / 1100 = 1.2.
        EXPECT_EQ (editor->getWidth(), 1320);
        EXPECT_EQ (editor->getHeight(), 840);
        EXPECT_FLOAT_EQ (editor->getFerrinContent()->getTransform().mat00, 1.2f);

        // The frame's own countdown saves a later resize without a close.
        editor->setSize (1650, 1050);
        tick (*editor, 30);
        // Read while the editor is still open, so the write on closing cannot be what saved the
        // width.
        EXPECT_EQ (file.loadFileAsString().trim(), "1650");
    }

    auto editor = openEditor (processor);
    EXPECT_EQ (editor->getWidth(), 1650);
    EXPECT_EQ (editor->getHeight(), 1050);
}
