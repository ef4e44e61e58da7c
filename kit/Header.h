#pragma once

#include "kit/IconButton.h"
#include "kit/PresetBox.h"
#include "kit/ThemeToggle.h"

namespace vek::vek_default
{
// The band across the top of an editor: logo, title and subtitle, and on the right the preset box,
// previous / next buttons, theme toggle and settings button. The owner wires the children directly.
class Header : public juce::Component
{
public:
    Header (juce::String title, juce::String subtitle);

    void paint (juce::Graphics& g) override;
    void resized() override;

    PresetBox presetBox;
    IconButton prevButton { IconButton::arrowLeft };
    IconButton nextButton { IconButton::arrowRight };
    IconButton settingsButton { IconButton::cog };
    ThemeToggle themeToggle;
    int presetBoxWidth = 150;
    juce::String title;
    juce::String subtitle;

private:
    void paintLogo (juce::Graphics& g);
    void paintTitle (juce::Graphics& g, float cx);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};

// The logo recoloured for light backgrounds: saturation x 1.4 (at most 1), brightness x 0.55.
juce::Image makeLightLogo (const juce::Image& logo);
} // namespace vek::vek_default
