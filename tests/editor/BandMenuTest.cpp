// The band context menu: what it offers for each band and what each choice does, answered
// through the screen's replaceable menu opener.

#include "editor/FerrinScreen.h"

#include "ScreenTestSupport.h"

#include <cmath>

namespace
{
using namespace screentest;

// Exercises the band context menu without a real popup: a test puts a band into a known state,
// opens the menu by right-click or showBandMenu(), inspects the items in shownMenu and then calls
// answer with an item id in place of the user. Effects are read back as parameter values, undo
// step counts and gesture counts. clockMs has to move on between two edits that are to count as
// separate undo steps. The last test keeps copies of the callback to answer after the band, or the
// whole screen, is gone.
class BandMenuTest : public DrivenScreenFixture
{
protected:
    // The cases start from a boosted, narrow Bell, so that a type change shows what it keeps.
    struct Band : BandSpec
    {
        // Runs after BandSpec's own initialisers, so the fields not set here keep their defaults.
        // Q 3 differs from 0.71, the value some type changes reset it to, so keeping and resetting
        // can be told apart.
        Band()
        {
            gainDb = 3.0f;
            q = 3.0f;
        }
    };

    void putBand (int b, const Band& band)
    {
        // The second added after the write keeps this setup from merging with the edit under test,
        // which would spoil the undo counts.
        setBand (b, band);
        clockMs += 1000.0;
    }

    /** A right-click on band b's handle, as a user opens the menu. */
    void rightClick (int b)
    {
        // The screen itself says where the handle is, so the click hits it at whatever frequency
        // and gain the band has.
        const juce::Point<float> p (screen->handleX (b), screen->handleY (b));
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        screen->mouseDown (editortest::mouseEvent (*screen, p, mods, 1, p));
        screen->mouseUp (editortest::mouseEvent (*screen, p, juce::ModifierKeys(), 1, p));
    }

    const juce::PopupMenu::Item* findItem (int itemId)
    {
        // Searches the submenus too, since types, slopes and placements may sit below the top
        // level. The result points into shownMenu and holds only as long as that menu does.
        juce::PopupMenu::MenuItemIterator it (shownMenu, true);
        while (it.next())
            if (it.getItem().itemID == itemId)
                return &it.getItem();
        return nullptr;
    }

    const juce::PopupMenu::Item* findSubMenu (const juce::String& text)
    {
        // Looks at the top level only; a plain item with the same text is passed over because it
        // has no submenu.
        juce::PopupMenu::MenuItemIterator it (shownMenu, false);
        while (it.next())
            if (it.getItem().subMenu != nullptr && it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }
};

TEST_F (BandMenuTest, LayoutFollowsTheBand)
{
    Band b;
    b.frequencyHz = 440.0f;
    putBand (2, b);
    rightClick (2);
    ASSERT_EQ (menusShown, 1);
    EXPECT_EQ (shownTarget, screen.get());
    EXPECT_EQ (screen->selectedBand, 2);

    juce::PopupMenu::MenuItemIterator it (shownMenu, false);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSectionHeader);
    // The title counts bands from 1, so index 2 reads BAND 3, and 440 Hz is also named as the note
    // A4.
    EXPECT_EQ (it.getItem().text, "BAND 3  " + juce::String::fromUTF8 ("\xc2\xb7") + "  " + formatFrequency (440.0f) + "  A4");

    // An item id is 10 plus the type number, so the order here must match the type numbering: LOW
    // CUT is type 3 and has id 13.
    const char* types[] = { "BELL", "LOW SHELF", "HIGH SHELF", "LOW CUT", "HIGH CUT", "NOTCH", "BAND PASS", "TILT SHELF" };
    for (int t = 0; t < 8; ++t)
    {
        const auto* item = findItem (10 + t);
        ASSERT_NE (item, nullptr) << t;
        EXPECT_EQ (item->text, types[t]);
        EXPECT_TRUE (item->isEnabled);
        EXPECT_EQ (item->isTicked, t == bell);
    }
    const char* placements[] = { "STEREO", "LEFT", "RIGHT", "MID", "SIDE" };
    for (int s = 0; s < 5; ++s)
    {
        const auto* item = findItem (50 + s);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->text, placements[s]);
        EXPECT_EQ (item->isTicked, s == 0);
    }
    ASSERT_NE (findSubMenu ("Stereo placement"), nullptr);
    EXPECT_TRUE (findSubMenu ("Stereo placement")->isEnabled);
    ASSERT_NE (findItem (70), nullptr);
    EXPECT_EQ (findItem (70)->text, "Delete band");
    EXPECT_EQ (findItem (60)->text, "Dynamic");
    EXPECT_EQ (findItem (61)->text, "Solo");
    EXPECT_EQ (findItem (62)->text, "Bypass");
}

