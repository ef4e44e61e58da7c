#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vek
{
// The kit's process-wide graphics: the three embedded Poppins faces and the decoded logo images.
// Created on first use, freed by the framework's shut-down sweep; a later call creates it again.
class SharedGfx : public juce::DeletedAtShutdown
{
public:
    SharedGfx();
    ~SharedGfx() override;

    // Returns nullptr only when asked again while its own constructor runs.
    JUCE_DECLARE_SINGLETON (SharedGfx, false)

    juce::Typeface::Ptr getMediumTypeface() const { return mediumTypeface; }

    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr mediumTypeface;
    juce::Typeface::Ptr boldTypeface;

    // Filled by the first header paint in the process: the logo as embedded, and its recolouring for
    // the light theme.
    juce::Image logo;
    juce::Image lightLogo;

    JUCE_DECLARE_NON_COPYABLE (SharedGfx)
};

// Poppins at the given height: weight 1 Medium, 2 or more Bold, anything else Regular.
juce::Font kitFont (float height, int weight);

// Documents/KORVAL/VEK, created when missing; holds the theme file and the window-size files.
juce::File kitSettingsFolder();
} // namespace vek
