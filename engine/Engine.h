#pragma once

#include "engine/AnalyserFifo.h"
#include "engine/EngineMeters.h"
#include "engine/EngineSnapshot.h"
#include "engine/FilterDesign.h"
#include "engine/PartitionedConvolver.h"
#include "engine/SectionBank.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The stretch's vector step shuffles lanes with GCC's __builtin_shuffle, which clang lacks (though it
// defines __GNUC__): other compilers run the stretch through the scalar steps.
#if defined (__GNUC__) && ! defined (__clang__)
 #define FERRIN_STRETCH_VECTORS 1
#else
 #define FERRIN_STRETCH_VECTORS 0
#endif

namespace ferrin
{

/** The whole signal path of one instance: 24 bands of state-variable filter sections with per-band
    dynamics, solo listening, placements, auto gain, output gain, a zero-latency and a linear-phase
    path, the meters and the two analyser feeds.

    Threads: constructed, prepared and destroyed on the message thread; setParameters, syncPhaseMode,
    setSidechain, the process calls and publishMeters on the audio thread, once per block, in that
    order. The audio-thread calls allocate nothing and never wait. The kernel builder thread (see
    KernelBuilder.h) runs from the first prepare until destruction. */
class Engine
{
public:
    class Builder;

    static constexpr int maxChannels = 2;
    static constexpr int dynamicsInterval = 32;   // samples between dynamics updates
    static constexpr int delayRingSize = 16384;   // holds the largest linear-phase latency
    static constexpr int autoGainPoints = 48;

    Engine();
    ~Engine();

    /** Message thread, never while processing: stops the builder, sizes everything, resets the
        filters and restarts the builder. */
    void prepare (double newSampleRate, int newNumChannels, int newMaxBlockSize);

    /** Never while processing (a host's stop or jump of the transport): clears everything in
        flight (delay lines, the convolver's history, filter, detector and solo states) so the next
        block starts from silence as after prepare. Kernels and settings stay; allocates nothing. */
    void clearSignal() noexcept;

    /** Audio thread, once per block before processing (and once after prepare, without audio). */
    void setParameters (const EngineSnapshot& snapshot) noexcept;

    /** Not for real-time processing (it waits for the builder and designs on the calling thread):
        makes the kernel for the current settings ready now, when they need a new one, so that the
        next convolver block can take it over. For prepare, and for every block of an offline render. */
    void designKernelNow();

    /** Audio thread: up to 2 read-only sidechain channels for the next block, or none (count 0). */
    void setSidechain (const float* const* channels, int count) noexcept;

    /** Audio thread: on a change of phase mode the filters jump to their targets and their states
        are cleared; into linear phase the convolver restarts and the builder designs afresh. */
    void syncPhaseMode() noexcept;

    /** In-place processing of 1 or 2 channels. */
    void processZeroLatency (float* const* channels, int numChannelsToProcess, int numSamples) noexcept;
    void processLinearPhase (float* const* channels, int numChannelsToProcess, int numSamples) noexcept;

    /** Audio thread, after processing: the dynamic amounts for the editor. */
    void publishMeters() noexcept;

    /** Any thread: 0 in zero latency, else half the kernel plus one convolver block. */
    int getLatencySamples() const noexcept { return latencySamples.load (std::memory_order_relaxed); }

    /** The auto-gain correction in dB (-18 .. +18) that would flatten the snapshot's average response. */
    float estimateAutoGain (const EngineSnapshot& snapshot) noexcept;

    /** Kernel length N for a resolution (0 Low .. 3 Max) at a sample rate, and the latency it brings. */
    static int kernelLengthFor (double rate, int resolution) noexcept;
    static int latencyFor (double rate, int resolution) noexcept;

    //==============================================================================
    // Read by the processor and the editors.
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    const EngineSnapshot& getCurrentSnapshot() const noexcept { return currentSnapshot; }

    EngineMeters meters;
    AnalyserFifo displayFifo;        // the instance's own editor
    AnalyserFifo instanceFeedFifo;   // other instances' editors, through the registry

    //==============================================================================
    // Inspection, for diagnostics and tests.
    const Builder& getBuilder() const noexcept { return *builder; }
    Builder& getBuilder() noexcept { return *builder; }
    const PartitionedConvolver& getConvolver() const noexcept { return convolver; }
    juce::SpinLock& getSnapshotLock() noexcept { return snapshotLock; }

