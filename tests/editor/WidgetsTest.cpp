// The editor's small widgets: pills, chips, action buttons, the mini knob and the small toggle,
// plus the shared value-text helpers. Pixels are read where the drawing rules put something.

#include "editor/ActionButton.h"
#include "editor/EditorHelpers.h"
#include "editor/MenuChip.h"
#include "editor/MiniKnob.h"
#include "editor/PillButton.h"
#include "editor/SmallToggle.h"
#include "kit/DrawingHelpers.h"
#include "kit/LookAndFeel.h"
#include "kit/SharedGfx.h"

#include "EditorTestSupport.h"

#include <thread>

namespace
{
using editortest::mouseEvent;
using editortest::render;

// The two accents lie far apart (red 0xff against 0x4f, a distance of 176), so a pixel check can
// tell which end of an accent gradient it hit.
const juce::Colour editorFirst { 0xffff4fc4 };
const juce::Colour editorSecond { 0xff4fb8ff };

// The result is the largest difference in one channel, alpha included. Comparing a translucent
// pixel with an opaque colour therefore fails on alpha alone, and callers that want just the hue
// first force the pixel's alpha to 255. Example: (10, 20, 30) against (12, 50, 30) at equal alpha
// gives 30.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// Source-over of a colour onto an opaque one, as the renderer does it.
juce::Colour over (juce::Colour base, juce::Colour top)
{
    return base.overlaidWith (top);
}

// Exact equality with no tolerance. It suits two renders made by the same drawing path, where one
// differing pixel means the state changed the picture.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Calls paintWithHover directly, so the hover state comes from the argument and no real mouse is
// needed. The image starts fully transparent, which lets tests read alpha 0 as "nothing was drawn
// here". The widget must have its size before this call.
template <typename Widget>
juce::Image renderHover (Widget& widget, bool hover)
{
    juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    juce::Graphics g (image);
    widget.paintWithHover (g, hover);
    return image;
}

// The leftmost column in rows [y0, y1) whose pixel is within `tolerance` of `colour`; -1 if none.
int leftmostColumn (const juce::Image& image, juce::Colour colour, int y0, int y1, int tolerance)
{
    // Columns form the outer loop, so the first hit is the leftmost one. The result counts from
    // the left of the image passed in; after clipping, the caller has to add the clip's x back.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = y0; y < y1; ++y)
            if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return x;
    return -1;
}

// Base for the tests that need a processor or a known look. The theme flag and the accent colours
// are shared by the whole process, so a value left by one test would reach the next.
class WidgetTest : public editortest::EditorFixture
{
protected:
    void SetUp() override
    {
        // Several tests end their loop with the light theme set. Tests that don't choose a theme
        // count on starting in the dark one.
        vek::isLightTheme.store (false);
        vek::accentColours().first = editorFirst;
        vek::accentColours().second = editorSecond;
    }

    // A press and release of the left button at a point (release point as given).
    template <typename Widget>
    static void clickAt (Widget& widget, juce::Point<float> releaseAt,
                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Just the release is delivered, with (2, 2) as the fixed press point. Whether a click
        // counts is thus decided in the widget's mouseUp from the release position.
        widget.mouseUp (mouseEvent (widget, releaseAt, mods, 1, { 2.0f, 2.0f }));
    }
};
} // namespace

//==============================================================================
TEST (EditorHelpers, BandColoursWrapByEight)
{
    // An independent copy of the band colours in order, so swapping or editing an entry in the
    // code under test shows up here.
    const juce::uint32 table[] = { 0xff24c9ff, 0xff3ddc84, 0xffffc93f, 0xffff4fc4,
                                   0xffff7a3d, 0xffb46bff, 0xff2ee6d6, 0xffff5f6e };
    // In C++ the remainder keeps the sign of the dividend, so -1 % 8 is -1; adding 8 and reducing
    // again gives 7. The loop runs through two full cycles below zero and four from zero up.
    for (int band = -16; band < 32; ++band)
        EXPECT_EQ (bandColour (band).getARGB(), table[((band % 8) + 8) % 8]) << band;

    EXPECT_EQ (bandColour (8), bandColour (0));
    EXPECT_EQ (bandColour (-1).getARGB(), 0xffff5f6eu);
    // The smallest int is a multiple of 8, so it maps to entry 0. It also has no positive
    // counterpart, so a wrap that negates its input would overflow here.
    EXPECT_EQ (bandColour (std::numeric_limits<int>::min()).getARGB(), table[0]);
}

