// The band strip: which controls show and are enabled for each band state, its chip menus and what
// their choices write, stepping, exclusive solo, the threshold meter, and one undo step with closed
// gestures for every edit. Also writes the band strip pictures.

#include "editor/BandPanel.h"
#include "editor/EditorHelpers.h"
#include "editor/FerrinScreen.h"
#include "kit/DrawingHelpers.h"
#include "kit/LookAndFeel.h"
#include "kit/SharedGfx.h"

#include "EditorTestSupport.h"

#include <thread>

namespace
{
using editortest::mouseEvent;

// Tests the band strip with synthetic mouse events and without real popups. SetUp builds a screen
// and a panel on the fixture's processor and replaces the panel's menu opener by one that records
// each opening in menus; a test answers later through the stored callback. Host changes are
// written straight to the parameters, after which refresh() or setBand() brings derived state such
// as chip texts and enabled flags up to date. Selections made by the screen reach the panel
// through onBandSelected. Undo counts depend on clockMs moving on between edits.
struct ShownMenu
{
    std::vector<int> ids;
    juce::StringArray texts;
    int ticked = -1;
    juce::Component* target = nullptr;
    std::function<void (int)> done;
};

class BandPanelTest : public editortest::EditorFixture
{
protected:
    void SetUp() override
    {
        // Theme and accents are global and outlast a test: Pictures ends on the light theme, and
        // the pixel checks here read the current palette.
        vek::isLightTheme.store (false);
        vek::accentColours().first = juce::Colour (0xffff4fc4);
        vek::accentColours().second = juce::Colour (0xff4fb8ff);

        // Each edit far enough from the last that the history keeps it as its own step.
        processor.historyClock = [this] { return clockMs; };

        // The panel is handed a pointer to the screen, so the screen has to exist first.
        screen = std::make_unique<FerrinScreen> (processor);
        screen->setSize (1058, 458);
        panel = std::make_unique<BandPanel> (processor, screen.get());
        panel->setSize (1058, 88);
        // The menu is only lent for the call, so the parts the tests look at are copied out. The
        // callback is kept and not called here, which leaves the panel as it is while a real menu
        // stands open.
        panel->showMenu = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                  std::function<void (int)> done)
        {
            ShownMenu shown;
            // Not recursive: only top-level items are recorded, with ids and texts in the same
            // order.
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                shown.ids.push_back (item.itemID);
                shown.texts.add (item.text);
                if (item.isTicked)
                    shown.ticked = item.itemID;
            }
            shown.target = options.getTargetComponent();
            shown.done = std::move (done);
            menus.push_back (std::move (shown));
        };
        // As the content does: the screen's selection reaches the panel.
        screen->onBandSelected = [this] (int b) { panel->setBand (b); };
    }

    void TearDown() override
    {
        // The panel goes before the screen it points to. Some tests have already destroyed it, and
        // resetting an empty pointer does nothing.
        panel.reset();
        screen.reset();
    }

    void nextEdit() { clockMs += 1000.0; }

    // Writes all four parameters on each call, so no dynamics state is left over from an earlier
    // case. Q, slope, placement and the rest stay as they were and must be set by the caller where
    // they matter.
    void bandOn (int b, int type, bool dynamic = false, bool autoThreshold = true)
    {
        setPlain (bandParameterId (b, "on"), 1.0f);
        setPlain (bandParameterId (b, "type"), (float) type);
        setPlain (bandParameterId (b, "dyn"), dynamic ? 1.0f : 0.0f);
        setPlain (bandParameterId (b, "dauto"), autoThreshold ? 1.0f : 0.0f);
    }

    float bandPlain (int b, const char* suffix) const { return plain (bandParameterId (b, suffix)); }

    // Runs an edit and checks that it made exactly one undo step and left no gesture open.
    template <typename Edit>
    void expectOneUndoStep (Edit&& edit, const char* what)
    {
        // Moving the clock on before the edit separates it from the setup, and doing so again at
        // the end separates it from whatever follows. Without the first, the edit could merge into
        // the setup's step and the difference would be 0.
        nextEdit();
        editortest::GestureCounter gestures (processor);
        const int before = processor.getUndoStepCount();
        edit();
        EXPECT_EQ (processor.getUndoStepCount() - before, 1) << what;
        EXPECT_TRUE (gestures.allClosed()) << what;
        nextEdit();
    }

    // Sends the release alone, which is what the chips and switches act on. The same point is
    // given as the press position, so the event does not look like the end of a drag.
    void click (juce::Component& c, juce::Point<float> at = { 5.0f, 5.0f })
    {
        c.mouseUp (mouseEvent (c, at, juce::ModifierKeys::leftButtonModifier, 1, at));
    }

    // Collected anew on each call, because these are bare pointers to controls the panel owns and
    // the strip can rebuild when the band changes.
    std::vector<juce::Component*> perBandControls() const
    {
        return { panel->freqKnob.get(), panel->gainKnob.get(), panel->qKnob.get(), panel->thresholdKnob.get(),
                 panel->rangeKnob.get(), panel->attackKnob.get(), panel->releaseKnob.get(),
                 panel->dynamicToggle.get(), panel->autoToggle.get(), panel->sidechainToggle.get(),
                 panel->soloToggle.get(), panel->bypassToggle.get() };
    }

    std::vector<juce::Component*> bandControls() const
    {
        auto all = perBandControls();
        for (auto* c : std::initializer_list<juce::Component*> { &panel->prevButton, &panel->nextButton, &panel->deleteButton,
                                                                 &panel->typeChip, &panel->slopeChip, &panel->stereoChip })
            all.push_back (c);
        return all;
    }

    double clockMs = 100000.0;
    std::unique_ptr<FerrinScreen> screen;
    std::unique_ptr<BandPanel> panel;
    // Openings in order, oldest first. Tests that open a menu in a loop clear this, so that
    // menus[0] is the one of the current case.
    std::vector<ShownMenu> menus;
};

