#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vek
{
// One line of text with `tracking` pixels of extra space after every character but the last, centred
// vertically in `area` whatever the vertical flags say; horizontally by the centred or right flag, else
// from area.x. Drawn in the context's current colour. Returns the width taken (glyphs plus tracking).
float drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                       const juce::Font& font, float tracking, int justification);

// The width drawTrackedText returns for the same text, font and tracking.
float measureTrackedText (const juce::String& text, const juce::Font& font, float tracking);

// The raised rounded card behind content.
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, float radius);

// The sunken rounded panel of a display (with a corner vignette in the dark theme).
void drawScreenPanel (juce::Graphics& g, juce::Rectangle<float> area, float radius);
} // namespace vek
