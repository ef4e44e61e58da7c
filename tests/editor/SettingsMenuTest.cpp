// The settings menu, answered through the content's menu opener, and the rename dialog.

#include "editor/EditorTestSupport.h"
#include "editor/FerrinContent.h"
#include "processor/ParameterLayout.h"
#include "support/TestDisplay.h"

#include <map>

using namespace editortest;

namespace
{
// One menu item as the tests compare it. The juce::PopupMenu handed to the opener is flattened
// into a map from item id to this, so a test can look an item up without knowing which submenu
// holds it.
struct MenuEntry
{
    juce::String text;
    bool ticked = false;
    bool enabled = true;
};

/** Every item id of a menu and its submenus, with text and tick. */
void collectItems (const juce::PopupMenu& menu, std::map<int, MenuEntry>& items, juce::StringArray& subMenus)
{
    // The iterator walks one menu level, so submenus are entered by recursion. An item that opens
    // a submenu is recorded by title alone, in menu order. Entries with id 0 are skipped, because
    // 0 is what a dismissed menu answers. If two items shared an id, the later one would overwrite
    // the earlier in the map.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            subMenus.add (item.text);
            collectItems (*item.subMenu, items, subMenus);
        }
        else if (item.itemID != 0)
            items[item.itemID] = { item.text, item.isTicked, item.isEnabled };
    }
}

// Runs the whole editor content with its three ways out (menu, rename dialog, web site) replaced
// by lambdas that record what they were given. A test clicks the cog, reads the recorded menu,
// then calls the stored callback with an id, which is the same path a user's choice takes. Nothing
// modal is shown, so the tests stay synchronous.
class SettingsMenuTest : public EditorFixture
{
protected:
    // Milliseconds for the undo history's clock. Tests move it on by hand.
    double now = 1.0e6;
    // Held by pointer so that a test can destroy it and then deliver a late answer, as when the
    // editor closes under an open menu.
    std::unique_ptr<FerrinContent> content;

    // What the last menu was shown with.
    std::map<int, MenuEntry> items;
    juce::StringArray subMenus;
    // Compared by address only. It points into the content and is stale once the content is reset.
    juce::Component* target = nullptr;
    std::function<void (int)> answer;

    // What the last rename dialog was opened with.
    juce::String dialogName;
    // Takes the dialog's result code first, then the typed text.
    std::function<void (int, const juce::String&)> finishDialog;
    int dialogsOpened = 0;

    std::vector<juce::URL> sitesOpened;

    void SetUp() override
    {
        // The lambda reads the member at each call, so changing it later moves the history's time
        // without setting the clock again.
        processor.historyClock = [this] { return now; };
        content = std::make_unique<FerrinContent> (processor, [] {});
        content->showMenu = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                    std::function<void (int)> done)
        {
            // Both containers are emptied first, since collectItems only adds and would otherwise
            // leave entries from the previous menu.
            items.clear();
            subMenus.clear();
            collectItems (menu, items, subMenus);
            target = options.getTargetComponent();
            answer = std::move (done);
        };
        content->openRenameDialog = [this] (const juce::String& name, std::function<void (int, const juce::String&)> done)
        {
            ++dialogsOpened;
            dialogName = name;
            finishDialog = std::move (done);
        };
        content->openWebSite = [this] (const juce::URL& url) { sitesOpened.push_back (url); };
    }

    /** Clicks the cog (the real button) and answers the menu with an item id. */
    void choose (int id)
    {
        // Cleared before the click, so that a callback left from an earlier menu can't pass for a
        // new one in the check below.
        answer = nullptr;
        content->header.settingsButton.mouseUp (
            mouseEvent (content->header.settingsButton, content->header.settingsButton.getLocalBounds().getCentre().toFloat()));
        // A fatal assertion leaves only this helper. The calling test carries on after the
        // failure.
        ASSERT_TRUE (answer != nullptr) << "the cog opened no menu";
        answer (id);
    }

    // Opens the menu and dismisses it at once. The recorded items, ticks and target remain for the
    // test to read.
    void openMenu() { choose (0); }
};
} // namespace