// Takes the area in panel coordinates and shifts it to the image's corner. The image starts out
// transparent, so a pixel with alpha 0 was not painted at all.
juce::Image renderStrip (BandPanel& panel, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.setOrigin (-area.getPosition());
    panel.paintEntireComponent (g, true);
    return image;
}
} // namespace

//==============================================================================
TEST_F (BandPanelTest, WithoutABandOnlyTheGlobalKnobsAndTheHintShow)
{
    const auto& palette = vek::currentPalette();

    struct Case { int shownBand; int bandsOn; const char* hint; };
    const auto dot = dotSeparator();
    const Case cases[] = {
        { -1, 0, nullptr },
        { -1, 1, nullptr },
        { 4, 2, nullptr },  // a selected band that is off counts as none
    };
    // Matched to the cases by index.
    const juce::String hints[] = {
        "NO BANDS YET  " + dot + "  DOUBLE-CLICK THE SCREEN TO CREATE ONE",
        "1 BAND (MAX 24)  " + dot + "  CLICK A BAND TO EDIT IT  " + dot + "  DOUBLE-CLICK THE SCREEN TO ADD",
        "2 BANDS (MAX 24)  " + dot + "  CLICK A BAND TO EDIT IT  " + dot + "  DOUBLE-CLICK THE SCREEN TO ADD",
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Switches on bands 0 and 7, which leaves band 4 of the third case off. Bands stay on from
        // case to case; that works because the counts never go down.
        for (int b = 0; b < cases[i].bandsOn; ++b)
            bandOn (b * 7, ferrin::bandTypeBell);
        panel->setBand (cases[i].shownBand);

        for (auto* c : bandControls())
            EXPECT_FALSE (c->isVisible()) << i;
        EXPECT_TRUE (panel->outputKnob.isVisible());
        EXPECT_TRUE (panel->scaleKnob.isVisible());

        // Everything left of the global knobs is exactly the hint plus the line at x 906.
        juce::Image expected (juce::Image::ARGB, 906, 88, true);
        {
            // The inner scope ends the Graphics object before the pixels are read.
            juce::Graphics g (expected);
            g.setColour (palette.textDim);
            vek::drawTrackedText (g, hints[i], { 20.0f, 30.0f, 860.0f, 16.0f }, vek::kitFont (10.0f, 2), 2.4f,
                                  juce::Justification::centredLeft);
        }
        // Rendered a little wider than the expected image, so the line at x 906 can be checked on
        // its own while the comparison stops at x 905.
        auto actual = renderStrip (*panel, { 0, 0, 910, 88 });
        int differing = 0;
        for (int y = 0; y < 88; ++y)
            for (int x = 0; x < 906; ++x)
                differing += actual.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << hints[i];
        EXPECT_EQ (actual.getPixelAt (906, 40), palette.border);
        // Columns 432 and 814 lie in the gaps between the control groups (424 to 442 and 806 to
        // 822), where nothing may be drawn without a band.
        EXPECT_EQ (actual.getPixelAt (432, 40).getAlpha(), 0);
        EXPECT_EQ (actual.getPixelAt (814, 40).getAlpha(), 0);
    }
}

