// COMPARE between instances of one process: the menu, the label, the compared spectrum and its
// clash ranges, and instances that close while they are compared.

#include "editor/AnalysisTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/FerrinScreen.h"

using namespace editortest;
using namespace analysistest;

namespace
{
// Copies of the item fields the tests check, so a list read from one menu stays valid after
// lastMenu is overwritten by the next one.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked, header;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // The iterator stands before the first item until next() is called. It does not enter submenus
    // by default, so the list holds the top-level rows in display order, headers included, and
    // tests can index it by row.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
    }
    return items;
}

// Runs a FerrinScreen without a popup window: showMenu is replaced by a function that keeps the
// menu, its target and the callback. A test can then read the rows and call answer when it likes,
// even after an instance or the screen itself is gone. Extra processors are locals of the tests,
// so they are destroyed before the fixture's screen.
class CompareInstances : public EditorFixture
{
protected:
    std::unique_ptr<FerrinScreen> screen;
    juce::PopupMenu lastMenu;
    juce::Component* lastTarget = nullptr;
    // The callback of the latest menu. It stays set after it is called, so a test can also answer
    // late.
    std::function<void (int)> answer;

    void SetUp() override
    {
        screen = std::make_unique<FerrinScreen> (processor);
        // The same size the screen has inside FerrinContent.
        screen->setSize (1036, 438);
        screen->showMenu = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
        {
            lastMenu = menu;
            lastTarget = options.getTargetComponent();
            answer = std::move (done);
        };
    }

    // Takes the item id a real menu would return: 1000 for Off, 1 and up for the listed instances,
    // 0 for a dismissed menu. A failed ASSERT here leaves this helper but not the calling test.
    void choose (int result)
    {
        screen->showCompareMenu();
        ASSERT_TRUE (answer);
        answer (result);
    }

    /** One editor tick with both instances playing. */
    void tickPlaying (std::vector<FerrinProcessor*> playing, const std::vector<float>& audio, size_t& position)
    {
        // The position moves on after the loop, not inside it, so all the processors hear the same
        // 1600 samples in one tick.
        for (auto* p : playing)
            play (*p, audio, position, 1600);
        position += 1600;
        waitOneTick();
        screen->updateAnalysis();
    }
};

TEST_F (CompareInstances, AloneTheMenuOffersOnlyOff)
{
    screen->showCompareMenu();
    EXPECT_EQ (lastTarget, &screen->comparePill);

    const auto items = itemsOf (lastMenu);
    // ASSERT, because the lines below index the rows and a shorter list would be read past its
    // end.
    ASSERT_EQ (items.size(), 3u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "COMPARE WITH (VOICE VS BEAT)");
    EXPECT_EQ (items[1].id, 1000);
    EXPECT_EQ (items[1].text, "Off");
    EXPECT_TRUE (items[1].ticked);
    // The hint is a row of its own with id -1 and disabled, so it cannot be mistaken for an
    // instance, whose ids start at 1.
    EXPECT_EQ (items[2].id, -1);
    EXPECT_EQ (items[2].text, "(open VEK-FERRIN on the beat or another track)");
    EXPECT_FALSE (items[2].enabled);

    answer (1000);
    // Menu ids and instance ids are separate numbers: menu id 1000 becomes compareInstanceId -1,
    // which means no comparison.
    EXPECT_EQ (screen->compareInstanceId, -1);
    EXPECT_EQ (screen->comparePill.subText, "OFF");
    EXPECT_FALSE (screen->comparePill.isOn);
}

TEST_F (CompareInstances, MenuListsTheOthersByDisplayNameAndAChoiceComparesWithIt)
{
    // Three sources of a display name: beat has one set by hand, pad takes the host's track name,
    // and numbered has neither and falls back to a name that starts with the product's. The menu
    // is expected to list them in this order of construction.
    FerrinProcessor beat, pad;
    beat.setInstanceName ("Beat");
    juce::AudioProcessor::TrackProperties track;
    track.name = "Pad bus";
    pad.updateTrackProperties (track);
    FerrinProcessor numbered;

    screen->showCompareMenu();
    auto items = itemsOf (lastMenu);
    ASSERT_EQ (items.size(), 5u);
    EXPECT_TRUE (items[1].ticked);
    const std::pair<int, FerrinProcessor*> expected[] = { { 1, &beat }, { 2, &pad }, { 3, &numbered } };
    // The header and Off take rows 0 and 1, so menu id n stands in row n + 1: id 1 in row 2, id 3
    // in row 4, five rows in all.
    for (const auto& [index, p] : expected)
    {
        EXPECT_EQ (items[(size_t) index + 1].id, index);
        EXPECT_EQ (items[(size_t) index + 1].text, p->getInstanceDisplayName());
        EXPECT_TRUE (items[(size_t) index + 1].enabled);
        EXPECT_FALSE (items[(size_t) index + 1].ticked);
    }
    EXPECT_EQ (items[2].text, "Beat");
    EXPECT_TRUE (items[4].text.startsWith ("VEK-FERRIN")) << items[4].text;

    // An instance that opens while the menu is up does not shift what the items mean.
    auto lateComer = std::make_unique<FerrinProcessor>();
    // Id 2 must still mean the pad, as it did when the menu was built, although four other
    // instances exist by now.
    answer (2);
    EXPECT_EQ (screen->compareInstanceId, pad.instanceId);
    EXPECT_EQ (screen->comparePill.subText, pad.getInstanceDisplayName());
    EXPECT_TRUE (screen->comparePill.isOn);

    screen->showCompareMenu();
    items = itemsOf (lastMenu);
    EXPECT_FALSE (items[1].ticked);
    // Row 3 is menu id 2, the pad; the tick has moved there from Off.
    EXPECT_TRUE (items[3].ticked);

    answer (0);   // dismissed: nothing changes
    EXPECT_EQ (screen->compareInstanceId, pad.instanceId);

    choose (1000);
    EXPECT_EQ (screen->compareInstanceId, -1);
    EXPECT_EQ (screen->comparePill.subText, "OFF");
    EXPECT_FALSE (screen->comparePill.isOn);
}