TEST_F (BandMenuTest, SlopeAndDynamicItemsPerType)
{
    struct Case
    {
        int type;
        bool slopeEnabled;
        int slopeItems;
        bool dynamicEnabled;
    };
    // Bell and Notch still get a Slope submenu of eight items, but it is disabled. Band Pass stops
    // at six slopes.
    const Case cases[] = {
        { bell, false, 8, true },    { lowShelf, true, 8, true }, { highShelf, true, 8, true },
        { lowCut, true, 8, false },  { highCut, true, 8, false }, { notch, false, 8, false },
        { bandPass, true, 6, false }, { tilt, true, 8, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        Band b;
        b.type = c.type;
        b.slope = 2;
        b.dynamic = true;
        b.solo = true;
        b.bypassed = true;
        b.placement = 3;
        putBand (0, b);
        screen->showBandMenu (0);

        const auto* slope = findSubMenu ("Slope");
        ASSERT_NE (slope, nullptr);
        EXPECT_EQ (slope->isEnabled, c.slopeEnabled);
        EXPECT_EQ (slope->subMenu->getNumItems(), c.slopeItems);
        EXPECT_EQ (findItem (30)->text, "6 dB/oct");
        // Slope ids start at 30, so the last one is 29 plus the count: 37 for eight items, 35 for
        // the six of Band Pass. The id after it must not exist.
        EXPECT_EQ (findItem (29 + c.slopeItems)->text, c.slopeItems == 6 ? "48 dB/oct" : "96 dB/oct");
        EXPECT_EQ (findItem (30 + c.slopeItems), nullptr);
        EXPECT_TRUE (findItem (32)->isTicked);
        EXPECT_EQ (findItem (60)->isEnabled, c.dynamicEnabled);
        // The tick follows the parameter and the enabled state follows the type, so Low Cut shows
        // Dynamic ticked but disabled.
        EXPECT_TRUE (findItem (60)->isTicked);
        EXPECT_TRUE (findItem (61)->isTicked);
        EXPECT_TRUE (findItem (62)->isTicked);
        EXPECT_TRUE (findItem (53)->isTicked);
        EXPECT_TRUE (findItem (10 + c.type)->isTicked);
    }
}

TEST_F (BandMenuTest, EveryChoiceIsOneEdit)
{
    struct Expect
    {
        const char* suffix;
        float value;
    };
    struct Case
    {
        const char* name;
        Band band;
        int itemId;
        std::vector<Expect> expected;
    };
    Band dynamicBell;
    dynamicBell.dynamic = true;
    dynamicBell.rangeDb = -6.0f;
    Band steep;
    steep.type = lowCut;
    steep.slope = 7;
    Band flat;
    flat.rangeDb = 0.0f;
    Band ranged;
    ranged.rangeDb = -7.0f;
    Band plainBand;
    Band bypassed;
    bypassed.bypassed = true;

    // Only the listed parameters are checked. Cuts, shelves and tilt reset Q to 0.71, while Notch
    // and Band Pass keep 3; types without dynamics switch dyn off. Band Pass ends at slope 5, so
    // slope 7 drops to 5.
    const std::vector<Case> cases = {
        { "dynamic Bell Q 3 to Low Cut", dynamicBell, 13, { { "type", 3 }, { "q", 0.71f }, { "dyn", 0 }, { "gain", 3 } } },
        { "dynamic Bell Q 3 to Notch", dynamicBell, 15, { { "type", 5 }, { "q", 3 }, { "dyn", 0 } } },
        { "dynamic Bell Q 3 to Low Shelf", dynamicBell, 11, { { "type", 1 }, { "q", 0.71f }, { "dyn", 1 }, { "drng", -6 } } },
        { "dynamic Bell to Tilt Shelf", dynamicBell, 17, { { "type", 7 }, { "q", 0.71f }, { "dyn", 1 } } },
        { "dynamic Bell to Band Pass keeps Q", dynamicBell, 16, { { "type", 6 }, { "q", 3 }, { "dyn", 0 } } },
        { "96 dB/oct to Band Pass: 48 dB/oct", steep, 16, { { "type", 6 }, { "slope", 5 } } },
        { "96 dB/oct to High Cut keeps it", steep, 14, { { "type", 4 }, { "slope", 7 } } },
        { "slope 36 dB/oct", steep, 34, { { "slope", 4 } } },
        { "placement SIDE", plainBand, 54, { { "st", 4 } } },
        { "placement LEFT", plainBand, 51, { { "st", 1 } } },
        { "Dynamic on, range 0: -4", flat, 60, { { "dyn", 1 }, { "drng", -4 } } },
        { "Dynamic on keeps -7", ranged, 60, { { "dyn", 1 }, { "drng", -7 } } },
        { "Dynamic off keeps the range", dynamicBell, 60, { { "dyn", 0 }, { "drng", -6 } } },
        { "Bypass on", plainBand, 62, { { "byp", 1 } } },
        { "Bypass off again", bypassed, 62, { { "byp", 0 }, { "on", 1 } } },
        { "Solo on", plainBand, 61, { { "solo", 1 } } },
        { "Delete", dynamicBell, 70, { { "on", 0 }, { "dyn", 0 }, { "freq", 1000 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        putBand (4, c.band);
        editortest::GestureCounter gestures (processor);
        // Counted before the right-click, so selecting the band and opening the menu must not add
        // a step of their own.
        const auto undoBefore = processor.getUndoStepCount();
        rightClick (4);
        ASSERT_TRUE (answer != nullptr);
        answer (c.itemId);
        for (const auto& e : c.expected)
            EXPECT_NEAR (value (4, e.suffix), e.value, 1e-4f) << e.suffix;
        EXPECT_TRUE (gestures.allClosed());
        EXPECT_EQ (processor.getUndoStepCount() - undoBefore, 1);
        clockMs += 1000.0;
        processor.undo();
        EXPECT_NEAR (value (4, "type"), (float) c.band.type, 1e-4f) << "one undo takes the choice back";
        EXPECT_NEAR (value (4, "on"), 1.0f, 1e-4f);
        clockMs += 1000.0;
    }
}

TEST_F (BandMenuTest, SoloIsExclusive)
{
    Band soloed;
    soloed.solo = true;
    putBand (1, soloed);
    putBand (4, Band {});
    putBand (7, soloed);
    editortest::GestureCounter gestures (processor);

    screen->showBandMenu (4);
    answer (61);
    EXPECT_EQ (value (1, "solo"), 0.0f);
    EXPECT_EQ (value (7, "solo"), 0.0f);
    EXPECT_EQ (value (4, "solo"), 1.0f);

    clockMs += 1000.0;
    // The second choice switches solo off and must not bring back the solos of bands 1 and 7 that
    // the first one cleared.
    screen->showBandMenu (4);
    answer (61);
    for (int b = 0; b < 24; ++b)
        EXPECT_EQ (value (b, "solo"), 0.0f) << b;
    EXPECT_TRUE (gestures.allClosed());
}

TEST_F (BandMenuTest, AnswersThatCannotApply)
{
    putBand (0, Band {});
    editortest::GestureCounter gestures (processor);
    const auto undoBefore = processor.getUndoStepCount();

    // Dismissed: nothing changes, the band stays selected.
    rightClick (0);
    // A popup menu reports 0 when it is dismissed, which is why no item may use that id.
    answer (0);
    EXPECT_EQ (screen->selectedBand, 0);
    EXPECT_EQ (processor.getUndoStepCount(), undoBefore);

    // The band was deleted while the menu stood open.
    rightClick (0);
    auto late = answer;
    screen->removeBand (0);
    clockMs += 1000.0;
    // Removing the band is an undo step itself, so the count to compare with is taken after it.
    const auto afterRemoval = processor.getUndoStepCount();
    late (61);
    late (13);
    EXPECT_EQ (value (0, "solo"), 0.0f);
    EXPECT_EQ ((int) value (0, "type"), bell);
    EXPECT_EQ (value (0, "on"), 0.0f);
    EXPECT_EQ (processor.getUndoStepCount(), afterRemoval);

    // Ids the menu never offers.
    putBand (0, Band {});
    rightClick (0);
    const auto before = processor.getUndoStepCount();
    answer (99);
    answer (-3);
    EXPECT_EQ (processor.getUndoStepCount(), before);

    // The screen (the editor) was closed while the menu stood open.
    rightClick (0);
    auto orphan = answer;
    // The callback outlives the screen here, so it must notice that before it touches anything.
    // The ids 70 and 61 are valid ones, so nothing but the missing screen can stop them.
    screen.reset();
    orphan (70);
    orphan (61);
    EXPECT_EQ (value (0, "on"), 1.0f);
    EXPECT_EQ (value (0, "solo"), 0.0f);
    EXPECT_TRUE (gestures.allClosed());
}
} // namespace
