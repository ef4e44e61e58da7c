#pragma once

#include "engine/Engine.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** Names the host and the saved state see. Written out here because the product code is also
    built outside the plug-in target, where JUCE's JucePlugin_* macros do not exist. */
inline constexpr const char* ferrinProductName = "VEK-FERRIN";
inline constexpr const char* ferrinVersionString = "2.0.0";
inline constexpr int ferrinStateFormat = 2;
inline constexpr const char* ferrinStateType = "VEKFERRIN";

/** One whole-instance setting for the history: every parameter's normalised value, in
    getParameters() order. */
using ParameterSnapshot = std::vector<float>;

/** The host-facing processor: owns the parameters, the presets, the engine and the instance's
    history and names, and drives the engine once per block. */
class FerrinProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::AsyncUpdater
{
public:
    FerrinProcessor();
    ~FerrinProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    /** The engine's settings for the next block, read from the direct value pointers only
        (audio thread safe: no locks, no allocation). */
    ferrin::EngineSnapshot makeEngineParameters() const noexcept;

    /** Bands whose "on" switch is set, bypassed ones included. */
    int countActiveBands() const noexcept;

    /** The latency a snapshot needs at a sample rate: 0 in zero latency. */
    static int latencyForSnapshot (const ferrin::EngineSnapshot& snapshot, double sampleRate) noexcept;

    //==============================================================================
    // Names (guarded by nameLock).
    juce::String getInstanceDisplayName() const;
    juce::String getInstanceName() const;
    void setInstanceName (const juce::String& name);
    juce::String getTrackName() const;

    //==============================================================================
    // Read directly by the editor.
    juce::AudioProcessorValueTreeState parameters;
    PresetManager presetManager;
    ferrin::Engine engine;

private:
    juce::String instanceName;

public:
    int32_t instanceId = 0;

    /** Plain values as the parameter tree keeps them: [band][band parameter index]. */
    std::atomic<float>* bandParameterValues[numParameterBands][numBandParameters] {};

private:
    std::atomic<float>* globalParameterValues[numGlobalParameters] {};

    // History: undo/redo stacks and the A/B slots.
    std::vector<ParameterSnapshot> undoStack;
    std::vector<ParameterSnapshot> redoStack;
    ParameterSnapshot compareSlots[2];
    int32_t activeCompareSlot = 0;
    int32_t openGestureCount = 0;
    double lastHistoryTimeMs = 0.0;
    bool applyingSnapshot = false;

    juce::String trackName;
    juce::CriticalSection nameLock;

    void takeParameterPointers();
    void configurePresetManager();
    void clearHistory();
    void completeStateWithDefaults (juce::ValueTree& tree) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrinProcessor)
};
