// Band dynamics on the signal. The tone sits at a quarter of the sample rate with a 45 degree phase:
// its samples are all +-A / sqrt 2, so once the detector's band-pass has settled (a few samples at
// 12 kHz) the detected power is constant and the envelopes follow their one-pole formulas exactly.
// Two successive samples of such a tone are in quadrature, so sqrt (y[n]^2 + y[n+1]^2) is its
// amplitude at every instant, which lets the tests follow the band's gain sample by sample.

#include "EngineTestSupport.h"

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    constexpr double rate = 48000.0;
    constexpr float toneHz = 12000.0f;
    constexpr double tonePhase = 0.25 * 3.14159265358979323846;

    std::vector<float> quarterRateTone (float amplitude, int length)
    {
        return sine (toneHz, amplitude, length, rate, tonePhase);
    }

    float amplitudeAt (const std::vector<float>& y, int n)
    {
        return std::sqrt (y[(size_t) n] * y[(size_t) n] + y[(size_t) n + 1] * y[(size_t) n + 1]);
    }

    float onePole (double timeMs) { return (float) (1.0 - std::exp (-1.0 / (rate * timeMs * 0.001))); }

    /** Fast envelope after `samples` samples of constant power `power`, starting from `start`. */
    double envelopeAfter (double start, double power, float coefficient, int samples)
    {
        return power + (start - power) * std::pow (1.0 - (double) coefficient, samples);
    }

    double levelDb (double power) { return 10.0 * std::log10 (power + 1.0e-12); }

    /** Gain in dB the band should have for a detector level, with a manual threshold. */
    double manualGainDb (double level, const BandSettings& band)
    {
        return band.rangeDb * juce::jlimit (0.0, 1.0, (level - band.thresholdDb) * 0.125);
    }

    struct Segment
    {
        float amplitude;
        int samples;
    };

    std::vector<float> segments (std::initializer_list<Segment> parts)
    {
        std::vector<float> out;

        for (const auto& part : parts)
        {
            const auto tone = quarterRateTone (part.amplitude, part.samples);
            out.insert (out.end(), tone.begin(), tone.end());
        }

        return out;
    }
}

TEST (EngineDynamics, ToneBurstMovesTheGainByTheRangeWithTheAttackAndReleaseOfTheFormulas)
{
    for (bool linearPhase : { false, true })
    {
        SCOPED_TRACE (linearPhase ? "linear phase" : "zero latency");

        EngineRig rig (rate, 2, 32); // blocks of 32: the meters can be read after every update
        auto band = makeDynamicBell (toneHz, -12.0f, -17.0f, 10.0f, 100.0f);
        rig.snapshot.bands[0] = band;
        rig.snapshot.global.linearPhase = linearPhase;
        rig.runSilence (0.01);

        if (linearPhase)
        {
            ASSERT_TRUE (rig.waitForKernel (0));
        }

        const int delay = rig.engine->getLatencySamples();
        const int onset = 4800;
        const int burst = 24000;
        const int release = 24000;
        const float loud = 0.5f, probe = 0.001f;
        const auto input = segments ({ { probe, onset }, { loud, burst }, { probe, release + delay } });
        std::vector<std::vector<float>> audio { input, input };

        // Blocks of 32 samples, with the detector level read after each.
        std::vector<float> levels;
        for (int start = 0; start < (int) input.size(); start += 32)
        {
            float* channels[2] = { audio[0].data() + start, audio[1].data() + start };
            rig.processBlock (channels, 2, 32);
            levels.push_back (rig.engine->meters.bandDetectorLevelDb[0].load());
        }

        const double power = loud * loud * 0.5;
        const double probePower = probe * probe * 0.5;
        const float attack = onePole (band.attackMs), decay = onePole (band.releaseMs);
        const auto& out = audio[0];

        // The detector level after update i, which block i starts with: it acts on the samples
        // 32 (i - 1) .. 32 i - 1 the detector took in before it, as seen at the detector, i.e.
        // delayed by the latency in linear phase.
        const auto expectedLevel = [&] (int sampleAtDetector)
        {
            // The envelope starts at 0 and meets three stretches of constant power.
            const double beforeOnset = envelopeAfter (0.0, probePower, attack, std::min (sampleAtDetector + 1, onset));

            if (sampleAtDetector < onset)
                return levelDb (beforeOnset);

            const double atEnd = envelopeAfter (beforeOnset, power, attack, std::min (sampleAtDetector - onset + 1, burst));

            if (sampleAtDetector < onset + burst)
                return levelDb (atEnd);

            return levelDb (envelopeAfter (atEnd, probePower, decay, sampleAtDetector - onset - burst + 1));
        };

        for (int i = 0; i < (int) levels.size(); ++i)
        {
            const int lastAnalysed = 32 * i - 1 - delay;

            // Skip 10 ms after each step: the band-pass takes a few samples to build up, which
            // shifts a level that moves fast just after the step.
            if (lastAnalysed < 480 || std::abs (lastAnalysed - onset) < 480 || std::abs (lastAnalysed - onset - burst) < 480)
                continue;

            ASSERT_NEAR (levels[(size_t) i], expectedLevel (lastAnalysed), 0.25) << "update " << i;
        }

        // The band's gain follows the level through the amount, an update (32 samples), the
        // amount's own smoothing and the 1.5 ms coefficient glide later: between the gain the
        // formula gives now and the one it gave 3 ms ago.
        const int lag = (int) (0.003 * rate);
        int checked = 0;

        for (int n = delay + onset + 64; n < delay + onset + burst + release - 64; n += 96)
        {
            if (std::abs (n - delay - onset - burst) < 64)
                continue; // the step itself

            const float inputAmplitude = n - delay < onset + burst ? loud : probe;
            const double measured = toDb (amplitudeAt (out, n) / inputAmplitude);
            const double now = manualGainDb (expectedLevel (n - delay), band);
            const double before = manualGainDb (expectedLevel (n - delay - lag), band);
            const double low = std::min (now, before) - 0.3, high = std::max (now, before) + 0.3;

            ASSERT_TRUE (measured >= low && measured <= high)
                << "at " << (n - delay - onset) / rate * 1000.0 << " ms after the onset: " << measured << " dB, expected "
                << low << " .. " << high;
            ++checked;
        }

        EXPECT_GT (checked, 400);

        // Fully on, the gain has moved by the whole range: the level is 8 dB over the threshold.
        const int steady = delay + onset + burst - 2400;
        EXPECT_NEAR (toDb (amplitudeAt (out, steady) / loud), band.rangeDb * juce::jlimit (0.0, 1.0, (levelDb (power) + 17.0) / 8.0), 0.05);
    }
}