TEST_F (SettingsMenuTest, LayoutTextsAndTarget)
{
    processor.setInstanceName ("Lead vox");
    openMenu();

    EXPECT_EQ (target, &content->header.settingsButton);
    EXPECT_EQ (subMenus, juce::StringArray ({ "Analyzer speed", "Display range", "Linear phase resolution" }));

    // The UTF-8 bytes of the plus-minus sign, given through CharPointer_UTF8 so that they are read
    // as one character.
    const juce::String pm (juce::CharPointer_UTF8 ("\xc2\xb1"));
    const std::map<int, juce::String> texts = {
        { 1, "Reset all bands (flat)" },
        { 2, "Rename this instance...  (Lead vox)" },
        { 10, "Slow" }, { 11, "Medium" }, { 12, "Fast" },
        { 26, pm + "6 dB" }, { 32, pm + "12 dB" }, { 38, pm + "18 dB" },
        { 50, "Low   (27 ms latency)" }, { 51, "Medium   (48 ms latency)" },
        { 52, "High   (91 ms latency)" }, { 53, "Max   (176 ms latency)" },
        { 5, "ODRIK web site" },
    };
    // Must come before the loop: looking up an absent id with operator[] inserts a blank entry and
    // would change the size.
    EXPECT_EQ (items.size(), texts.size());
    for (const auto& [id, text] : texts)
    {
        EXPECT_EQ (items[id].text, text) << id;
        EXPECT_TRUE (items[id].enabled) << id;
    }

    // Defaults: Medium speed, 12 dB, the parameter's default resolution (High).
    for (const auto& [id, entry] : items)
        EXPECT_EQ (entry.ticked, id == 11 || id == 32 || id == 52) << id;
}

TEST_F (SettingsMenuTest, RenameItemShowsTheDisplayNameTakenWhenTheMenuIsBuilt)
{
    // The name is part of the item's text, so a rename shows only after the menu is built again,
    // which is why it is opened a second time below.
    openMenu();
    const auto fallback = processor.getInstanceDisplayName();
    EXPECT_TRUE (fallback.startsWith ("VEK-FERRIN ")) << fallback;
    EXPECT_EQ (items[2].text, "Rename this instance...  (" + fallback + ")");

    processor.setInstanceName ("Backing");
    openMenu();
    EXPECT_EQ (items[2].text, "Rename this instance...  (Backing)");
}

TEST_F (SettingsMenuTest, LatencyTextsFollowTheEngineSampleRate)
{
    struct Case
    {
        // 0 means that prepareToPlay is not called for this row. That row has to stay first,
        // because all rows share one processor and a rate set by an earlier row would still hold.
        double rate;
        // Rounded latency for Low, Medium, High and Max. Equal neighbours are expected at high
        // rates: High and Max both give 88 ms at 96 kHz, and the upper three all give 44 ms at 192
        // kHz.
        int ms[4];
    };
    const Case cases[] = {
        { 0.0, { 27, 48, 91, 176 } }, // before prepareToPlay: 48 kHz
        { 44100.0, { 29, 52, 99, 192 } },
        { 48000.0, { 27, 48, 91, 176 } },
        { 96000.0, { 24, 45, 88, 88 } },
        { 192000.0, { 23, 44, 44, 44 } },
    };
    const char* names[] = { "Low", "Medium", "High", "Max" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        if (c.rate > 0.0)
            processor.prepareToPlay (c.rate, 512);
        openMenu();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (items[50 + i].text, juce::String (names[i]) + "   (" + juce::String (c.ms[i]) + " ms latency)");
            // Checks the function directly as well as the menu text, so a failure shows whether
            // the number or its wording is at fault.
            EXPECT_EQ (linearPhaseLatencyMs (i, c.rate > 0.0 ? c.rate : 48000.0), c.ms[i]);
        }
    }

    // A rate the engine never reports still gives a number, not a division by zero.
    EXPECT_EQ (linearPhaseLatencyMs (0, 0.0), 27);
    // An index past the last step gives the value of Max.
    EXPECT_EQ (linearPhaseLatencyMs (9, 48000.0), 176);
}

