#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** A small rotary knob bound to one parameter, with a caption, a value text and an optional level
    bar (`level` 0..1; -1 hides it). */
class MiniKnob : public juce::Component
{
public:
    MiniKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::String label,
              std::function<juce::String (float)> valueToText, bool bipolar);
    ~MiniKnob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider;
    float level = -1.0f;
    juce::String label;
    std::function<juce::String (float)> valueToText;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    // The attachment goes before the slider, so a knob deleted mid-drag (the band strip rebuilds when
    // the host switches the shown band off) would leave its gesture open; the destructor closes it,
    // so the host never sees a knob stuck in "touch".
    juce::RangedAudioParameter* parameter = nullptr;
    bool gestureOpen = false;
    void closeOpenGesture();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniKnob)
};
