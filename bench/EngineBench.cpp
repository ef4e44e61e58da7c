// Engine cost per stereo sample at 48 kHz, beside the JUCE references in FilterBench.cpp
// (BM_JuceIIRCascade24) and ConvolverBench.cpp (BM_JuceConvolution16384). Items are sample frames.

#include "engine/Engine.h"
#include "engine/KernelBuilder.h"
#include "bench/BenchSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 512;

using benchsignals::noise;

// The same 24 bells as the JUCE cascade benchmark.
ferrin::BandSettings bellFor (int i) { return benchsignals::bell (i); }

/** An engine playing noise in blocks, driven the way the processor drives it. */
struct Player
{
    // The source is one second of noise per channel (48000 samples), with different seeds so that
    // left and right are not the same signal.
    explicit Player (int block)
        : engine (std::make_unique<ferrin::Engine>()), length (block),
          sourceLeft (noise (rate, 1)), sourceRight (noise (rate, 2)),
          left ((size_t) block), right ((size_t) block)
    {
        engine->prepare (rate, 2, block);
    }

    // Plays one block. The snapshot goes in and the phase mode is synced before processing, and
    // the meters are published last, which is where calibrateThresholds() reads its levels from.
    void play()
    {
        std::copy_n (sourceLeft.begin() + position, length, left.begin());
        std::copy_n (sourceRight.begin() + position, length, right.begin());
        // Wrapping at size - length keeps the next copy inside the source, which needs a block
        // shorter than 48000. With 512 the limit is 47488: position 47104 moves to 47616 and wraps
        // to 128, so the next lap cuts the noise at different places.
        position = (position + length) % ((int) sourceLeft.size() - length);

        float* channels[2] = { left.data(), right.data() };
        engine->setParameters (snapshot);
        engine->syncPhaseMode();
        engine->setSidechain (nullptr, 0);

        if (snapshot.global.linearPhase)
            engine->processLinearPhase (channels, 2, length);
        else
            engine->processZeroLatency (channels, 2, length);

        engine->publishMeters();
    }

    // Plays whole blocks and rounds up: 0.5 s is 24000 samples, which takes 47 blocks of 512, or
    // 24064 samples.
    void playFor (double seconds)
    {
        for (int n = 0; n < (int) (seconds * rate); n += length)
            play();
    }

    /** Thresholds 4 dB under each dynamic band's own level, so every amount keeps moving and
        every dynamic band is redesigned at every update: the expensive case. */
    void calibrateThresholds()
    {
        // The detectors need signal before their levels mean anything, so the bands must be set up
        // before this call.
        playFor (1.0);

        // A band whose detector reads -30 dB gets a threshold of -34 dB. Static bands keep theirs.
        for (int b = 0; b < ferrin::numBands; ++b)
            if (snapshot.bands[(size_t) b].dynamic)
                snapshot.bands[(size_t) b].thresholdDb = engine->meters.bandDetectorLevelDb[(size_t) b].load() - 4.0f;

        // Lets the engine settle on the new thresholds before anything is timed.
        playFor (0.5);
    }

    std::unique_ptr<ferrin::Engine> engine;
    // The benchmarks edit this directly; play() hands it to the engine on every block, so a change
    // takes effect with the next one.
    ferrin::EngineSnapshot snapshot;
    int length;
    std::vector<float> sourceLeft, sourceRight, left, right;
    int position = 0;
};

// Automatic threshold is off so that the value written by calibrateThresholds() is the one in
// force. Call this after assigning the bell, since that assignment replaces the whole band.
void makeDynamic (ferrin::BandSettings& band)
{
    band.dynamic = true;
    band.autoThreshold = false;
    band.rangeDb = -6.0f;
}

// Warms the engine up for half a second, then times play(). The caller must have filled the
// snapshot and left linear phase off, because play() picks the processing path from it. The time
// includes copying the source and publishing the meters.
void runZeroLatency (benchmark::State& state, Player& player)
{
    const juce::ScopedNoDenormals noDenormals;
    player.playFor (0.5);

    for (auto _ : state)
    {
        player.play();
        benchmark::DoNotOptimize (player.left.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * player.length);
}
} // namespace

static void BM_EngineZeroLatency24Static (benchmark::State& state)
{
    Player player (blockLength);
    for (int b = 0; b < ferrin::numBands; ++b)
        player.snapshot.bands[(size_t) b] = bellFor (b);

    runZeroLatency (state, player);
}
BENCHMARK (BM_EngineZeroLatency24Static);

