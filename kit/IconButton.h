#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vek::vek_default
{
// A small framed button with a drawn icon. Fires onClick on a release inside it, any mouse button.
class IconButton : public juce::Component
{
public:
    enum Kind
    {
        arrowLeft = 0,
        arrowRight = 1,
        cog = 2
    };

    explicit IconButton (int kind);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    int kind;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

// The rounded frame shared by the kit's header controls.
void drawControlFrame (juce::Graphics& g, juce::Component& component, bool hoverOutline);
} // namespace vek::vek_default
