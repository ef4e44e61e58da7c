#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A toolbar pill of the screen: a caption, an optional second label and drop-down arrow, lit
    while on. A click is a release inside, whatever the state; the owner decides what it means. */
class PillButton : public juce::Component
{
public:
    PillButton();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** paint() with the hover state given rather than read from the mouse (tests draw both). */
    void paintWithHover (juce::Graphics& g, bool hover);

    /** The width the pill row gives this pill. */
    float getIdealWidth() const;

    std::function<void()> onClick;
    juce::String text;
    juce::String subText;
    bool isOn = false;
    bool hasDropdown = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PillButton)
};
