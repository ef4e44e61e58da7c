/*
 * Builds fonts from typefaces and measures text by laid-out glyph boxes, with stringWidth passing
 * its layout to glyphRunWidth.
 */
#include "kit/JuceCompat.h"

namespace vek::compat
{
juce::Font fontWithTypeface (const juce::Typeface::Ptr& typeface, float height)
{
    // Without a typeface, the default font at the same height is used.
    if (typeface == nullptr)
        return juce::Font (height);

    return juce::Font (typeface).withHeight (height);
}

float glyphRunWidth (const juce::GlyphArrangement& glyphs)
{
    juce::Rectangle<float> united;
    bool any = false;

    for (const auto& glyph : glyphs)
    {
        const auto box = glyph.getBounds();
        if (box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
            continue;

        // The first box replaces the empty rectangle; uniting with that would pull the origin into
        // the width.
        united = any ? united.getUnion (box) : box;
        any = true;
    }

    return any ? united.getWidth() : 0.0f;
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphRunWidth (glyphs);
}
} // namespace vek::compat
