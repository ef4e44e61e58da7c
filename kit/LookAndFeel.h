#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vek::vek_default
{
// The kit's look: Poppins fonts, accent-gradient buttons, themed popups and the kit knob for rotary
// sliders; everything else is JUCE's V4 look. Buttons read the properties "primary" (as a bool) and
// "dark" (presence); rotary sliders read "bipolar" (presence).
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

// Writes the kit's colours (current palette and accents) into a look-and-feel's colour table; call it
// again after the theme or the accents change.
void applyThemeColours (juce::LookAndFeel& lookAndFeel);
} // namespace vek::vek_default