TEST (EngineDynamics, MetersFollowTheAmountAndTheDetector)
{
    EngineRig rig (rate, 2, 64);
    rig.snapshot.bands[5] = makeDynamicBell (toneHz, -9.0f, -50.0f, 1.0f, 50.0f);
    rig.snapshot.bands[6] = makeBand (bandTypeBell, 3000.0f, 4.0f);   // static: meters stay at rest

    std::vector<std::vector<float>> audio { quarterRateTone (0.3f, 9600), quarterRateTone (0.3f, 9600) };
    rig.process (audio);

    auto& meters = rig.engine->meters;
    EXPECT_NEAR (meters.bandDynamicAmount[5].load(), 1.0f, 1.0e-3f);
    EXPECT_NEAR (meters.bandDetectorLevelDb[5].load(), levelDb (0.3 * 0.3 * 0.5), 0.1);
    const double staticShare = toDb (bandMagnitude (rig.snapshot.bands[6], rate, toneHz, 4.0f));
    EXPECT_NEAR (toDb (amplitudeAt (audio[0], 9000) / 0.3f), -9.0 + staticShare, 0.05);   // the gain the meter shows
    EXPECT_EQ (meters.bandDynamicAmount[6].load(), 0.0f);
    EXPECT_EQ (meters.bandDetectorLevelDb[6].load(), EngineMeters::silentLevelDb);

    // Made static, the amount drops to 0 at once; the level meter keeps its last reading.
    const float lastLevel = meters.bandDetectorLevelDb[5].load();
    rig.snapshot.bands[5].dynamic = false;
    rig.process (audio);
    EXPECT_EQ (meters.bandDynamicAmount[5].load(), 0.0f);
    EXPECT_EQ (meters.bandDetectorLevelDb[5].load(), lastLevel);
}