    /** The snapshot last published for the builder, copied under the lock the builder uses. */
    EngineSnapshot copyPublishedSnapshot (int& channels) const noexcept;

    const SectionState& getSectionState (int band, int section, int channel) const noexcept
    {
        return sectionStates[(size_t) band][(size_t) section][(size_t) channel];
    }
    const SectionState& getDetectorState (int band) const noexcept { return detectorStates[(size_t) band]; }
    const SectionState& getSoloState (int channel) const noexcept { return soloStates[(size_t) channel]; }
    float getEnvelope (int band, bool slow) const noexcept
    {
        return slow ? slowEnvelope[(size_t) band] : fastEnvelope[(size_t) band];
    }
    int getActiveSectionCount (int band) const noexcept { return activeSectionCount[(size_t) band]; }
    bool isBandInactive (int band) const noexcept { return bandInactive[(size_t) band]; }
    float getAutoGainTarget() const noexcept { return autoGainTarget; }

private:
    friend class Builder;

    using BandStates = std::array<std::array<SectionState, maxChannels>, maxSectionsPerBand>;

    /** Where the per-sample loop sends a listed band. */
    enum Route : int8_t
    {
        routeBoth,    // Stereo on two channels: left and right side by side
        routeLeft,    // left channel (and every placement but Side on one channel)
        routeRight,
        routeMid,
        routeSide
    };

    /** One section of the per-sample passes, with the states it runs on. */
    struct SectionEntry
    {
        int slot = 0;                    // in the section bank
        SectionState* left = nullptr;    // channel-0 states (also mid)
        SectionState* right = nullptr;   // channel-1 states (also side)
        Route route = routeBoth;
    };

    static constexpr int maxSections = numBands * maxSectionsPerBand;
    static constexpr int maxStages = maxSections + 2;   // a band runs in one pass only, plus the mid/side coding

    /** One step of the chain that a stretch of samples runs through: a section on both channels,
        on one of them, or the mid/side coding around the mid/side pass. */
    enum StageKind : int8_t { stageBoth, stageLeft, stageRight, stageToMidSide, stageFromMidSide };

    struct Stage
    {
        int slot = 0;
        SectionState* left = nullptr;
        SectionState* right = nullptr;
        StageKind kind = stageBoth;
    };

    /** The bands the per-sample loop runs, rebuilt at the block start and after each dynamics
        update (in linear phase also when a convolver block comes from other kernels), flattened
        into the sections of the two passes in band and section order. */
    struct BandList
    {
        std::array<int8_t, numBands> all {};          // every listed band: their coefficients glide
        int numAll = 0;
        std::array<SectionEntry, maxSections> leftRight {};   // left/right pass
        int numLeftRight = 0;
        std::array<SectionEntry, maxSections> midSide {};     // mid/side pass: mid on left, side on right
        int numMidSide = 0;
        bool midSideFlag = false;
        int glideRows = 0;   // sections 0 .. glideRows - 1 of the listed bands glide
        std::array<Stage, maxStages> stages {};   // both passes in order, as one chain
        int numStages = 0;
    };

    /** The settings a band's response is designed from: equal keys design equal sections. */
    struct BandDesignKey
    {
        bool active = false;
        int32_t type = 0;
        int32_t slopeIndex = 0;
        float frequencyHz = 0.0f;
        float q = 0.0f;
        float gainDb = 0.0f;

        static BandDesignKey of (const BandSettings& band, float gainDb) noexcept
        {
            return { band.active, band.type, band.slopeIndex, band.frequencyHz, band.q, gainDb };
        }

        bool operator== (const BandDesignKey& o) const noexcept
        {
            return active == o.active && type == o.type && slopeIndex == o.slopeIndex
                && frequencyHz == o.frequencyHz && q == o.q && gainDb == o.gainDb;
        }

        bool operator!= (const BandDesignKey& o) const noexcept { return ! operator== (o); }
    };

    /** The inputs a band's targets were last designed from. */
    struct DesignKey
    {
        bool valid = false;
        BandDesignKey key;
        int sections = 0;   // sections 0 .. sections - 1 were designed
    };

