// Solo listening, auto gain and output gain, in both processing paths.

#include "EngineTestSupport.h"

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    constexpr double rate = 48000.0;

    /** Gain of every tone of a multi-tone through the engine, measured over one second once settled. */
    std::vector<double> measureGains (EngineRig& rig, const std::vector<float>& frequencies, float amplitude = 0.01f)
    {
        // Two seconds is 96000 samples at 48 kHz; adding the engine's latency keeps the delayed
        // onset of the linear-phase path out of the measured part too.
        const int settle = (int) (2.0 * rate) + rig.engine->getLatencySamples(); // 150 ms gain smoothing, kernels
        // One second holds a whole number of cycles of any tone at a whole number of hertz, and
        // all callers pass such frequencies.
        const int window = (int) rate;
        const auto x = multiTone (frequencies, amplitude, settle + window, rate);
        // Both channels carry the same signal, so the input has no side component, and reading
        // channel 0 afterwards is enough for the stereo bands used with this helper.
        std::vector<std::vector<float>> audio { x, x };
        rig.process (audio);

        std::vector<double> gains;
        for (float f : frequencies)
            gains.push_back (toneAmplitude (audio[0], settle, window, f, rate) / amplitude);

        return gains;
    }

    /** The auto-gain estimate written out from its definition, on bandMagnitude. */
    double autoGainByDefinition (const EngineSnapshot& s)
    {
        double weightedPower = 0.0, totalWeight = 0.0;

        for (int i = 0; i < 48; ++i)
        {
            // The points are evenly spaced in log frequency: i = 0 gives 80 Hz and i = 47 gives 80
            // * 125 = 10000 Hz.
            const float f = 80.0f * std::pow (125.0f, (float) i / 47.0f);
            double sumDb = 0.0;

            for (const auto& band : s.bands)
            {
                if (! band.active)
                    continue;

                const bool dynamic = band.dynamic && isDynamicCapableType (band.type);
                // The range counts only if the band is flagged dynamic and its type supports it. A
                // gain of 3 dB with a range of -12 dB gives 3 - 6 = -3 dB, and the gain scale is
                // applied after that sum.
                const float gain = (band.gainDb + (dynamic ? 0.5f * band.rangeDb : 0.0f)) * s.global.gainScale;
                const float m = bandMagnitude (band, rate, f, gain);
                const int32_t p = effectivePlacementFor (band, s.global.midSideMode);
                // Left, right and side bands reach only part of the signal, so their dB are
                // reduced: a 12 dB boost on the side counts as 3.6 dB. The placement is resolved
                // against the mid/side mode first, because the stored value alone does not decide
                // it.
                const double weight = (p == placementLeft || p == placementRight) ? 0.5 : (p == placementSide ? 0.3 : 1.0);
                // The floor of 1e-6, or -120 dB, keeps the logarithm finite where a cut filter
                // reaches almost zero.
                sumDb += 20.0 * std::log10 (std::max (m, 1.0e-6f)) * weight;
            }

            const double v = f < 200.0f ? 0.6 : (f > 6000.0f ? 0.7 : 1.0);
            weightedPower += v * std::pow (10.0, sumDb / 10.0);
            totalWeight += v;
        }

        // The minus sign turns a mean boost into an attenuation: a mean of +6 dB returns -6 dB.
        return juce::jlimit (-18.0, 18.0, -10.0 * std::log10 (weightedPower / totalWeight));
    }

    // Linear magnitude of a second-order band-pass with unity peak. At the centre b is 1, the
    // squared difference vanishes and the result is 1 whatever the Q; away from it the result
    // falls, faster for a higher Q.
    double soloBandPass (const BandSettings& band, float f)
    {
        const double fc = std::min (std::max ((double) band.frequencyHz, 20.0), 0.45 * rate);
        // The ratio is taken between tangents rather than plain frequencies, which is the
        // frequency warping of the bilinear transform; a plain f / fc would drift from a digital
        // filter towards the top of the band.
        const double b = std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * fc / rate);
        const double q = juce::jlimit (0.3, 12.0, (double) band.q);
        return (b / q) / std::sqrt ((1.0 - b * b) * (1.0 - b * b) + (b / q) * (b / q));
    }
}

