// The EQ MATCH panel: a reference from another instance, LEARN on both, the proposals, APPLY as
// one undo step and with too few free bands, the status texts and the instance menu.

#include "editor/AnalysisTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"
#include "editor/SpectrumAnalyser.h"

using namespace editortest;
using namespace analysistest;

namespace
{
// Counts the switched-on bands by reading the parameters b1_on to b24_on. An ID that does not
// exist gives a null pointer and counts as off, so a renamed parameter would show up as a low
// count, not as a crash.
int bandsOn (FerrinProcessor& p)
{
    int count = 0;
    for (int b = 1; b <= 24; ++b)
        if (auto* v = p.parameters.getRawParameterValue ("b" + juce::String (b) + "_on"))
            count += v->load() > 0.5f ? 1 : 0;
    return count;
}

// Opens a full screen on the fixture's processor and works the panel as a user would, with clicks.
// Popup menus are caught instead of shown, the history clock is set by hand, and audio is fed in
// blocks followed by one analysis tick, so a test decides when anything happens.
class MatchPanelTest : public EditorFixture
{
protected:
    // The time the processor's history sees. It stands still until a test moves it.
    double now = 1.0e6;
    std::unique_ptr<FerrinScreen> screen;
    // Points into the screen, which owns the panel, so it must not be used after screen.reset().
    MatchPanel* panel = nullptr;
    juce::PopupMenu lastMenu;
    // The callback of the last opened menu. Calling it with an item ID stands for choosing that
    // item, and 0 stands for closing the menu without a choice.
    std::function<void (int)> answer;

    void SetUp() override
    {
        // Set before the screen is built, so whatever the screen does to the history already runs
        // on the test's clock.
        processor.historyClock = [this] { return now; };
        screen = std::make_unique<FerrinScreen> (processor);
        screen->setSize (1036, 438);
        panel = screen->matchPanel.get();
        // Keeps the menu and its callback and returns at once. A real popup would wait for a user
        // and stall the test.
        panel->showMenu = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void (int)> done)
        {
            lastMenu = menu;
            answer = std::move (done);
        };
        // Opens the panel through the pill on the screen, so the pill's own state is set as well.
        // The test about CLOSE relies on that.
        screen->matchPill.mouseUp (mouseEvent (screen->matchPill, { 4.0f, 4.0f }));
        ASSERT_TRUE (panel->isVisible());
    }

    // Calls mouseUp directly at the component's centre, without a mouseDown and without going
    // through the window, so the component need not be on screen.
    static void click (juce::Component& c) { c.mouseUp (mouseEvent (c, c.getLocalBounds().getCentre().toFloat())); }

    /** Ticks with our voice (white noise) and the other's track (noise through a low shelf) playing. */
    void playAndTick (FerrinProcessor& other, int ticks)
    {
        // Static, so the noise is made once per test run and shared by the tests. The different
        // last arguments keep voice and reference from being the same signal.
        static const auto voice = noise (48000, 0.3f, 1);
        static const auto dark = []
        {
            auto n = noise (48000, 0.3f, 2);
            // A one-pole low-pass: the state moves 15 % of the way to the input, and that state
            // replaces the sample. A single 1 followed by zeros becomes 0.15, 0.1275, 0.108 and so
            // on. This makes the other track clearly darker than the voice.
            float state = 0.0f;
            for (auto& s : n)
                s = state += 0.15f * (s - state);
            return n;
        }();

        // Both processors get their block before the wait and the update, so one tick sees new
        // audio on both sides. 1600 samples are a thirtieth of a second at 48 kHz.
        for (int t = 0; t < ticks; ++t)
        {
            play (processor, voice, position, 1600);
            play (other, dark, position, 1600);
            position += 1600;
            waitOneTick();
            screen->updateAnalysis();
        }
    }

    // Opens the instance menu and picks item 1, the first other instance. Another processor must
    // already exist, otherwise the menu holds only a disabled line.
    void linkFirstOther()
    {
        click (panel->fromInstanceButton);
        ASSERT_TRUE (answer);
        answer (1);
    }