TEST_F (SettingsMenuTest, ResetAllBandsIsOneUndoStepAndTouchesOnlyOn)
{
    setPlain ("b1_on", 1.0f);
    setPlain ("b1_gain", 4.5f);
    setPlain ("b9_on", 1.0f);
    setPlain ("b9_freq", 3300.0f);
    setPlain ("b9_dyn", 1.0f);
    // Something must be selected beforehand, or the -1 expected after the reset would prove
    // nothing.
    content->selectBand (8);
    // Moves time on so that the reset counts as a step of its own, apart from the edits above.
    now += 1000.0;

    const auto stepsBefore = processor.getUndoStepCount();
    auto before = processor.captureParameterSnapshot();
    // Created after the set-up edits, so it counts only the gestures of the reset.
    GestureCounter gestures (processor);
    choose (1);

    EXPECT_EQ (processor.getUndoStepCount(), stepsBefore + 1);
    EXPECT_EQ (content->selectedBand, -1);
    EXPECT_EQ (processor.countActiveBands(), 0);
    EXPECT_TRUE (gestures.allClosed());

    const auto& params = processor.getParameters();
    const auto after = processor.captureParameterSnapshot();
    // The snapshots and the gesture counts are all indexed in the order of the processor's
    // parameter list, so one index serves for all three.
    for (int i = 0; i < params.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        const bool isOn = ranged->getParameterID().endsWith ("_on");
        // One gesture is expected for the on switch of every band, including bands that were
        // already off.
        EXPECT_EQ (gestures.begins[(size_t) i], isOn ? 1 : 0) << ranged->getParameterID();
        if (! isOn)
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << ranged->getParameterID();
    }

    // Switched on again, a band comes back as it was.
    now += 1000.0;
    setPlain ("b9_on", 1.0f);
    EXPECT_FLOAT_EQ (plain ("b9_freq"), 3300.0f);
    EXPECT_FLOAT_EQ (plain ("b9_dyn"), 1.0f);

    // One undo brings both bands back.
    processor.undo(); // the b9_on edit above
    processor.undo(); // the reset
    // The undos go from one active band (b9) to none, then back to the two that were on before the
    // reset.
    EXPECT_EQ (processor.countActiveBands(), 2);
    EXPECT_FLOAT_EQ (plain ("b1_gain"), 4.5f);
}

TEST_F (SettingsMenuTest, ResetWithNoBandOnStillRunsTwentyFourGestures)
{
    GestureCounter gestures (processor);
    choose (1);
    int onGestures = 0;
    // Adds up the gestures of all parameters, so a gesture on anything but the on switches would
    // also push the total past 24.
    for (auto n : gestures.begins)
        onGestures += n;
    EXPECT_EQ (onGestures, 24);
    EXPECT_TRUE (gestures.allClosed());
    EXPECT_EQ (content->selectedBand, -1);
}

TEST_F (SettingsMenuTest, AnalyserSpeedAndDisplayRange)
{
    // Each choice differs from the current one, starting at the default Medium: 1 to 0, to 2, and
    // back to 1. The last entry restores the default that the checks at the end rely on.
    const std::pair<int, int> speeds[] = { { 10, 0 }, { 12, 2 }, { 11, 1 } };
    for (auto [id, speed] : speeds)
    {
        choose (id);
        EXPECT_EQ (content->screen.analyser.speed, speed) << id;
        openMenu();
        for (int other = 10; other <= 12; ++other)
            EXPECT_EQ (items[other].ticked, other == id) << id << " " << other;
    }

    auto& counter = RepaintCounter::attach (content->screen);
    // Ordered so that each choice is a real change, from 12 to 6 to 18 and back to 12. In this
    // table an id is the range plus 20, so among the unknown ids below 27 and 33 would read as
    // ranges of 7 and 13 if they were not rejected.
    const std::pair<int, int> ranges[] = { { 26, 6 }, { 38, 18 }, { 32, 12 } };
    for (auto [id, range] : ranges)
    {
        const auto repaints = counter.wholeRepaints;
        choose (id);
        EXPECT_EQ (content->screen.displayRange, range) << id;
        EXPECT_GT (counter.wholeRepaints, repaints) << "the range shows at once";
        openMenu();
        for (int other : { 26, 32, 38 })
            EXPECT_EQ (items[other].ticked, other == id) << id << " " << other;
    }
    counter.detach();

    // Ids the menu does not have change nothing.
    for (int id : { 20, 27, 33, 13, 54, 99, -1 })
    {
        const auto before = processor.captureParameterSnapshot();
        choose (id);
        EXPECT_EQ (content->screen.displayRange, 12) << id;
        EXPECT_EQ (content->screen.analyser.speed, 1) << id;
        EXPECT_EQ (processor.captureParameterSnapshot(), before) << id;
    }
    EXPECT_TRUE (sitesOpened.empty());
    EXPECT_EQ (dialogsOpened, 0);
}

