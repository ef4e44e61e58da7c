#pragma once

#include <juce_graphics/juce_graphics.h>

// The few JUCE 8 calls the kit relies on, in their JUCE 7 form. Keep every version difference here.
namespace vek::compat
{
// Font(FontOptions(typeface).withHeight(height)): name and style come from the typeface.
juce::Font fontWithTypeface (const juce::Typeface::Ptr& typeface, float height);

// GlyphArrangement::getStringWidth: width of the union of the boxes of every glyph that has a
// positive width and a positive height (whitespace included); 0 for an empty arrangement.
float glyphRunWidth (const juce::GlyphArrangement& glyphs);

// The same for one line of text laid out at the origin.
float stringWidth (const juce::Font& font, const juce::String& text);
} // namespace vek::compat