    // Samples played so far. It carries on across calls of playAndTick, so a later call continues
    // the signal instead of starting it again.
    size_t position = 0;
};

TEST_F (MatchPanelTest, StartsEmptyWithItsControls)
{
    EXPECT_EQ (panel->displayFrequencies.size(), 220u);
    EXPECT_NEAR (panel->displayFrequencies.front(), 30.0f, 1e-4f);
    EXPECT_NEAR (panel->displayFrequencies.back(), 18000.0f, 0.1f);
    EXPECT_EQ (panel->amountSlider.getValue(), 70.0);
    EXPECT_EQ (panel->bandsSlider.getValue(), 6.0);
    EXPECT_EQ (panel->bandsSlider.getMinimum(), 1.0);
    EXPECT_EQ (panel->bandsSlider.getMaximum(), 12.0);
    EXPECT_FALSE (panel->isThreadRunning());
    EXPECT_EQ (panel->getThreadName(), "VEK-FERRIN match");
    EXPECT_EQ (panel->getStatusText(), "Needs a reference and your voice");

    // The buttons' text and enabled state are set in tick(), so it has to run before they are
    // checked.
    panel->tick();
    EXPECT_FALSE (panel->applyButton.enabled);
    EXPECT_EQ (panel->learnButton.text, "LEARN");

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &panel->loadFileButton, { 16, 58, 104, 24 } },  { &panel->fromInstanceButton, { 126, 58, 126, 24 } },
        { &panel->learnButton, { 16, 122, 104, 24 } },    { &panel->amountSlider, { 90, 164, 170, 18 } },
        { &panel->bandsSlider, { 90, 186, 170, 18 } },    { &panel->applyButton, { 16, 216, 104, 26 } },
        { &panel->closeButton, { 372 - 96, 216, 80, 26 } },
    };
    for (const auto& [child, bounds] : layout)
        EXPECT_EQ (child->getBounds(), bounds);
}

TEST_F (MatchPanelTest, InstanceMenuListsTheOthers)
{
    click (panel->fromInstanceButton);
    // No other instance exists yet, so the menu has just a heading and one disabled line with ID
    // -1.
    juce::PopupMenu::MenuItemIterator alone (lastMenu);
    ASSERT_TRUE (alone.next());
    EXPECT_EQ (alone.getItem().text, "OTHER VEK-FERRIN IN THIS SESSION");
    ASSERT_TRUE (alone.next());
    EXPECT_EQ (alone.getItem().itemID, -1);
    EXPECT_EQ (alone.getItem().text, "(open VEK-FERRIN on another track)");
    EXPECT_FALSE (alone.getItem().isEnabled);
    EXPECT_FALSE (alone.next());
    // -1 is the ID of the disabled line and also the value for no link, so answering with it must
    // leave the panel unlinked.
    answer (-1);
    EXPECT_EQ (panel->linkedInstanceId, -1);

    // These appear in the menu in the order they were made, so item 1 is a and item 2 is b.
    FerrinProcessor a, b;
    b.setInstanceName ("Reference mix");
    linkFirstOther();
    EXPECT_EQ (panel->linkedInstanceId, a.instanceId);
    EXPECT_EQ (panel->referenceName, a.getInstanceDisplayName());
    EXPECT_EQ (panel->getStatusText(), "Press LEARN while both tracks play");

    click (panel->fromInstanceButton);
    // Collects text and tick mark without the heading, which leaves just the instances to compare.
    std::vector<std::pair<juce::String, bool>> listed;
    for (juce::PopupMenu::MenuItemIterator it (lastMenu); it.next();)
        if (! it.getItem().isSectionHeader)
            listed.push_back ({ it.getItem().text, it.getItem().isTicked });
    ASSERT_EQ (listed.size(), 2u);
    EXPECT_EQ (listed[0], std::make_pair (a.getInstanceDisplayName(), true));
    EXPECT_EQ (listed[1], std::make_pair (juce::String ("Reference mix"), false));

    answer (0);   // dismissed
    EXPECT_EQ (panel->linkedInstanceId, a.instanceId);

    click (panel->fromInstanceButton);
    // Destroys the panel while its menu is still open and its callback is held here. The call that
    // follows must notice this and do nothing; using the dead panel would crash the test.
    screen.reset();
    answer (2);   // the editor has gone
}

