// Changes made while a sine plays must not click.
//
// Bound: a sine of amplitude A at f moves by at most A * 2 sin (pi f / fs) from one sample to the
// next. While a gain glides over 1.5 ms (or a kernel crossfades over 1024 samples) the amplitude
// itself also moves, by far less than A per millisecond. The output may therefore step by no more
// than twice what a sine of its largest amplitude around the change allows; a click (a jump in the
// waveform) is a step of the order of the amplitude itself, many times larger at 200 Hz.

#include "EngineTestSupport.h"

#include <algorithm>

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    constexpr double rate = 48000.0;
    constexpr float toneHz = 200.0f;
    constexpr float amplitude = 0.25f;

    float allowedStep (const std::vector<float>& y, int start, int end)
    {
        float peak = 0.0f;
        for (int n = start; n < end; ++n)
            peak = std::max (peak, std::abs (y[(size_t) n]));

        return 2.0f * peak * 2.0f * (float) std::sin (juce::MathConstants<double>::pi * toneHz / rate);
    }

    struct ClickCase
    {
        const char* name;
        BandSettings before;
        BandSettings after;
    };

    std::vector<ClickCase> clickCases()
    {
        const auto bell = makeBand (bandTypeBell, toneHz, 12.0f, 1.0f);
        auto bellOff = bell;
        bellOff.active = false;
        auto flatBell = bell;
        flatBell.gainDb = 0.0f;
        const auto shelf12 = makeBand (bandTypeLowShelf, 300.0f, 9.0f, 0.71f, 1);
        auto shelf24 = shelf12;
        shelf24.slopeIndex = 3;
        const auto cut24 = makeBand (bandTypeHighCut, 400.0f, 0.0f, 0.71f, 3);
        auto cut36 = cut24;
        cut36.slopeIndex = 4;

        return {
            { "band switched off", bell, bellOff },
            { "band switched on", bellOff, bell },
            { "gain up by 12 dB", flatBell, bell },
            { "gain down by 12 dB", bell, flatBell },
            { "shelf from 12 to 24 dB/oct", shelf12, shelf24 },
            { "cut from 24 to 36 dB/oct", cut24, cut36 },
            { "cut from 36 to 24 dB/oct", cut36, cut24 },
        };
    }
}

TEST (EngineClick, TheBoundCatchesAHardGainStep)
{
    auto y = sine (toneHz, amplitude, 4800, rate);
    for (size_t n = 2460; n < y.size(); ++n)
        y[n] *= 4.0f; // +12 dB at once, at a crest of the sine

    EXPECT_GT (largestStep (y, 0, 4800), allowedStep (y, 0, 4800));
}

class EngineClickPaths : public ::testing::TestWithParam<bool> {};

TEST_P (EngineClickPaths, ChangesWhileASinePlaysDoNotClick)
{
    const bool linearPhase = GetParam();

    for (const auto& c : clickCases())
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (rate, 2, 256);
        rig.snapshot.global.linearPhase = linearPhase;
        rig.snapshot.bands[0] = c.before;
        rig.runSilence (0.01);

        if (linearPhase)
        {
            ASSERT_TRUE (rig.waitForKernel (0));
        }

        // Let the sine reach its steady state through the first setting.
        const int total = (int) (1.5 * rate);
        auto x = sine (toneHz, amplitude, total, rate);
        std::vector<std::vector<float>> audio { x, x };
        const int changeAt = (int) (0.5 * rate);

        const int generation = rig.engine->getBuilder().getGeneration();
        bool changed = false;

        for (int start = 0; start < total; start += rig.block)
        {
            if (! changed && start >= changeAt)
            {
                rig.snapshot.bands[0] = c.after;
                changed = true;
            }

            float* channels[2] = { audio[0].data() + start, audio[1].data() + start };
            rig.processBlock (channels, 2, std::min (rig.block, total - start));

            // In linear phase the new kernel takes a builder wake: pace the blocks in real time.
            if (linearPhase && changed)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        if (linearPhase)
        {
            EXPECT_GT (rig.engine->getBuilder().getGeneration(), generation) << "the change never reached the kernel";
        }

        const int from = changeAt - 4800, to = total;
        EXPECT_LE (largestStep (audio[0], from, to), allowedStep (audio[0], from, to));
        EXPECT_LE (largestStep (audio[1], from, to), allowedStep (audio[1], from, to));
    }
}