TEST (EngineDynamics, AutoThresholdActsFrom3DbAboveTheBandsOwnLongTermLevel)
{
    // A long steady tone sets the slow envelope; a step of `rise` dB then reads, 10 ms later, as
    // an amount of (rise - drift - 3) / 6, where drift is how far the slow envelope (350 ms rise)
    // has followed in those 10 ms.
    for (float rise : { 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f })
    {
        EngineRig rig (rate, 2, 32);
        auto band = makeDynamicBell (toneHz, -6.0f, 0.0f, 0.5f, 50.0f, true);
        rig.snapshot.bands[0] = band;

        const float quiet = 0.05f;
        const float loud = quiet * std::pow (10.0f, rise / 20.0f);
        const int settle = (int) (8.0 * rate);
        const int after = (int) (0.010 * rate);
        const auto input = segments ({ { quiet, settle }, { loud, after } });
        std::vector<std::vector<float>> audio { input, input };
        rig.process (audio);

        // Quiet and loud are constant powers: the slow envelope is a one-pole step response.
        const double quietPower = quiet * quiet * 0.5, loudPower = loud * loud * 0.5;
        const double slow = envelopeAfter (quietPower, loudPower, onePole (350.0), after);
        const double expected = juce::jlimit (0.0, 1.0, (levelDb (loudPower) - levelDb (slow) - 3.0) / 6.0);

        EXPECT_NEAR (rig.engine->meters.bandDynamicAmount[0].load(), expected, 0.02) << rise << " dB step";

        if (rise <= 3.0f)
        {
            EXPECT_EQ (rig.engine->meters.bandDynamicAmount[0].load(), 0.0f) << rise << " dB step";
        }
    }
}

TEST (EngineDynamics, AutoThresholdIgnoresLevelsBelowMinus62Db)
{
    // The same 34 dB rise over the long-term level: acted on fully at a normal level, not at all
    // when it only reaches -69 dB (where the rest of the amount halves away at every update).
    struct Case { float quiet, loud; bool acts; };

    for (const auto& c : { Case { 1.0e-3f, 5.0e-2f, true }, Case { 1.0e-5f, 5.0e-4f, false } })
    {
        EngineRig rig (rate, 2, 32);
        rig.snapshot.bands[0] = makeDynamicBell (toneHz, -6.0f, 0.0f, 0.5f, 50.0f, true);

        const auto input = segments ({ { c.quiet, 96000 }, { c.loud, 960 } });
        std::vector<std::vector<float>> audio { input, input };
        rig.process (audio);

        const float amount = rig.engine->meters.bandDynamicAmount[0].load();
        EXPECT_EQ (amount, c.acts ? 1.0f : 0.0f) << "loud level " << levelDb (c.loud * c.loud * 0.5) << " dB";
    }
}

namespace
{
    enum class Sidechain { none, mono, stereoSame, stereoOpposite, stereoOneSided };

    struct SidechainCase
    {
        const char* name;
        Sidechain sidechain;
        bool sidechainLoud;
        bool mainLoud;
        bool expectAction;
    };
}

TEST (EngineDynamics, ExternalSidechainDrivesTheDetectorAndTheMainInputDoesNot)
{
    const SidechainCase cases[] = {
        { "mono sidechain loud, main quiet", Sidechain::mono, true, false, true },
        { "mono sidechain silent, main loud", Sidechain::mono, false, true, false },
        { "stereo sidechain loud on both", Sidechain::stereoSame, true, false, true },
        { "stereo sidechain loud on one side", Sidechain::stereoOneSided, true, false, true },
        { "stereo sidechain in opposite phase averages to nothing", Sidechain::stereoOpposite, true, true, false },
        { "no sidechain connected: the main input drives", Sidechain::none, false, true, true },
    };

    for (bool linearPhase : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (linearPhase ? ", linear phase" : ", zero latency"));

            EngineRig rig (rate, 2, 256);
            auto band = makeDynamicBell (toneHz, -12.0f, -40.0f, 1.0f, 50.0f);
            band.externalSidechain = true;
            rig.snapshot.bands[2] = band;
            rig.snapshot.global.linearPhase = linearPhase;
            rig.runSilence (0.01);

            if (linearPhase)
            {
                ASSERT_TRUE (rig.waitForKernel (0));
            }

            // The quiet main tone (-49 dB power) stays under the -40 dB threshold on its own.
            const int length = (int) (0.5 * rate) + rig.engine->getLatencySamples();
            const float mainAmplitude = c.mainLoud ? 0.5f : 0.005f;
            const auto tone = quarterRateTone (0.5f, length);
            const std::vector<float> silence ((size_t) length, 0.0f);
            std::vector<float> opposite (tone.size());
            std::transform (tone.begin(), tone.end(), opposite.begin(), [] (float x) { return -x; });

            const auto& sc1 = c.sidechainLoud ? tone : silence;
            std::vector<std::vector<float>> sidechain;

            switch (c.sidechain)
            {
                case Sidechain::none:           break;
                case Sidechain::mono:           sidechain = { sc1 }; break;
                case Sidechain::stereoSame:     sidechain = { sc1, sc1 }; break;
                case Sidechain::stereoOneSided: sidechain = { sc1, silence }; break;
                case Sidechain::stereoOpposite: sidechain = { sc1, opposite }; break;
            }

            std::vector<std::vector<float>> audio { quarterRateTone (mainAmplitude, length), quarterRateTone (mainAmplitude, length) };
            rig.process (audio, sidechain.empty() ? nullptr : &sidechain);

            const double gainDb = toDb (amplitudeAt (audio[0], length - 100) / mainAmplitude);
            EXPECT_NEAR (gainDb, c.expectAction ? -12.0 : 0.0, 0.05);
        }
    }
}

