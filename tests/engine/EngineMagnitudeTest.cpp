// Steady-state magnitude of both processing paths against the product of bandMagnitude over the
// bands that act on the measured signal path, for a table of band sets.
//
// Measurement: a sum of 60 sines at whole-Hz frequencies from 30 Hz to 20 kHz; after the filters
// (or the kernel) have settled, one window of exactly one second separates the tones exactly, so
// each tone's gain is read by correlation without leakage. Tones where the expected response is
// below -40 dB (deep in a cut's stop band or in a notch) are skipped: there the ratio of two tiny
// numbers says nothing about the equaliser.

#include "EngineTestSupport.h"

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    constexpr double rate = 48000.0;

    /** What is fed in, and therefore which bands act on the output (see expectedGain). */
    enum class Excitation { left, right, mid, side, mono };

    struct MagnitudeCase
    {
        const char* name;
        std::vector<BandSettings> bands;
        Excitation excitation;
        int midSideMode = 0;
        float gainScale = 1.0f;
    };

    std::ostream& operator<< (std::ostream& os, const MagnitudeCase& c) { return os << c.name; }

    BandSettings placed (BandSettings band, int32_t placement)
    {
        band.placement = placement;
        return band;
    }

    BandSettings dynamicWithoutRange (BandSettings band)
    {
        band.dynamic = true;
        band.rangeDb = 0.0f; // runs as filter sections after the kernel, at its static gain
        return band;
    }

    /** Gain of output channel 0 for a tone at f. Left excitation (right silent) sees the Stereo and
        Left bands, Right the Stereo and Right bands; Mid (L = R) and Side (L = -R) see the Stereo
        bands and then the Mid or Side bands. The table keeps Left/Right bands out of the Mid and
        Side cases, where the two passes would mix complex responses. One channel: all but Side. */
    double expectedGain (const MagnitudeCase& c, float f)
    {
        double gain = 1.0;

        for (const auto& band : c.bands)
        {
            const int32_t p = effectivePlacementFor (band, c.midSideMode);
            bool acts = false;

            switch (c.excitation)
            {
                case Excitation::left:  acts = p == placementStereo || p == placementLeft; break;
                case Excitation::right: acts = p == placementStereo || p == placementRight; break;
                case Excitation::mid:   acts = p == placementStereo || p == placementMid; break;
                case Excitation::side:  acts = p == placementStereo || p == placementSide; break;
                case Excitation::mono:  acts = p != placementSide; break;
            }

            if (acts)
                gain *= bandMagnitude (band, rate, f, band.gainDb * c.gainScale);
        }

        return gain;
    }

    std::vector<std::vector<float>> excite (Excitation e, const std::vector<float>& x)
    {
        const std::vector<float> silence (x.size(), 0.0f);
        std::vector<float> negated (x.size());
        std::transform (x.begin(), x.end(), negated.begin(), [] (float v) { return -v; });

        switch (e)
        {
            case Excitation::left:  return { x, silence };
            case Excitation::right: return { silence, x };
            case Excitation::mid:   return { x, x };
            case Excitation::side:  return { x, negated };
            case Excitation::mono:  return { x };
        }

        return {};
    }

    const std::vector<float>& testFrequencies()
    {
        static const auto frequencies = logSpacedWholeHz (30.0f, 20000.0f, 60);
        return frequencies;
    }

    struct Measurement
    {
        float frequency;
        double measured;   // gain of the output channel carrying the excitation
    };

    std::vector<Measurement> measure (const MagnitudeCase& c, bool linearPhase, int resolution)
    {
        const int channels = c.excitation == Excitation::mono ? 1 : 2;
        EngineRig rig (rate, channels, 512);

        for (size_t i = 0; i < c.bands.size(); ++i)
            rig.snapshot.bands[i] = c.bands[i];

        rig.snapshot.global.midSideMode = c.midSideMode;
        rig.snapshot.global.gainScale = c.gainScale;
        rig.snapshot.global.linearPhase = linearPhase;
        rig.snapshot.global.linearPhaseResolution = resolution;
        rig.runSilence (0.05);

        if (linearPhase)
        {
            EXPECT_TRUE (rig.waitForKernel (0));
        }

        const float amplitude = 0.01f;
        const int settle = 24000 + rig.engine->getLatencySamples();
        const int window = (int) rate;
        auto audio = excite (c.excitation, multiTone (testFrequencies(), amplitude, settle + window, rate));
        rig.process (audio);

        const auto& out = audio[c.excitation == Excitation::right ? 1 : 0];
        std::vector<Measurement> result;

        for (float f : testFrequencies())
            result.push_back ({ f, toneAmplitude (out, settle, window, f, rate) / amplitude });

        return result;
    }

    std::vector<MagnitudeCase> magnitudeCases()
    {
        const auto bell = makeBand (bandTypeBell, 1000.0f, 6.0f, 1.5f);
        const auto lowShelf = makeBand (bandTypeLowShelf, 120.0f, -4.0f, 0.71f, 3);
        const auto highShelf = makeBand (bandTypeHighShelf, 8000.0f, 5.0f, 0.71f, 1);
        const auto lowCut = makeBand (bandTypeLowCut, 40.0f, 0.0f, 0.71f, 2);        // 18 dB/oct: first-order section too
        const auto highCut = makeBand (bandTypeHighCut, 18000.0f, 0.0f, 0.71f, 4);    // 36 dB/oct
        const auto notch = makeBand (bandTypeNotch, 3000.0f, 0.0f, 4.0f);
        const auto tilt = makeBand (bandTypeTiltShelf, 1000.0f, 3.0f, 0.71f, 0);      // 6 dB/oct: first order
        const auto bandPass = makeBand (bandTypeBandPass, 2000.0f, 0.0f, 0.7f, 1);

        return {
            { "EveryTypeButBandPass", { bell, lowShelf, highShelf, lowCut, highCut, notch, tilt }, Excitation::mid },
            { "BandPass", { bandPass }, Excitation::left },
            { "SteepCascades", { makeBand (bandTypeLowCut, 60.0f, 0.0f, 1.0f, 7),
                                 makeBand (bandTypeHighCut, 12000.0f, 0.0f, 0.5f, 5),
                                 makeBand (bandTypeHighShelf, 4000.0f, -6.0f, 0.71f, 6),
                                 makeBand (bandTypeLowShelf, 300.0f, 4.0f, 0.71f, 4) }, Excitation::left },
            { "LeftBandsOnLeft", { placed (makeBand (bandTypeBell, 500.0f, 9.0f, 2.0f), placementLeft),
                                   placed (highShelf, placementRight), makeBand (bandTypeBell, 2000.0f, -3.0f) },
              Excitation::left },
            { "RightBandsOnRight", { placed (makeBand (bandTypeBell, 500.0f, 9.0f, 2.0f), placementLeft),
                                     placed (highShelf, placementRight), makeBand (bandTypeBell, 2000.0f, -3.0f) },
              Excitation::right },
            { "MidBandsOnMid", { placed (makeBand (bandTypeBell, 800.0f, 6.0f), placementMid),
                                 placed (makeBand (bandTypeLowCut, 200.0f, 0.0f, 0.71f, 3), placementSide),
                                 placed (highShelf, placementSide), tilt }, Excitation::mid },
            { "SideBandsOnSide", { placed (makeBand (bandTypeBell, 800.0f, 6.0f), placementMid),
                                   placed (makeBand (bandTypeLowCut, 200.0f, 0.0f, 0.71f, 3), placementSide),
                                   placed (highShelf, placementSide), tilt }, Excitation::side },
            { "MonoIgnoresOnlySide", { placed (bell, placementLeft), placed (lowShelf, placementRight),
                                       placed (makeBand (bandTypeBell, 4000.0f, -5.0f), placementMid),
                                       placed (makeBand (bandTypeBell, 300.0f, 12.0f), placementSide), highCut },
              Excitation::mono },
            { "MidSideModeMidOnMid", { bell, placed (lowShelf, placementSide) }, Excitation::mid, 1 },
            { "MidSideModeMidOnSide", { bell, placed (lowShelf, placementSide) }, Excitation::side, 1 },
            { "MidSideModeSideOnSide", { bell, placed (highShelf, placementMid) }, Excitation::side, 2 },
            { "MidSideModeSideOnMid", { bell, placed (highShelf, placementMid) }, Excitation::mid, 2 },
            { "GainScaleHalf", { makeBand (bandTypeBell, 1500.0f, 12.0f), lowShelf, tilt }, Excitation::left, 0, 0.5f },
            { "GainScaleOneAndHalf", { makeBand (bandTypeBell, 1500.0f, -8.0f), highShelf }, Excitation::mid, 0, 1.5f },
            { "DynamicFlagsAtRestOnMid", { dynamicWithoutRange (placed (bell, placementMid)),
                                           dynamicWithoutRange (lowCut), lowShelf }, Excitation::mid },
        };
    }
}

