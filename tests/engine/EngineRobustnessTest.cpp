// Bad input must not break the engine for good, long silence must not leave denormals behind, and
// preparation clamps what it is given.

#include "EngineTestSupport.h"

#include <limits>

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    // Tone generators and rigs share this rate, so sample counts convert directly: (int) rate
    // samples are one second.
    constexpr double rate = 48000.0;

    // Mixes static, dynamic, sidechained, mid and side bands in one snapshot. It fills slots 0 to
    // 5, so a test can add its own bands from slot 6 up, as the silence test does.
    EngineSnapshot busySnapshot (bool linearPhase)
    {
        EngineSnapshot s;
        s.bands[0] = makeBand (bandTypeBell, 800.0f, 6.0f);
        s.bands[1] = makeBand (bandTypeLowCut, 40.0f, 0.0f, 0.7f, 2);
        s.bands[2] = makeDynamicBell (3000.0f, -9.0f, -40.0f, 2.0f, 50.0f);
        s.bands[3] = makeDynamicBell (6000.0f, -6.0f, 0.0f, 2.0f, 50.0f, true);
        // This is the one band set here to listen to the external sidechain, so it gives the
        // sidechainNaN case something to act on.
        s.bands[3].externalSidechain = true;
        s.bands[4] = makeBand (bandTypeHighShelf, 9000.0f, 3.0f, 0.71f, 3, placementSide);
        s.bands[5] = makeBand (bandTypeLowShelf, 150.0f, -4.0f, 0.71f, 2, placementMid);
        s.bands[5].dynamic = true;
        s.bands[5].rangeDb = 6.0f;
        s.global.autoGain = true;
        s.global.linearPhase = linearPhase;
        return s;
    }

    bool allFinite (const std::vector<float>& v)
    {
        // std::isfinite rejects NaN and both infinities. An empty buffer counts as finite.
        return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
    }

    enum class Poison { oneNaN, positiveInfinity, negativeInfinity, wholeBlockNaN, sidechainNaN };
}

class EngineBadInput : public ::testing::TestWithParam<std::tuple<bool, Poison>> {};

TEST_P (EngineBadInput, OutputIsFiniteAgainWithinOneBlockOfFiniteInput)
{
    const auto [linearPhase, poison] = GetParam();
    // The rig's block size matches the 256 samples used below, so each call hands over one full
    // block.
    EngineRig rig (rate, 2, 256);
    rig.snapshot = busySnapshot (linearPhase);
    rig.runSilence (0.01);

    // The kernel comes from a builder that the rig has to poll for. Without this wait the bad
    // block could arrive before the first kernel (generation above 0) is playing, and the
    // linear-phase case would test little.
    if (linearPhase)
    {
        ASSERT_TRUE (rig.waitForKernel (0));
    }

    const int block = 256;
    // At 48 kHz a 3000 Hz period is 16 samples, so 256 samples hold exactly 16 cycles. Sending the
    // same block again and again is therefore a continuous tone with no step at the joins.
    const auto tone = sine (3000.0f, 0.3f, block, rate);
    std::vector<float> left = tone, right = tone, sc = tone;
    // These pointers serve every later call too, so the vectors must keep their storage. The
    // refills in the loop assign a vector of equal size, which needs no growth.
    float* channels[2] = { left.data(), right.data() };
    const float* sidechain[1] = { sc.data() };

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    switch (poison)
    {
        case Poison::oneNaN:           left[100] = nan; break;
        case Poison::positiveInfinity: right[7] = inf; break;
        case Poison::negativeInfinity: left[200] = -inf; right[201] = inf; break;
        case Poison::wholeBlockNaN:    std::fill (left.begin(), left.end(), nan); std::fill (right.begin(), right.end(), nan); break;
        case Poison::sidechainNaN:     std::fill (sc.begin(), sc.end(), nan); break;
    }

    rig.processBlock (channels, 2, block, sidechain, 1);

    // Everything finite from here on; the first block after the bad one may still carry it,
    // the second must not (and in practice none does).
    for (int i = 0; i < 80; ++i)
    {
        // Processing is in place, so the buffers hold output after each call. Without the refill,
        // a NaN left in the output would be fed back as input and the engine could not be shown to
        // recover.
        left = tone, right = tone, sc = tone;
        rig.processBlock (channels, 2, block, sidechain, 1);

        if (i >= 1)
        {
            ASSERT_TRUE (allFinite (left) && allFinite (right)) << "block " << i << " after the bad one";
        }
    }

    // And the engine still equalises: the static bell is back at its gain.
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.05f);
}

