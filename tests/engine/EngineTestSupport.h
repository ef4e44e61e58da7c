#pragma once

// Shared helpers of the engine tests: band records, a rig that drives an engine block by block the
// way the processor does, signal generators and measurements.

#include "engine/Engine.h"
#include "engine/KernelBuilder.h"
#include "support/TestBands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace ferrin::testing
{

constexpr double twoPi = 6.283185307179586476925286766559;

inline BandSettings makeDynamicBell (float frequencyHz, float rangeDb, float thresholdDb, float attackMs, float releaseMs,
                                     bool autoThreshold = false)
{
    auto band = makeBand (bandTypeBell, frequencyHz, 0.0f, 2.0f);
    band.dynamic = true;
    band.rangeDb = rangeDb;
    band.thresholdDb = thresholdDb;
    band.attackMs = attackMs;
    band.releaseMs = releaseMs;
    band.autoThreshold = autoThreshold;
    return band;
}

inline float toDb (double gain) { return (float) (20.0 * std::log10 (std::max (gain, 1.0e-30))); }

/** Drives an engine block by block in the processor's order of calls. */
struct EngineRig
{
    EngineRig (double rate = 48000.0, int channels = 2, int blockSize = 512)
        : engine (std::make_unique<Engine>()), sampleRate (rate), numChannels (channels), block (blockSize)
    {
        engine->prepare (rate, channels, blockSize);
        engine->setParameters (snapshot);
    }

    /** Processes the buffers in place, in blocks; sidechain optional (same length as the main channels). */
    void process (std::vector<std::vector<float>>& audio, const std::vector<std::vector<float>>* sidechain = nullptr)
    {
        const int length = (int) audio[0].size();

        for (int start = 0; start < length; start += block)
        {
            const int n = std::min (block, length - start);
            float* channels[2] = { audio[0].data() + start, audio.size() > 1 ? audio[1].data() + start : nullptr };
            const float* sc[2] = { nullptr, nullptr };
            int scCount = 0;

            if (sidechain != nullptr)
            {
                scCount = (int) sidechain->size();
                for (int c = 0; c < scCount; ++c)
                    sc[c] = (*sidechain)[(size_t) c].data() + start;
            }

            processBlock (channels, (int) audio.size(), n, scCount > 0 ? sc : nullptr, scCount);
        }
    }

    void processBlock (float* const* channels, int channelCount, int n, const float* const* sc = nullptr, int scCount = 0)
    {
        engine->setParameters (snapshot);
        engine->syncPhaseMode();
        engine->setSidechain (sc, scCount);

        if (engine->getCurrentSnapshot().global.linearPhase)
            engine->processLinearPhase (channels, channelCount, n);
        else
            engine->processZeroLatency (channels, channelCount, n);

        engine->publishMeters();
    }

    /** Runs silence through the engine for the given time. */
    void runSilence (double seconds)
    {
        std::vector<std::vector<float>> silence ((size_t) numChannels,
                                                 std::vector<float> ((size_t) (seconds * sampleRate), 0.0f));
        process (silence);
    }

    /** In linear phase: processes silence until the builder has delivered a kernel newer than
        `generationBefore` and the convolver plays it alone. False on timeout. */
    bool waitForKernel (int generationBefore, int timeoutMs = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (engine->getBuilder().getGeneration() <= generationBefore)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            runSilence (256.0 / sampleRate);
        }

        // Switches at the next convolver block, then crossfades over four.
        runSilence (6.0 * 256.0 / sampleRate);
        return true;
    }

    std::unique_ptr<Engine> engine;
    EngineSnapshot snapshot;
    double sampleRate;
    int numChannels;
    int block;
};

/** Sum of sines at whole-Hz frequencies, so a window of exactly one second separates them. */
inline std::vector<float> multiTone (const std::vector<float>& frequencies, float amplitude, int length, double rate)
{
    std::vector<float> out ((size_t) length, 0.0f);

    for (size_t t = 0; t < frequencies.size(); ++t)
    {
        const double phase = 0.7 * (double) t; // spread the phases to keep the peak low
        for (int n = 0; n < length; ++n)
            out[(size_t) n] += amplitude * (float) std::sin (twoPi * frequencies[t] * n / rate + phase);
    }

    return out;
}

inline std::vector<float> sine (float frequency, float amplitude, int length, double rate, double phase = 0.0)
{
    std::vector<float> out ((size_t) length);

    for (int n = 0; n < length; ++n)
        out[(size_t) n] = amplitude * (float) std::sin (twoPi * frequency * n / rate + phase);

    return out;
}

/** Amplitude of the component at `frequency` over signal[start, start + count), by correlation. */
inline double toneAmplitude (const std::vector<float>& signal, int start, int count, double frequency, double rate)
{
    double re = 0.0, im = 0.0;

    for (int n = 0; n < count; ++n)
    {
        const double w = twoPi * frequency * (start + n) / rate;
        re += signal[(size_t) (start + n)] * std::cos (w);
        im += signal[(size_t) (start + n)] * std::sin (w);
    }

    return 2.0 * std::sqrt (re * re + im * im) / count;
}

/** Largest sample-to-sample step of a signal over [start, end). */
inline float largestStep (const std::vector<float>& signal, int start, int end)
{
    float step = 0.0f;

    for (int n = std::max (start, 1); n < end; ++n)
        step = std::max (step, std::abs (signal[(size_t) n] - signal[(size_t) n - 1]));

    return step;
}

inline std::vector<float> logSpacedWholeHz (float low, float high, int count)
{
    std::vector<float> out;

    for (int i = 0; i < count; ++i)
    {
        const float f = std::round (low * std::pow (high / low, (float) i / (float) (count - 1)));
        if (out.empty() || f > out.back())
            out.push_back (f);
    }

    return out;
}

} // namespace ferrin::testing