// A name of up to 14 characters is shown whole. The longer ones here keep their first 13 and get a
// full stop, so the label is again 14 long: "Drums and bass 1" becomes "Drums and bas" plus the
// stop.
TEST_F (CompareInstances, LongNamesAreShortenedOnThePill)
{
    FerrinProcessor other;
    const std::pair<const char*, const char*> cases[] = {
        { "Drums and bass 1", "Drums and bas." },   // 16 characters
        { "Backing vocals, L", "Backing vocal." },  // 17
        { "Exactly 14 chr", "Exactly 14 chr" },
        { "Beat", "Beat" },
    };

    for (const auto& [name, shown] : cases)
    {
        // The instance is already being compared from the second case on, so choosing it again
        // must still renew the label.
        other.setInstanceName (name);
        choose (1);
        EXPECT_EQ (screen->comparePill.subText, shown) << name;
    }

    // The row is laid out again for the new label.
    other.setInstanceName ("A");
    choose (1);
    const auto narrow = screen->comparePill.getWidth();
    other.setInstanceName ("Eighteen chars abc");
    choose (1);
    EXPECT_EQ (screen->comparePill.subText, "Eighteen char.");
    EXPECT_GT (screen->comparePill.getWidth(), narrow);
}

TEST_F (CompareInstances, ComparedSpectrumAndClashRangesAppearWhileBothPlay)
{
    processor.prepareToPlay (48000.0, 256);
    FerrinProcessor beat;
    beat.prepareToPlay (44100.0, 256);   // another rate beside ours
    choose (1);

    // The same noise on both: they clash wherever the voice is loud enough.
    const auto audio = noise (48000, 0.3f, 3);
    size_t position = 0;

    tickPlaying ({ &processor, &beat }, audio, position);
    // Equal sizes let the two curves be compared index by index, as the peak check below does,
    // although the instances run at different rates.
    EXPECT_EQ (screen->compareSpectrum.size(), screen->outputSpectrum.size());

    for (int t = 0; t < 5; ++t)
        tickPlaying ({ &processor, &beat }, audio, position);

    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE (screen->clashRanges.empty());
    // At most four ranges are reported, each with its low end above 150 Hz and its high end below
    // 8000 Hz.
    EXPECT_LE (screen->clashRanges.size(), 4u);
    for (const auto& [low, high] : screen->clashRanges)
    {
        EXPECT_GT (low, 150.0f);
        EXPECT_LT (high, 8000.0f);
        EXPECT_LT (low, high);
    }

    // Either rate puts a tone at the same place on the screen.
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 48000.0);
    // The beat needs its own samples for 1000 Hz: a cycle is 44.1 samples at its rate and 48 at
    // ours. The 48 kHz tone played at 44.1 kHz would sound at 918.75 Hz and peak elsewhere.
    std::vector<float> beatTone (44100);
    for (size_t i = 0; i < beatTone.size(); ++i)
        beatTone[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 44100.0);

    position = 0;
    // Twelve ticks let the tone take over from the noise that both instances played before.
    for (int t = 0; t < 12; ++t)
    {
        play (processor, tone, position, 1600);
        // 1470 samples at 44.1 kHz last as long as 1600 at 48 kHz, 33.3 ms, so both instances play
        // the same length of time per tick.
        play (beat, beatTone, position, 1470);
        position += 1600;
        waitOneTick();
        screen->updateAnalysis();
    }

    const auto peak = [] (const std::vector<float>& v) { return (int) (std::max_element (v.begin(), v.end()) - v.begin()); };
    EXPECT_NEAR (peak (screen->compareSpectrum), peak (screen->outputSpectrum), 1);
}

