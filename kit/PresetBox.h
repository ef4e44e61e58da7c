#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vek::vek_default
{
// Shows "PRESET" and the current preset name; every mouse-up that reaches it calls onClick (the owner
// opens its preset menu).
class PresetBox : public juce::Component
{
public:
    PresetBox();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& event) override;

    // Shows newName as the preset name (repainting only when it changes); the component's own name
    // stays as it is.
    void setName (const juce::String& newName) override;

    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    juce::String presetName { "Default" };
    juce::String label { "PRESET" };
    float labelWidth = 54.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
} // namespace vek::vek_default