// Two phase modes times five kinds of bad input give ten cases. A new Poison value needs an entry
// here as well as a branch in the switch.
INSTANTIATE_TEST_SUITE_P (Cases, EngineBadInput,
                          ::testing::Combine (::testing::Values (false, true),
                                              ::testing::Values (Poison::oneNaN, Poison::positiveInfinity, Poison::negativeInfinity,
                                                                 Poison::wholeBlockNaN, Poison::sidechainNaN)));

TEST (EngineRobustness, AStateThatHasGoneNaNIsReset)
{
    // Even when the input was clean, an overflowing filter (or any other fault) must not leave a
    // NaN state behind for good: a huge but finite input overflows the boosting bells.
    EngineRig rig (rate, 2, 256);
    // Identical bells pile their boost onto the same frequency. The largest float is about 3.4e38,
    // so an input of 3.0e38 has almost no room before it overflows.
    for (int b = 0; b < 8; ++b)
        rig.snapshot.bands[(size_t) b] = makeBand (bandTypeBell, 50.0f, 24.0f, 30.0f);
    rig.runSilence (0.01);

    // 256 samples are exactly one block, so the states are read straight after the block that
    // overflowed, with no later input to help them recover.
    std::vector<std::vector<float>> huge { std::vector<float> (256, 3.0e38f), std::vector<float> (256, -3.0e38f) };
    rig.process (huge);

    for (int b = 0; b < 8; ++b)
    {
        for (int c = 0; c < 2; ++c)
        {
            // A bell has a single section, so section 0 covers the whole band.
            const auto& state = rig.engine->getSectionState (b, 0, c);
            EXPECT_TRUE (std::isfinite (state.s1) && std::isfinite (state.s2));
        }
    }

    // This is checked from its first sample: unlike the bad-input test, no block is allowed to
    // carry leftovers.
    std::vector<std::vector<float>> quiet { sine (440.0f, 0.1f, 512, rate), sine (440.0f, 0.1f, 512, rate) };
    rig.process (quiet);
    EXPECT_TRUE (allFinite (quiet[0]) && allFinite (quiet[1]));
}

TEST (EngineRobustness, NonFiniteParametersFallBackToDefaults)
{
    EngineRig rig (rate, 2, 256);
    // The non-finite values enter at three different places: a band's gain, a band's frequency and
    // the global output gain.
    rig.snapshot.bands[0] = makeBand (bandTypeBell, 1000.0f, std::numeric_limits<float>::quiet_NaN());
    rig.snapshot.bands[1] = makeBand (bandTypeLowCut, std::numeric_limits<float>::infinity(), 0.0f);
    rig.snapshot.global.outputDb = std::numeric_limits<float>::quiet_NaN();
    rig.snapshot.global.autoGain = true;

    std::vector<std::vector<float>> audio { sine (1000.0f, 0.1f, 9600, rate), sine (1000.0f, 0.1f, 9600, rate) };
    rig.process (audio);
    EXPECT_TRUE (allFinite (audio[0]) && allFinite (audio[1]));
    EXPECT_EQ (rig.engine->getLatencySamples(), 0);
}