TEST (EngineDynamics, CutsNotchAndBandPassStayStaticWhateverDynSays)
{
    for (int32_t type : { bandTypeLowCut, bandTypeHighCut, bandTypeNotch, bandTypeBandPass })
    {
        for (bool linearPhase : { false, true })
        {
            SCOPED_TRACE ("type " + std::to_string (type) + (linearPhase ? ", linear phase" : ", zero latency"));

            const auto run = [&] (bool dynamic)
            {
                EngineRig rig (rate, 2, 256);
                auto band = makeBand (type, 2000.0f, 0.0f, 1.0f, 2);
                band.dynamic = dynamic;
                band.rangeDb = -12.0f;
                band.thresholdDb = -60.0f;
                band.autoThreshold = false;
                rig.snapshot.bands[0] = band;
                rig.snapshot.global.linearPhase = linearPhase;
                rig.runSilence (0.01);

                if (linearPhase)
                {
                    EXPECT_TRUE (rig.waitForKernel (0));
                }

                const int length = 9600 + rig.engine->getLatencySamples();
                std::vector<std::vector<float>> audio { multiTone ({ 500.0f, 2000.0f, 5000.0f }, 0.3f, length, rate),
                                                        multiTone ({ 700.0f, 2100.0f, 9000.0f }, 0.3f, length, rate) };
                rig.process (audio);

                EXPECT_EQ (rig.engine->meters.bandDynamicAmount[0].load(), 0.0f);
                EXPECT_EQ (rig.engine->meters.bandDetectorLevelDb[0].load(), EngineMeters::silentLevelDb);
                return audio;
            };

            const auto withDyn = run (true), withoutDyn = run (false);

            if (! linearPhase)
            {
                EXPECT_EQ (withDyn, withoutDyn);
                continue;
            }

            // Same kernel; only the convolver's block alignment (and so its rounding) differs.
            for (size_t c = 0; c < 2; ++c)
                for (size_t n = 0; n < withDyn[c].size(); ++n)
                    ASSERT_NEAR (withDyn[c][n], withoutDyn[c][n], 1.0e-6f) << n;
        }
    }
}

TEST (EngineDynamics, TheDetectorListensToTheSignalOfTheBandsPlacement)
{
    // Left and right carry the same tone at different levels, so each placement's detector
    // signal has its own level: left 0.5, right 0.1, mid (L + R) / 2 = 0.3, side (L - R) / 2 = 0.2.
    struct Case { const char* name; int32_t placement; int32_t midSideMode; float detected; };
    const Case cases[] = {
        { "left", placementLeft, 0, 0.5f },
        { "right", placementRight, 0, 0.1f },
        { "mid", placementMid, 0, 0.3f },
        { "side", placementSide, 0, 0.2f },
        { "stereo", placementStereo, 0, 0.3f },
        { "stereo in mid mode", placementStereo, 1, 0.3f },
        { "stereo in side mode", placementStereo, 2, 0.2f },
    };

    for (bool linearPhase : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (linearPhase ? ", linear phase" : ", zero latency"));

            EngineRig rig (rate, 2, 256);
            auto band = makeDynamicBell (toneHz, -12.0f, -20.0f, 1.0f, 50.0f);
            band.placement = c.placement;
            rig.snapshot.bands[3] = band;
            rig.snapshot.global.midSideMode = c.midSideMode;
            rig.snapshot.global.linearPhase = linearPhase;

            const int length = (int) (0.25 * rate) + rig.engine->getLatencySamples();
            std::vector<std::vector<float>> audio { quarterRateTone (0.5f, length), quarterRateTone (0.1f, length) };
            rig.process (audio);

            // The bell's detector passes its own frequency at unity.
            const double level = levelDb (c.detected * c.detected * 0.5);
            EXPECT_NEAR (rig.engine->meters.bandDetectorLevelDb[3].load(), level, 0.1);
            EXPECT_NEAR (rig.engine->meters.bandDynamicAmount[3].load(), juce::jlimit (0.0, 1.0, (level + 20.0) * 0.125), 0.01);
        }
    }
}