TEST_F (CompareInstances, ChoosingAnotherInstanceDropsTheOldCurveAndClashesAtOnce)
{
    processor.prepareToPlay (48000.0, 256);
    FerrinProcessor beat, pad;
    beat.prepareToPlay (48000.0, 256);
    beat.setInstanceName ("Beat");
    pad.setInstanceName ("Pad");
    choose (1);
    ASSERT_EQ (screen->comparePill.subText, "Beat");

    const auto audio = noise (48000, 0.3f, 6);
    size_t position = 0;
    for (int t = 0; t < 6; ++t)
        tickPlaying ({ &processor, &beat }, audio, position);
    ASSERT_FALSE (screen->compareSpectrum.empty());
    ASSERT_FALSE (screen->clashRanges.empty());

    // The pad has not played yet: nothing of the beat may stand under its name.
    choose (2);
    EXPECT_EQ (screen->compareInstanceId, pad.instanceId);
    EXPECT_EQ (screen->comparePill.subText, "Pad");
    // No update runs between the choice and this check, so the choice itself must clear the curve
    // and the ranges.
    EXPECT_TRUE (screen->compareSpectrum.empty());
    EXPECT_TRUE (screen->clashRanges.empty());

    // The beat keeps playing while the pad is silent; its frames must no longer reach the compared
    // curve.
    for (int t = 0; t < 4; ++t)
        tickPlaying ({ &processor, &beat }, audio, position);
    EXPECT_TRUE (screen->compareSpectrum.empty());
    EXPECT_TRUE (screen->clashRanges.empty());
}

TEST_F (CompareInstances, AComparedInstanceThatClosesSwitchesCompareOffAtTheNextTick)
{
    processor.prepareToPlay (48000.0, 256);
    // On the heap, so the test can close the instance while the screen still compares with it.
    auto beat = std::make_unique<FerrinProcessor>();
    beat->prepareToPlay (48000.0, 256);
    beat->setInstanceName ("Beat");
    choose (1);
    ASSERT_EQ (screen->comparePill.subText, "Beat");

    const auto audio = noise (48000, 0.3f, 5);
    size_t position = 0;
    for (int t = 0; t < 4; ++t)
        tickPlaying ({ &processor, beat.get() }, audio, position);
    ASSERT_FALSE (screen->compareSpectrum.empty());

    beat.reset();
    // No audio is played for this tick: noticing that the instance is gone must not depend on new
    // frames.
    screen->updateAnalysis();
    EXPECT_EQ (screen->compareInstanceId, -1);
    EXPECT_EQ (screen->comparePill.subText, "OFF");
    EXPECT_FALSE (screen->comparePill.isOn);
    EXPECT_TRUE (screen->compareSpectrum.empty());

    // The clash ranges are checked one update later than the curve, which is already empty after
    // the first.
    screen->updateAnalysis();
    EXPECT_TRUE (screen->clashRanges.empty());
}

TEST_F (CompareInstances, AnInstanceClosingUnderRunningAudioAndAMenuLeftOpen)
{
    processor.prepareToPlay (48000.0, 256);
    auto beat = std::make_unique<FerrinProcessor>();
    beat->prepareToPlay (48000.0, 256);
    choose (1);

    // The beat's host thread plays while our editor pulls its feed every tick.
    std::atomic<bool> running { true };
    // The thread uses beat and running by reference, so both must outlive it. Until the join
    // below, this test uses EXPECT rather than ASSERT: a fatal failure would return with the
    // thread still joinable, and its destructor would end the process.
    std::thread audioThread ([&]
    {
        const auto audio = noise (4096, 0.3f, 9);
        size_t position = 0;
        while (running)
        {
            play (*beat, audio, position, 256);
            position += 256;
            // A block of 256 samples is 5.3 ms of sound at 48 kHz, so a pause of 0.3 ms makes the
            // blocks come much faster than in real time and overlap the editor's reads more often.
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const auto audio = noise (48000, 0.3f, 5);
    size_t position = 0;
    // Only our own processor is played here; the beat already has its thread, and two threads must
    // not play one processor.
    for (int t = 0; t < 6; ++t)
        tickPlaying ({ &processor }, audio, position);
    EXPECT_FALSE (screen->compareSpectrum.empty());

    // The menu is open on it when it goes; then our editor goes before the menu answers.
    screen->showCompareMenu();
    // The order matters: stop the loop, wait for the thread to end, then destroy the processor it
    // was playing.
    running = false;
    audioThread.join();
    beat.reset();
    screen->updateAnalysis();
    EXPECT_EQ (screen->compareInstanceId, -1);

    answer (1);   // the list still names the closed instance: compare is on for one tick at most
    screen->updateAnalysis();
    EXPECT_EQ (screen->compareInstanceId, -1);
    EXPECT_EQ (screen->comparePill.subText, "OFF");

    screen->showCompareMenu();
    // The fixture still holds the callback of the menu just opened, so it outlives the screen it
    // was made by.
    screen.reset();
    answer (1000);   // the screen is gone: ignored
}
} // namespace