    /** Detector filter and ballistics of a dynamic band, worked out again only when their settings change. */
    struct DetectorSetup
    {
        bool valid = false;
        int32_t type = -1;
        float frequencyHz = 0.0f;
        float q = 0.0f;
        float g = 0.0f;
        float k = 0.0f;
        float attackMs = -1.0f;
        float releaseMs = -1.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
    };

    /** The detectors of every dynamic band for one update, one band per lane: they are
        independent, so one sample of all of them is worked out at once. */
    struct DetectorBatch
    {
        int lanes = 0;
        std::array<int8_t, numBands> band {};
        // Sample i of lane l at [i * numBands + l]: one flat array, so that a lane's samples can be
        // written with a stride through all of it.
        alignas (16) std::array<float, dynamicsInterval * numBands> source {};
        alignas (16) std::array<float, numBands> g {}, gk {}, a1 {}, bpWeight {}, lpWeight {}, hpWeight {};
        alignas (16) std::array<float, numBands> s1 {}, s2 {}, fast {}, slow {}, attack {}, release {};
        std::array<int8_t, numBands> sourceKind {};
        alignas (16) std::array<float, dynamicsInterval> shared {};   // when every lane hears the same signal
    };

    /** One band's share of the auto-gain estimate at the 48 analysis frequencies, in dB. */
    struct AutoGainBandCache
    {
        bool valid = false;
        BandDesignKey key;
        std::array<float, autoGainPoints> levelDb {};
    };

    void reset() noexcept;
    void forgetLinearPhaseLists() noexcept;
    void updateLatency() noexcept;
    void markBuilderDirty() noexcept;

    // Filter bank (FilterBank.cpp; the per-sample parts inline in FilterBankLoop.h).
    bool setTargets (int band, const BandSettings& settings, float gainDb, int sections) noexcept;
    void snapCoefficientsToTargets (int band) noexcept;
    void snapSection (int band, int section) noexcept;
    void clearBandStates (int band) noexcept;
    void glideListedBands (const BandList& list) noexcept;
    void runListedBands (const BandList& list, float& left, float& right, int channelsInUse) noexcept;
    void runStretch (const BandList& list, float* left, float* right, int length) noexcept;
    void buildStages (BandList& list) noexcept;
    void runSoloFilter (float& left, float& right, int channelsInUse) noexcept;
    float applyGains (float smoothing) noexcept;
    void repairFilterStates() noexcept;
    void silenceNonFiniteOutput (float* const* channels, int channelsInUse, int numSamples, bool linearPhasePath) noexcept;
    bool allCoefficientsFinite() const noexcept;

    // Band lists of the two paths.
    void collectActiveBands (BandList& list, int channelsInUse) noexcept;
    /** Linear phase: lists the bands that run as sections beside the playing kernel, static ones
        included, in bandList, and, while a crossfade needs a second chain, those beside the kernel
        fading out in fadeBandList. */
    void collectChainsBesideKernels (int channelsInUse) noexcept;
    void listBands (BandList& list, int channelsInUse, uint32_t bands, std::array<BandStates, numBands>& states) noexcept;

    // What a linear-phase kernel holds: the bands in it, and those it leaves to the filter
    // sections because they were dynamic when it was designed (KernelBuilder.cpp).
    uint32_t bandsBesideKernel (KernelBands kernel) const noexcept;

    // Dynamics (BandDynamics.cpp).
    void feedDetectors (const float* const* channels, int channelsInUse, int start, int count) noexcept;
    void updateDynamics() noexcept;
    void addToDetectorBatch (int band, const BandSettings& settings, int channelsInUse) noexcept;
    void fillDetectorSource (int kind, const float* const* channels, int start, int count, float* out,
                             size_t stride) const noexcept;
    void runDetectorBatch (int count) noexcept;
    void redesignBand (int band, const BandSettings& settings, float bandGainDb) noexcept;
    const DetectorSetup& detectorSetupFor (int band, const BandSettings& settings) noexcept;

    const AutoGainBandCache& autoGainLevelsFor (int band, const BandSettings& settings, float gainDb) noexcept;
    static bool sanitiseInput (float* const* channels, int channelsInUse, int numSamples) noexcept;
    static void sanitiseSnapshot (EngineSnapshot& snapshot) noexcept;