TEST (EngineDynamics, TheAmountMovesHalfwayToItsTargetAtEveryUpdate)
{
    // With attack and release at their shortest the level jumps with the tone, and so does the
    // target (0 for the probe, 1 for the loud tone); the amount then covers half of what is left
    // at each 32-sample update, in both directions.
    EngineRig rig (rate, 2, 32);
    rig.snapshot.bands[0] = makeDynamicBell (toneHz, -12.0f, -40.0f, 0.0f, 0.0f);

    const int onset = 4800, burst = 4800;
    const auto input = segments ({ { 0.001f, onset }, { 0.5f, burst }, { 0.001f, 4800 } });
    std::vector<std::vector<float>> audio { input, input };
    std::vector<float> amounts;

    for (int start = 0; start < (int) input.size(); start += 32)
    {
        float* channels[2] = { audio[0].data() + start, audio[1].data() + start };
        rig.processBlock (channels, 2, 32);
        amounts.push_back (rig.engine->meters.bandDynamicAmount[0].load());
    }

    // Found on the meters rather than assumed, so that it does not matter which 32 samples an
    // update reads; the onset and the end of the burst are on update boundaries.
    int rise = -1, fall = -1;

    for (int i = 1; i < (int) amounts.size(); ++i)
    {
        if (rise < 0 && amounts[(size_t) i] > 0.0f)
            rise = i;
        else if (rise >= 0 && fall < 0 && amounts[(size_t) i] < amounts[(size_t) i - 1])
            fall = i;
    }

    ASSERT_GE (rise, onset / 32 - 1);
    ASSERT_LE (rise, onset / 32 + 1);

    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR (amounts[(size_t) (rise + j)], 1.0 - std::pow (0.5, j + 1), 1.0e-4) << "update " << j << " of the rise";

    ASSERT_GE (fall, (onset + burst) / 32 - 1);
    ASSERT_LE (fall, (onset + burst) / 32 + 1);

    const float top = amounts[(size_t) fall - 1];
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR (amounts[(size_t) (fall + j)], top * std::pow (0.5, j + 1), 1.0e-4) << "update " << j << " of the fall";
}

TEST (EngineDynamics, TheDetectorsDampingFollowsTheBandType)
{
    // A steady tone away from the band frequency reaches the detector through its filter: the
    // bell's band-pass k bp with k = 1 / Q held at 1/12 .. 1/0.3 (3.333 below Q 0.3), the
    // shelves' low-pass or high-pass with k = 1 / 0.71 whatever the band's Q. Attack and release
    // are equal, so the level is the mean power of the filtered tone.
    enum Response { bandPass, lowPass, highPass };
    struct Case { const char* name; int32_t type; float q; float toneHz; Response response; double k; };
    const Case cases[] = {
        { "bell Q 0.1", bandTypeBell, 0.1f, 4000.0f, bandPass, 3.3333333 },
        { "bell Q 0.25", bandTypeBell, 0.25f, 4000.0f, bandPass, 3.3333333 },
        { "bell Q 1", bandTypeBell, 1.0f, 1500.0f, bandPass, 1.0 },
        { "bell Q 30", bandTypeBell, 30.0f, 1050.0f, bandPass, 1.0 / 12.0 },
        { "low shelf Q 4", bandTypeLowShelf, 4.0f, 700.0f, lowPass, 1.0 / 0.71 },
        { "high shelf Q 0.3", bandTypeHighShelf, 0.3f, 1400.0f, highPass, 1.0 / 0.71 },
        { "tilt shelf Q 4", bandTypeTiltShelf, 4.0f, 1400.0f, highPass, 1.0 / 0.71 },
    };

    const float bandHz = 1000.0f, amplitude = 0.25f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (rate, 2, 256);
        auto band = makeBand (c.type, bandHz, 0.0f, c.q);
        band.dynamic = true;
        band.autoThreshold = false;
        band.thresholdDb = 0.0f;
        band.attackMs = band.releaseMs = 50.0f;
        rig.snapshot.bands[0] = band;

        const auto tone = sine (c.toneHz, amplitude, (int) (0.75 * rate), rate);
        std::vector<std::vector<float>> audio { tone, tone };
        rig.process (audio);

        const double pi = juce::MathConstants<double>::pi;
        const double h = std::tan (pi * c.toneHz / rate) / std::tan (pi * bandHz / rate);
        const double denominator = std::hypot (1.0 - h * h, c.k * h);
        const double gain = c.response == bandPass ? c.k * h / denominator
                          : c.response == lowPass  ? 1.0 / denominator
                                                   : h * h / denominator;

        EXPECT_NEAR (rig.engine->meters.bandDetectorLevelDb[0].load(), levelDb (amplitude * amplitude * 0.5 * gain * gain), 0.15);
    }
}

