#include "editor/MatchFitting.h"
#include "editor/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr float screenWidth = 1036.0f;

// One editor tick (33 ms) of audio arrives, the analyser pulls it and analyses a frame of each
// stream, and the screen turns both spectra into display curves.
void BM_AnalyserPull (benchmark::State& state)
{
    ferrin::AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    std::vector<float> inputCurve, outputCurve;

    const int samplesPerTick = 6 * ferrin::AnalyserFifo::blockSize;   // 1536, about 33 ms at 48 kHz
    double phase = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < samplesPerTick; ++i)
        {
            const float s = 0.3f * (float) std::sin (phase) + 0.01f * (float) std::sin (phase * 13.7);
            fifo.stage (s, 0.5f * s);
            phase += 0.031;
        }
        state.ResumeTiming();

        analyser.pull (fifo);
        makeDisplayCurve (analyser.getInputBinsDb(), screenWidth, sampleRate, -92.0f, 0.0f, 4.5f, inputCurve);
        makeDisplayCurve (analyser.getOutputBinsDb(), screenWidth, sampleRate, -92.0f, 0.0f, 4.5f, outputCurve);
        benchmark::DoNotOptimize (outputCurve.data());
    }
}
BENCHMARK (BM_AnalyserPull)->Unit (benchmark::kMicrosecond);

// The panel's 220 frequencies and a difference of twelve alternating bumps from 100 Hz to 8 kHz,
// so the search runs all 12 iterations and the refinement all 12 bands.
void BM_ComputeMatchBands (benchmark::State& state)
{
    std::vector<float> frequencies (220), voice (220), reference (220);
    for (int i = 0; i < 220; ++i)
    {
        const float f = 30.0f * std::pow (600.0f, (float) i / 219.0f);
        frequencies[(size_t) i] = f;
        voice[(size_t) i] = -30.0f - 3.0f * std::log2 (f / 1000.0f);

        float difference = 0.0f;
        for (int b = 0; b < 12; ++b)
        {
            const float x = (std::log2 (f / 100.0f) - 0.57f * (float) b) / 0.2f;
            difference += ((b & 1) != 0 ? -5.0f : 5.0f) * std::exp (-x * x);
        }
        reference[(size_t) i] = voice[(size_t) i] + difference;
    }

    size_t bands = 0;
    for (auto _ : state)
    {
        std::vector<float> target;
        const auto proposals = computeMatchBands (voice, reference, frequencies, 12, 1.0f, sampleRate, &target);
        bands = proposals.size();
        benchmark::DoNotOptimize (proposals.data());
    }

    state.counters["bands"] = (double) bands;
}
BENCHMARK (BM_ComputeMatchBands)->Unit (benchmark::kMicrosecond);

} // namespace
