#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vek::vek_default
{
// Moon / sun switch between the dark and the light theme. Every mouse-up that reaches it flips the
// process-wide theme, stores it in the theme file and then calls onChange (which repaints the editor).
class ThemeToggle : public juce::Component
{
public:
    ThemeToggle();

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeToggle)
};
} // namespace vek::vek_default
