#pragma once

#include "engine/Engine.h"
#include "processor/DiscreteValueEcho.h"
#include "processor/ParameterBatch.h"
#include "processor/HostBypass.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetManager.h"
#include "processor/Vst3BlockGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

/** Names the host and the saved state see. Written out here because the product code is built
    outside the plug-in target, where JUCE's JucePlugin_* macros do not exist. */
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
                        private juce::Timer,
                        public Vst3BlockGuard
{
public:
    FerrinProcessor();
    ~FerrinProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** A host's stop or jump of the transport (VST3 setProcessing (false)): nothing played before
        it comes out after it. Settings and linear-phase kernels stay. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the input delayed by the reported latency, faded in and out. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    /** Made by the editor layer (editor/CreateEditor.cpp): the processor knows no editor. */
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

    /** Message thread: tells the host the engine's latency once a block has found it changed.
        The processor's own timer calls it; tests may call it directly. */
    void reportPendingLatency();

    /** True from a block that found the engine's latency changed until it is reported. */
    bool isLatencyReportPending() const noexcept;

    //==============================================================================
    /** The engine's settings for the next block, read from the direct value pointers only
        (audio thread safe: no locks, no allocation). */
    ferrin::EngineSnapshot makeEngineParameters() const noexcept;

    /** Bands whose "on" switch is set, bypassed ones included. */
    int countActiveBands() const noexcept;

    /** The latency a snapshot needs at a sample rate: 0 in zero latency. */
    static int latencyForSnapshot (const ferrin::EngineSnapshot& snapshot, double sampleRate) noexcept;

    //==============================================================================
    // History: undo, redo and the A/B compare slots. Safe to call from the message thread while
    // a host saves, restores or selects a program on another thread; never from the audio thread.
    ParameterSnapshot captureParameterSnapshot() const;
    void applyParameterSnapshot (const ParameterSnapshot& snapshot);
    void pushUndoSnapshot();
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    int getUndoStepCount() const;
    int getRedoStepCount() const;
    int getActiveCompareSlot() const;
    bool isCompareSlotFilled (int slot) const;

    /** Stores the live settings in the active slot and switches to the other one. */
    void toggleCompareSlot();

    /** Stores the live settings in the slot that is not active. */
    void copyToOtherCompareSlot();

    /** True while this thread is writing parameters on the processor's own behalf. */
    bool isApplyingSnapshot() const;

    /** Milliseconds for the undo grouping; tests give it a clock of their own. Null means the
        framework's high-resolution counter. */
    std::function<double()> historyClock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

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

    /** Marks one group of parameters (a band's 16, or the globals) as changed. The parameter tree
        calls it after storing the new plain value, so a block that sees the mark reads the value. */
    struct ChangeMark : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<uint32_t>* marks = nullptr;
        uint32_t bit = 0;
        void parameterChanged (const juce::String&, float) override { marks->fetch_or (bit, std::memory_order_acq_rel); }
    };

    static constexpr int globalGroup = numParameterBands;
    static constexpr uint32_t allGroups = (1u << (numParameterBands + 1)) - 1u;

    std::array<ChangeMark, numParameterBands + 1> changeMarks;
    std::atomic<uint32_t> changedGroups { allGroups };

    /** Audio thread: the snapshot of the last block, re-read only where parameters changed. */
    ferrin::EngineSnapshot blockSnapshot;

    /** Open while the processor writes a whole setting; blocks keep the last one meanwhile. */
    ParameterBatch parameterBatch;

    /** What a state load left, while nothing has changed since (see getCurrentProgram); guarded
        by historyLock. programOfStateLoad is -1 once anything changed. */
    ParameterSnapshot settingsAtStateLoad;
    int programOfStateLoad = -1;

    /** The factory preset the instance is on, unchanged since it was applied; -1 when none. */
    int findProgramInUse() const;
    void showProgramToHost();

    /** Audio thread: the host's bypass, and whether the block being processed is bypassed. */
    HostBypass hostBypass;
    bool processingBypassed = false;

    void readBand (int band, ferrin::BandSettings& settings) const noexcept;
    void readGlobals (ferrin::GlobalSettings& settings) const noexcept;
    void updateBlockSnapshot() noexcept;
    void watchParameterGroups (bool watch);

    // History: undo/redo stacks and the A/B slots, guarded by historyLock.
    std::vector<ParameterSnapshot> undoStack;
    std::vector<ParameterSnapshot> redoStack;
    ParameterSnapshot compareSlots[2];
    int32_t activeCompareSlot = 0;
    int32_t openGestureCount = 0;
    double lastHistoryTimeMs = 0.0;

    /** The threads that are writing parameters on the processor's behalf (undo, redo, A/B, a
        state load): their gestures are no user edits. Usually empty or one entry. */
    std::vector<juce::Thread::ThreadID> applyingThreads;

    /** Guards the history and the preset manager's current preset name. Held only around
        bookkeeping, never while a parameter is written (see FerrinProcessorHistory.cpp). */
    juce::CriticalSection historyLock;

    juce::String trackName;
    juce::CriticalSection nameLock;

    /** Set by the audio thread, taken by the message thread: the audio thread posts no message. */
    std::atomic<bool> latencyReportWanted { false };

    void timerCallback() override;

    void takeParameterPointers();
    void configurePresetManager();
    void clearHistory();
    void completeStateWithDefaults (juce::ValueTree& tree) const;
    juce::ValueTree readStateBlob (const void* data, int sizeInBytes) const;
    double historyNow() const;
    bool isApplyingOnThisThread() const;

    /** Marks the calling thread as writing on the processor's behalf while it lives. */
    struct ScopedSnapshotWrite
    {
        explicit ScopedSnapshotWrite (FerrinProcessor& processor);
        ~ScopedSnapshotWrite();
        FerrinProcessor& processor;
    };

    /** Answers a host's in-between writes to switches and choices with their snapped values.
        Last, so that it comes after the parameters and goes before them. */
    DiscreteValueEcho discreteValueEcho { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrinProcessor)
};