namespace
{
    struct BandTimes
    {
        int attack = -1;    // samples from the onset until the gain has moved by half the range
        int release = -1;   // samples from the end of the burst until it is back within half the range
    };

    /** A burst at the band's frequency between two stretches of a probe far below the threshold,
        in host blocks of `block` samples; the times are read off the band's gain on the output. */
    BandTimes measureBandTimes (bool linearPhase, int block, float burstAmplitude)
    {
        EngineRig rig (rate, 2, block);
        const auto band = makeDynamicBell (toneHz, -12.0f, -40.0f, 50.0f, 200.0f);
        rig.snapshot.bands[0] = band;
        rig.snapshot.global.linearPhase = linearPhase;
        rig.snapshot.global.linearPhaseResolution = 0;
        rig.runSilence (0.01);   // a whole number of 32-sample updates, as waitForKernel's blocks are

        if (linearPhase && ! rig.waitForKernel (0))
            return {};

        const int delay = rig.engine->getLatencySamples();
        const int onset = 4800, burst = 24000, tail = 120000;
        const float probe = 1.0e-4f;
        const auto input = segments ({ { probe, onset }, { burstAmplitude, burst }, { probe, tail + delay } });
        std::vector<std::vector<float>> audio { input, input };
        rig.process (audio);

        const auto gainDb = [&] (int n)
        {
            const bool inBurst = n - delay >= onset && n - delay < onset + burst;
            return toDb (amplitudeAt (audio[0], n) / (inBurst ? burstAmplitude : probe));
        };

        BandTimes times;
        const float half = band.rangeDb * 0.5f;

        for (int n = delay + onset + 2; n < delay + onset + burst - 2 && times.attack < 0; ++n)
            if (gainDb (n) <= half)
                times.attack = n - delay - onset;

        // From 10 ms on: the band's own ringing of the burst dies away long before that.
        for (int n = delay + onset + burst + 480; n < delay + onset + burst + tail - 2 && times.release < 0; ++n)
            if (gainDb (n) >= half)
                times.release = n - delay - onset - burst;

        return times;
    }
}

TEST (EngineDynamics, AttackAndReleaseTimesDoNotDependOnTheHostsBufferSize)
{
    // Every input sample reaches the detector once, whatever the cuts: the times at any buffer
    // size are those at 32 (which the host cuts at the updates themselves). A burst 10 dB over
    // the threshold shows the attack (50 ms); a loud one (-15 dB) the release (200 ms) from far.
    struct Case { const char* name; float burstAmplitude; bool attackCounts; };
    const Case cases[] = { { "burst at -30 dB", 0.0447f, true }, { "burst at -15 dB", 0.25f, false } };

    for (bool linearPhase : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (linearPhase ? ", linear phase" : ", zero latency"));
            const auto reference = measureBandTimes (linearPhase, 32, c.burstAmplitude);
            ASSERT_GT (reference.attack, 0);
            ASSERT_GT (reference.release, 0);

            for (int block : { 64, 512, 441, 100, 37, 33, 1 })
            {
                const auto times = measureBandTimes (linearPhase, block, c.burstAmplitude);

                if (c.attackCounts)
                {
                    EXPECT_NEAR (times.attack, reference.attack, 1) << "buffer " << block << ": attack "
                        << times.attack / rate * 1000.0 << " ms against " << reference.attack / rate * 1000.0 << " ms";
                }

                EXPECT_NEAR (times.release, reference.release, 1) << "buffer " << block << ": release "
                    << times.release / rate * 1000.0 << " ms against " << reference.release / rate * 1000.0 << " ms";
            }
        }
}
namespace
{
    // Linear phase: a static band lives in the kernel, a dynamic one in the filter sections after
    // the convolver. A +9 dB bell with range 0 sounds the same either way, so switching "Dynamic"
    // must leave a sine at its frequency alone whenever the kernel without (or with) it arrives.
    constexpr float bellHz = 1000.0f;
    constexpr float bellGainDb = 9.0f;
    constexpr float sineAmplitude = 0.1f;