class EngineSilence : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P (EngineSilence, LongSilenceAfterLoudAudioLeavesNoDenormalStates)
{
    const auto [linearPhase, flushToZero] = GetParam();
    // A pointer lets the guard be created conditionally and still last until the test ends, where
    // its destructor restores the floating-point mode. When flushToZero is false the CPU is not
    // told to flush, so the engine has to keep subnormals out by itself.
    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;

    if (flushToZero)
        noDenormals = std::make_unique<juce::ScopedNoDenormals>();

    EngineRig rig (rate, 2, 512);
    rig.snapshot = busySnapshot (linearPhase);
    rig.snapshot.bands[6] = makeBand (bandTypeBandPass, 30.0f, 0.0f, 8.0f, 5);  // slow decays
    rig.snapshot.bands[7] = makeBand (bandTypeBell, 25.0f, 18.0f, 20.0f);
    rig.snapshot.bands[8] = makeBand (bandTypeBell, 2000.0f, 0.0f);
    rig.snapshot.bands[8].solo = false;
    rig.runSilence (0.01);

    if (linearPhase)
    {
        ASSERT_TRUE (rig.waitForKernel (0));
    }

    std::vector<std::vector<float>> loud { sine (35.0f, 0.9f, 48000, rate), sine (3000.0f, 0.9f, 48000, rate) };
    rig.process (loud);
    // Normal floats end near 1.2e-38, so a state that starts around 1 needs about 87 time
    // constants to decay that far. Narrow bands at 25 to 30 Hz ring slowly, and a short silence
    // would stop before they reach the range under test.
    rig.runSilence (30.0);

    // Zero and normal values pass; a subnormal fails.
    const auto isClean = [] (float x) { return std::fpclassify (x) != FP_SUBNORMAL; };
    const auto& engine = *rig.engine;

    for (int b = 0; b < numBands; ++b)
    {
        // Goes through every section slot, not just the ones a band's slope uses, so a value left
        // in an idle slot is caught too.
        for (int j = 0; j < maxSectionsPerBand; ++j)
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto& state = engine.getSectionState (b, j, c);
                EXPECT_TRUE (isClean (state.s1) && isClean (state.s2)) << "band " << b << " section " << j;
            }
        }

        EXPECT_TRUE (isClean (engine.getDetectorState (b).s1) && isClean (engine.getDetectorState (b).s2)) << "detector " << b;
        EXPECT_TRUE (isClean (engine.getEnvelope (b, false)) && isClean (engine.getEnvelope (b, true))) << "envelope " << b;
    }

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (isClean (engine.getSoloState (c).s1) && isClean (engine.getSoloState (c).s2));
}

INSTANTIATE_TEST_SUITE_P (PathsAndFlush, EngineSilence,
                          ::testing::Combine (::testing::Values (false, true), ::testing::Values (true, false)));

