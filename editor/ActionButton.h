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

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    juce::String text;
    int kind = textKind;
    bool enabled = true;
    bool lit = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};