static void BM_EngineZeroLatency24Dynamic (benchmark::State& state)
{
    Player player (blockLength);
    for (int b = 0; b < ferrin::numBands; ++b)
    {
        player.snapshot.bands[(size_t) b] = bellFor (b);
        makeDynamic (player.snapshot.bands[(size_t) b]);
    }

    player.calibrateThresholds();
    runZeroLatency (state, player);
}
BENCHMARK (BM_EngineZeroLatency24Dynamic);

static void BM_EngineZeroLatencyMixed (benchmark::State& state)
{
    Player player (blockLength);
    for (int b = 0; b < ferrin::numBands; ++b)
    {
        auto& band = player.snapshot.bands[(size_t) b];
        band = bellFor (b);
        // Placement changes every two bands and odd bands are dynamic, so mid and side each get
        // both kinds: 0 is mid static, 1 mid dynamic, 2 side static, 3 side dynamic, and 4 starts
        // over.
        band.placement = (b / 2) % 2 == 0 ? ferrin::placementMid : ferrin::placementSide;

        if (b % 2 == 1)
            makeDynamic (band);
    }

    player.calibrateThresholds();
    runZeroLatency (state, player);
}
BENCHMARK (BM_EngineZeroLatencyMixed);

static void BM_EngineLinearPhase (benchmark::State& state)
{
    // Blocks of 64: every fourth one also runs the convolver's 256-sample block, which is what the
    // worst block shows against the mean.
    Player player (64);
    for (int b = 0; b < ferrin::numBands; ++b)
        player.snapshot.bands[(size_t) b] = bellFor (b);

    player.snapshot.global.linearPhase = true;
    player.snapshot.global.linearPhaseResolution = (int) state.range (0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // A generation of 0 means that no kernel has been built yet. Playing on keeps handing the
    // snapshot to the engine, the sleep gives the builder's thread time, and the deadline ends the
    // wait if nothing arrives.
    while (player.engine->getBuilder().getGeneration() == 0 && std::chrono::steady_clock::now() < deadline)
    {
        player.play();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    if (player.engine->getBuilder().getGeneration() == 0)
    {
        state.SkipWithError ("no kernel from the builder");
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    player.playFor (0.5);

    double worst = 0.0, total = 0.0;
    long blocks = 0;

    for (auto _ : state)
    {
        // Each block is also timed by hand, because the library reports an average over iterations
        // and would hide a single slow block.
        const auto start = std::chrono::steady_clock::now();
        player.play();
        const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        worst = std::max (worst, us);
        total += us;
        ++blocks;
        benchmark::DoNotOptimize (player.left.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * player.length);
    state.counters["worst_block_us"] = worst;
    state.counters["mean_block_us"] = total / (double) std::max (blocks, 1L);
    // The lower bounds guard against dividing by zero when no block was timed or the mean came out
    // as zero.
    state.counters["worst_over_mean"] = worst / std::max (total / (double) std::max (blocks, 1L), 1.0e-9);
    // Counts from the engine's creation, so it includes the kernel awaited before the loop.
    state.counters["kernels"] = (double) player.engine->getBuilder().getGeneration();
}
BENCHMARK (BM_EngineLinearPhase)->DenseRange (0, 3);

static void BM_KernelDesign (benchmark::State& state)
{
    // The builder's thread idles while linear phase is off; the design runs here instead.
    ferrin::Engine engine;
    engine.prepare (rate, 2, 512);
    auto& builder = engine.getBuilder();

    ferrin::EngineSnapshot snapshot;
    snapshot.global.linearPhase = true;
    snapshot.global.linearPhaseResolution = (int) state.range (0);

    for (int b = 0; b < ferrin::numBands; ++b)
        snapshot.bands[(size_t) b] = bellFor (b);

    int round = 0;

    for (auto _ : state)
    {
        // Every band changed by more than the builder's tolerance: a full design.
        const float offset = (++round % 2 == 0) ? 0.5f : -0.5f;
        // The offset is added to the bell's original gain, so it does not build up: band 0 at 4 dB
        // alternates between 3.5 and 4.5 dB, a step of 1 dB between designs.
        for (int b = 0; b < ferrin::numBands; ++b)
            snapshot.bands[(size_t) b].gainDb = bellFor (b).gainDb + offset;

        builder.designKernels (snapshot, 2);
    }

    state.counters["kernels"] = (double) builder.getGeneration();
    state.SetLabel ("N = " + std::to_string (ferrin::Engine::kernelLengthFor (rate, (int) state.range (0))));
}
// The arguments 0 to 3 are passed on as the linear-phase resolution; the label shows the kernel
// length each one gives.
BENCHMARK (BM_KernelDesign)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
