#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A drop-down chip of the band strip (type, slope, placement). `enabled` only changes the
    drawing: a click inside always reaches `onClick`, and the owner checks whether it applies. */
class MenuChip : public juce::Component
{
public:
    MenuChip();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** paint() with the hover state given rather than read from the mouse (tests draw both). */
    void paintWithHover (juce::Graphics& g, bool hover);

    std::function<void()> onClick;
    juce::String text;
    juce::Colour badgeColour { 0x00000000 };
    juce::String badgeText;
    bool enabled = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuChip)
};