    //==============================================================================
    // Parameters.
    EngineSnapshot currentSnapshot;
    EngineSnapshot publishedSnapshot;
    int publishedChannels = 2;
    juce::SpinLock snapshotLock;
    std::atomic<bool> linearPhaseEnabled { false };
    std::atomic<int> latencySamples { 0 };

    // Format.
    double sampleRate = 48000.0;
    int numChannels = 2;
    int maxBlockSize = 2048;

    // Sidechain of the coming block.
    const float* const* sidechainChannels = nullptr;
    int sidechainChannelCount = 0;

    // Per-sample state.
    int dynamicsCounter = 0;   // samples since the last dynamics update, carried across blocks
    int soloBand = -1;

    float coefficientSmoothing = 0.01f;
    float slowRiseCoefficient = 0.0f;
    float slowFallCoefficient = 0.0f;

    // Filter bank.
    SectionBank sections;                                          // current and target coefficients
    // Flags per section, 0 or -1 (so that they serve as vector masks).
    alignas (32) std::array<int32_t, maxSections> sectionGliding {};   // current may still move
    alignas (32) std::array<int32_t, maxSections> sectionListed {};    // runs in the current band list
    alignas (32) std::array<int32_t, maxSections> sectionMoved {};     // current moved since the last settle test
    std::array<BandStates, numBands> sectionStates {};
    std::array<int, numBands> activeSectionCount {};
    std::array<int, numBands> effectivePlacement {};
    std::array<bool, numBands> bandInactive {};
    bool glideIdle = true;                             // no section of a listed band is gliding
    std::array<bool, numBands> lastSettled {};
    std::array<int, numBands> lastSettledSections {};
    std::array<DesignKey, numBands> designKeys {};
    BandList bandList;
   #if FERRIN_STRETCH_VECTORS
    // A stretch's samples (left, right) and the states of its two-channel sections, as vectors.
    std::array<SectionBank::Floats, dynamicsInterval> stretchSignal {};
    std::array<SectionBank::Floats, maxStages> stretchS1 {}, stretchS2 {};

    /** A two-channel section's constants, each in both lanes. */
    struct StageConstants
    {
        int32_t form = 0;
        std::array<SectionBank::Floats, 6> c {};
    };

    std::array<StageConstants, maxStages> stretchConstants {};

    /** Where a two-channel stage's lanes are in the stretch's vectors: alone (lanes 0-1), or the head
        (lanes 0-1) or tail (lanes 2-3) of a pair of neighbouring stages that share one vector. */
    enum class StageLanes : int8_t { alone, pairHead, pairTail };
    std::array<StageLanes, maxStages> stretchStageLanes {};
   #endif

    // Dynamics.
    std::array<SectionState, numBands> detectorStates {};
    std::array<float, numBands> fastEnvelope {};
    std::array<float, numBands> slowEnvelope {};
    std::array<float, numBands> dynamicAmount {};
    std::array<DetectorSetup, numBands> detectorSetups {};
    DetectorBatch detectorBatch;

    // Solo filter.
    std::array<SectionState, maxChannels> soloStates {};
    float soloG = 0.0f;
    float soloK = 1.0f;

    // Gains.
    float autoGainTarget = 1.0f;
    float autoGainCurrent = 1.0f;
    float outputGainTarget = 1.0f;
    float outputGainCurrent = 1.0f;
    bool lastLinearPhase = false;
    std::array<AutoGainBandCache, numBands> autoGainCache {};

    // Linear-phase path.
    PartitionedConvolver convolver;
    // The sections run beside the kernel that plays; while the convolver crossfades to a kernel
    // that takes a band from them or hands one to them, a second chain runs on the old kernel's
    // output (fadeBandList, on fadeStates) and the two are blended as the kernels are.
    BandList fadeBandList;
    std::array<BandStates, numBands> fadeStates {};
    uint32_t listedBands = 0;       // in bandList
    uint32_t fadeListedBands = 0;   // in fadeBandList
    bool handingOver = false;
    PartitionedConvolver::PlayingBlock listedFor;   // the block the lists were built for
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> delayedBuffer;
    std::array<std::vector<float>, 4> delayRings;
    int ringWritePos = 0;
    std::array<const float*, maxChannels> delayedSidechain {};

    // Constructed last, stopped first.
    std::unique_ptr<Builder> builder;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace ferrin