TEST (EngineGain, AutoGainEstimateFollowsItsDefinitionAndClamps)
{
    // An expected value of NAN means the result comes from autoGainByDefinition; the clamp and
    // inactive cases carry literal numbers, so they do not depend on that helper.
    struct Case { const char* name; std::vector<std::pair<int, BandSettings>> bands; int midSide; float scale; double expected; };

    auto dynamicLeft = makeBand (bandTypeBell, 2500.0f, 3.0f, 1.0f, 1, placementLeft);
    dynamicLeft.dynamic = true;
    dynamicLeft.rangeDb = -12.0f;
    // Stacked three times, these reach 72 dB at 1 kHz, and the low Q spreads them wide enough to
    // push the average past the 18 dB limit.
    auto boost = makeBand (bandTypeBell, 1000.0f, 24.0f, 0.3f);
    auto cut = makeBand (bandTypeBell, 1000.0f, -24.0f, 0.3f);
    auto inactive = makeBand (bandTypeBell, 1000.0f, 24.0f);
    inactive.active = false;

    const std::vector<Case> cases = {
        { "one bell", { { 0, makeBand (bandTypeBell, 1000.0f, 6.0f) } }, 0, 1.0f, NAN },
        { "side shelf", { { 3, makeBand (bandTypeLowShelf, 100.0f, 12.0f, 0.71f, 3, placementSide) } }, 0, 1.0f, NAN },
        { "dynamic bell counts half its range", { { 7, dynamicLeft } }, 0, 1.0f, NAN },
        { "mid/side mode and scale", { { 1, makeBand (bandTypeHighShelf, 5000.0f, 6.0f) },
                                       { 2, makeBand (bandTypeLowCut, 120.0f, 0.0f, 0.71f, 4, placementMid) } }, 2, 1.5f, NAN },
        { "big boosts clamp at -18 dB", { { 0, boost }, { 1, boost }, { 2, boost } }, 0, 1.0f, -18.0 },
        { "big cuts clamp at +18 dB", { { 0, cut }, { 1, cut }, { 2, cut } }, 0, 1.0f, 18.0 },
        { "inactive bands count for nothing", { { 0, inactive } }, 0, 1.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        // A new engine for each case keeps the target of one case from carrying over into the
        // next.
        Engine engine;
        engine.prepare (rate, 2, 512);
        EngineSnapshot snapshot;
        snapshot.global.midSideMode = c.midSide;
        snapshot.global.gainScale = c.scale;

        for (const auto& [index, band] : c.bands)
            snapshot.bands[(size_t) index] = band;

        const double expected = std::isnan (c.expected) ? autoGainByDefinition (snapshot) : c.expected;
        EXPECT_NEAR (engine.estimateAutoGain (snapshot), expected, 1.0e-3) << c.name;

        // With auto gain off the target is exactly unity; on, it is the estimate.
        engine.setParameters (snapshot);
        EXPECT_EQ (engine.getAutoGainTarget(), 1.0f) << c.name;
        snapshot.global.autoGain = true;
        engine.setParameters (snapshot);
        // The target is a linear factor while the estimate is in dB, hence the conversion.
        EXPECT_NEAR (toDb (engine.getAutoGainTarget()), expected, 1.0e-3) << c.name;
    }
}

TEST (EngineGain, AutoGainOnlyReestimatesWhenTheResponseCanHaveChanged)
{
    Engine engine;
    engine.prepare (rate, 2, 512);
    EngineSnapshot snapshot;
    snapshot.global.autoGain = true;
    snapshot.bands[0] = makeBand (bandTypeBell, 1000.0f, 6.0f);
    // The band must be dynamic for threshold, attack and release to matter to it at all, and for
    // the range change further down to count.
    snapshot.bands[0].dynamic = true;
    engine.setParameters (snapshot);
    const float first = engine.getAutoGainTarget();

    // Threshold, attack, release and solo do not enter the estimate.
    auto same = snapshot;
    same.bands[0].thresholdDb = -10.0f;
    same.bands[0].attackMs = 50.0f;
    same.bands[0].releaseMs = 500.0f;
    engine.setParameters (same);
    EXPECT_EQ (engine.getAutoGainTarget(), first);

    auto moved = same;
    moved.bands[0].gainDb = 9.0f;
    engine.setParameters (moved);
    // More boost means a larger average, so the compensating target has to drop.
    EXPECT_LT (engine.getAutoGainTarget(), first);

    // A dynamic band is estimated at half its range: a new range alone is a new estimate.
    auto ranged = moved;
    ranged.bands[0].rangeDb = -18.0f;
    engine.setParameters (ranged);
    // The bell now counts as 9 + 0.5 * -18 = 0 dB, which is flat, so the target climbs back to
    // about unity.
    EXPECT_NEAR (toDb (engine.getAutoGainTarget()), autoGainByDefinition (ranged), 1.0e-3);
    EXPECT_GT (engine.getAutoGainTarget(), first);
}

// The parameter goes straight into linearPhase, so each test below runs once per processing path
// against the same expected curves.
class EngineGainPaths : public ::testing::TestWithParam<bool> {};

TEST_P (EngineGainPaths, AutoGainAndOutputGainScaleTheEqualisedSignal)
{
    EngineRig rig (rate, 2, 512);
    rig.snapshot.global.linearPhase = GetParam();
    rig.snapshot.global.autoGain = true;
    rig.snapshot.global.outputDb = -4.5f;
    rig.snapshot.bands[0] = makeBand (bandTypeBell, 1000.0f, 9.0f, 0.7f);
    rig.snapshot.bands[1] = makeBand (bandTypeHighShelf, 6000.0f, 4.0f);
    rig.runSilence (0.01);

    if (GetParam())
    {
        ASSERT_TRUE (rig.waitForKernel (0));
    }

    const double autoGainDb = autoGainByDefinition (rig.snapshot);
    // Guards the test itself: with an auto gain near 0 dB, the comparison below could pass even if
    // the engine never applied it.
    ASSERT_LT (autoGainDb, -2.0);

    const std::vector<float> frequencies { 200.0f, 1000.0f, 3000.0f, 9000.0f };
    const auto gains = measureGains (rig, frequencies);

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        double eq = 1.0;
        // Multiplying linear magnitudes equals adding dB, as the bands act in series.
        for (int b = 0; b < 2; ++b)
            eq *= bandMagnitude (rig.snapshot.bands[b], rate, frequencies[i], rig.snapshot.bands[b].gainDb);

        EXPECT_NEAR (toDb (gains[i]), toDb (eq) + autoGainDb - 4.5, 0.05) << frequencies[i] << " Hz";
    }
}

