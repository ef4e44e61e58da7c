#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** Tells the host the value a switch or a choice really took when the host wrote one between
    its steps.

    A switch or a choice snaps what it is given, but a VST3 host reads its values back from the
    plug-in wrapper's own copy of what it wrote, so after writing 0.48 to a switch it would go on
    reading 0.48 while the band plays "off", and store, show and automate from a value the
    plug-in never held. Such a write is noticed here and the snapped value is sent back to the
    host's listeners from the message thread a moment later, as the plug-in's own change.

    Only writes made on the message thread are answered: there a host edits a stopped plug-in
    (generic editors, validators). Automation arrives on the audio thread, where nothing may post
    messages, and comes back from the host's own curve anyway; floats are never answered, so a
    ramp on them is left exactly as the host draws it. */
class DiscreteValueEcho : private juce::AudioProcessorParameter::Listener,
                          private juce::AsyncUpdater
{
public:
    /** Listens to every discrete parameter the processor has when this is made. */
    explicit DiscreteValueEcho (juce::AudioProcessor& processor);
    ~DiscreteValueEcho() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    std::vector<juce::AudioProcessorParameter*> watched;   // by parameter index; null: not discrete
    std::unique_ptr<std::atomic<bool>[]> pending;

    JUCE_DECLARE_NON_COPYABLE (DiscreteValueEcho)
};
