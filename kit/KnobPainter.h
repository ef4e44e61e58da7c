#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vek::vek_default
{
// Paints the kit's rotary knob for a value `position` in 0..1 over a 270-degree sweep. A bipolar knob
// draws its value from the top (the middle of the sweep); a disabled one at 45 % opacity.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float position, bool bipolar, bool hover,
               bool enabled);
} // namespace vek::vek_default