TEST_F (BandPanelTest, ControlsShownAndEnabledPerTypeAndDynamics)
{
    // gain knob, dynamic switch, auto/sc, threshold, range/attack/release, slope chip text and state
    struct Case
    {
        int type; bool dyn; bool autoThr; int slope;
        bool gain, dynamicSwitch, autoSc, threshold, dynKnobs; const char* slopeText; bool slopeEnabled;
    };
    // The type outranks the parameters: Low Cut with dyn set still has all its dynamics controls
    // disabled. THRESH needs a type with dynamics, dyn on and AUTO off together. Band Pass stored
    // with slope 7 reads 48 DB/OCT, the last slope it has.
    const Case cases[] = {
        { ferrin::bandTypeBell, false, true, 1, true, true, false, false, false, "NO SLOPE", false },
        { ferrin::bandTypeBell, true, true, 1, true, true, true, false, true, "NO SLOPE", false },
        { ferrin::bandTypeBell, true, false, 1, true, true, true, true, true, "NO SLOPE", false },
        { ferrin::bandTypeLowShelf, true, false, 0, true, true, true, true, true, "6 DB/OCT", true },
        { ferrin::bandTypeHighShelf, false, false, 2, true, true, false, false, false, "18 DB/OCT", true },
        { ferrin::bandTypeLowCut, true, false, 3, false, false, false, false, false, "24 DB/OCT", true },
        { ferrin::bandTypeHighCut, false, true, 7, false, false, false, false, false, "96 DB/OCT", true },
        { ferrin::bandTypeNotch, true, false, 4, false, false, false, false, false, "NO SLOPE", false },
        { ferrin::bandTypeBandPass, false, true, 7, false, false, false, false, false, "48 DB/OCT", true },
        { ferrin::bandTypeTiltShelf, true, true, 5, true, true, true, false, true, "48 DB/OCT", true },
    };

    // Disabled controls stay visible and are dimmed to 0.35. As a byte that becomes 89 of 255,
    // about 0.349, hence the tolerance.
    const auto expectState = [] (juce::Component* c, bool enabled, const juce::String& what)
    {
        ASSERT_NE (c, nullptr) << what;
        EXPECT_TRUE (c->isVisible()) << what;
        EXPECT_EQ (c->isEnabled(), enabled) << what;
        EXPECT_NEAR (c->getAlpha(), enabled ? 1.0f : 0.35f, 0.005f) << what; // stored as a byte
    };

    bandOn (10, ferrin::bandTypeBell);
    panel->setBand (10);
    for (const auto& c : cases)
    {
        bandOn (10, c.type, c.dyn, c.autoThr);
        setPlain (bandParameterId (10, "slope"), (float) c.slope);
        // The same band stays shown while its parameters change underneath, so this checks the
        // refresh path and not a new selection.
        panel->refresh();
        const auto what = bandTypeDisplayName (c.type) + (c.dyn ? " dyn" : "") + (c.autoThr ? " auto" : "");

        // The slope chip belongs here even for Bell and Notch: as a component it stays enabled and
        // undimmed, and only its own enabled flag, checked below, goes false.
        for (auto* always : std::initializer_list<juce::Component*> { &panel->prevButton, &panel->nextButton, &panel->deleteButton,
                                                                      &panel->typeChip, &panel->slopeChip, &panel->stereoChip,
                                                                      panel->freqKnob.get(), panel->qKnob.get(),
                                                                      panel->soloToggle.get(), panel->bypassToggle.get() })
            expectState (always, true, what);

        expectState (panel->gainKnob.get(), c.gain, what + " gain");
        expectState (panel->dynamicToggle.get(), c.dynamicSwitch, what + " dynamic");
        expectState (panel->autoToggle.get(), c.autoSc, what + " auto");
        expectState (panel->sidechainToggle.get(), c.autoSc, what + " sc");
        expectState (panel->thresholdKnob.get(), c.threshold, what + " threshold");
        for (auto* k : { panel->rangeKnob.get(), panel->attackKnob.get(), panel->releaseKnob.get() })
            expectState (k, c.dynKnobs, what + " dynamics knob");

        EXPECT_EQ (panel->slopeChip.text, juce::String (c.slopeText)) << what;
        EXPECT_EQ (panel->slopeChip.enabled, c.slopeEnabled) << what;
        EXPECT_EQ (panel->typeChip.text, bandTypeDisplayName (c.type)) << what;
        EXPECT_TRUE (panel->outputKnob.isVisible() && panel->scaleKnob.isVisible());
    }

    // Switching the band off hides them all again.
    setPlain (bandParameterId (10, "on"), 0.0f);
    panel->refresh();
    for (auto* c : bandControls())
        EXPECT_FALSE (c->isVisible());
}

TEST_F (BandPanelTest, ChipTextsAndBadge)
{
    bandOn (11, ferrin::bandTypeHighShelf);
    setPlain (bandParameterId (11, "st"), 3.0f);
    panel->setBand (11);

    EXPECT_EQ (panel->typeChip.text, "HIGH SHELF");
    // The badge counts from 1, so band index 11 shows 12.
    EXPECT_EQ (panel->typeChip.badgeText, "12");
    EXPECT_EQ (panel->typeChip.badgeColour, bandColour (3));
    EXPECT_EQ (panel->stereoChip.text, "MID");

    // Controls are bound to the shown band's parameters.
    setPlain (bandParameterId (11, "freq"), 4321.0f);
    // No refresh() is called after the write: the slider has to follow its parameter without one.
    EXPECT_NEAR (panel->freqKnob->slider.getValue(), 4321.0, 0.5);
    EXPECT_EQ (panel->freqKnob->valueToText (4321.0f), formatFrequency (4321.0f));
    // The number of decimals differs by knob: two for Q, one for attack and gain, none for a
    // release of 80 ms.
    EXPECT_EQ (panel->qKnob->valueToText (1.234f), "1.23");
    EXPECT_EQ (panel->attackKnob->valueToText (5.0f), "5.0 ms");
    EXPECT_EQ (panel->releaseKnob->valueToText (80.0f), "80 ms");
    EXPECT_EQ (panel->gainKnob->valueToText (-3.25f), formatDecibels (-3.25f, 1));
    // The property marks knobs whose value runs to both sides of zero, so frequency must not carry
    // it.
    EXPECT_TRUE (panel->gainKnob->slider.getProperties().contains ("bipolar"));
    EXPECT_TRUE (panel->rangeKnob->slider.getProperties().contains ("bipolar"));
    EXPECT_FALSE (panel->freqKnob->slider.getProperties().contains ("bipolar"));
}

TEST_F (BandPanelTest, GlobalKnobsAreAlwaysThere)
{
    // No band, then the first and the last index.
    for (const int b : { -1, 0, 23 })
    {
        if (b >= 0)
            bandOn (b, ferrin::bandTypeNotch);
        panel->setBand (b);
        for (auto* k : { &panel->outputKnob, &panel->scaleKnob })
        {
            EXPECT_TRUE (k->isVisible());
            EXPECT_TRUE (k->isEnabled());
            EXPECT_NE (k->attachment, nullptr);
        }
    }
    EXPECT_EQ (panel->outputKnob.getBounds(), juce::Rectangle<int> (912, 6, 64, 76));
    EXPECT_EQ (panel->scaleKnob.getBounds(), juce::Rectangle<int> (978, 6, 64, 76));
    EXPECT_TRUE (panel->outputKnob.slider.getProperties().contains ("bipolar"));
    EXPECT_EQ (panel->outputKnob.valueToText (-6.04f), formatDecibels (-6.04f, 1));
    // Scale is shown as a rounded whole number, so 99.6 reads 100%.
    EXPECT_EQ (panel->scaleKnob.valueToText (99.6f), "100%");

    setPlain ("output", -4.5f);
    setPlain ("scale", 150.0f);
    EXPECT_NEAR (panel->outputKnob.slider.getValue(), -4.5, 1.0e-3);
    EXPECT_NEAR (panel->scaleKnob.slider.getValue(), 150.0, 1.0e-3);
}