TEST_P (EngineGainPaths, SoloPlaysTheBandPassOfTheLowestSoloedBandWithoutAutoGain)
{
    EngineRig rig (rate, 2, 512);
    rig.snapshot.global.linearPhase = GetParam();
    rig.snapshot.global.autoGain = true;
    rig.snapshot.global.outputDb = 6.0f;
    rig.snapshot.bands[2] = makeBand (bandTypeBell, 3000.0f, 10.0f, 2.0f);
    rig.snapshot.bands[4] = makeBand (bandTypeLowShelf, 700.0f, 8.0f, 0.6f);   // Q below 0.3 .. 12 would clamp
    rig.snapshot.bands[5] = makeBand (bandTypeHighShelf, 9000.0f, -6.0f);
    // Index 2 lies at 3000 Hz, between the other soloed bands at 700 and 9000 Hz, so choosing by
    // lowest or highest frequency instead of lowest index would fail here.
    rig.snapshot.bands[2].solo = true;
    rig.snapshot.bands[5].solo = true;
    rig.snapshot.bands[4].solo = true;
    rig.snapshot.bands[4].dynamic = true;        // dynamic bands stand still while soloing
    rig.snapshot.bands[4].rangeDb = -12.0f;
    rig.runSilence (0.01);

    if (GetParam())
    {
        ASSERT_TRUE (rig.waitForKernel (0));
    }

    // Band 3 (index 2) is the lowest soloed one: its band-pass at unity in the centre, times the
    // output gain only.
    const std::vector<float> frequencies { 300.0f, 1500.0f, 3000.0f, 6000.0f, 15000.0f };
    const auto gains = measureGains (rig, frequencies);

    for (size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR (toDb (gains[i]), toDb (soloBandPass (rig.snapshot.bands[2], frequencies[i])) + 6.0, GetParam() ? 0.2 : 0.05)
            << frequencies[i] << " Hz";

    // Released, the equaliser and the auto gain return.
    const int generation = rig.engine->getBuilder().getGeneration();
    rig.snapshot.bands[2].solo = rig.snapshot.bands[4].solo = rig.snapshot.bands[5].solo = false;
    // As a static band it counts with its full 8 dB in both the equaliser product and the auto
    // gain; left dynamic, the estimate would use 8 - 6 = 2 dB.
    rig.snapshot.bands[4].dynamic = false;

    if (GetParam())
    {
        ASSERT_TRUE (rig.waitForKernel (generation));
    }

    const auto after = measureGains (rig, { 3000.0f });
    double eq = 1.0;
    for (int b : { 2, 4, 5 })
        eq *= bandMagnitude (rig.snapshot.bands[(size_t) b], rate, 3000.0f, rig.snapshot.bands[(size_t) b].gainDb);

    EXPECT_NEAR (toDb (after[0]), toDb (eq) + autoGainByDefinition (rig.snapshot) + 6.0, 0.05);
}

TEST_P (EngineGainPaths, SoloBandPassHoldsItsQWithin03To12)
{
    // A very wide and a very narrow soloed band: each plays the band-pass of its Q held at
    // 0.3 or 12, measured on both skirts and at the centre.
    struct Case { float q; std::vector<float> frequencies; };
    // The narrow case needs tones close to the centre, where the clamp is visible: at 2700 Hz a Q
    // of 12 gives about -8.9 dB, while an unclamped 40 would give about -18.8 dB.
    const Case cases[] = {
        { 0.1f, { 500.0f, 1200.0f, 3000.0f, 7500.0f, 16000.0f } },
        { 40.0f, { 2700.0f, 2880.0f, 3000.0f, 3120.0f, 3350.0f } },
    };

    EngineRig rig (rate, 2, 512);
    rig.snapshot.global.linearPhase = GetParam();
    rig.snapshot.bands[1] = makeBand (bandTypeBell, 3000.0f, 6.0f, 1.0f);
    rig.snapshot.bands[1].solo = true;
    rig.runSilence (0.01);
    int generation = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("Q " + std::to_string (c.q));
        rig.snapshot.bands[1].q = c.q;

        if (GetParam())
        {
            ASSERT_TRUE (rig.waitForKernel (generation));
            generation = rig.engine->getBuilder().getGeneration();
        }

        const auto gains = measureGains (rig, c.frequencies);

        for (size_t i = 0; i < c.frequencies.size(); ++i)
            EXPECT_NEAR (toDb (gains[i]), toDb (soloBandPass (rig.snapshot.bands[1], c.frequencies[i])), GetParam() ? 0.2 : 0.05)
                << c.frequencies[i] << " Hz";
    }
}

// The generator turns the bool into a readable suffix, so a failure names the path it happened in.
INSTANTIATE_TEST_SUITE_P (Paths, EngineGainPaths, ::testing::Values (false, true),
                          [] (const auto& testInfo) { return testInfo.param ? "LinearPhase" : "ZeroLatency"; });