// Both formatters get the same numbers, placed around the points where their format changes.
TEST (EditorHelpers, ValueTexts)
{
    struct Case { float value; const char* ms; const char* shortHz; };
    // Milliseconds keep one decimal below 10 and none from 10 up. The short frequency is a whole
    // number below 1000, has one decimal with "k" from 1000, and is whole thousands from 10000.
    // Rounding shows in 9.94, which reads "9.9 ms" but "10", and in 19600, which reads "20k".
    const Case cases[] = {
        { 0.1f, "0.1 ms", "0" },
        { 5.0f, "5.0 ms", "5" },
        { 9.94f, "9.9 ms", "10" },
        { 10.0f, "10 ms", "10" },
        { 80.0f, "80 ms", "80" },
        { 440.0f, "440 ms", "440" },
        { 999.4f, "999 ms", "999" },
        { 1000.0f, "1000 ms", "1.0k" },
        { 1500.0f, "1500 ms", "1.5k" },
        { 9940.0f, "9940 ms", "9.9k" },
        { 10000.0f, "10000 ms", "10k" },
        { 12000.0f, "12000 ms", "12k" },
        { 19600.0f, "19600 ms", "20k" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (formatMilliseconds (c.value), juce::String (c.ms)) << c.value;
        EXPECT_EQ (formatFrequencyShort (c.value), juce::String (c.shortHz)) << c.value;
    }

    // The separator is a middle dot with two spaces on each side. Its two bytes are one UTF-8
    // character, hence fromUTF8 rather than a plain literal.
    EXPECT_EQ (dotSeparator(), juce::String::fromUTF8 ("  \xc2\xb7  "));
}

TEST_F (WidgetTest, ParameterValueReadsPlainValuesAndZeroForUnknownIds)
{
    // The tolerances leave room for rounding between a parameter's plain value and its normalised
    // 0..1 form.
    setPlain ("b3_freq", 2500.0f);
    EXPECT_NEAR (parameterValue (processor.parameters, "b3_freq"), 2500.0f, 0.5f);
    setPlain ("output", -6.0f);
    EXPECT_NEAR (parameterValue (processor.parameters, "output"), -6.0f, 1.0e-3f);
    // An id without a parameter gives exactly 0, so a caller can't tell a missing parameter from
    // one whose value is 0.
    EXPECT_EQ (parameterValue (processor.parameters, "b25_freq"), 0.0f);
    EXPECT_EQ (parameterValue (processor.parameters, {}), 0.0f);
}

//==============================================================================
TEST_F (WidgetTest, PillIdealWidthAddsSubLabelAndArrow)
{
    // The expected widths are built from the same measuring function, font and tracking that the
    // pill should use, so the test pins the fixed parts: 30 px of padding, 16 px more for the
    // arrow, and a 7 px gap before the sub-label.
    PillButton pill;
    pill.text = "AUTO GAIN";
    const auto textWidth = vek::measureTrackedText ("AUTO GAIN", vek::kitFont (11.0f, 2), 2.4f);
    EXPECT_FLOAT_EQ (pill.getIdealWidth(), textWidth + 30.0f);

    pill.hasDropdown = true;
    EXPECT_FLOAT_EQ (pill.getIdealWidth(), textWidth + 46.0f);

    pill.subText = "VEK-FERRIN 2";
    const auto subWidth = vek::measureTrackedText ("VEK-FERRIN 2", vek::kitFont (11.0f, 0), 1.6f);
    // The sub-label is measured with its own font weight and tracking. The 46 is the 30 px padding
    // plus the 16 px arrow allowance, since hasDropdown is still set.
    EXPECT_FLOAT_EQ (pill.getIdealWidth(), textWidth + subWidth + 7.0f + 46.0f);

    PillButton empty;
    // With no text, just the padding remains, without a gap or arrow allowance.
    EXPECT_FLOAT_EQ (empty.getIdealWidth(), 30.0f);
}

TEST_F (WidgetTest, PillOutlineFollowsOnAndHover)
{
    for (const bool light : { false, true })
    {
        // The flag has to be stored before currentPalette is called, because the palette is picked
        // by the theme at that moment.
        vek::isLightTheme.store (light);
        const auto& palette = vek::currentPalette();
        PillButton pill;
        pill.text = "GRAB";
        pill.setSize (120, 28);

        // Off: a 1 px border outline, the accent on hover, nothing outside the frame.
        auto plain = renderHover (pill, false);
        // Row 14 is half the pill's height, clear of the rounded corners. Column 1 lies on the
        // outline and column 0 just outside the frame.
        EXPECT_EQ (plain.getPixelAt (1, 14), palette.border) << light;
        EXPECT_EQ (plain.getPixelAt (0, 14).getAlpha(), 0) << light;
        auto hovered = renderHover (pill, true);
        // The hover accent has alpha 0x99, or 60 %, so some of the border colour shows through.
        // The pixel's own alpha is set to 255 to compare the colour alone.
        EXPECT_LT (channelDistance (hovered.getPixelAt (1, 14).withAlpha ((juce::uint8) 255),
                                    over (palette.border, editorFirst.withAlpha ((juce::uint8) 0x99))),
                   40)
            << light;
        // The accent's red of 255 at 60 % adds 153 by itself, so a hovered outline passes 150
        // whatever the border colour beneath it.
        EXPECT_GT (hovered.getPixelAt (1, 14).getRed(), 150) << light;

        // On: gradient outline from the first accent at the left to the second at the right, a halo
        // outside the frame, and hover changes nothing.
        pill.isOn = true;
        // Column 118 mirrors column 1 in the 120 px wide pill. For column 0 the expected alpha
        // works out as 64 + 0.5 * 191 = 159.5: the halo's 64 plus half coverage of what is left.
        auto lit = renderHover (pill, false);
        EXPECT_LE (channelDistance (lit.getPixelAt (1, 14), editorFirst), 8) << light;
        EXPECT_LE (channelDistance (lit.getPixelAt (118, 14), editorSecond), 8) << light;
        // Column 0 holds the halo (alpha 0x40) under the left half of the 2 px outline.
        EXPECT_NEAR (lit.getPixelAt (0, 14).getAlpha(), 0x40 + 0.5f * (255 - 0x40), 4) << light;
        // Column 3 is just inside the outline, so this also shows that the outline and halo don't
        // spill into the body. The alpha is part of the comparison.
        EXPECT_LE (channelDistance (lit.getPixelAt (3, 14), juce::Colour (light ? 0xd9ffffffu : 0xeb0b0f16u)), 3) << light;
        EXPECT_TRUE (sameImage (lit, renderHover (pill, true))) << light;

        // The body: translucent white in the light theme, near-black in the dark.
        EXPECT_LE (channelDistance (lit.getPixelAt (60, 4), juce::Colour (light ? 0xd9ffffffu : 0xeb0b0f16u)), 3) << light;
    }
}

TEST_F (WidgetTest, PillSubLabelColourFollowsStateAndTheme)
{
    // The sub-label is the only thing right of the main text; its brightest pixel shows its colour.
    const auto subLabelInk = [] (PillButton& pill)
    {
        // Finds the sub-label's colour from pixels, since the pill doesn't hand it out. It
        // rebuilds the text layout from the pill's width and measured text, then searches a small
        // window where the sub-label must be.
        auto image = renderHover (pill, false);
        const auto o = vek::measureTrackedText (pill.text, vek::kitFont (11.0f, 2), 2.4f);
        // The left edge of the centred text: the middle of the pill less half the content width,
        // which is the ideal width without its 30 px padding. For a pill at its ideal width this
        // comes to about 15.
        const auto v = (float) (pill.getWidth() - 3) * 0.5f + 1.5f - (pill.getIdealWidth() - 30.0f) * 0.5f;
        juce::Colour best;
        int bestAlpha = -1;
        // The sub-label starts 7 px after the main text, so an offset of 8 begins just within it,
        // and the 22 px window stays clear of the main label.
        for (int x = juce::roundToInt (v + o + 8.0f); x < juce::roundToInt (v + o + 30.0f); ++x)
            for (int y = 6; y < 22; ++y)
            {
                const auto c = image.getPixelAt (x, y);
                // Contrast is taken against the bare body at (60, 4), not as brightness, so dark
                // ink on a light pill is found as well as light ink on a dark one. bestAlpha holds
                // this contrast; its start of -1 makes the first pixel count.
                const auto contrast = channelDistance (c, image.getPixelAt (60, 4));
                if (contrast > bestAlpha)
                {
                    bestAlpha = contrast;
                    best = c;
                }
            }
        return best;
    };

    for (const bool light : { false, true })
    {
        vek::isLightTheme.store (light);
        PillButton pill;
        pill.text = "COMPARE";
        pill.subText = "MMMM";
        // Rounded up, so the pill is not narrower than its content and the layout worked out in
        // subLabelInk holds.
        pill.setSize ((int) std::ceil (pill.getIdealWidth()), 28);

        const auto off = subLabelInk (pill);
        EXPECT_LT (channelDistance (off.withAlpha ((juce::uint8) 255), vek::currentPalette().textDim), 40) << light;

        pill.isOn = true;
        // In the light theme the accent is mixed 42 % towards black, which takes (255, 79, 196) to
        // about (148, 46, 114) and keeps it readable on the pale body.
        const auto expected = light ? editorFirst.interpolatedWith (juce::Colours::black, 0.42f) : editorFirst;
        EXPECT_LT (channelDistance (subLabelInk (pill).withAlpha ((juce::uint8) 255), expected), 40) << light;
    }
}

TEST_F (WidgetTest, PillAndChipClickOnAnyReleaseInsideWhateverTheirState)
{
    PillButton pill;
    pill.setSize (80, 28);
    MenuChip chip;
    chip.setSize (80, 28);
    int pillClicks = 0, chipClicks = 0;
    pill.onClick = [&] { ++pillClicks; };
    chip.onClick = [&] { ++chipClicks; };

    struct Case { juce::Point<float> at; juce::ModifierKeys mods; bool counts; };
    // The hit area is half-open: in an 80 by 28 widget, 0, 79 and 27 are inside, while 80 and 28
    // are the first positions outside. The mouse button makes no difference.
    const Case cases[] = {
        { { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, true },
        { { 0.0f, 0.0f }, juce::ModifierKeys::rightButtonModifier, true },
        { { 79.0f, 27.0f }, juce::ModifierKeys::middleButtonModifier, true },
        { { 80.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, false },
        { { 10.0f, 28.0f }, juce::ModifierKeys::leftButtonModifier, false },
        { { -1.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, false },
        { { 10.0f, -3.0f }, juce::ModifierKeys::leftButtonModifier, false },
    };

    // The chip calls onClick even when its enabled flag is false; that flag alters its drawing but
    // does not block clicks. Code that handles a chip's click can't take the call as proof that
    // the chip was enabled.
    for (const bool state : { false, true })
    {
        pill.isOn = state;
        chip.enabled = ! state;
        for (const auto& c : cases)
        {
            // The counters run on through all cases, so each case is judged by its own increase.
            const int pillBefore = pillClicks, chipBefore = chipClicks;
            clickAt (pill, c.at, c.mods);
            clickAt (chip, c.at, c.mods);
            EXPECT_EQ (pillClicks - pillBefore, c.counts ? 1 : 0) << c.at.toString() << " on " << state;
            EXPECT_EQ (chipClicks - chipBefore, c.counts ? 1 : 0) << c.at.toString() << " enabled " << ! state;
        }
    }

    // No handler set: a click is harmless.
    PillButton bare;
    bare.setSize (20, 20);
    clickAt (bare, { 5.0f, 5.0f });
}

//==============================================================================
TEST_F (WidgetTest, ChipBadgeAndLabelStart)
{
    const auto& palette = vek::currentPalette();
    MenuChip chip;
    chip.setSize (150, 28);
    chip.text = "BELL";

    auto plain = renderHover (chip, false);
    // Without a badge, this point shows the plain chip background. The same point is read again
    // below once the badge is there.
    EXPECT_EQ (plain.getPixelAt (15, 7), palette.control);
    const auto start = leftmostColumn (plain, palette.text, 6, 22, 60);
    EXPECT_GE (start, 9);
    EXPECT_LE (start, 12);

    // Band 11 wraps to entry 3 of the eight band colours.
    chip.badgeColour = bandColour (11);
    chip.badgeText = "12";
    auto badged = renderHover (chip, false);
    EXPECT_EQ (badged.getPixelAt (15, 7), bandColour (11));
    // Together with (15, 7), these points lie 7 px left of, right of and above (15, 14), so the
    // badge must cover a disc around that centre.
    EXPECT_EQ (badged.getPixelAt (8, 14), bandColour (11));
    EXPECT_EQ (badged.getPixelAt (22, 14), bandColour (11));
    // The badge's own text is near-black, so the first light ink right of the badge is the label.
    const auto labelStart = leftmostColumn (badged.getClippedImage ({ 24, 0, 126, 28 }), palette.text, 6, 22, 60);
    // The clip began at x = 24, which is added back here. The badge moves the label's start from
    // 9..12 to 29..32, a shift of 20 px. If no ink is found, -1 + 24 is 23 and the check fails.
    EXPECT_GE (labelStart + 24, 29);
    EXPECT_LE (labelStart + 24, 32);
    // Badge text drawn in near-black somewhere inside the disc.
    EXPECT_GE (leftmostColumn (badged.getClippedImage ({ 7, 6, 17, 16 }), juce::Colour (0xff0b0f16), 0, 16, 40), 0);

    // The arrow in textDim at the right end.
    EXPECT_LT (channelDistance (badged.getPixelAt (139, 12), palette.textDim), 30);
}

TEST_F (WidgetTest, DisabledChipDrawsAtFortyPercentAndShowsNoHover)
{
    const auto& palette = vek::currentPalette();
    MenuChip chip;
    chip.setSize (150, 28);
    chip.text = "NO SLOPE";

    EXPECT_EQ (renderHover (chip, false).getPixelAt (75, 3).getAlpha(), 255);
    // An enabled chip must change on hover; otherwise the equality at the end of this test would
    // prove nothing.
    EXPECT_FALSE (sameImage (renderHover (chip, false), renderHover (chip, true)));

    chip.enabled = false;
    auto faded = renderHover (chip, false);
    // 40 % of 255 is 102. With the alpha put back to 255, the colour must still be the control
    // colour, so fading changes opacity and not hue.
    EXPECT_NEAR (faded.getPixelAt (75, 3).getAlpha(), 102, 2);
    EXPECT_LE (channelDistance (faded.getPixelAt (75, 3).withAlpha ((juce::uint8) 255), palette.control), 2);
    EXPECT_TRUE (sameImage (faded, renderHover (chip, true)));
}

//==============================================================================
TEST_F (WidgetTest, ActionButtonInkAndBackgroundPerState)
{
    struct Case { bool light; bool enabled; bool lit; };
    // The last row is both lit and disabled, and expects the full lit look: lit takes precedence
    // over the disabled fading.
    const Case cases[] = { { false, true, false }, { false, false, false }, { false, true, true },
                           { true, true, false },  { true, false, false },  { true, false, true } };

    for (const auto& c : cases)
    {
        vek::isLightTheme.store (c.light);
        const auto& palette = vek::currentPalette();
        ActionButton copy ({}, ActionButton::copyKind);
        // The pixel positions below are tied to this 28 px size, so changing it means choosing
        // them anew.
        copy.setSize (28, 28);
        copy.enabled = c.enabled;
        copy.lit = c.lit;

        auto image = renderHover (copy, false);
        // (19, 19) lies inside the copy icon's filled square (12..21), clear of the outlined one.
        const auto ink = image.getPixelAt (19, 19);
        const auto inkBase = juce::Colour (c.light ? 0xff3b4458u : 0xffc9d1dfu);

        if (c.lit)
        {
            EXPECT_EQ (ink, juce::Colours::white);
            // Background gradient: first accent at the top left, second at the bottom right.
            EXPECT_LT (channelDistance (image.getPixelAt (3, 3), editorFirst), 30);
            EXPECT_LT (channelDistance (image.getPixelAt (24, 24), editorSecond), 30);
        }
        else
        {
            // An alpha of 89 is about 35 % of 255. The faded ink is blended onto the control
            // colour because the button's background itself stays opaque.
            const auto expected = c.enabled ? inkBase : over (palette.control, inkBase.withAlpha ((juce::uint8) 89));
            EXPECT_LE (channelDistance (ink, expected), 2) << c.light << c.enabled;
            EXPECT_EQ (image.getPixelAt (4, 24), palette.control);
            EXPECT_EQ (image.getPixelAt (0, 14), palette.border);
        }

        // Only an enabled, unlit button shows a hover outline.
        const bool hoverShows = c.enabled && ! c.lit;
        // Checks both directions: hover must change the enabled, unlit button and must leave the
        // other states identical pixel by pixel.
        EXPECT_EQ (! sameImage (image, renderHover (copy, true)), hoverShows) << c.light << c.enabled << c.lit;
    }
}

TEST_F (WidgetTest, ActionButtonClicksOnlyWhileEnabled)
{
    ActionButton button ("DELETE", ActionButton::textKind);
    button.setSize (76, 21);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    clickAt (button, { 10.0f, 10.0f });
    // A right-button release counts as a click too, hence the total of two.
    clickAt (button, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clicks, 2);
    // The button is 76 px wide, so x = 76 is the first column outside.
    clickAt (button, { 76.0f, 10.0f });
    clickAt (button, { 10.0f, -1.0f });
    EXPECT_EQ (clicks, 2);

    button.enabled = false;
    clickAt (button, { 10.0f, 10.0f });
    EXPECT_EQ (clicks, 2);

    button.enabled = true;
    // Being lit is a matter of drawing and does not stop clicks.
    button.lit = true;
    clickAt (button, { 10.0f, 10.0f });
    EXPECT_EQ (clicks, 3);
}

TEST_F (WidgetTest, UndoAndRedoArrowsAreMirrorImages)
{
    // An even and an odd size: at 28 px the mirror axis falls between two pixels, at 31 px it runs
    // through the middle column.
    for (const int size : { 28, 31 })
    {
        ActionButton undo ({}, ActionButton::undoKind), redo ({}, ActionButton::redoKind);
        undo.setSize (size, size);
        redo.setSize (size, size);
        auto u = renderHover (undo, false);
        auto r = renderHover (redo, false);

        // Column x is matched with size - 1 - x, so 0 pairs with 27 at 28 px. The second measure
        // guards the first: if both icons were one symmetric shape, the mirror test would pass
        // without proving a direction.
        int mirrorError = 0, selfAsymmetry = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                mirrorError = juce::jmax (mirrorError, channelDistance (u.getPixelAt (x, y), r.getPixelAt (size - 1 - x, y)));
                selfAsymmetry = juce::jmax (selfAsymmetry, channelDistance (u.getPixelAt (x, y), u.getPixelAt (size - 1 - x, y)));
            }

        // The tolerance allows for edge smoothing that differs slightly between the two
        // directions.
        EXPECT_LE (mirrorError, 24) << size;
        EXPECT_GT (selfAsymmetry, 100) << size; // the arrow is not symmetric by itself
    }
}

//==============================================================================
TEST_F (WidgetTest, MiniKnobLevelBar)
{
    const auto& palette = vek::currentPalette();
    MiniKnob knob (processor.parameters, "b1_dthr", "THRESH", {}, false);
    knob.setSize (64, 76);

    // Bar spans x 17..47 at y 46..48.5, under the 46 px dial.
    struct Case { float level; juce::Colour left; juce::Colour right; };
    const auto green = juce::Colour (0xff3ddc84);
    const auto amber = juce::Colour (0xffffb547);
    // A level of -1 draws no bar, leaving the pixels transparent, while 0 draws the empty track.
    // The fill has one colour along its length, blended from green to amber by the level. At 0.5
    // it ends near x = 32, so x = 19 is filled and x = 45 is still track.
    const Case cases[] = {
        { -1.0f, juce::Colour(), juce::Colour() },
        { 0.0f, palette.meterTrack, palette.meterTrack },
        { 0.5f, green.interpolatedWith (amber, 0.5f), palette.meterTrack },
        { 1.0f, amber, amber },
    };
    for (const auto& c : cases)
    {
        knob.level = c.level;
        auto image = render (knob);
        EXPECT_LE (channelDistance (image.getPixelAt (19, 47), c.left), 3) << c.level;
        EXPECT_LE (channelDistance (image.getPixelAt (45, 47), c.right), 3) << c.level;
    }
}

TEST_F (WidgetTest, MiniKnobWithoutTextFunctionShowsTheRoundedValue)
{
    setPlain ("b1_freq", 1234.0f);
    // All three knobs share one parameter and caption, so their pictures can differ just in the
    // value text.
    MiniKnob withDefault (processor.parameters, "b1_freq", "FREQ", {}, false);
    MiniKnob withText (processor.parameters, "b1_freq", "FREQ", [] (float) { return juce::String ("1234"); }, false);
    MiniKnob withOther (processor.parameters, "b1_freq", "FREQ", [] (float) { return juce::String ("1.23 kHz"); }, false);
    for (auto* k : { &withDefault, &withText, &withOther })
        k->setSize (64, 76);

    EXPECT_TRUE (sameImage (render (withDefault), render (withText)));
    // Shows that the value text really reaches the picture; without this, the equality above could
    // hold with no text drawn.
    EXPECT_FALSE (sameImage (render (withDefault), render (withOther)));
}

TEST_F (WidgetTest, MiniKnobSetUpAndDefaultOnDoubleOrAltClick)
{
    // Set before the knob is built, so the slider has to pick up the current value while it is
    // constructed.
    setPlain ("b1_gain", 7.5f);
    MiniKnob knob (processor.parameters, "b1_gain", "GAIN", {}, true);
    knob.setSize (64, 76);

    // The 46 px dial is centred in the 64 px width: (64 - 46) / 2 = 9.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (9, 0, 46, 46));
    EXPECT_TRUE (knob.slider.getProperties().contains ("bipolar"));
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The dial runs from 225 to 495 degrees, clockwise from the top. That is a 270 degree sweep
    // whose middle, 360, points straight up.
    EXPECT_NEAR (knob.slider.getRotaryParameters().startAngleRadians, 1.25 * juce::MathConstants<double>::pi, 1.0e-5);
    EXPECT_NEAR (knob.slider.getRotaryParameters().endAngleRadians, 2.75 * juce::MathConstants<double>::pi, 1.0e-5);
    EXPECT_NEAR (knob.slider.getValue(), 7.5, 1.0e-3);

    auto* gain = processor.parameters.getParameter ("b1_gain");
    const auto defaultGain = gain->convertFrom0to1 (gain->getDefaultValue());
    const int index = gain->getParameterIndex();

    for (const bool altClick : { false, true })
    {
        setPlain ("b1_gain", 7.5f);
        // Created after the value is moved away from its default, and anew for each pass, so that
        // it counts the reset gesture alone.
        editortest::GestureCounter gestures (processor);
        const juce::Point<float> centre (23.0f, 23.0f);
        if (altClick)
        {
            const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
            knob.slider.mouseDown (mouseEvent (knob.slider, centre, mods, 1, centre));
            knob.slider.mouseUp (mouseEvent (knob.slider, centre, mods, 1, centre));
        }
        else
        {
            knob.slider.mouseDoubleClick (mouseEvent (knob.slider, centre, juce::ModifierKeys::leftButtonModifier, 2, centre));
        }
        EXPECT_NEAR (plain ("b1_gain"), defaultGain, 1.0e-3f) << altClick;
        // A host needs the reset wrapped in a begin and end gesture to record it, so at least one
        // must have begun and none may stay open.
        EXPECT_GE (gestures.begins[(size_t) index], 1) << altClick;
        EXPECT_TRUE (gestures.allClosed()) << altClick;
    }

    MiniKnob unipolar (processor.parameters, "b1_q", "Q", {}, false);
    EXPECT_FALSE (unipolar.slider.getProperties().contains ("bipolar"));
}

TEST_F (WidgetTest, MiniKnobReturnsToItsParametersOwnDefault)
{
    // Defaults away from the middle of their ranges, linear and in the normalised scale alike.
    const struct { const char* id; float other; } cases[] = { { "b1_q", 6.0f }, { "b1_drel", 400.0f }, { "b1_datk", 40.0f } };

    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        // Stops the test here, since the next line dereferences the pointer.
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        MiniKnob knob (processor.parameters, c.id, "KNOB", {}, false);
        knob.setSize (64, 76);
        const juce::Point<float> centre (23.0f, 23.0f);

        for (const bool altClick : { false, true })
        {
            SCOPED_TRACE (juce::String (c.id) + (altClick ? " Alt-click" : " double-click"));
            setPlain (c.id, c.other);
            // Confirms that the value has really left its default; otherwise a reset that does
            // nothing would pass.
            ASSERT_NEAR (plain (c.id), c.other, c.other * 0.01f);
            if (altClick)
            {
                const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
                knob.slider.mouseDown (mouseEvent (knob.slider, centre, mods, 1, centre));
                knob.slider.mouseUp (mouseEvent (knob.slider, centre, mods, 1, centre));
            }
            else
            {
                knob.slider.mouseDoubleClick (mouseEvent (knob.slider, centre, juce::ModifierKeys::leftButtonModifier, 2, centre));
            }
            // The tolerance is 0.1 % of the default, as the three parameters have very different
            // scales. A default of 0 added to the table would leave no tolerance at all.
            EXPECT_NEAR (plain (c.id), defaultValue, defaultValue * 1.0e-3f);
        }
    }
}

TEST_F (WidgetTest, MiniKnobDragsItsWholeRangeOverTwoHundredPixels)
{
    // Up and right both turn the knob up; the range's 0..1 moves by the pixels over 200.
    MiniKnob knob (processor.parameters, "b1_gain", "GAIN", {}, true);
    knob.setSize (64, 76);
    auto* gain = processor.parameters.getParameter ("b1_gain");
    // The expected change is (dx - dy) / 200, as y grows downwards. For (20, -20) that is 40 / 200
    // = 0.2, and for (0, 30) it is -0.15.
    const struct { float dx, dy, change; } cases[] = {
        { 0.0f, -40.0f, 0.2f }, { 40.0f, 0.0f, 0.2f }, { 0.0f, 30.0f, -0.15f }, { 20.0f, -20.0f, 0.2f }, { -10.0f, 0.0f, -0.05f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        // Each case starts again from 0, so one drag's result doesn't carry over into the next.
        setPlain ("b1_gain", 0.0f);
        const auto before = gain->getValue();
        const juce::Point<float> start (23.0f, 23.0f), end (23.0f + c.dx, 23.0f + c.dy);
        const auto mods = juce::ModifierKeys::leftButtonModifier;
        knob.slider.mouseDown (mouseEvent (knob.slider, start, mods, 1, start));
        // The path is split into four moves with the press point held at the start. The total must
        // depend on the whole distance and not on the number of mouse events.
        for (int step = 1; step <= 4; ++step)
            knob.slider.mouseDrag (mouseEvent (knob.slider, start + (end - start) * ((float) step / 4.0f), mods, 1, start, true));
        knob.slider.mouseUp (mouseEvent (knob.slider, end, mods, 1, start, true));
        // Compared in the normalised scale, where 0.002 is less than half a pixel of travel.
        EXPECT_NEAR (gain->getValue() - before, c.change, 0.002f);
    }
}

TEST_F (WidgetTest, MiniKnobForAMissingParameterChangesNothing)
{
    const auto before = processor.captureParameterSnapshot();
    MiniKnob knob (processor.parameters, "b99_gain", "GAIN", {}, true);
    knob.setSize (64, 76);
    // With no parameter there is nothing to attach to and no default to return to, so double-click
    // return must be off as well.
    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());

    const juce::Point<float> centre (23.0f, 23.0f);
    knob.slider.mouseDoubleClick (mouseEvent (knob.slider, centre, juce::ModifierKeys::leftButtonModifier, 2, centre));
    knob.slider.mouseDown (mouseEvent (knob.slider, centre, juce::ModifierKeys::leftButtonModifier, 1, centre));
    knob.slider.mouseDrag (mouseEvent (knob.slider, { 23.0f, 0.0f }, juce::ModifierKeys::leftButtonModifier, 1, centre, true));
    knob.slider.mouseUp (mouseEvent (knob.slider, { 23.0f, 0.0f }, juce::ModifierKeys::leftButtonModifier, 1, centre, true));
    // The snapshot covers the processor's parameters, so the double-click and the drag above must
    // not have reached a different one by mistake.
    EXPECT_EQ (processor.captureParameterSnapshot(), before);

    // Dial and caption still drawn.
    knob.setLookAndFeel (nullptr);
    auto image = render (knob);
    // Rows 50 to 61 hold the caption. A result of -1 would mean that no text-coloured ink was
    // found there.
    EXPECT_GE (leftmostColumn (image.getClippedImage ({ 0, 50, 64, 12 }), vek::currentPalette().text, 0, 12, 60), 0);
}

TEST_F (WidgetTest, MiniKnobFollowsHostAutomationFromAnotherThread)
{
    // A host may change a parameter from a thread other than the message thread, where the slider
    // can't be touched directly.
    MiniKnob knob (processor.parameters, "b2_freq", "FREQ", {}, false);
    std::thread host ([this] { processor.parameters.getParameter ("b2_freq")->setValueNotifyingHost (
                                   processor.parameters.getParameter ("b2_freq")->convertTo0to1 (3000.0f)); });
    // The join ensures that the value is set before the messages are pumped. The slider's update
    // is queued for the message thread, so without the pump it would still show the old value.
    host.join();
    editortest::pumpMessages();
    EXPECT_NEAR (knob.slider.getValue(), 3000.0, 1.0);
}

//==============================================================================
TEST_F (WidgetTest, SmallToggleClickIsOneCompleteGesture)
{
    SmallToggle toggle (processor.parameters, "b4_solo", "SOLO", juce::Colour (0xffffb547));
    toggle.setSize (76, 21);
    std::vector<bool> reported;
    // The callback receives the new state, so the two clicks must report true and then false.
    toggle.onToggle = [&] (bool nowOn) { reported.push_back (nowOn); };
    const int index = processor.parameters.getParameter ("b4_solo")->getParameterIndex();
    editortest::GestureCounter gestures (processor);

    EXPECT_FALSE (toggle.on);
    clickAt (toggle, { 30.0f, 10.0f });
    EXPECT_TRUE (toggle.on);
    EXPECT_EQ (plain ("b4_solo"), 1.0f);
    clickAt (toggle, { 30.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (toggle.on);
    EXPECT_EQ (plain ("b4_solo"), 0.0f);
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
    // Two clicks make two gestures, one each, and the right button toggles just as the left does.
    EXPECT_EQ (gestures.begins[(size_t) index], 2);
    EXPECT_TRUE (gestures.allClosed());

    // Outside the toggle (after a press inside) or while disabled: nothing.
    clickAt (toggle, { 76.0f, 10.0f });
    clickAt (toggle, { 10.0f, 21.0f });
    // This is the component's own enabled state, unlike the plain flag on the chip and the action
    // button. The release is passed straight to mouseUp, so the toggle's handler has to check it.
    toggle.setEnabled (false);
    clickAt (toggle, { 30.0f, 10.0f });
    EXPECT_EQ (plain ("b4_solo"), 0.0f);
    EXPECT_EQ (reported.size(), 2u);
    EXPECT_EQ (gestures.begins[(size_t) index], 2);

    // The host switching it comes back through the attachment.
    setPlain ("b4_solo", 1.0f);
    // The toggle keeps its own copy of the state in on, and the attachment must refresh it when
    // the parameter changes from outside.
    EXPECT_TRUE (toggle.on);
}

TEST_F (WidgetTest, SmallToggleStartsFromTheParameterAndSurvivesAMissingOne)
{
    // Set before construction: the toggle must read the parameter at once and not wait for the
    // next change.
    setPlain ("b5_byp", 1.0f);
    SmallToggle bypass (processor.parameters, "b5_byp", "BYPASS", juce::Colour (0xff6b7487));
    EXPECT_TRUE (bypass.on);

    const auto before = processor.captureParameterSnapshot();
    SmallToggle missing (processor.parameters, "nope", "X", {});
    missing.setSize (40, 20);
    clickAt (missing, { 5.0f, 5.0f });
    // With no parameter behind it, a click can't switch the toggle on, so its drawn state doesn't
    // claim something that isn't set.
    EXPECT_FALSE (missing.on);
    EXPECT_EQ (processor.captureParameterSnapshot(), before);
}

TEST_F (WidgetTest, SmallToggleColours)
{
    struct Case { const char* id; juce::Colour onColour; juce::Colour left; juce::Colour right; };
    // A fully transparent on colour selects the accent gradient, from the first accent at the left
    // to the second at the right. The other rows fill evenly, so both sides match.
    const Case cases[] = {
        { "b1_solo", juce::Colour (0xffffb547), juce::Colour (0xffffb547), juce::Colour (0xffffb547) },
        { "b1_byp", juce::Colour (0xff6b7487), juce::Colour (0xff6b7487), juce::Colour (0xff6b7487) },
        { "b1_dyn", juce::Colour (0x00000000), editorFirst, editorSecond },
    };

    for (const bool light : { false, true })
    {
        vek::isLightTheme.store (light);
        const auto& palette = vek::currentPalette();
        for (const auto& c : cases)
        {
            SmallToggle toggle (processor.parameters, c.id, "X", c.onColour);
            toggle.setSize (76, 21);
            auto off = render (toggle);
            EXPECT_EQ (off.getPixelAt (8, 10), palette.control) << c.id;
            EXPECT_EQ (off.getPixelAt (38, 0), palette.border) << c.id;

            setPlain (c.id, 1.0f);
            auto lit = render (toggle);
            // Columns 4 and 71 mirror each other in the 76 px width. The tolerance leaves room for
            // the gradient, whose red has already moved by about 9 of its 176 steps after 4 px.
            EXPECT_LE (channelDistance (lit.getPixelAt (4, 10), c.left), 12) << c.id;
            EXPECT_LE (channelDistance (lit.getPixelAt (71, 10), c.right), 12) << c.id;
            EXPECT_NE (lit.getPixelAt (38, 0), palette.border) << c.id; // no outline when on
            // The light pass uses the same parameters again and expects its first render to show
            // the off state.
            setPlain (c.id, 0.0f);
        }
    }
}
