#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vek
{
// "theme.txt" in the kit settings folder: the word "light" or "dark".
juce::File themeFile();

// The stored theme: true for "light" in any case with white space around it, false for anything else;
// nothing when there is no such file.
std::optional<bool> readStoredLightTheme();

// Replaces the theme file's content with "light" or "dark"; failures are ignored.
void writeStoredTheme (bool light);
} // namespace vek