TEST_P (EngineClickPaths, ABandMovedOntoTheSideOfAMonoSignalLeavesTheSideSilent)
{
    // L = R: while the band is Stereo both channels come out identical, and once it acts on the
    // side it filters silence. Its channel-1 states still hold the right channel's resonance; run
    // on the side they would ring out as a burst in L - R (a click of about the signal's size).
    // A dynamic band, so that it runs as filter sections in both paths; its dynamics never act
    // (threshold 0 dB), it is a plain +12 dB bell.
    const bool linearPhase = GetParam();
    struct Move { const char* name; int32_t placement; int32_t midSideMode; };

    for (const auto& move : { Move { "band placement", placementSide, 0 }, Move { "mid/side mode", placementStereo, 2 } })
    {
        SCOPED_TRACE (move.name);
        EngineRig rig (rate, 2, 256);
        rig.snapshot.global.linearPhase = linearPhase;
        auto band = makeBand (bandTypeBell, toneHz, 12.0f, 4.0f);
        band.dynamic = true;
        band.autoThreshold = false;
        band.thresholdDb = 0.0f;
        band.rangeDb = -6.0f;
        rig.snapshot.bands[0] = band;
        rig.runSilence (0.01);

        if (linearPhase)
        {
            ASSERT_TRUE (rig.waitForKernel (0));
        }

        const int total = (int) (1.0 * rate), changeAt = (int) (0.5 * rate);
        const auto x = sine (toneHz, amplitude, total, rate);
        std::vector<std::vector<float>> audio { x, x };

        for (int start = 0; start < total; start += rig.block)
        {
            if (start >= changeAt)
            {
                rig.snapshot.bands[0].placement = move.placement;
                rig.snapshot.global.midSideMode = move.midSideMode;
            }

            float* channels[2] = { audio[0].data() + start, audio[1].data() + start };
            rig.processBlock (channels, 2, std::min (rig.block, total - start));
        }

        float side = 0.0f, peak = 0.0f;
        for (int n = 0; n < total; ++n)
        {
            side = std::max (side, std::abs (audio[0][(size_t) n] - audio[1][(size_t) n]));
            peak = std::max (peak, std::abs (audio[0][(size_t) n]));
        }

        ASSERT_GT (peak, 3.0f * amplitude) << "the bell never acted";
        EXPECT_LE (side, 1.0e-6f);
    }
}

TEST (EngineClick, BackInZeroLatencyNothingOfTheAudioBeforeTheSwitchRingsOut)
{
    // A resonant bell plays loud in zero latency; the switch to linear phase comes as the input
    // falls silent, and the switch back while it is still silent. The band's filter states belong
    // to the audio before the first switch: kept, they would ring out as a burst out of silence.
    EngineRig rig (rate, 2, 256);
    rig.snapshot.bands[0] = makeBand (bandTypeBell, toneHz, 12.0f, 8.0f);

    const int loud = 24064, quietInLinearPhase = 12032, quietAfter = 9984;   // whole blocks
    const auto tone = sine (toneHz, amplitude, loud, rate, 0.5 * juce::MathConstants<double>::pi);
    std::vector<std::vector<float>> audio { tone, tone };
    rig.process (audio);
    ASSERT_GT (*std::max_element (audio[0].end() - 240, audio[0].end()), 3.0f * amplitude) << "the bell should be loud at the switch";

    rig.snapshot.global.linearPhase = true;
    rig.runSilence (quietInLinearPhase / rate);

    rig.snapshot.global.linearPhase = false;
    std::vector<std::vector<float>> after { std::vector<float> ((size_t) quietAfter, 0.0f), std::vector<float> ((size_t) quietAfter, 0.0f) };
    rig.process (after);

    for (const auto& channel : after)
    {
        float burst = 0.0f;
        for (float y : channel)
            burst = std::max (burst, std::abs (y));

        EXPECT_LE (burst, 1.0e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, EngineClickPaths, ::testing::Values (false, true),
                          [] (const auto& testInfo) { return testInfo.param ? "LinearPhase" : "ZeroLatency"; });