TEST (EngineRobustness, PrepareClampsChannelsBlockSizeAndRate)
{
    struct Case { double rate; int channels; int block; double expectedRate; int expectedChannels; int expectedBlock; };
    // Each row gives the request, then the expected result. Channels are held to 1 to 2 (0 becomes
    // 1, 6 becomes 2), blocks to at least 16 (8 and -5 both become 16), and a rate of 0 or NaN
    // becomes 48000.
    const Case cases[] = {
        { 48000.0, 0, 512, 48000.0, 1, 512 },
        { 44100.0, 6, 8, 44100.0, 2, 16 },
        { 96000.0, 1, -5, 96000.0, 1, 16 },
        { 0.0, 2, 256, 48000.0, 2, 256 },
        { std::numeric_limits<double>::quiet_NaN(), 2, 256, 48000.0, 2, 256 },
    };

    for (const auto& c : cases)
    {
        // A new engine for each row keeps one row's preparation from hiding a failure in the next.
        Engine engine;
        EXPECT_EQ (engine.getSampleRate(), 48000.0);
        engine.prepare (c.rate, c.channels, c.block);
        EXPECT_EQ (engine.getSampleRate(), c.expectedRate);
        EXPECT_EQ (engine.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (engine.getMaxBlockSize(), c.expectedBlock);

        // A stereo block on an engine prepared for one channel: the second passes unchanged.
        EngineSnapshot s = busySnapshot (false);
        engine.setParameters (s);
        std::vector<float> left = sine (500.0f, 0.2f, 64, engine.getSampleRate()), right = left;
        const auto original = right;
        float* channels[2] = { left.data(), right.data() };
        // Same order as EngineRig::processBlock: parameters first, then the phase mode, then
        // audio.
        engine.syncPhaseMode();

        if (engine.getNumChannels() == 1)
        {
            engine.processZeroLatency (channels, 1, 64);
            EXPECT_EQ (right, original);
        }
    }
}

TEST (EngineRobustness, LinearPhaseBeforePrepareLeavesTheAudioAlone)
{
    // Neither prepare nor syncPhaseMode is called, so there is no kernel to wait for. The
    // comparison is exact: every sample must still be 0.5.
    Engine engine;
    EngineSnapshot s;
    s.global.linearPhase = true;
    engine.setParameters (s);
    std::vector<float> left (128, 0.5f);
    float* channels[1] = { left.data() };
    engine.processLinearPhase (channels, 1, 128);
    EXPECT_EQ (left, std::vector<float> (128, 0.5f));
}

namespace
{
    /** Every band on, with every type and slope, ±6 dB, every placement, every third band dynamic. */
    EngineSnapshot everyKindOfBand (bool linearPhase)
    {
        EngineSnapshot s;
        for (int b = 0; b < numBands; ++b)
        {
            auto& band = s.bands[(size_t) b];
            // Frequencies are log-spaced: b = 0 gives 40 Hz and b = 23 gives 16 kHz. Type and
            // slope index are both b % 8 and move together, so type 3 has slope index 3, while
            // placement cycles separately with b % 5.
            band = makeBand (b % 8, 40.0f * std::pow (400.0f, (float) b / 23.0f), b % 2 == 0 ? 6.0f : -6.0f, 0.5f + 0.1f * (float) b,
                             b % 8, b % 5);
            band.dynamic = b % 3 == 0;
            band.rangeDb = -6.0f;
            band.thresholdDb = -30.0f;
        }
        s.global.linearPhase = linearPhase;
        return s;
    }

    /** Every band stacked at 1 kHz at its most: legal settings whose output no float can hold. */
    EngineSnapshot stackedBells (bool linearPhase)
    {
        EngineSnapshot s;
        // The largest float is about 770 dB above 1.0, far beyond one band's reach. The overflow
        // depends on all bands sharing one frequency, where their gains in dB add up.
        for (auto& band : s.bands)
            band = makeBand (bandTypeBell, 1000.0f, 18.0f, 0.1f);
        s.global.gainScale = 2.0f;
        s.global.outputDb = 18.0f;
        s.global.linearPhase = linearPhase;
        return s;
    }

    // The same seed gives the same samples, within plus or minus level. Both channels draw from
    // one stream, so they differ from each other.
    std::vector<std::vector<float>> noise (int length, float level, int seed)
    {
        juce::Random random (seed);
        std::vector<std::vector<float>> audio (2, std::vector<float> ((size_t) length));
        for (auto& channel : audio)
            for (auto& x : channel)
                x = level * (2.0f * random.nextFloat() - 1.0f);
        return audio;
    }

    /** A rig with these settings in place (and, in linear phase, their kernel playing). */
    std::unique_ptr<EngineRig> rigWith (const EngineSnapshot& snapshot)
    {
        auto rig = std::make_unique<EngineRig> (rate, 2, 256);
        rig->snapshot = snapshot;
        rig->runSilence (0.01);
        // ASSERT macros need a function returning void, so this is an EXPECT: on a timeout the
        // failure is recorded and the rig is still returned.
        if (snapshot.global.linearPhase)
            EXPECT_TRUE (rig->waitForKernel (0));
        return rig;
    }

    bool allFinite (const std::vector<std::vector<float>>& audio)
    {
        // The inner call takes a single channel and so resolves to the one-buffer overload above.
        return std::all_of (audio.begin(), audio.end(), [] (const auto& c) { return allFinite (c); });
    }

    // Both arguments must have the same shape, since the loops follow a. A NaN difference loses
    // the comparison in std::max and is not counted, so callers need allFinite as well.
    double largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, int from)
    {
        double largest = 0.0;
        for (size_t c = 0; c < a.size(); ++c)
            for (size_t i = (size_t) from; i < a[c].size(); ++i)
                largest = std::max (largest, (double) std::abs (a[c][i] - b[c][i]));
        return largest;
    }
}

