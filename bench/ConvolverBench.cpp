#include "engine/PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int blockLength = 256;

// The envelope falls to exp (-decay * length): a decay of 3 / taps ends a kernel near 0.05 of its
// starting level, and a decay of 0 leaves flat noise within ±0.05.
std::vector<float> noise (size_t length, unsigned seed, float decay)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (size_t i = 0; i < length; ++i)
        v[i] = dist (rng) * std::exp (-decay * (float) i) * 0.05f;
    return v;
}

void runConvolver (benchmark::State& state, bool trueStereo)
{
    const int partitions = (int) state.range (0);
    // With 256-sample partitions an argument of 8 gives 2048 taps and 64 gives 16384, the length
    // of the JUCE benchmark.
    const int taps = partitions * ferrin::PartitionedConvolver::blockSize;

    ferrin::PartitionedConvolver conv;
    conv.prepare (2);

    std::vector<float> kernels[4];
    const float* pointers[4] {};
    for (int p = 0; p < 4; ++p)
    {
        kernels[p] = noise ((size_t) taps, 10u + (unsigned) p, 3.0f / (float) taps);
        pointers[p] = kernels[p].data();
    }
    conv.loadKernel (0, pointers, taps, trueStereo);
    conv.announceKernel (0);

    auto l = noise (blockLength, 1, 0.0f), r = noise (blockLength, 2, 0.0f);

    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int n = 0; n < blockLength; ++n)
        {
            float xl = l[(size_t) n], xr = r[(size_t) n];
            conv.processSample (xl, xr);
            // The small offset keeps the fed-back signal from fading to silence over many
            // iterations.
            l[(size_t) n] = xl + 1.0e-3f;
            r[(size_t) n] = xr + 1.0e-3f;
        }
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockLength);
}
} // namespace

// What a kernel switch costs a host that plays 32-sample blocks, with a 16384-tap true-stereo
// kernel: one cycle is 5 convolver blocks (40 host blocks), the span in which a band automated in
// linear phase brings one new kernel. Each iteration plays one cycle and counts the costliest
// 32-sample stretch in it; range(0) = 1 announces a new kernel at the start of every cycle
// (loaded outside the timing, as the builder thread does), 0 none. The costliest stretch of a
// cycle with a switch should stay within twice that of a cycle without.
static void runConvolverSwitchCycle (benchmark::State& state)
{
    constexpr int taps = 16384;
    constexpr int hostBlock = 32;
    constexpr int cycleBlocks = 5 * blockLength / hostBlock;
    const bool switching = state.range (0) != 0;

    ferrin::PartitionedConvolver conv;
    conv.prepare (2);

    std::vector<float> kernels[2][4];
    const float* pointers[2][4] {};

    for (int k = 0; k < 2; ++k)
        for (int p = 0; p < 4; ++p)
        {
            kernels[k][p] = noise ((size_t) taps, 10u + (unsigned) (4 * k + p), 3.0f / (float) taps);
            pointers[k][p] = kernels[k][p].data();
        }

    conv.loadKernel (0, pointers[0], taps, true);
    conv.announceKernel (0);

    auto input = noise (blockLength * 5, 1, 0.0f);
    size_t at = 0;
    float sink = 0.0f;

    const auto playStretch = [&]
    {
        for (int n = 0; n < hostBlock; ++n)
        {
            float l = input[at], r = -input[at];
            at = (at + 1) % input.size();
            conv.processSample (l, r);
            sink += l + r;
        }
    };

    const juce::ScopedNoDenormals noDenormals;

    // Into the steady cycle (first kernel in place, caches warm).
    for (int i = 0; i < 4 * cycleBlocks; ++i)
        playStretch();

    int next = 1;
    double worstSum = 0.0;

    for (auto _ : state)
    {
        if (switching)
        {
            state.PauseTiming();
            const int slot = conv.findFreeSlot();
            conv.loadKernel (slot, pointers[next], taps, true);
            conv.announceKernel (slot);
            next ^= 1;
            state.ResumeTiming();
        }

        double worst = 0.0;

        for (int b = 0; b < cycleBlocks; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            playStretch();
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            worst = std::max (worst, seconds);
        }

        state.SetIterationTime (worst);
        worstSum += worst;
    }

    benchmark::DoNotOptimize (sink);
    state.counters["worst_stretch_us"] = benchmark::Counter (worstSum * 1.0e6 / (double) state.iterations());
}
BENCHMARK (runConvolverSwitchCycle)->Name ("BM_ConvolverSwitchCycle")->Arg (0)->Arg (1)->UseManualTime()->Iterations (4000)->Repetitions (5)->ReportAggregatesOnly (true);

static void BM_Convolver (benchmark::State& state) { runConvolver (state, false); }
BENCHMARK (BM_Convolver)->Arg (8)->Arg (16)->Arg (32)->Arg (64);

static void BM_ConvolverTrueStereo (benchmark::State& state) { runConvolver (state, true); }
BENCHMARK (BM_ConvolverTrueStereo)->Arg (8)->Arg (16)->Arg (32)->Arg (64);

// JUCE's convolution on the same 16384-tap stereo kernel, in the same 256-sample blocks.
static void BM_JuceConvolution16384 (benchmark::State& state)
{
    constexpr int taps = 16384;
    juce::dsp::Convolution convolution;
    convolution.prepare ({ 48000.0, (juce::uint32) blockLength, 2 });

    juce::AudioBuffer<float> kernel (2, taps);
    const auto left = noise (taps, 10, 3.0f / (float) taps), right = noise (taps, 13, 3.0f / (float) taps);
    kernel.copyFrom (0, 0, left.data(), taps);
    kernel.copyFrom (1, 0, right.data(), taps);
    // The kernel's rate equals the prepared one and trimming is off, so its length stays at 16384
    // taps, which the wait below compares against. Normalising is off to keep the level of the
    // noise as generated.
    convolution.loadImpulseResponse (std::move (kernel), 48000.0, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> buffer (2, blockLength);
    const auto fill = [&]
    {
        const auto l = noise (blockLength, 1, 0.0f), r = noise (blockLength, 2, 0.0f);
        buffer.copyFrom (0, 0, l.data(), blockLength);
        buffer.copyFrom (1, 0, r.data(), blockLength);
    };

    // The kernel is prepared on a background thread and swapped in (with a fade) by process():
    // run until it is in place and the fade is over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (convolution.getCurrentIRSize() != taps && std::chrono::steady_clock::now() < deadline)
    {
        fill();
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (convolution.getCurrentIRSize() != taps)
    {
        state.SkipWithError ("kernel never became active");
        return;
    }
    // 200 blocks of 256 samples are about 1.07 s of audio at 48 kHz.
    for (int i = 0; i < 200; ++i)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // The warm-up left its own output in the buffer, so the timed loop starts again from the known
    // noise.
    fill();
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        // process() replaces its input, so halving the result holds the feedback down, and the
        // single small sample keeps the buffer from emptying.
        buffer.applyGain (0.5f);
        buffer.addSample (0, 0, 1.0e-3f);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockLength);
}
BENCHMARK (BM_JuceConvolution16384);
