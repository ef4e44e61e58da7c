#include "kit/ThemeFile.h"

#include "kit/SharedGfx.h"

namespace vek
{
juce::File themeFile()
{
    return kitSettingsFolder().getChildFile ("theme.txt");
}

std::optional<bool> readStoredLightTheme()
{
    const auto file = themeFile();
    if (! file.existsAsFile())
        return std::nullopt;

    return file.loadFileAsString().trim().equalsIgnoreCase ("light");
}

void writeStoredTheme (bool light)
{
    // replaceWithText writes a temporary file and moves it over the old one.
    themeFile().replaceWithText (light ? "light" : "dark", false, false, "\r\n");
}
} // namespace vek
