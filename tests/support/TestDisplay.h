#pragma once

#include <juce_core/juce_core.h>

// A test run without an X display must never reach one: JUCE's Linux window system falls back to
// ":0.0" when DISPLAY is empty, and that may be the developer's desktop or an X server that another
// test started and is about to stop. Such runs get this display name instead, which Xlib cannot
// even turn into an address, so no connection is ever tried.
inline constexpr const char* unreachableDisplay = FERRIN_UNREACHABLE_DISPLAY;

/** True when the test runs with a real X display to open windows on. */
inline bool haveDisplay()
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    return display.isNotEmpty() && display != unreachableDisplay;
}
