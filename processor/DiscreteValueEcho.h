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

    Only writes made on the message thread are answered: that is where a host edits a plug-in
    outside playback (generic editors, validators). Automation arrives on the audio thread, where
    nothing may post messages, and answering it would look to the host like a user touching the
    control, which in latch or touch modes overwrites the automation. Floats are never answered,
    so a ramp on them stays exactly as the host draws it. (On Linux the framework's wrapper runs
    the plug-in's messages on a thread of its own until an editor attaches to the host's run
    loop; until then host writes are not answered, and the host reads the snapped values at its
    next state load.) */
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
