#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vek::vek_default
{
// A row of equal segments bound to one choice (or bool) parameter: the current index is lit, and a
// click on a segment writes that index as one change gesture (nothing when it is already selected).
class Segmented : public juce::Component
{
public:
    Segmented (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::StringArray options);
    ~Segmented() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    int getSelectedIndex() const { return selected; }

    juce::StringArray options;
    // Toggle mode: one click switches between 0 and 1 and lights every segment while on.
    bool toggleMode = false;

private:
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int selected = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
} // namespace vek::vek_default