    enum class Step { dynamicOn, dynamicOff, design, otherBandMoves };

    struct Event
    {
        int at;   // sample of the input
        Step step;
    };

    struct HandoverCase
    {
        const char* name;
        int32_t placement;
        bool dynamicAtStart;
        std::vector<Event> events;
        int channels = 2;
    };

    struct HandoverResult
    {
        float worstDeviationDb = 0.0f;   // level of the sine against its steady level, one period at a time
        float worstDeviationAtMs = 0.0f;   // on the input's time line
        float msOffByHalfADb = 0.0f;       // how long the first channel stays more than 0.5 dB off, in all
        float largestStep = 0.0f;
        float allowedStep = 0.0f;
        int kernels = 0;
    };

    float levelDbAt (const std::vector<float>& y, int start)
    {
        const int period = (int) (rate / bellHz);
        return toDb (toneAmplitude (y, start, period, bellHz, rate) / sineAmplitude);
    }

    /** Plays the sine in blocks of 100 samples; kernels are designed only at the `design` steps,
        or, with `liveBuilder`, by the builder thread itself while the blocks are paced in real time. */
    HandoverResult playHandover (const HandoverCase& c, bool liveBuilder)
    {
        EngineRig rig (rate, c.channels, 100);
        auto bell = makeBand (bandTypeBell, bellHz, bellGainDb, 1.0f, 1, c.placement);
        bell.dynamic = c.dynamicAtStart;
        bell.rangeDb = 0.0f;
        bell.thresholdDb = -60.0f;
        rig.snapshot.bands[0] = bell;
        rig.snapshot.bands[1] = makeBand (bandTypeBell, 6000.0f, 3.0f);
        rig.snapshot.global.linearPhase = true;
        rig.snapshot.global.linearPhaseResolution = 1;
        rig.runSilence (0.01);

        HandoverResult result;

        if (! rig.waitForKernel (0))
            return result;

        auto& builder = rig.engine->getBuilder();

        if (! liveBuilder)
            builder.stopThread (2000);

        const int generation = builder.getGeneration();
        const int delay = rig.engine->getLatencySamples();
        const int total = 48000 + delay;
        const auto x = sine (bellHz, sineAmplitude, total, rate);
        std::vector<std::vector<float>> audio ((size_t) c.channels, x);
        size_t next = 0;

        for (int start = 0; start < total; start += rig.block)
        {
            for (; next < c.events.size() && c.events[next].at <= start; ++next)
            {
                switch (c.events[next].step)
                {
                    case Step::dynamicOn:      rig.snapshot.bands[0].dynamic = true; break;
                    case Step::dynamicOff:     rig.snapshot.bands[0].dynamic = false; break;
                    case Step::otherBandMoves: rig.snapshot.bands[1].gainDb += 1.0f; break;
                    case Step::design:
                    {
                        rig.engine->setParameters (rig.snapshot);   // what the builder would copy
                        int channels = 0;
                        const auto published = rig.engine->copyPublishedSnapshot (channels);
                        builder.designKernels (published, channels);
                        break;
                    }
                }
            }

            float* channels[2] = { audio[0].data() + start, c.channels == 2 ? audio[1].data() + start : nullptr };
            rig.processBlock (channels, c.channels, std::min (rig.block, total - start));

            if (liveBuilder)
                std::this_thread::sleep_for (std::chrono::microseconds (2000));
        }

        result.kernels = builder.getGeneration() - generation;

        // Each channel's steady level, before anything changed; then every period after it.
        const int period = (int) (rate / bellHz);
        const int steadyFrom = delay + 4800;

        for (const auto& y : audio)
        {
            const float steady = toDb (toneAmplitude (y, steadyFrom, 10 * period, bellHz, rate) / sineAmplitude);

            for (int n = steadyFrom; n + period <= total; n += period / 2)
            {
                const float deviation = std::abs (levelDbAt (y, n) - steady);

                if (deviation > 0.5f && &y == &audio.front())
                    result.msOffByHalfADb += (float) (period / 2 / rate * 1000.0);

                if (deviation > result.worstDeviationDb)
                {
                    result.worstDeviationDb = deviation;
                    result.worstDeviationAtMs = (float) ((n - delay) / rate * 1000.0);
                }
            }

            float peak = 0.0f;
            for (int n = steadyFrom; n < total; ++n)
                peak = std::max (peak, std::abs (y[(size_t) n]));

            const float allowed = 2.0f * peak * 2.0f * (float) std::sin (juce::MathConstants<double>::pi * bellHz / rate);
            const float step = largestStep (y, steadyFrom, total);

            if (step / allowed > result.largestStep / std::max (result.allowedStep, 1.0e-9f))
            {
                result.largestStep = step;
                result.allowedStep = allowed;
            }
        }

        return result;
    }
}