TEST_F (MatchPanelTest, LearningFromAnotherInstanceProposesBandsThatApplyAsOneUndoStep)
{
    processor.prepareToPlay (48000.0, 256);
    FerrinProcessor other;
    // A different sample rate from ours, so both spectra must be turned into curves with their own
    // rate. With one rate for both, the same bin would stand for the wrong frequency on one side.
    other.prepareToPlay (44100.0, 256);
    linkFirstOther();

    click (panel->learnButton);
    EXPECT_TRUE (screen->analyser.learning);
    // The click changes the learning state, and the tick brings the button's text and light in
    // line with it.
    panel->tick();
    EXPECT_EQ (panel->learnButton.text, "STOP");
    EXPECT_TRUE (panel->learnButton.lit);

    // 45 blocks of 1600 samples are 72000 samples, or 1.5 s at 48 kHz. That leaves room for
    // several refreshes and for the 30 frames checked below.
    playAndTick (other, 45);
    EXPECT_FALSE (panel->proposals.empty());   // refreshed while learning
    EXPECT_GE (screen->analyser.getLearnedFrames(), 30);

    click (panel->learnButton);
    EXPECT_FALSE (screen->analyser.learning);
    panel->tick();
    EXPECT_EQ (panel->learnButton.text, "LEARN");
    ASSERT_FALSE (panel->proposals.empty());
    // The BANDS slider stands at 6 by default, which limits the list.
    EXPECT_LE (panel->proposals.size(), 6u);
    EXPECT_EQ (panel->voiceCurve.size(), 220u);
    EXPECT_EQ (panel->referenceCurve.size(), 220u);
    EXPECT_EQ (panel->targetCurve.size(), 220u);
    EXPECT_TRUE (panel->applyButton.enabled);
    EXPECT_EQ (panel->getStatusText(), "Press LEARN while both tracks play");   // the last event's text

    // The reference is darker: the fit cuts the highs (or lifts the lows).
    EXPECT_LT (panel->targetCurve[200] - panel->targetCurve[40], -3.0f);

    // A copy, so the comparison below uses the list as it was before APPLY, whatever the click
    // does to it.
    const auto proposals = panel->proposals;
    const int undoBefore = processor.getUndoStepCount();
    // Moves the history clock on, so APPLY happens at a later time than the set-up.
    now += 1000.0;
    click (panel->applyButton);
    // The bands were off at the start, so the number now on must equal the number of proposals.
    EXPECT_EQ (bandsOn (processor), (int) proposals.size());
    const auto added = (int) proposals.size();
    EXPECT_EQ (panel->getStatusText(),
               "Added " + juce::String (added) + (added == 1 ? " band" : " bands") + ". Undo with Ctrl+Z.");

    // With the bands free from the start, proposal i lands in band i + 1.
    for (int i = 0; i < added; ++i)
    {
        const auto prefix = "b" + juce::String (i + 1) + "_";
        EXPECT_NEAR (plain (prefix + "type"), (float) proposals[(size_t) i].type, 1e-4f) << i;
        // The tolerance is 1 % of the frequency, 10 Hz at 1 kHz, because the value passes through
        // a parameter's range and back.
        EXPECT_NEAR (plain (prefix + "freq"), proposals[(size_t) i].frequencyHz, proposals[(size_t) i].frequencyHz * 0.01f) << i;
        EXPECT_NEAR (plain (prefix + "gain"), proposals[(size_t) i].gainDb, 0.05f) << i;
        EXPECT_NEAR (plain (prefix + "dyn"), 0.0f, 1e-6f) << i;
    }

    // Many parameters changed, yet they must count as one step, so the single undo() below takes
    // away the bands together.
    EXPECT_EQ (processor.getUndoStepCount(), undoBefore + 1);
    processor.undo();
    EXPECT_EQ (bandsOn (processor), 0);
}