class EngineOverflow : public ::testing::TestWithParam<bool> {};

TEST_P (EngineOverflow, AHugeInputSampleLeavesAsSilenceAndTheRenderComesBack)
{
    const bool linearPhase = GetParam();
    // The spike lands at sample 48077, which is sample 205 of a 256-sample block. The exact
    // comparison before it thus also covers the earlier part of that same block.
    const int length = (int) (3.0 * rate), spikeAt = (int) rate + 77;

    auto reference = noise (length, 0.1f, 5);
    auto spiked = reference;
    // The value is finite, but its square, 1e40, is beyond float range.
    spiked[0][(size_t) spikeAt] = 1.0e20f;

    // Each render gets its own new rig, so both start from the same state and the spike is the one
    // difference between them. The buffers are overwritten with the output.
    rigWith (everyKindOfBand (linearPhase))->process (reference);
    rigWith (everyKindOfBand (linearPhase))->process (spiked);

    EXPECT_TRUE (allFinite (spiked));
    // Before the spike nothing differs; a second after it the render is back.
    EXPECT_EQ (largestDifference (std::vector<std::vector<float>> { std::vector<float> (reference[0].begin(), reference[0].begin() + spikeAt) },
                                  std::vector<std::vector<float>> { std::vector<float> (spiked[0].begin(), spiked[0].begin() + spikeAt) }, 0),
               0.0);
    EXPECT_LT (largestDifference (reference, spiked, spikeAt + (int) rate), 1.0e-4);
}

TEST_P (EngineOverflow, StackedExtremeSettingsGiveSilenceNotNaNAndTheBandsPlayAgainAfter)
{
    const bool linearPhase = GetParam();
    auto rig = rigWith (stackedBells (linearPhase));

    auto audio = noise ((int) rate, 0.1f, 7);
    rig->process (audio);
    EXPECT_TRUE (allFinite (audio));

    // Back to a setting a float can hold: once the output gain has glided down from +18 dB (150 ms
    // time constant), the output is what a fresh engine gives.
    EngineSnapshot gentle;
    gentle.bands[0] = makeBand (bandTypeBell, 1000.0f, 6.0f);
    gentle.global.linearPhase = linearPhase;
    rig->snapshot = gentle;
    // The new snapshot reaches the engine with the next processed block, so the generation read
    // here still belongs to the old settings. Passing 0 instead would return at once with the
    // stacked bells' kernel.
    if (linearPhase)
        EXPECT_TRUE (rig->waitForKernel (rig->engine->getBuilder().getGeneration()));

    auto fresh = rigWith (gentle);
    auto after = noise ((int) (3.0 * rate), 0.1f, 9), expected = after;
    rig->process (after);
    fresh->process (expected);

    EXPECT_TRUE (allFinite (after));
    // Two seconds are about 13 time constants of 150 ms, which leaves roughly 2e-6 of the glide,
    // so the last second can be held to 1e-4.
    EXPECT_LT (largestDifference (after, expected, (int) (2.0 * rate)), 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (BothPaths, EngineOverflow, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "LinearPhase" : "ZeroLatency"; });