TEST (EngineDynamics, SwitchingDynamicInLinearPhaseAppliesTheBandExactlyOnce)
{
    using S = Step;
    const HandoverCase cases[] = {
        { "on, its kernel designed at once", placementStereo, false, { { 12000, S::dynamicOn }, { 12000, S::design } } },
        { "on, its kernel a builder wake later", placementStereo, false, { { 12000, S::dynamicOn }, { 13200, S::design } } },
        { "on, its kernel 60 ms later", placementStereo, false, { { 12000, S::dynamicOn }, { 14880, S::design } } },
        { "off, its kernel a builder wake later", placementStereo, true, { { 12000, S::dynamicOff }, { 13200, S::design } } },
        { "off, its kernel designed at once", placementStereo, true, { { 12000, S::dynamicOff }, { 12000, S::design } } },
        { "on while the kernel of another change crossfades", placementStereo, false,
          { { 11900, S::otherBandMoves }, { 11900, S::design }, { 12100, S::dynamicOn }, { 12200, S::design } } },
        { "off while the kernel of another change crossfades", placementStereo, true,
          { { 11900, S::otherBandMoves }, { 11900, S::design }, { 12100, S::dynamicOff }, { 12200, S::design } } },
        { "on, then off before its kernel plays", placementStereo, false,
          { { 12000, S::dynamicOn }, { 12400, S::design }, { 12500, S::dynamicOff }, { 13000, S::design } } },
        { "on, then off while its kernel crossfades", placementStereo, false,
          { { 12000, S::dynamicOn }, { 12000, S::design }, { 12600, S::dynamicOff }, { 12700, S::design } } },
        { "off, on, off again, each with its kernel", placementStereo, true,
          { { 12000, S::dynamicOff }, { 12000, S::design }, { 14400, S::dynamicOn }, { 15600, S::design },
            { 18000, S::dynamicOff }, { 18000, S::design } } },
        { "on, a mid band", placementMid, false, { { 12000, S::dynamicOn }, { 13200, S::design } } },
        { "off, a mid band", placementMid, true, { { 12000, S::dynamicOff }, { 13200, S::design } } },
        { "on, a right band", placementRight, false, { { 12000, S::dynamicOn }, { 12000, S::design } } },
        { "off, a left band", placementLeft, true, { { 12000, S::dynamicOff }, { 13200, S::design } } },
        { "on, mono", placementStereo, false, { { 12000, S::dynamicOn }, { 13200, S::design } }, 1 },
        { "off, mono", placementStereo, true, { { 12000, S::dynamicOff }, { 12000, S::design } }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = playHandover (c, false);
        EXPECT_GT (result.kernels, 0);
        EXPECT_LE (result.worstDeviationDb, 0.5f) << "at " << result.worstDeviationAtMs << " ms, off for "
                                                   << result.msOffByHalfADb << " ms";
        EXPECT_LE (result.largestStep, result.allowedStep);
    }

    // The same with the builder thread itself, switching at moments its 25 ms wakes fall anywhere.
    for (int on : { 12000, 12350, 12700, 13100 })
    {
        SCOPED_TRACE ("builder thread, on at " + std::to_string (on) + ", off 200 ms later");
        const HandoverCase c { "", placementStereo, false, { { on, S::dynamicOn }, { on + 9600, S::dynamicOff } } };
        const auto result = playHandover (c, true);
        EXPECT_GE (result.kernels, 2);
        EXPECT_LE (result.worstDeviationDb, 0.5f) << "at " << result.worstDeviationAtMs << " ms, off for "
                                                   << result.msOffByHalfADb << " ms";
        EXPECT_LE (result.largestStep, result.allowedStep);
    }
}