TEST_F (MatchPanelTest, ApplyWithTooFewFreeBandsAddsWhatFitsAndSaysSo)
{
    // Leaves exactly the bands 22, 23 and 24 free.
    for (int b = 1; b <= 21; ++b)
        setPlain ("b" + juce::String (b) + "_on", 1.0f);

    // Written straight into the panel, so the test needs no audio. The fields are type, frequency,
    // gain and Q, and there are two more proposals than free bands.
    panel->proposals = { { 0, 300.0f, -3.0f, 1.0f }, { 0, 800.0f, 2.0f, 2.0f }, { 2, 6000.0f, 3.0f, 0.71f },
                         { 0, 2000.0f, 1.0f, 1.5f }, { 1, 100.0f, -2.0f, 0.71f } };
    panel->tick();   // APPLY is enabled while there are proposals

    click (panel->applyButton);
    EXPECT_EQ (bandsOn (processor), 24);
    EXPECT_EQ (panel->getStatusText(), "Added 3 bands. Undo with Ctrl+Z.");
    // Proposals 1 to 3 fill bands 22 to 24, so band 22 holds the one at 300 Hz and band 24 the
    // shelf of type 2. The last two are left out.
    EXPECT_NEAR (plain ("b22_freq"), 300.0f, 1.0f);
    EXPECT_NEAR (plain ("b24_type"), 2.0f, 1e-4f);   // in proposal order

    // The proposals remain after APPLY, so a second click tries again and finds no band to use.
    click (panel->applyButton);
    EXPECT_EQ (panel->getStatusText(), "No free bands left (24 max)");

    // Frees one band in the middle. The search for a free band has to find it there, and it takes
    // the first proposal again, not the fourth.
    setPlain ("b5_on", 0.0f);
    click (panel->applyButton);
    EXPECT_EQ (panel->getStatusText(), "Added 1 band. Undo with Ctrl+Z.");
    EXPECT_NEAR (plain ("b5_freq"), 300.0f, 1.0f);

    panel->proposals.clear();
    click (panel->applyButton);   // disabled, and nothing to do
    // The text is unchanged because a click without proposals is ignored and does not report a new
    // result.
    EXPECT_EQ (panel->getStatusText(), "Added 1 band. Undo with Ctrl+Z.");
}

TEST_F (MatchPanelTest, StopEndsTheLinkedInstancesLearningToo)
{
    processor.prepareToPlay (48000.0, 256);
    FerrinProcessor other;
    other.prepareToPlay (48000.0, 256);
    linkFirstOther();
    click (panel->learnButton);
    playAndTick (other, 12);

    double rate = 0.0;
    // Gives the other instance's analyser, or null if it cannot be reached. It is fetched again
    // before later checks, so the test does not rely on an old pointer.
    auto* linked = subscribeInstanceFeed (instanceRegistry(), other.instanceId, rate);
    ASSERT_NE (linked, nullptr);
    // Shows that LEARN started the other side too. Without this the check after STOP could pass
    // with nothing having been started.
    ASSERT_TRUE (linked->learning);

    click (panel->learnButton);   // STOP
    EXPECT_FALSE (screen->analyser.learning);
    linked = subscribeInstanceFeed (instanceRegistry(), other.instanceId, rate);
    ASSERT_NE (linked, nullptr);
    EXPECT_FALSE (linked->learning);

    // The reference side keeps what it learned and adds nothing while its track plays on.
    const auto learned = linked->getLearnedFrames();
    // 12 ticks must have given at least the 8 frames a curve needs, so there is something that
    // could be lost or added to.
    EXPECT_GE (learned, 8);
    for (int t = 0; t < 6; ++t)
    {
        playAndTick (other, 1);
        // Subscribing again while the track plays on must neither restart the learning nor clear
        // what was learned.
        subscribeInstanceFeed (instanceRegistry(), other.instanceId, rate);
    }
    linked = subscribeInstanceFeed (instanceRegistry(), other.instanceId, rate);
    ASSERT_NE (linked, nullptr);
    EXPECT_EQ (linked->getLearnedFrames(), learned);
}

