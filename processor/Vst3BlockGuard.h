#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Keeps a VST3 host that sends blocks longer than it announced in setupProcessing from writing
    past the framework's wrapper buffers, which are sized for the announced length (the wrapper
    copies the host's input into them before the processor is called, so the processor itself
    never gets the chance). The host talks to the processor through an IAudioProcessor of ours,
    handed out by the wrapper's extension hook, which forwards every call to the wrapper's own and
    cuts an oversized block into pieces of the announced length. Only the VST3 wrapper asks for it. */
class Vst3BlockGuard : public juce::VST3ClientExtensions
{
public:
    explicit Vst3BlockGuard (juce::AudioProcessor& owner);
    ~Vst3BlockGuard() override;

    int32_t queryIAudioProcessor (const Steinberg::TUID targetIid, void** object) override;

private:
    class GuardedProcessor;

    juce::AudioProcessor& owner;
    std::unique_ptr<GuardedProcessor> guarded;
};
