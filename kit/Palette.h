#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace vek
{
// One theme's colours. Painters look them up at paint time, so a theme flip shows at the next repaint.
struct Palette
{
    juce::Colour text;
    juce::Colour textDim;
    juce::Colour textFaint;
    juce::Colour border;
    juce::Colour cardTop;
    juce::Colour cardBottom;
    juce::Colour screenFill;
    juce::Colour grid;
    juce::Colour meterTrack;
    juce::Colour control;
    juce::Colour background;
    juce::Colour knobTicks;
    juce::Colour knobTrack;
};

// The two accent colours of every editor in the process; accent gradients run from first to second.
struct AccentColours
{
    juce::Colour first { 0xff24c9ff };
    juce::Colour second { 0xffb46bff };
};

// Process-wide theme: false (dark) at start, shared by every editor in the process. Painters read it
// with a plain load; the theme toggle and the editor frame write it with an exchange.
inline std::atomic<bool> isLightTheme { false };

const Palette& lightPalette();
const Palette& darkPalette();

// The light palette while isLightTheme is set, else the dark one.
const Palette& currentPalette();

// The one process-wide accent pair; callers may write through the reference.
AccentColours& accentColours();
} // namespace vek
