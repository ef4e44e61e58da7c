/*
 * Draws letter-spaced text and the two rounded surfaces, card and screen panel. Text is measured
 * first, because the start x for centred or right-aligned text depends on the full width, tracking
 * included. The surfaces are painted back to front, so the order of the fills matters: shadow or
 * fill first, then shading, then the border. Theme flag and palette are read on every call, so a
 * theme change shows at the next repaint.
 */
#include "kit/DrawingHelpers.h"

#include "kit/JuceCompat.h"
#include "kit/Palette.h"

namespace vek
{
namespace
{
// Insets by half a pixel so that a 1 px stroke centred on the result stays inside `area`: a width
// of 100 becomes 0.5 to 99.5, and the stroke covers 0 to 100. Sizes below 1 px clamp to 0 instead
// of going negative.
juce::Rectangle<float> borderRect (juce::Rectangle<float> area)
{
    return { area.getX() + 0.5f, area.getY() + 0.5f,
             juce::jmax (area.getWidth() - 1.0f, 0.0f), juce::jmax (area.getHeight() - 1.0f, 0.0f) };
}
} // namespace

float measureTrackedText (const juce::String& text, const juce::Font& font, float tracking)
{
    const auto glyphWidth = compat::stringWidth (font, text);
    const auto characters = text.length();
    // n characters have n - 1 gaps: three characters at 6 px tracking add 12 px. The clamp keeps
    // an empty text from subtracting a gap.
    return glyphWidth + (float) juce::jmax (characters - 1, 0) * tracking;
}

float drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                       const juce::Font& font, float tracking, int justification)
{
    const auto width = measureTrackedText (text, font, tracking);
    if (text.isEmpty())
        return width;

    auto x = area.getX();
    // The centred flag is tested first, so it wins when both flags are set.
    if ((justification & juce::Justification::horizontallyCentred) != 0)
        x = area.getX() + area.getWidth() * 0.5f - width * 0.5f;
    else if ((justification & juce::Justification::right) != 0)
        x = area.getRight() - width;

    // Centres the span from ascent to descent on the middle of the area. With y 62, height 16,
    // ascent 9 and descent 3 the baseline is 70 + 3 = 73, and the text spans 64 to 76.
    const auto baseline = area.getY() + area.getHeight() * 0.5f + (font.getAscent() - font.getDescent()) * 0.5f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    // Each call moves a single glyph, so the offset has to be the whole i * tracking, not one more
    // gap. Glyph 0 stays at x.
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs (i, 1, (float) i * tracking, 0.0f);

    glyphs.draw (g);
    return width;
}

void drawCard (juce::Graphics& g, juce::Rectangle<float> area, float radius)
{
    const auto light = isLightTheme.load (std::memory_order_relaxed);
    const auto& p = currentPalette();

    // Reaches 2 px past the card on the left and right and 8 px below it, and starts 4 px under
    // its top edge. It must be drawn before the card, which covers the rest.
    const juce::Rectangle<float> shadow (area.getX() - 2.0f, area.getY() + 4.0f,
                                         juce::jmax (area.getWidth() + 4.0f, 0.0f),
                                         juce::jmax (area.getHeight() + 4.0f, 0.0f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (light ? 15 : 71)));
    g.fillRoundedRectangle (shadow, radius + 2.0f);

    g.setGradientFill (juce::ColourGradient (p.cardTop, 0.0f, area.getY(), p.cardBottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, radius);

    g.setColour (p.border);
    g.drawRoundedRectangle (borderRect (area), radius, 1.0f);

    g.setColour (light ? juce::Colour (0xffffffff) : juce::Colour (0x0affffff));
    // The highlight stops one radius short of both sides, so it keeps off the rounded corners.
    g.drawLine (area.getX() + radius, area.getY() + 1.0f, area.getRight() - radius, area.getY() + 1.0f, 1.0f);
}

void drawScreenPanel (juce::Graphics& g, juce::Rectangle<float> area, float radius)
{
    const auto& p = currentPalette();

    g.setColour (p.screenFill);
    g.fillRoundedRectangle (area, radius);

    if (! isLightTheme.load (std::memory_order_relaxed))
    {
        const auto centre = area.getCentre();
        // Radial, clear in the middle and about 55% black (0x8c) at the distance of a corner, so
        // the middles of the edges stay lighter. It comes before the border, which therefore keeps
        // its own colour.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), centre,
                                                 juce::Colour (0x8c000000), area.getTopLeft(), true));
        g.fillRoundedRectangle (area, radius);
    }

    g.setColour (p.border);
    g.drawRoundedRectangle (borderRect (area), radius, 1.0f);
}
} // namespace vek