class EngineMagnitude : public ::testing::TestWithParam<MagnitudeCase> {};

TEST_P (EngineMagnitude, ZeroLatencyMatchesBandMagnitudeWithin005Db)
{
    const auto& c = GetParam();

    for (const auto& m : measure (c, false, 2))
    {
        const double expected = expectedGain (c, m.frequency);

        if (toDb (expected) < -40.0f)
            continue;

        EXPECT_NEAR (toDb (m.measured), toDb (expected), 0.05) << c.name << " at " << m.frequency << " Hz";
    }
}

TEST_P (EngineMagnitude, LinearPhaseAtHighMatchesBandMagnitudeWithin02Db)
{
    const auto& c = GetParam();
    const int kernelLength = Engine::kernelLengthFor (rate, 2);
    const double binWidth = rate / kernelLength;
    int checked = 0;

    for (const auto& m : measure (c, true, 2))
    {
        if (m.frequency < 100.0f || m.frequency > 16000.0f)
            continue;

        // The kernel samples the response every fs / N Hz and its Hann window smooths it over
        // about two bins either side. Only where the response changes by less than 0.5 dB within
        // three bins either side can the kernel reproduce it; elsewhere (steep skirts of cuts and
        // notches, narrow peaks at low frequencies) it is not expected to.
        const double expected = expectedGain (c, m.frequency);
        bool resolvable = toDb (expected) > -40.0f;

        for (int k = -6; k <= 6 && resolvable; ++k)
        {
            const auto near = (float) (m.frequency + k * 0.5 * binWidth);
            resolvable = std::abs (toDb (expectedGain (c, near)) - toDb (expected)) < 0.5f;
        }

        if (! resolvable)
            continue;

        ++checked;
        EXPECT_NEAR (toDb (m.measured), toDb (expected), 0.2) << c.name << " at " << m.frequency << " Hz";
    }

    RecordProperty ("frequenciesChecked", checked);
    EXPECT_GT (checked, 20) << "too few frequencies left to check";
}

INSTANTIATE_TEST_SUITE_P (BandSets, EngineMagnitude, ::testing::ValuesIn (magnitudeCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
