/*
 * Compares the cost per stereo sample of 24 second-order filters in series, once with the engine's
 * sections and once with JUCE's IIR filters. Both benchmarks take the same bells and the same two
 * noise blocks, design their filters before the timed loop, and then run the block sample by
 * sample through the whole chain. The input block repeats while the filter states carry on from
 * one iteration to the next.
 */
#include "engine/FilterDesign.h"
#include "bench/BenchSignals.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{
// The highest bell, index 23, lies at 40 * 1.3^23, about 16.7 kHz, still under the 24 kHz Nyquist
// limit.
constexpr int numSections = 24;
constexpr int blockLength = 512;

std::vector<float> testSignal (unsigned seed) { return benchsignals::noise (blockLength, seed); }

// 24 different second-order bells spread over the spectrum, the same for both contenders.
ferrin::BandSettings bandFor (int i) { return benchsignals::bell (i); }
} // namespace

static void BM_SectionCascade24 (benchmark::State& state)
{
    std::array<ferrin::SectionCoefficients, numSections> coefficients;
    // Left and right share coefficients but need separate states, which start at zero.
    std::array<ferrin::SectionState, numSections> left {}, right {};
    for (int i = 0; i < numSections; ++i)
        coefficients[(size_t) i] = ferrin::designBandSection (bandFor (i), 48000.0, 0, bandFor (i).gainDb);

    const auto l = testSignal (1), r = testSignal (2);
    std::vector<float> outL (blockLength), outR (blockLength);

    // Decaying filter states can reach denormal values, which are slow on many CPUs and would
    // distort the timing.
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int n = 0; n < blockLength; ++n)
        {
            float xl = l[(size_t) n], xr = r[(size_t) n];
            for (int i = 0; i < numSections; ++i)
                ferrin::processSectionStereo (coefficients[(size_t) i], left[(size_t) i], right[(size_t) i], xl, xr);
            outL[(size_t) n] = xl;
            outR[(size_t) n] = xr;
        }
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockLength);
}
BENCHMARK (BM_SectionCascade24);

static void BM_JuceIIRCascade24 (benchmark::State& state)
{
    using Filter = juce::dsp::IIR::Filter<float>;
    std::array<Filter, numSections> left, right;
    for (int i = 0; i < numSections; ++i)
    {
        const auto band = bandFor (i);
        // JUCE takes the peak gain as a linear factor, not in dB: 4 dB becomes about 1.585 and -3
        // dB about 0.708.
        auto c = juce::dsp::IIR::Coefficients<float>::makePeakFilter (48000.0, band.frequencyHz, band.q,
                                                                      juce::Decibels::decibelsToGain (band.gainDb));
        left[(size_t) i].coefficients = c;
        right[(size_t) i].coefficients = c;
        // Resetting after the coefficients are assigned sizes and clears the filter's memory for
        // their order.
        left[(size_t) i].reset();
        right[(size_t) i].reset();
    }

    const auto l = testSignal (1), r = testSignal (2);
    std::vector<float> outL (blockLength), outR (blockLength);

    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int n = 0; n < blockLength; ++n)
        {
            float xl = l[(size_t) n], xr = r[(size_t) n];
            for (int i = 0; i < numSections; ++i)
            {
                xl = left[(size_t) i].processSample (xl);
                xr = right[(size_t) i].processSample (xr);
            }
            outL[(size_t) n] = xl;
            outR[(size_t) n] = xr;
        }
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockLength);
}
BENCHMARK (BM_JuceIIRCascade24);