TEST_F (MatchPanelTest, LinkingAnInstanceDropsTheFileReferenceForGood)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("reference.wav");
    ASSERT_TRUE (writeWav (file, noise (48000 * 2, 0.3f, 4), 48000.0));
    panel->referenceFileChosen (file);
    // The file is read on another thread, so the test waits up to 20 s for it to finish. The tick
    // after that takes the result over into the curve.
    ASSERT_TRUE (waitFor ([this] { return ! panel->reading.load(); }, 20000));
    panel->tick();

    // The file's curve: its spectrum in third octaves at the panel's frequencies.
    std::vector<float> fileSpectrum;
    double fileRate = 0.0;
    {
        // The reading thread writes these under the same lock. The values are copied out so that
        // the lock is not held while the curve is calculated below.
        const juce::ScopedLock sl (panel->lock);
        fileSpectrum = panel->referenceSpectrum;
        fileRate = panel->referenceSampleRate;
    }
    ASSERT_EQ (fileSpectrum.size(), (size_t) SpectrumAnalyser::numBins);
    // Exact equality is right here, since the same function runs on the same numbers in both
    // places.
    EXPECT_EQ (panel->referenceCurve, smoothSpectrumOctaves (fileSpectrum, fileRate, panel->displayFrequencies, 1.0f / 3.0f));

    // Another instance as the reference: the file's spectrum goes at once...
    auto other = std::make_unique<FerrinProcessor>();
    linkFirstOther();
    EXPECT_TRUE (panel->referenceCurve.empty());
    // A refresh must not fall back to the file while the new reference has nothing to offer yet.
    panel->refreshStatus();
    EXPECT_TRUE (panel->referenceCurve.empty()) << "the instance has learned nothing yet";

    // ...and does not come back when that instance closes.
    other.reset();
    panel->refreshStatus();
    EXPECT_EQ (panel->linkedInstanceId, -1);
    EXPECT_EQ (panel->getStatusText(), "That instance was closed");
    EXPECT_TRUE (panel->referenceCurve.empty());
    // Held to the end of the test. The spectrum itself must be gone, as a leftover one could bring
    // the file's curve back at a later refresh.
    const juce::ScopedLock sl (panel->lock);
    EXPECT_TRUE (panel->referenceSpectrum.empty());
}

TEST_F (MatchPanelTest, ALinkedInstanceThatClosesIsDropped)
{
    processor.prepareToPlay (48000.0, 256);
    auto other = std::make_unique<FerrinProcessor>();
    other->prepareToPlay (48000.0, 256);
    linkFirstOther();
    click (panel->learnButton);
    // Gives both sides enough frames for a curve first, so the empty results below come from the
    // closing and not from too little audio.
    playAndTick (*other, 20);

    other.reset();
    playAndTick (processor, 2);   // our voice only; the tick refreshes while learning
    // STOP recalculates, finds the linked instance missing, and clears the link together with its
    // name, curve and proposals.
    click (panel->learnButton);
    EXPECT_EQ (panel->linkedInstanceId, -1);
    EXPECT_EQ (panel->referenceName, "");
    EXPECT_TRUE (panel->referenceCurve.empty());
    EXPECT_TRUE (panel->proposals.empty());
    EXPECT_EQ (panel->getStatusText(), "That instance was closed");
}

