#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** A pill-shaped on/off switch bound to one parameter; each click is one complete gesture. */
class SmallToggle : public juce::Component
{
public:
    SmallToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::String label,
                 juce::Colour onColour);
    ~SmallToggle() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    bool on = false;
    std::function<void (bool)> onToggle;
    juce::String label;
    juce::Colour onColour;
    std::unique_ptr<juce::ParameterAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallToggle)
};
