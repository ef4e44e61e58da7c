#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace hosttest
{

/** The VST3 bundle the host tests load: the user's installed copy when there is one, else the build's. */
juce::File pluginBundleUnderTest();

/** Runs the message loop for about the given time, so that asynchronous updates reach the host. */
void pumpMessages (int milliseconds);

/** Runs the message loop until done() holds or the time is up; returns done(). */
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds);

/** A minimal VST3 host around one plug-in instance, driven from the message thread.

    Through VST3 the parameter ids are numeric hashes, so parameters are addressed by their names
    (or by index); the plug-in's own XML state is reachable inside the host's state blob. */
class TestHost
{
public:
    /** Loads the first plug-in class of the bundle; null with a reason in error on failure. */
    static std::unique_ptr<TestHost> load (const juce::File& bundle, juce::String& error);

    /** Loads the bundle under test and stops the calling test with a failure when that is impossible. */
    static std::unique_ptr<TestHost> loadPluginUnderTest();

    ~TestHost();

    juce::AudioPluginInstance& plugin() const noexcept { return *instance; }
    const juce::PluginDescription& description() const noexcept { return pluginDescription; }

    //==============================================================================
    /** Prepares for playing (releasing first when already prepared) at this rate and block size. */
    void prepare (double sampleRate, int blockSize);

    /** The VST3 process mode of the next prepare and every block after it: offline (a render
        faster than real time) or real time (the default). */
    void setOffline (bool shouldRenderOffline) noexcept { offline = shouldRenderOffline; }
    void release();
    bool isPrepared() const noexcept { return prepared; }
    int blockSize() const noexcept { return preparedBlockSize; }

    /** Applies a bus layout (the plug-in is released for it); false when the plug-in refuses it. */
    bool setLayout (const juce::AudioProcessor::BusesLayout& layout);

    /** Main input and output with the same set, sidechain (when the plug-in has one) as given. */
    static juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& main,
                                                         const juce::AudioChannelSet& sidechain = juce::AudioChannelSet::disabled());

    //==============================================================================
    /** One call of the plug-in's processBlock; the buffer holds the host's channels (main bus first). */
    void processBlock (juce::AudioBuffer<float>& buffer);

    /** Feeds a whole signal through the plug-in in blocks of the prepared size and returns the main
        output. The input holds the main bus channels; an optional sidechain signal of the same length
        fills the sidechain bus when it is enabled. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input,
                                      const juce::AudioBuffer<float>* sidechain = nullptr);

    /** One call with the host's bypass on: the framework's bypass parameter is set for the block. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer);

    /** Processes blocks of silence; keeps the transport of the plug-in going. */
    void processSilence (int numBlocks);

    /** The VST3 call a host makes around a stop or a jump of the transport (IAudioProcessor::
        setProcessing), without the deactivation that JUCE's own reset() adds. */
    void setProcessing (bool processing);

    //==============================================================================
    int numParameters() const;
    juce::AudioProcessorParameter& parameter (int index) const;
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;
    juce::AudioProcessorParameter& parameterNamed (const juce::String& name) const;

    /** Sets a parameter as the host would (with a gesture); it reaches the processor with the next block. */
    void setNormalised (const juce::String& name, float normalisedValue);
    float getNormalised (const juce::String& name) const;

    /** The normalised value the plug-in itself holds, read from its state. Unlike getValue() of the
        host's parameter this also follows changes the plug-in made on its own (programs, state):
        JUCE's host only updates its cached values for changes that arrive on its message thread. */
    float getPluginNormalised (const juce::String& name) const;

    /** Sets a parameter from a plain value, converted with the plug-in's own range through its text. */
    void setFromText (const juce::String& name, const juce::String& text);
    juce::String getText (const juce::String& name) const;

    //==============================================================================
    int numPrograms() const;
    juce::String programName (int index) const;
    void selectProgram (int index);

    //==============================================================================
    juce::MemoryBlock getState() const;
    void setState (const juce::MemoryBlock& state);

    /** The plug-in's own XML state, unwrapped from the host's VST3 state. */
    std::unique_ptr<juce::XmlElement> getPluginStateXml() const;

    /** Hands the plug-in a raw state blob of its own, as a host restoring a project would. */
    void setPluginStateBlob (const juce::MemoryBlock& pluginBlob);
    void setPluginStateXml (const juce::XmlElement& xml);

    int latencySamples() const { return instance->getLatencySamples(); }

private:
    TestHost (std::unique_ptr<juce::AudioPluginInstance>, const juce::PluginDescription&);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription pluginDescription;
    juce::HashMap<juce::String, int> indexByName;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    bool prepared = false;
    bool offline = false;
    double preparedRate = 48000.0;
    int preparedBlockSize = 512;
};

} // namespace hosttest
