#pragma once

#include "engine/Engine.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace ferrin
{

/** Designs the linear-phase kernels off the audio thread. While the engine is in linear-phase mode
    it wakes every 25 ms, copies the snapshot the audio thread last published and, when anything that
    shapes the static response changed, turns the static bands' magnitudes into zero-phase FIR
    kernels per channel path and hands them to a free slot of the engine's convolver. Dynamic bands
    stay out of the kernels: they run as filter sections after the convolver. */
class Engine::Builder : public juce::Thread
{
public:
    static constexpr int wakeIntervalMs = 25;
    static constexpr float gainTolerance = 0.02f;   // dB; smaller gain moves keep the current kernel

    explicit Builder (Engine& owner);

    void run() override;

    /** One design pass: builds and announces new kernels when anything relevant changed. Builder
        thread (or a test while the thread is stopped). */
    void designKernels (const EngineSnapshot& snapshot, int channels);

    /** The same pass on the calling thread, after any pass the builder thread is running: for
        callers that may wait (prepare, offline rendering), never for real-time processing. */
    void designKernelsNow (const EngineSnapshot& snapshot, int channels);

    void markDirty() noexcept { dirty.store (true); }

    /** Kernels handed to the convolver so far. */
    int getGeneration() const noexcept { return generation.load(); }
    /** Times the design storage was rebuilt for a new kernel length. */
    int getStorageRebuilds() const noexcept { return storageRebuilds.load(); }
    int getKernelLength() const noexcept { return publishedKernelLength.load(); }
    /** The priority the thread was started with. */
    juce::Thread::Priority getStartPriority() const noexcept { return getPriority(); }
    /** Whether the last kernel used all four paths (mid or side bands present). */
    bool lastKernelUsedFourPaths() const noexcept { return lastTrueStereo.load(); }

private:
    struct BandCache
    {
        bool included = false;
        int32_t type = 0;
        int32_t slopeIndex = 0;
        float frequencyHz = 0.0f;
        float q = 0.0f;
        float gainDb = 0.0f;   // already scaled
    };

    void rebuildStorage (int newLength);
    void computeBandMagnitudes (int band, const BandSettings& settings, float gainDb);
    void computeSoloMagnitudes (const BandSettings& settings, std::vector<float>& out) const;
    void spectrumToKernel (const float* spectrum, float* kernel);

    Engine& engine;

    // Held around every design pass, so that a pass on another thread never overlaps the
    // builder's and the builder never designs from a snapshot older than the last pass's.
    juce::CriticalSection designLock;

    std::atomic<int> generation { 0 };
    std::atomic<bool> dirty { true };
    std::atomic<int> storageRebuilds { 0 };
    std::atomic<int> publishedKernelLength { 0 };
    std::atomic<bool> lastTrueStereo { false };

    int kernelLength = 0;
    int fftOrder = 0;
    int lastChannels = 0;
    int lastSoloBand = -2;
    int lastMidSideMode = -1;
    double lastSampleRate = 0.0;
    float normalisation = 1.0f;

    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<std::vector<float>, numBands> bandMagnitudes;
    std::vector<float> routeLeft, routeRight, routeMid, routeSide;
    std::vector<float> workBuffer;
    std::vector<float> window;
    std::vector<float> binTangents;     // tan (pi f_k / fs) per bin, as the band response evaluates it
    std::vector<float> spectrum;
    std::array<std::vector<float>, 4> kernels;
    std::array<BandCache, numBands> bandCache {};
    std::array<int32_t, numBands> lastPlacement {};

    JUCE_DECLARE_NON_COPYABLE (Builder)
};

} // namespace ferrin