TEST_F (MatchPanelTest, TooLittleLearnedAmountZeroAndCloseWhileLearning)
{
    processor.prepareToPlay (48000.0, 256);
    FerrinProcessor other;
    other.prepareToPlay (48000.0, 256);
    linkFirstOther();

    // Fewer than 8 frames on either side: no curve, no proposals.
    click (panel->learnButton);
    // 5 ticks stay under the 8 frames that a curve needs, so STOP has nothing to work with.
    playAndTick (other, 5);
    click (panel->learnButton);
    EXPECT_TRUE (panel->voiceCurve.empty());
    EXPECT_TRUE (panel->referenceCurve.empty());
    EXPECT_TRUE (panel->proposals.empty());

    click (panel->learnButton);
    playAndTick (other, 30);
    // CLOSE while learning stops it and recomputes from what was learned.
    click (panel->closeButton);
    EXPECT_FALSE (panel->isVisible());
    EXPECT_FALSE (screen->analyser.learning);
    EXPECT_FALSE (screen->matchPill.isOn);
    ASSERT_FALSE (panel->proposals.empty());

    // An amount of 0 scales the gains to 0 dB, below the 0.3 dB limit, so the list becomes empty.
    // The synchronous notification has run when setValue returns, so the result can be checked on
    // the next line.
    panel->amountSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_TRUE (panel->proposals.empty());
    {
        const juce::ScopedLock sl (panel->lock);
        // Clears the text of the last event. Only then does getStatusText() describe the present
        // state instead.
        panel->statusText = {};
    }
    EXPECT_EQ (panel->getStatusText(), "Needs a reference and your voice");

    panel->amountSlider.setValue (100.0, juce::sendNotificationSync);
    panel->bandsSlider.setValue (1.0, juce::sendNotificationSync);
    // There is more to correct than one band can do, so the limit of 1 decides the count.
    EXPECT_EQ (panel->proposals.size(), 1u);
    EXPECT_EQ (panel->getStatusText(), "1 bands ready (yellow curve)");
}

// Every learning panel refreshes on every twelfth of its own ticks (about 0.4 s), however many
// other panels learn and tick in between.
TEST_F (MatchPanelTest, EachLearningPanelRefreshesOnItsOwnTwelfthTick)
{
    for (const int panelCount : { 1, 2, 3 })
    {
        SCOPED_TRACE (juce::String (panelCount) + " panels learning");

        // Declared before the screens, so it is destroyed after them. A screen refers to its
        // processor and must go first.
        std::vector<std::unique_ptr<FerrinProcessor>> others;
        std::vector<std::unique_ptr<FerrinScreen>> screens;
        std::vector<MatchPanel*> panels { panel };
        while ((int) panels.size() < panelCount)
        {
            others.push_back (std::make_unique<FerrinProcessor>());
            screens.push_back (std::make_unique<FerrinScreen> (*others.back()));
            screens.back()->setSize (1036, 438);
            panels.push_back (screens.back()->matchPanel.get());
            panels.back()->showPanel();
        }

        // Starts those that are not learning yet, since a click on a panel that is learning would
        // stop it.
        for (auto* p : panels)
        {
            if (! p->screen.analyser.learning)
                click (p->learnButton);
            ASSERT_TRUE (p->screen.analyser.learning);
        }

        // A refresh recomputes the curves: with nothing learned yet it leaves the voice curve empty.
        std::vector<int> refreshes (panels.size(), 0);
        // 48 is four times twelve, so a panel gets exactly 4 refreshes wherever its count stood at
        // the start.
        for (int round = 0; round < 48; ++round)
        {
            // The panels tick in turn. With one counter shared by two panels, every twelfth tick
            // would fall to the second one, giving it 8 refreshes and the first none.
            for (size_t i = 0; i < panels.size(); ++i)
            {
                // A marker with one element. Only a refresh empties it, since no audio has been
                // played, so an empty curve after the tick means that this tick refreshed.
                panels[i]->voiceCurve.assign (1, 0.0f);
                panels[i]->tick();
                refreshes[i] += panels[i]->voiceCurve.empty() ? 1 : 0;
            }
        }

        for (size_t i = 0; i < panels.size(); ++i)
            EXPECT_EQ (refreshes[i], 4) << "panel " << i;

        // The first panel lives on into the next round, so it is stopped here and starts learning
        // again there. The others are destroyed at the end of this one.
        click (panel->learnButton);
        ASSERT_FALSE (screen->analyser.learning);
    }
}
} // namespace