TEST_F (SettingsMenuTest, ResolutionItemsWriteLpresAsOneGesture)
{
    // Starting from the default 2, each index differs from the one before it, so no write is a
    // repeat of the current value.
    for (int index : { 3, 1, 2, 0 })
    {
        // Made anew in each round, so the count of 1 below belongs to this choice alone.
        GestureCounter gestures (processor);
        choose (50 + index);
        EXPECT_FLOAT_EQ (plain ("lpres"), (float) index);
        EXPECT_TRUE (gestures.allClosed());
        const auto lpresIndex = processor.getParameters().indexOf (processor.parameters.getParameter ("lpres"));
        EXPECT_EQ (gestures.begins[(size_t) lpresIndex], 1);

        openMenu();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (items[50 + i].ticked, i == index) << index;
    }
}

TEST_F (SettingsMenuTest, WebSiteItemOpensTheMakersAddress)
{
    choose (5);
    ASSERT_EQ (sitesOpened.size(), 1u);
    // Both sides are compared without their query parameters, which is what false asks of
    // toString.
    EXPECT_EQ (sitesOpened[0].toString (false), makerWebSiteAddress().toString (false));
    EXPECT_EQ (makerWebSiteAddress().getDomain(), "odrik.example");
    EXPECT_EQ (makerWebSiteLabel(), "ODRIK web site");
}

TEST_F (SettingsMenuTest, DismissedMenuAndResultsAfterTheEditorClosedChangeNothing)
{
    // Gives the late reset below a band it could switch off. Likewise 53 differs from the default
    // 52, so either answer would show up in the snapshot if it were applied.
    setPlain ("b2_on", 1.0f);
    const auto before = processor.captureParameterSnapshot();
    choose (0);
    EXPECT_EQ (processor.captureParameterSnapshot(), before);

    // The menu answers after the content is gone.
    openMenu();
    // The callback outlives the content it was made for, so it has to notice that the content is
    // gone before touching it.
    auto late = answer;
    content.reset();
    late (1);
    late (53);
    EXPECT_EQ (processor.captureParameterSnapshot(), before);
}

//==============================================================================
TEST_F (SettingsMenuTest, RenameTrimsCutsAndFallsBack)
{
    processor.setInstanceName ("Old name");
    choose (2);
    ASSERT_EQ (dialogsOpened, 1);
    EXPECT_EQ (dialogName, "Old name");

    struct Case
    {
        // Only 1 accepts the typed text. For 0 and 2 the expected name is the one stored by the
        // row before, so the order of the rows matters.
        int result;
        juce::String typed;
        juce::String stored;
    };
    const Case cases[] = {
        { 1, "  Lead vocal  ", "Lead vocal" },
        { 1, "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx" }, // 30 keep 24
        { 1, "   twenty-four then a space x  ", "twenty-four then a space" },
        { 1, "abcdefghijklmnopqrstuvw yz", "abcdefghijklmnopqrstuvw " }, // trimmed first, then cut
        { 0, "Cancelled", "abcdefghijklmnopqrstuvw " },
        { 2, "Closed otherwise", "abcdefghijklmnopqrstuvw " },
        { 1, "\t\n ", "" },
    };
    for (const auto& c : cases)
    {
        // Each row opens its own dialog, and with it gets a fresh callback.
        choose (2);
        finishDialog (c.result, c.typed);
        EXPECT_EQ (processor.getInstanceName(), c.stored) << c.typed;
    }

    // Empty: the display name falls back to the numbered product name.
    EXPECT_TRUE (processor.getInstanceDisplayName().startsWith ("VEK-FERRIN ")) << processor.getInstanceDisplayName();

    // The dialog starts from the user name, not from the display name.
    choose (2);
    EXPECT_EQ (dialogName, "");
}