TEST_F (BandPanelTest, LayoutFollowsTheTable)
{
    bandOn (0, ferrin::bandTypeBell);
    panel->setBand (0);
    struct Case { juce::Component* c; juce::Rectangle<int> r; };
    // Bounds are relative to the panel at the 1058 by 88 size from SetUp. Knobs are 64 wide and
    // step by 66 within a group: 228, 294, 360.
    const Case cases[] = {
        { &panel->prevButton, { 14, 12, 24, 28 } },     { &panel->typeChip, { 42, 12, 150, 28 } },
        { &panel->nextButton, { 196, 12, 24, 28 } },    { &panel->slopeChip, { 14, 48, 100, 28 } },
        { &panel->stereoChip, { 120, 48, 100, 28 } },   { panel->freqKnob.get(), { 228, 6, 64, 76 } },
        { panel->gainKnob.get(), { 294, 6, 64, 76 } },  { panel->qKnob.get(), { 360, 6, 64, 76 } },
        { panel->dynamicToggle.get(), { 442, 14, 96, 24 } }, { panel->autoToggle.get(), { 442, 50, 46, 22 } },
        { panel->sidechainToggle.get(), { 492, 50, 46, 22 } }, { panel->thresholdKnob.get(), { 544, 6, 64, 76 } },
        { panel->rangeKnob.get(), { 610, 6, 64, 76 } }, { panel->attackKnob.get(), { 676, 6, 64, 76 } },
        { panel->releaseKnob.get(), { 742, 6, 64, 76 } }, { panel->soloToggle.get(), { 822, 10, 76, 21 } },
        { panel->bypassToggle.get(), { 822, 34, 76, 21 } }, { &panel->deleteButton, { 822, 58, 76, 21 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.r) << c.r.toString();
}

//==============================================================================
TEST_F (BandPanelTest, TypeMenuChoicesAndTheirRules)
{
    struct Case
    {
        // The first line is the state before and the item chosen, the second the state expected
        // after.
        int fromType; bool fromDyn; int fromSlope; int item;
        int type; float q; bool dyn; int slope;
    };
    // Item ids are the type number plus 1. Q starts at 3 in every case, so 0.71 means it was
    // reset. Going to Band Pass lowers slope 7 to 5 but leaves 4 alone. Choosing the type the band
    // already has changes none of the four values.
    const Case cases[] = {
        { ferrin::bandTypeBell, true, 1, 4, ferrin::bandTypeLowCut, 0.71f, false, 1 },
        { ferrin::bandTypeBell, true, 1, 8, ferrin::bandTypeTiltShelf, 0.71f, true, 1 },
        { ferrin::bandTypeBell, true, 1, 6, ferrin::bandTypeNotch, 3.0f, false, 1 },
        { ferrin::bandTypeBell, true, 1, 1, ferrin::bandTypeBell, 3.0f, true, 1 },
        { ferrin::bandTypeLowCut, false, 7, 7, ferrin::bandTypeBandPass, 3.0f, false, 5 },
        { ferrin::bandTypeLowCut, false, 4, 7, ferrin::bandTypeBandPass, 3.0f, false, 4 },
        { ferrin::bandTypeBandPass, false, 5, 5, ferrin::bandTypeHighCut, 0.71f, false, 5 },
        { ferrin::bandTypeHighShelf, true, 7, 2, ferrin::bandTypeLowShelf, 0.71f, true, 7 },
        { ferrin::bandTypeTiltShelf, true, 2, 3, ferrin::bandTypeHighShelf, 0.71f, true, 2 },
    };

    const int b = 6;
    for (const auto& c : cases)
    {
        bandOn (b, c.fromType, c.fromDyn);
        // Written again for each case, because the one before may have left 0.71 here or a lowered
        // slope.
        setPlain (bandParameterId (b, "q"), 3.0f);
        setPlain (bandParameterId (b, "slope"), (float) c.fromSlope);
        panel->setBand (b);
        menus.clear();
        click (panel->typeChip);
        ASSERT_EQ (menus.size(), 1u);
        EXPECT_EQ (menus[0].ids, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
        EXPECT_EQ (menus[0].texts.joinIntoString ("|"), "BELL|LOW SHELF|HIGH SHELF|LOW CUT|HIGH CUT|NOTCH|BAND PASS|TILT SHELF");
        // Ids start at 1 since 0 is what a dismissed menu reports, so Bell, type 0, is item 1.
        EXPECT_EQ (menus[0].ticked, c.fromType + 1);
        EXPECT_EQ (menus[0].target, &panel->typeChip);

        // Type, Q, dyn and slope may all change in one choice, yet a single undo has to cover
        // them.
        expectOneUndoStep ([&] { menus[0].done (c.item); }, "type menu");
        EXPECT_EQ ((int) bandPlain (b, "type"), c.type) << c.item;
        EXPECT_NEAR (bandPlain (b, "q"), c.q, 1.0e-3f) << c.item;
        EXPECT_EQ (bandPlain (b, "dyn") > 0.5f, c.dyn) << c.item;
        EXPECT_EQ ((int) bandPlain (b, "slope"), c.slope) << c.item;
        EXPECT_EQ (panel->typeChip.text, bandTypeDisplayName (c.type)); // refreshed at once
    }
}

TEST_F (BandPanelTest, SlopeMenuOnlyForTypesWithASlope)
{
    const int b = 2;
    // A count of 0 means that clicking the chip opens no menu at all.
    struct Case { int type; int items; };
    const Case cases[] = { { ferrin::bandTypeBell, 0 },      { ferrin::bandTypeNotch, 0 },
                           { ferrin::bandTypeLowShelf, 8 },  { ferrin::bandTypeHighShelf, 8 },
                           { ferrin::bandTypeLowCut, 8 },    { ferrin::bandTypeHighCut, 8 },
                           { ferrin::bandTypeBandPass, 6 },  { ferrin::bandTypeTiltShelf, 8 } };
    const juce::StringArray texts { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct",
                                    "36 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" };

    for (const auto& c : cases)
    {
        bandOn (b, c.type);
        setPlain (bandParameterId (b, "slope"), 2.0f);
        panel->setBand (b);
        menus.clear();
        click (panel->slopeChip);
        if (c.items == 0)
        {
            EXPECT_TRUE (menus.empty()) << c.type;
            continue;
        }
        ASSERT_EQ (menus.size(), 1u) << c.type;
        EXPECT_EQ ((int) menus[0].ids.size(), c.items);
        for (int i = 0; i < c.items; ++i)
        {
            EXPECT_EQ (menus[0].ids[(size_t) i], i + 1);
            EXPECT_EQ (menus[0].texts[i], texts[i]);
        }
        // Slope index 2 is item 3.
        EXPECT_EQ (menus[0].ticked, 3);
        EXPECT_EQ (menus[0].target, &panel->slopeChip);

        // Picks the last item offered: for Band Pass item 6, which writes slope 5, and the chip
        // then reads 48 DB/OCT, the menu text in capitals.
        expectOneUndoStep ([&] { menus[0].done (c.items); }, "slope menu");
        EXPECT_EQ ((int) bandPlain (b, "slope"), c.items - 1);
        EXPECT_EQ (panel->slopeChip.text, texts[c.items - 1].toUpperCase());
    }
}

TEST_F (BandPanelTest, StereoMenuWritesThePlacement)
{
    const int b = 0;
    bandOn (b, ferrin::bandTypeBell);
    setPlain (bandParameterId (b, "st"), 2.0f);
    panel->setBand (b);
    click (panel->stereoChip);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].texts.joinIntoString ("|"),
               "STEREO   (both channels)|LEFT   (left channel only)|RIGHT   (right channel only)|"
               "MID   (center only (lead voice))|SIDE   (sides only (width, reverb))");
    EXPECT_EQ (menus[0].ticked, 3);
    EXPECT_EQ (menus[0].target, &panel->stereoChip);

    // Item 5 writes placement 4, SIDE.
    expectOneUndoStep ([&] { menus[0].done (5); }, "stereo menu");
    EXPECT_EQ ((int) bandPlain (b, "st"), 4);
    EXPECT_EQ (panel->stereoChip.text, "SIDE");
}

TEST_F (BandPanelTest, MenuResultsThatComeTooLateOrEmptyDoNothing)
{
    // Low Cut has a slope, so all three chips open a menu. Band 5 starts out the same, to show
    // later that it is left alone.
    bandOn (1, ferrin::bandTypeLowCut);
    bandOn (5, ferrin::bandTypeLowCut);
    panel->setBand (1);
    click (panel->typeChip);
    click (panel->slopeChip);
    click (panel->stereoChip);
    ASSERT_EQ (menus.size(), 3u);

    // Dismissed menus and impossible ids change nothing.
    const auto before = processor.captureParameterSnapshot();
    for (auto& m : menus)
        for (const int r : { 0, -1, 99 })
            m.done (r);
    EXPECT_EQ (processor.captureParameterSnapshot(), before);

    // A result applies to the band that was shown when the menu opened.
    panel->setBand (5);
    // menus[2] was opened for band 1. Item 2 is LEFT, value 1, and must land there although the
    // panel now shows band 5.
    menus[2].done (2);
    EXPECT_EQ ((int) bandPlain (1, "st"), 1);
    EXPECT_EQ ((int) bandPlain (5, "st"), 0);

    // After the panel is gone, nothing at all.
    const auto late = processor.captureParameterSnapshot();
    panel.reset();
    // These ids are valid for their menus, so nothing but the missing panel keeps them from
    // writing.
    menus[0].done (1);
    menus[1].done (8);
    menus[2].done (4);
    EXPECT_EQ (processor.captureParameterSnapshot(), late);
}

//==============================================================================
TEST_F (BandPanelTest, DynamicSwitchStartsWithAFourDecibelCut)
{
    struct Case { float range; float expected; };
    // A range close to zero, such as 0.04, counts as none and becomes -4 when the switch goes on.
    // Real ranges are kept, whether cut or boost.
    const Case cases[] = { { 0.0f, -4.0f }, { 0.04f, -4.0f }, { -2.0f, -2.0f }, { 3.0f, 3.0f } };
    const int b = 3;

    for (const auto& c : cases)
    {
        bandOn (b, ferrin::bandTypeBell, false);
        setPlain (bandParameterId (b, "drng"), c.range);
        panel->setBand (b);
        ASSERT_TRUE (panel->dynamicToggle->isEnabled());
        // Switching on can write both dyn and the range, which still has to come out as one undo
        // step.
        expectOneUndoStep ([&] { click (*panel->dynamicToggle, { 20.0f, 10.0f }); }, "dynamic on");
        EXPECT_EQ (bandPlain (b, "dyn"), 1.0f);
        EXPECT_NEAR (bandPlain (b, "drng"), c.expected, 1.0e-3f) << c.range;

        // Switching it off leaves the range alone.
        expectOneUndoStep ([&] { click (*panel->dynamicToggle, { 20.0f, 10.0f }); }, "dynamic off");
        EXPECT_EQ (bandPlain (b, "dyn"), 0.0f);
        EXPECT_NEAR (bandPlain (b, "drng"), c.expected, 1.0e-3f) << c.range;
    }
}

TEST_F (BandPanelTest, SoloIsExclusive)
{
    for (const int b : { 0, 2, 9, 23 })
    {
        bandOn (b, ferrin::bandTypeBell);
        setPlain (bandParameterId (b, "solo"), 1.0f);
    }
    // Leaves bands 0, 9 and 23 soloed, so the click has to clear three others while it sets its
    // own, all in one undo step.
    setPlain (bandParameterId (2, "solo"), 0.0f);
    panel->setBand (2);

    expectOneUndoStep ([&] { click (*panel->soloToggle, { 20.0f, 10.0f }); }, "solo on");
    for (int b = 0; b < 24; ++b)
        EXPECT_EQ (bandPlain (b, "solo"), b == 2 ? 1.0f : 0.0f) << b;

    // Switching it off changes nothing else.
    setPlain (bandParameterId (9, "solo"), 1.0f);
    // Band 9 was soloed from outside in the meantime. Switching band 2's solo off must leave it
    // alone, as exclusivity applies when a solo goes on.
    click (*panel->soloToggle, { 20.0f, 10.0f });
    EXPECT_EQ (bandPlain (2, "solo"), 0.0f);
    EXPECT_EQ (bandPlain (9, "solo"), 1.0f);
}

TEST_F (BandPanelTest, StepButtonsWrapOverTheBands)
{
    struct Case { std::vector<int> on; int shown; int delta; int expected; };
    // Bands that are off are skipped, so 4 steps to 20, and both ends wrap. With two bands on,
    // either direction leads to the other one.
    const Case cases[] = {
        { { 1, 8 }, 8, 1, 1 },
        { { 1, 8 }, 8, -1, 1 },
        { { 1, 8 }, 1, -1, 8 },
        { { 0, 23 }, 23, 1, 0 },
        { { 0, 23 }, 0, -1, 23 },
        { { 3, 4, 20 }, 4, 1, 20 },
        { { 3, 4, 20 }, 3, -1, 20 },
    };

    for (const auto& c : cases)
    {
        // bandOn() only adds bands, so those of the previous case are switched off first.
        for (int b = 0; b < 24; ++b)
            setPlain (bandParameterId (b, "on"), 0.0f);
        for (const int b : c.on)
            bandOn (b, ferrin::bandTypeBell);
        // Screen and panel are put on the same band by hand. The click must then move both, which
        // shows that the new selection travels from one to the other.
        screen->selectedBand = c.shown;
        panel->setBand (c.shown);
        EXPECT_TRUE (panel->prevButton.enabled && panel->nextButton.enabled);

        click (c.delta > 0 ? panel->nextButton : panel->prevButton);
        EXPECT_EQ (screen->selectedBand, c.expected) << c.shown << " " << c.delta;
        EXPECT_EQ (panel->band, c.expected) << c.shown << " " << c.delta;
    }

    // One band on: both disabled, and clicking them does nothing.
    for (int b = 0; b < 24; ++b)
        setPlain (bandParameterId (b, "on"), 0.0f);
    bandOn (12, ferrin::bandTypeBell);
    screen->selectedBand = 12;
    panel->setBand (12);
    EXPECT_FALSE (panel->prevButton.enabled);
    EXPECT_FALSE (panel->nextButton.enabled);
    click (panel->nextButton);
    EXPECT_EQ (panel->band, 12);

    // No band on: stepping does nothing.
    setPlain (bandParameterId (12, "on"), 0.0f);
    // Called directly, past the disabled buttons, to check that stepping itself copes with no band
    // being on.
    panel->stepBand (1);
    EXPECT_EQ (screen->selectedBand, 12);
}

TEST_F (BandPanelTest, ThresholdShowsAutoAndTheDetectorLevel)
{
    const int b = 7;
    bandOn (b, ferrin::bandTypeBell, true, true);
    auto& meters = processor.engine.meters;
    // Stored by hand in place of the audio processing, and before setBand(), so the level is
    // already there when the panel first reads it.
    meters.bandDetectorLevelDb[(size_t) b].store (-30.0f);
    panel->setBand (b);

    EXPECT_FALSE (panel->thresholdKnob->isEnabled());
    EXPECT_EQ (panel->thresholdKnob->valueToText (-30.0f), "AUTO");
    // The bar maps -60 to 0 dB onto 0 to 1, limited at both ends: (-30 + 60) / 60 = 0.5.
    EXPECT_NEAR (panel->thresholdKnob->level, 0.5f, 1.0e-4f);

    struct Case { float db; float level; };
    // The order matters, because each level is compared with the bar's last one. After -30, a
    // level of -29.7 would give 0.505, too small a move, so 0.5 stays; -29 gives 31/60, about
    // 0.517, and gets through.
    const Case cases[] = { { -60.0f, 0.0f }, { -90.0f, 0.0f }, { -120.0f, 0.0f }, { -15.0f, 0.75f },
                           { 0.0f, 1.0f }, { 6.0f, 1.0f }, { -30.0f, 0.5f },
                           { -29.7f, 0.5f }, // moved by less than 0.01: the bar stays
                           { -29.0f, 31.0f / 60.0f } };
    for (const auto& c : cases)
    {
        meters.bandDetectorLevelDb[(size_t) b].store (c.db);
        panel->refresh();
        EXPECT_NEAR (panel->thresholdKnob->level, c.level, 1.0e-4f) << c.db;
    }

    setPlain (bandParameterId (b, "dauto"), 0.0f);
    panel->refresh();
    EXPECT_TRUE (panel->thresholdKnob->isEnabled());
    EXPECT_EQ (panel->thresholdKnob->valueToText (-24.0f), formatDecibels (-24.0f, 1));

    setPlain (bandParameterId (b, "dyn"), 0.0f);
    panel->refresh();
    // A level of -1 stands for no meter, which is different from 0, an empty bar.
    EXPECT_EQ (panel->thresholdKnob->level, -1.0f);
    EXPECT_FALSE (panel->thresholdKnob->isEnabled());
}

TEST_F (BandPanelTest, HostAutomationMovesAKnobWithinOneRefresh)
{
    bandOn (0, ferrin::bandTypeBell);
    panel->setBand (0);
    // A thread of its own stands in for a host that automates off the message thread. Band index 0
    // has the parameter prefix b1.
    std::thread host ([this]
    {
        auto* p = processor.parameters.getParameter ("b1_gain");
        p->setValueNotifyingHost (p->convertTo0to1 (-7.0f));
        auto* t = processor.parameters.getParameter ("b1_type");
        t->setValueNotifyingHost (t->convertTo0to1 ((float) ferrin::bandTypeNotch));
    });
    host.join();
    // Changes from another thread reach the slider through the message queue, so they are
    // delivered here before the check. The chip text and enabled state follow with the refresh.
    editortest::pumpMessages();
    panel->refresh();
    EXPECT_NEAR (panel->gainKnob->slider.getValue(), -7.0, 1.0e-3);
    EXPECT_EQ (panel->typeChip.text, "NOTCH");
    EXPECT_FALSE (panel->gainKnob->isEnabled());
}

TEST_F (BandPanelTest, EveryPanelEditIsOneUndoStep)
{
    const int b = 4;
    // AUTO is off, because THRESH would otherwise be disabled and could not be dragged.
    bandOn (b, ferrin::bandTypeBell, true, false);
    setPlain (bandParameterId (b, "freq"), 1000.0f);
    panel->setBand (b);

    // Knob drags, each a gesture of its own.
    for (auto* knob : { panel->freqKnob.get(), panel->gainKnob.get(), panel->qKnob.get(), panel->thresholdKnob.get(),
                        panel->rangeKnob.get(), panel->attackKnob.get(), panel->releaseKnob.get(), &panel->outputKnob,
                        &panel->scaleKnob })
    {
        auto& s = knob->slider;
        const auto before = s.getValue();
        const juce::Point<float> start (23.0f, 23.0f);
        expectOneUndoStep ([&]
        {
            s.mouseDown (mouseEvent (s, start, juce::ModifierKeys::leftButtonModifier, 1, start));
            // Five moves of 6 pixels upwards between one press and one release: the whole drag is
            // a single gesture and so a single undo step.
            for (int i = 1; i <= 5; ++i)
                s.mouseDrag (mouseEvent (s, start.translated (0.0f, -6.0f * (float) i), juce::ModifierKeys::leftButtonModifier, 1, start, true));
            s.mouseUp (mouseEvent (s, start.translated (0.0f, -30.0f), juce::ModifierKeys::leftButtonModifier, 1, start, true));
        }, knob->label.toRawUTF8());
        EXPECT_GT (s.getValue(), before) << knob->label;
    }

    // Switches.
    for (auto* t : { panel->autoToggle.get(), panel->sidechainToggle.get(), panel->bypassToggle.get() })
    {
        const bool was = t->on;
        expectOneUndoStep ([&] { click (*t, { 10.0f, 10.0f }); }, t->label.toRawUTF8());
        EXPECT_NE (t->on, was) << t->label;
    }

    // Delete: the band goes off and the panel shows none.
    screen->selectedBand = b;
    expectOneUndoStep ([&] { click (panel->deleteButton); }, "delete");
    EXPECT_EQ (bandPlain (b, "on"), 0.0f);
    EXPECT_EQ (panel->band, -1);
}

TEST_F (BandPanelTest, AKnobThatGoesAwayOrIsDisabledMidDragClosesItsGesture)
{
    const int b = 2;
    const juce::Point<float> start (23.0f, 23.0f);
    // Presses and drags without a release, so the gesture is left open on purpose.
    const auto press = [&] (juce::Slider& s)
    {
        s.mouseDown (mouseEvent (s, start, juce::ModifierKeys::leftButtonModifier, 1, start));
        s.mouseDrag (mouseEvent (s, start.translated (0.0f, -10.0f), juce::ModifierKeys::leftButtonModifier, 1, start, true));
    };

    // The host switches the band off mid-drag; the tick deselects it and the strip rebuilds.
    {
        bandOn (b, ferrin::bandTypeBell, true, false);
        panel->setBand (b);
        editortest::GestureCounter gestures (processor);
        press (panel->gainKnob->slider);
        // Makes sure a gesture really is open; otherwise the check after the band goes away would
        // pass without proving anything.
        EXPECT_FALSE (gestures.allClosed());
        setPlain (bandParameterId (b, "on"), 0.0f);
        // No mouse-up follows, so the strip itself has to close the gesture as it lets go of the
        // band.
        panel->setBand (-1);
        EXPECT_TRUE (gestures.allClosed());
    }

    // The host switches AUTO on while THRESH is dragged: the knob is disabled under the mouse.
    {
        bandOn (b, ferrin::bandTypeBell, true, false);
        panel->setBand (b);
        editortest::GestureCounter gestures (processor);
        // This reference is used again after refresh(), which has to disable the knob in place and
        // not replace it.
        auto& s = panel->thresholdKnob->slider;
        press (s);
        setPlain (bandParameterId (b, "dauto"), 1.0f);
        panel->refresh();
        ASSERT_FALSE (s.isEnabled());
        // The release arrives at a slider that is already disabled, and the gesture still has to
        // be closed afterwards.
        s.mouseUp (mouseEvent (s, start.translated (0.0f, -10.0f), juce::ModifierKeys::leftButtonModifier, 1, start, true));
        EXPECT_TRUE (gestures.allClosed());
    }

    // The editor closes mid-drag.
    {
        panel->setBand (b);
        editortest::GestureCounter gestures (processor);
        // The output knob does not depend on a band, so here the panel's destruction alone can end
        // the drag.
        press (panel->outputKnob.slider);
        panel.reset();
        EXPECT_TRUE (gestures.allClosed());
    }
}

TEST_F (BandPanelTest, DisabledControlsIgnoreTheMouse)
{
    const int b = 9;
    // Notch has neither dynamics nor a slope, so the two switches and the slope chip clicked below
    // are all disabled.
    bandOn (b, ferrin::bandTypeNotch);
    panel->setBand (b);
    const auto before = processor.captureParameterSnapshot();
    click (*panel->dynamicToggle, { 10.0f, 10.0f });
    click (*panel->autoToggle, { 10.0f, 10.0f });
    click (panel->slopeChip);
    EXPECT_TRUE (menus.empty());
    EXPECT_EQ (processor.captureParameterSnapshot(), before);
}

//==============================================================================
TEST_F (BandPanelTest, Pictures)
{
    vek::vek_default::LookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);

    struct Picture { const char* name; int band; int type; bool dynamic; };
    const Picture pictures[] = { { "bell_dynamic", 0, ferrin::bandTypeBell, true },
                                 { "notch", 5, ferrin::bandTypeNotch, false },
                                 { "lowcut", 2, ferrin::bandTypeLowCut, false } };

    bandOn (0, ferrin::bandTypeBell, true, false);
    setPlain ("b1_freq", 2500.0f);
    setPlain ("b1_gain", -3.5f);
    setPlain ("b1_q", 1.4f);
    setPlain ("b1_dthr", -24.0f);
    setPlain ("b1_drng", -6.0f);
    setPlain ("b1_datk", 3.5f);
    setPlain ("b1_drel", 120.0f);
    setPlain ("b1_st", 3.0f);
    // Gives the threshold meter something to show: -21 dB fills 39/60 of the bar.
    processor.engine.meters.bandDetectorLevelDb[0].store (-21.0f);
    bandOn (5, ferrin::bandTypeNotch);
    setPlain ("b6_freq", 320.0f);
    setPlain ("b6_q", 8.0f);
    bandOn (2, ferrin::bandTypeLowCut);
    setPlain ("b3_freq", 80.0f);
    setPlain ("b3_slope", 3.0f);
    setPlain ("output", -1.5f);

    for (const bool light : { false, true })
    {
        vek::isLightTheme.store (light);
        // The look-and-feel keeps colours of its own, so they are applied again after each theme
        // switch.
        vek::vek_default::applyThemeColours (lookAndFeel);
        for (const auto& p : pictures)
        {
            panel->setBand (p.band);
            // As the content draws it: background, the card at (21, 570, 1058, 88), the strip on top.
            const juce::Rectangle<int> area (0, 550, 1100, 128);
            juce::Image image (juce::Image::ARGB, area.getWidth() * 2, area.getHeight() * 2, true);
            {
                juce::Graphics g (image);
                // Draws at double size with the area's corner at the origin: the card's corner
                // (21, 570) lands on pixel (42, 40).
                g.addTransform (juce::AffineTransform::translation (-area.getPosition().toFloat()).scaled (2.0f));
                g.fillAll (vek::currentPalette().background);
                g.setColour (vek::currentPalette().background);
                g.fillRect (area);
                vek::drawCard (g, { 21.0f, 570.0f, 1058.0f, 88.0f }, 14.0f);
                g.setOrigin ({ 21, 570 });
                panel->paintEntireComponent (g, true);
            }
            const auto file = editortest::savePicture (image, juce::String ("band_strip_") + p.name + (light ? "_light" : "_dark"));
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        }
    }
    // The look-and-feel is local to this test while the panel lives until TearDown, so it must be
    // detached before it goes out of scope.
    panel->setLookAndFeel (nullptr);
}
