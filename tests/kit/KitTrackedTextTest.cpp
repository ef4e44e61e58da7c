/*
 * Checks text drawn with extra spacing between characters, and the panel and card surfaces, by
 * painting into images and measuring the pixels. The text tests compare the width returned by the
 * drawing call with the measuring function and with the sum of glyph advance and gaps, then locate
 * the ink to check spacing and placement. The surface tests switch the global theme flag before
 * painting, since both the drawing and the palette they compare with depend on it.
 */
#include "KitTestSupport.h"

#include "kit/DrawingHelpers.h"
#include "kit/SharedGfx.h"

namespace
{
// Black against white gives the largest contrast, so even antialiased edge pixels stand out from
// the background.
const juce::Colour paper (0xff000000);
const juce::Colour ink (0xffffffff);

// Returns the width reported by the drawing call, not the width of the ink. The graphics context
// ends with this function, so the image is finished when the caller reads it.
float drawInto (juce::Image& image, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                float tracking, int justification)
{
    juce::Graphics g (image);
    g.setColour (ink);
    return vek::drawTrackedText (g, text, area, font, tracking, justification);
}

struct WidthCase
{
    const char* text;
    float tracking;
    // The expected number of code points, written out by hand so that the test does not rely on
    // the string's own count.
    int characters;
};

class KitTrackedTextWidth : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P (KitTrackedTextWidth, isGlyphAdvanceplusTrackingBetweenCharacters)
{
    const auto c = GetParam();
    const auto text = juce::String::fromUTF8 (c.text);
    const auto font = vek::kitFont (18.0f, 2);

    // The glyph advance as JUCE itself measures the string.
    const auto glyphs = font.getStringWidthFloat (text);
    // Tracking goes between characters, not after the last: "ABC" at 2.4 adds 2 * 2.4 = 4.8 and
    // "LINEAR PHASE" at 2 adds 11 * 2 = 22. The clamp keeps the empty string at 0 instead of -2.4.
    const auto expected = glyphs + (float) juce::jmax (c.characters - 1, 0) * c.tracking;

    EXPECT_NEAR (vek::measureTrackedText (text, font, c.tracking), expected, 0.01f);

    auto image = kittest::blankImage (400, 40, paper);
    // Drawing must report the same width as measuring, or text laid out from the measured width
    // would be misplaced.
    EXPECT_NEAR (drawInto (image, text, { 0, 0, 400, 40 }, font, c.tracking, juce::Justification::left), expected,
                 0.01f);
}

// The trailing space in "A " counts as a character, so it brings one gap of 4. The last case has
// two code points in four bytes: one gap of 3, where counting bytes would give 9.
INSTANTIATE_TEST_SUITE_P (Kit, KitTrackedTextWidth,
                          ::testing::Values (WidthCase { "", 2.4f, 0 }, WidthCase { "A", 5.0f, 1 },
                                             WidthCase { "ABC", 2.4f, 3 }, WidthCase { "ABC", 0.0f, 3 },
                                             WidthCase { "LINEAR PHASE", 2.0f, 12 },
                                             WidthCase { "A ", 4.0f, 2 },
                                             // Tracking counts code points, not UTF-8 bytes.
                                             WidthCase { "\xc3\x84\xc3\x96", 3.0f, 2 }));

TEST (KitTrackedText, emptyTextDrawsNothing)
{
    auto image = kittest::blankImage (100, 30, paper);
    EXPECT_EQ (drawInto (image, {}, { 0, 0, 100, 30 }, vek::kitFont (14.0f, 0), 3.0f, juce::Justification::centred),
               0.0f);
    // Threshold 0 makes even the faintest changed pixel count as ink.
    EXPECT_TRUE (kittest::inkBounds (image, paper, 0).isEmpty());
}

TEST (KitTrackedText, trackingSpreadsTheDrawnGlyphs)
{
    const auto font = vek::kitFont (20.0f, 2);
    auto tight = kittest::blankImage (400, 40, paper);
    auto loose = kittest::blankImage (400, 40, paper);
    // The area starts at x 10, which leaves room for glyph edges that reach slightly left of the
    // origin.
    drawInto (tight, "HELLO", { 10, 0, 380, 40 }, font, 0.0f, juce::Justification::left);
    drawInto (loose, "HELLO", { 10, 0, 380, 40 }, font, 10.0f, juce::Justification::left);

    const auto a = kittest::inkBounds (tight, paper);
    const auto b = kittest::inkBounds (loose, paper);
    EXPECT_EQ (a.getX(), b.getX());
    // Five letters have four gaps, and 4 * 10 = 40 px of extra width. The tolerance absorbs
    // antialiased edges.
    EXPECT_NEAR (b.getWidth() - a.getWidth(), 40, 1);
}

struct PlacementCase
{
    int justification;
    float shareOfSpareRoom; // where the text starts: 0 left, 0.5 centred, 1 right
};

class KitTrackedTextJustification : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (KitTrackedTextJustification, placesTheLineHorizontallyAndCentresItVertically)
{
    const auto c = GetParam();
    const auto font = vek::kitFont (20.0f, 2);
    const juce::Rectangle<float> area (20.0f, 10.0f, 300.0f, 40.0f);
    const juce::String text ("HELLO");