TEST_F (SettingsMenuTest, RenameAnsweredAfterTheEditorClosedStoresNothing)
{
    choose (2);
    // The stored name starts empty, so the empty name expected at the end shows that this answer
    // was dropped.
    auto done = finishDialog;
    content.reset();
    done (1, "Too late");
    EXPECT_EQ (processor.getInstanceName(), "");
}

TEST_F (SettingsMenuTest, RealRenameDialog)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    // The real opener (the content's default), not the test's.
    content = std::make_unique<FerrinContent> (processor, [] {});
    processor.setInstanceName ("Before");
    content->showRenameDialog();
    // Lets queued messages run, so that the dialog is up before it is looked for as the current
    // modal component.
    pumpMessages();

    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Rename");
    EXPECT_EQ (window->getNumButtons(), 2);
    EXPECT_EQ (window->getTextEditorContents ("name"), "Before");

    // Trimmed and then cut to 24 characters, this becomes "Real dialog name that is", the name
    // expected below.
    window->getTextEditor ("name")->setText ("   Real dialog name that is long  ");
    // Turns null when the window is deleted, whereas the plain pointer would dangle.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    juce::TextButton* ok = nullptr;
    for (auto* child : window->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "OK")
            ok = b;
    ASSERT_NE (ok, nullptr);
    // The click is posted as a message and not carried out here, hence the loop that pumps until
    // the window is gone, for at most 500 rounds with a 10 ms sleep in each.
    ok->triggerClick();
    for (int i = 0; i < 500 && safeWindow != nullptr; ++i)
    {
        pumpMessages();
        juce::Thread::sleep (10);
    }
    EXPECT_EQ (safeWindow.getComponent(), nullptr) << "the dialog deletes itself";
    EXPECT_EQ (processor.getInstanceName(), "Real dialog name that is");

    // CANCEL (Escape) keeps the name.
    content->showRenameDialog();
    pumpMessages();
    window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("name")->setText ("Nope");
    // 0 is the cancelling result. The callback runs from the message loop, so messages are pumped
    // before the name is checked.
    window->exitModalState (0);
    pumpMessages();
    EXPECT_EQ (processor.getInstanceName(), "Real dialog name that is");

    // Return, typed into the name field as the keyboard would, presses OK.
    content->showRenameDialog();
    pumpMessages();
    window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getPeer(), nullptr);
    auto* field = window->getTextEditor ("name");
    field->setText ("Typed and entered");
    field->grabKeyboardFocus();   // where the keys go while the user types the name
    // The window system may grant focus late or not at first, so the request is repeated for a
    // limited time.
    for (int i = 0; i < 500 && ! field->hasKeyboardFocus (false); ++i)
    {
        pumpMessages();
        juce::Thread::sleep (10);
        field->grabKeyboardFocus();
    }
    ASSERT_TRUE (field->hasKeyboardFocus (false));
    // Aimed at the new dialog. It became null when the first one was deleted.
    safeWindow = window;
    // Sent through the window's peer so that the key takes the normal route by way of the focused
    // field.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    for (int i = 0; i < 500 && safeWindow != nullptr; ++i)
    {
        pumpMessages();
        juce::Thread::sleep (10);
    }
    EXPECT_EQ (safeWindow.getComponent(), nullptr) << "Return did not close the dialog";
    EXPECT_EQ (processor.getInstanceName(), "Typed and entered");

    // Editor closed while the dialog is open: nothing is stored, nothing crashes.
    content->showRenameDialog();
    pumpMessages();
    window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("name")->setText ("Orphan");
    content.reset();
    // The accepting result, so the name would become "Orphan" if the answer were still applied.
    window->exitModalState (1);
    pumpMessages();
    EXPECT_EQ (processor.getInstanceName(), "Typed and entered");
}
