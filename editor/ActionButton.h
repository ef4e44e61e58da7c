#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small square button with a text or an icon; clicks count only while enabled. */
class ActionButton : public juce::Component
{
public:
    enum Kind
    {
        textKind = 0,
        undoKind = 1,
        redoKind = 2,
        copyKind = 3
    };

    ActionButton (juce::String text, int kind);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** paint() with the hover state given rather than read from the mouse (tests draw both). */
    void paintWithHover (juce::Graphics& g, bool hover);

    std::function<void()> onClick;
    juce::String text;
    int kind = textKind;
    bool enabled = true;
    bool lit = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};