    auto reference = kittest::blankImage (360, 60, paper);
    auto image = kittest::blankImage (360, 60, paper);
    // A left-aligned drawing serves as the reference. Comparing ink with ink cancels the blank
    // margin in front of the first letter, which a comparison with the area's edge would include.
    const auto width = drawInto (reference, text, area, font, 2.5f, juce::Justification::centredLeft);
    drawInto (image, text, area, font, 2.5f, c.justification);

    const auto left = kittest::inkBounds (reference, paper);
    const auto placed = kittest::inkBounds (image, paper);
    // An empty rectangle has no useful position, so the test stops here if nothing was drawn.
    ASSERT_FALSE (placed.isEmpty());

    const auto spare = area.getWidth() - width;
    // If the text were 80 wide, the spare room would be 300 - 80 = 220, so centred text would
    // start 110 to the right of the reference and right-aligned text 220.
    EXPECT_NEAR ((float) (placed.getX() - left.getX()), spare * c.shareOfSpareRoom, 1.0f);

    // Whatever the vertical flags say, the capitals sit in the middle of the area.
    EXPECT_EQ (placed.getY(), left.getY());
    // The area's middle is at y 10 + 40 / 2 = 30. "HELLO" has no descenders, so the centre of its
    // ink is the centre of the capitals.
    EXPECT_NEAR (placed.toFloat().getCentreY(), area.getCentreY(), 1.5f);
}

// The top and bottom flags are here to show that they change nothing: they expect the same height
// as the reference.
INSTANTIATE_TEST_SUITE_P (Kit, KitTrackedTextJustification,
                          ::testing::Values (PlacementCase { juce::Justification::centred, 0.5f },
                                             PlacementCase { juce::Justification::centredRight, 1.0f },
                                             PlacementCase { juce::Justification::right, 1.0f },
                                             PlacementCase { juce::Justification::centredLeft, 0.0f },
                                             PlacementCase { juce::Justification::left, 0.0f },
                                             PlacementCase { juce::Justification::topLeft, 0.0f },
                                             PlacementCase { juce::Justification::bottomRight, 1.0f },
                                             PlacementCase { juce::Justification::centredTop, 0.5f }));

TEST (KitSurfaces, screenPanelVignetteOnlyInTheDarkTheme)
{
    kittest::ScopedLookState keep;
    // Distance from the plain fill at the centre and near a corner.
    const auto measure = [] (bool light)
    {
        vek::isLightTheme = light;
        auto image = kittest::blankImage (200, 120, juce::Colours::white);
        {
            juce::Graphics g (image);
            vek::drawScreenPanel (g, { 0, 0, 200, 120 }, 10.0f);
        }
        // Read after the theme flag is set, so the fill belongs to the theme that was just
        // painted.
        const auto fill = vek::currentPalette().screenFill;
        return std::pair { kittest::colourDistance (image.getPixelAt (100, 60), fill),
                           kittest::colourDistance (image.getPixelAt (12, 12), fill) };
    };

    const auto [lightCentre, lightCorner] = measure (true);
    EXPECT_LE (lightCentre, 1);
    EXPECT_LE (lightCorner, 1);

    const auto [darkCentre, darkCorner] = measure (false);
    // The point (12, 12) lies inside the rounded corner of radius 10, so the difference there
    // comes from shading on the panel, not from white paper showing through.
    EXPECT_LE (darkCentre, 1);
    EXPECT_GE (darkCorner, 3);
}

TEST (KitSurfaces, cardOfZeroWidthStillDrawsItsShadow)
{
    kittest::ScopedLookState keep;
    vek::isLightTheme = false;
    auto image = kittest::blankImage (60, 60, juce::Colours::white);
    {
        juce::Graphics g (image);
        vek::drawCard (g, { 30, 10, 0, 30 }, 6.0f);
    }
    // The card body has no area, so the ink found is the shadow around x 30. The threshold is
    // below the default of 40 because a shadow differs little from the paper.
    const auto shadow = kittest::inkBounds (image, juce::Colours::white, 10);
    EXPECT_NEAR (shadow.getWidth(), 4, 1);
    EXPECT_GT (shadow.getHeight(), 20);
}
} // namespace
