/*
 * Checks the spectrum smoothing, the modelled band responses and the search that turns a
 * difference between two spectra into EQ bands. Most tests build a voice and a reference curve in
 * dB on one log-spaced frequency grid, run computeMatchBands, and look at the returned bands and
 * at the difference curve written through the optional last argument. The curves are synthetic, so
 * the right answer is known from how they were built. Band responses come from the engine's own
 * bandMagnitude, which makes the engine the yardstick for the fitting code. The tests share
 * constants and pure helpers but no mutable state, so they can run in any order.
 */
#include "editor/MatchFitting.h"

#include "engine/FilterDesign.h"
#include "support/TestBands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

constexpr double sampleRate = 48000.0;

// Gives 220 points evenly spaced in log frequency: i = 0 gives 30 Hz and i = 219 gives 30 * 600 =
// 18000 Hz. Neighbours are log2(600) / 219, about 0.042 octave apart, which limits how closely a
// peak in a test curve can be located.
std::vector<float> panelFrequencies()
{
    std::vector<float> f (220);
    for (int i = 0; i < 220; ++i)
        f[(size_t) i] = 30.0f * std::pow (600.0f, (float) i / 219.0f);
    return f;
}

// Takes q before gainDb, while MatchBand lists the gain before the Q, so the two must not be
// swapped when passing values across. The gain goes in twice, once in the band and once as
// bandMagnitude's last argument. The magnitude is held at 1e-6 or more, so the result stops at
// -120 dB instead of reaching minus infinity.
float responseDb (int type, float frequencyHz, float q, float gainDb, float atHz)
{
    const auto band = ferrin::testing::makeBand (type, frequencyHz, gainDb, q);
    return 20.0f * std::log10 (std::max (ferrin::bandMagnitude (band, sampleRate, atHz, gainDb), 1.0e-6f));
}

// Bands in series multiply their magnitudes, so their dB values add up: +3 dB and -1 dB at one
// frequency give +2 dB. An empty list gives 0 dB, which means no change.
float proposalsResponseDb (const std::vector<MatchBand>& bands, float atHz)
{
    float sum = 0.0f;
    for (const auto& b : bands)
        sum += responseDb (b.type, b.frequencyHz, b.q, b.gainDb, atHz);
    return sum;
}

// Difference curve d = reference - voice at every panel frequency, with a flat voice.
std::vector<float> referenceFor (const std::vector<float>& freqs, float (*shape) (float))
{
    // The shape is a plain function pointer, so only lambdas without captures convert to it. Tests
    // whose curve depends on a case value fill their vector in a loop instead.
    std::vector<float> r (freqs.size());
    for (size_t i = 0; i < freqs.size(); ++i)
        r[i] = shape (freqs[i]);
    return r;
}

// Spread around the average, so a constant offset counts for nothing: { 2, 2, 2 } gives 0 and { 1,
// 3 } gives 1. The vector must not be empty, since both divisions use its size.
double rmsAboutMean (const std::vector<float>& v)
{
    const double mean = std::accumulate (v.begin(), v.end(), 0.0) / (double) v.size();
    double sum = 0.0;
    for (float x : v)
        sum += (x - mean) * (x - mean);
    return std::sqrt (sum / (double) v.size());
}

float bump (float hz, float centreHz, float octaves, float heightDb)
{
    const float x = std::log2 (hz / centreHz) / octaves;
    return heightDb * std::exp (-x * x);
}

//==============================================================================
TEST (MatchFitting, ModelledResponseEqualsTheBandMagnitude)
{
    std::vector<float> freqs = panelFrequencies();
    // Adds points outside the panel's range: DC, a very low one, one just under the 24 kHz Nyquist
    // limit and one beyond it. Both calculations have to agree there too.
    freqs.insert (freqs.end(), { 0.0f, 5.0f, 23999.0f, 30000.0f });

    // The fields are type, frequency, gain and Q. The list holds boosts and cuts of the three
    // types, wide and narrow Bells, and a Bell at 23 kHz, close to Nyquist, where a digital
    // filter's curve departs most from its analogue shape.
    const MatchBand bands[] = {
        { 0, 1000.0f, 6.0f, 1.0f },  { 0, 150.0f, -12.0f, 6.0f }, { 0, 9000.0f, 12.0f, 0.3f },
        { 0, 40.0f, -3.0f, 0.5f },   { 1, 110.0f, 12.0f, 0.71f }, { 1, 110.0f, -7.5f, 0.71f },
        { 2, 8000.0f, -12.0f, 0.71f }, { 2, 8000.0f, 4.0f, 0.71f }, { 0, 23000.0f, 9.0f, 6.0f },
    };

    for (const auto& b : bands)
    {
        const auto modelled = matchBandResponseDb (b, freqs, sampleRate);
        // Has to stop the test on a mismatch, because the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ (modelled.size(), freqs.size());
        for (size_t i = 0; i < freqs.size(); ++i)
            EXPECT_NEAR (modelled[i], responseDb (b.type, b.frequencyHz, b.q, b.gainDb, freqs[i]), 1.0e-3f)
                << b.type << " " << b.frequencyHz << " Hz at " << freqs[i];
    }
}

TEST (MatchFitting, SmoothingAveragesPowerOverTheOctaveFraction)
{
    // 4097 bins reach from DC to Nyquist, so one bin is 24000 / 4096 = 5.859 Hz wide.
    std::vector<float> bins (4097, -140.0f);
    bins[170] = 0.0f;    // 996 Hz at 48 kHz

    // 1 kHz, 1/3 octave: bins floor(890.9 / 5.859) = 152 to ceil(1122.5 / 5.859) = 192, 41 bins.
    const auto curve = smoothSpectrumOctaves (bins, sampleRate, { 1000.0f }, 1.0f / 3.0f);
    ASSERT_EQ (curve.size(), 1u);
    // One bin of power 1 among 41 averages to 1 / 41, about -16.1 dB. Averaging the dB values
    // instead would give about -136.6 dB, so this tells the two methods apart.
    EXPECT_NEAR (curve[0], 10.0f * std::log10 (1.0f / 41.0f), 0.01f);

    // The mean of equal powers is that same power whatever the window's width, so a flat spectrum
    // must stay flat. This also holds at 0 Hz and at 40 kHz, where the window has to be moved onto
    // bins that exist.
    std::vector<float> flat (4097, -37.5f);
    const std::vector<float> freqs { 0.0f, 20.0f, 1000.0f, 23990.0f, 40000.0f };
    for (float v : smoothSpectrumOctaves (flat, sampleRate, freqs, 1.0f / 3.0f))
        EXPECT_NEAR (v, -37.5f, 1.0e-3f);
}

TEST (MatchFitting, SmoothingClampsToTheBinsThatExist)
{
    // Three different levels mark the bins at the ends, so the value that comes back tells which
    // bin was read.
    std::vector<float> bins (4097, -140.0f);
    bins[0] = 0.0f;       // DC is never read
    bins[1] = -10.0f;
    bins[4096] = -20.0f;

    // Zero, a negative frequency and NaN must all end at bin 1, and a frequency far above Nyquist
    // at bin 4096. Reading bin 0 would show up as 0 dB instead of -10 dB.
    const auto curve = smoothSpectrumOctaves (bins, sampleRate, { 0.0f, -5.0f, 1.0e6f, std::nanf ("") }, 1.0f / 3.0f);
    EXPECT_NEAR (curve[0], -10.0f, 1.0e-3f);
    EXPECT_NEAR (curve[1], -10.0f, 1.0e-3f);
    EXPECT_NEAR (curve[2], -20.0f, 1.0e-3f);
    EXPECT_NEAR (curve[3], -10.0f, 1.0e-3f);
}

TEST (MatchFitting, EmptyInputsGiveEmptyResults)
{
    const auto freqs = panelFrequencies();
    // Without a spectrum the result still has one entry per requested frequency, filled with -140
    // dB. Without frequencies, as in the next check, there is nothing to return.
    EXPECT_EQ (smoothSpectrumOctaves ({}, sampleRate, freqs, 1.0f / 3.0f), std::vector<float> (220, -140.0f));
    EXPECT_TRUE (smoothSpectrumOctaves (std::vector<float> (4097, 0.0f), sampleRate, {}, 1.0f / 3.0f).empty());

    // Starts with an element so that the check below proves the call clears old content even when
    // it has nothing to compute.
    std::vector<float> target { 1.0f };
    EXPECT_TRUE (computeMatchBands ({}, {}, {}, 12, 1.0f, sampleRate, &target).empty());
    EXPECT_TRUE (target.empty());

    // Curves shorter than the list are read only as far as they go.
    EXPECT_NO_THROW (computeMatchBands (std::vector<float> (10, 0.0f), std::vector<float> (220, 5.0f), freqs, 12, 1.0f,
                                        sampleRate, &target));
    // The target gets the length of the shortest input, here the 10 voice points, not the 220
    // frequencies.
    EXPECT_EQ (target.size(), 10u);
}

//==============================================================================
// Differences that must give no proposal at all.
struct NoProposalCase
{
    const char* name;
    // Level in dB over frequency. The voice is 0 dB everywhere, so this is also the difference
    // before the levels are aligned.
    float (*reference) (float hz);
    // One value for the whole curve, which suits only cases whose target is flat.
    float expectedTarget;   // NaN: not checked
};

// A constant 6 dB vanishes in the level alignment, so its target is 0 just like that of identical
// curves. The bump tops out at 0.75 dB, under the 0.8 dB a peak needs, and the last case differs
// only above the searched range. Those two leave a target that is not flat, hence NAN.
const NoProposalCase noProposalCases[] = {
    { "identical",           [] (float) { return 0.0f; },                                            0.0f },
    { "6 dB louder",         [] (float) { return 6.0f; },                                            0.0f },
    { "below 0.8 dB",        [] (float hz) { return bump (hz, 1000.0f, 1.0f, 0.75f); },              NAN },
    { "beyond 16 kHz only",  [] (float hz) { return hz > 16500.0f ? 10.0f : 0.0f; },                 NAN },
};

class MatchFittingNoProposal : public ::testing::TestWithParam<NoProposalCase> {};

TEST_P (MatchFittingNoProposal, GivesNoBands)
{
    const auto& c = GetParam();
    const auto freqs = panelFrequencies();
    const std::vector<float> voice (freqs.size(), 0.0f);
    const auto reference = referenceFor (freqs, c.reference);

    std::vector<float> target;
    EXPECT_TRUE (computeMatchBands (voice, reference, freqs, 12, 1.0f, sampleRate, &target).empty());
    // The target is filled even when no band is proposed, so callers can still draw it.
    ASSERT_EQ (target.size(), freqs.size());

    // NaN never compares equal, not even to itself, so the marker has to be found with isnan.
    if (! std::isnan (c.expectedTarget))
        for (float t : target)
            EXPECT_FLOAT_EQ (t, c.expectedTarget);
}

// Test names may hold only letters, digits and underscores, and the case names contain spaces and
// dots. The index is used instead, giving case0, case1 and so on.
INSTANTIATE_TEST_SUITE_P (MatchFitting, MatchFittingNoProposal, ::testing::ValuesIn (noProposalCases),
                          [] (const auto& info) { return std::string ("case") + std::to_string (info.index); });

//==============================================================================
// The kind, frequency and Q of a single proposal from a hand-made difference. The points in
// (120, 8000) Hz are zero so the level alignment leaves the difference as it is.
struct KindCase
{
    const char* name;
    // The frequencies and the difference run in parallel and must have the same length.
    std::vector<float> frequencies;
    std::vector<float> difference;
    int32_t type;
    float frequencyHz;
    // Zero means the Q is not checked, as in the case where the peak has no lower edge to measure
    // a width from.
    float q;
};

// The width in octaves N between the points around the peak gives Q = sqrt(2^N) / (2^N - 1). From
// 80 to 160 Hz N is 1 and Q is sqrt(2). From 99 to 101 Hz the formula gives far more than the
// limit of 6, and over four octaves it gives 4 / 15 = 0.267, raised to 0.3. A peak below 70 Hz or
// above 10 kHz becomes a shelf with fixed frequency and Q.
const KindCase kindCases[] = {
    { "one octave between the edges", { 50, 80, 90, 100, 160, 1000 },  { 0, 0, 4, 6, 0, 0 }, 0, 100.0f, std::sqrt (2.0f) },
    { "narrower than 0.15 octave",    { 50, 99, 100, 101, 160, 1000 }, { 0, 0, 6, 0, 0, 0 }, 0, 100.0f, 6.0f },
    { "four octaves",                 { 20, 50, 100, 320 },            { 0, 5, 6, 0 },       0, 100.0f, 0.3f },
    { "dip below 70 Hz",              { 30, 60, 200, 1000 },           { 0, -5, 0, 0 },      1, 110.0f, 0.71f },
    { "peak above 10 kHz",            { 1000, 12000, 17000 },          { 0, 5, 0 },          2, 8000.0f, 0.71f },
    { "edge at the first point",      { 75, 90, 200 },                 { 5, 4, 0 },          0, 75.0f, 0.0f },
};

class MatchFittingKind : public ::testing::TestWithParam<KindCase> {};

TEST_P (MatchFittingKind, ProposesTheExpectedBand)
{
    const auto& c = GetParam();
    // Both curves sit around -10 dB and only their difference matters, so reference minus voice
    // gives back the numbers in the table.
    const std::vector<float> voice (c.frequencies.size(), -10.0f);
    std::vector<float> reference (c.frequencies.size());
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = -10.0f + c.difference[i];

    // A budget of one band keeps the search from adding others for what the first leaves over.
    const auto bands = computeMatchBands (voice, reference, c.frequencies, 1, 1.0f, sampleRate);
    ASSERT_EQ (bands.size(), 1u) << c.name;
    EXPECT_EQ (bands[0].type, c.type) << c.name;
    EXPECT_FLOAT_EQ (bands[0].frequencyHz, c.frequencyHz) << c.name;
    if (c.q > 0.0f)
        EXPECT_NEAR (bands[0].q, c.q, 1.0e-4f) << c.name;
    // The gain is refined against the whole curve and need not equal the peak's height, so only
    // its limits are checked: below 0.3 dB a band is dropped, and 12 dB is the most it may have.
    EXPECT_GE (std::abs (bands[0].gainDb), 0.3f);
    EXPECT_LE (std::abs (bands[0].gainDb), 12.0f);
}

INSTANTIATE_TEST_SUITE_P (MatchFitting, MatchFittingKind, ::testing::ValuesIn (kindCases),
                          [] (const auto& info) { return std::string ("case") + std::to_string (info.index); });

//==============================================================================
TEST (MatchFitting, SecondLowPeakDeepensTheShelf)
{
    const auto freqs = panelFrequencies();
    const std::vector<float> voice (freqs.size(), 0.0f);
    const auto reference = referenceFor (freqs, [] (float hz) { return hz < 50.0f ? 8.0f : 0.0f; });

    // The first shelf overshoots between 50 and 70 Hz; that dip is the next peak, and it merges
    // into the shelf instead of adding a band.
    const auto bands = computeMatchBands (voice, reference, freqs, 2, 1.0f, sampleRate);
    // A budget of two would allow a second band, so a single one shows that the second peak was
    // merged. The gain stays below 8 dB because the dip between 50 and 70 Hz pulls it down.
    ASSERT_EQ (bands.size(), 1u);
    EXPECT_EQ (bands[0].type, 1);
    EXPECT_FLOAT_EQ (bands[0].frequencyHz, 110.0f);
    EXPECT_GT (bands[0].gainDb, 0.3f);
    EXPECT_LT (bands[0].gainDb, 8.0f);
}

// A shelf already at its limit cannot take more: the peak it leaves must not use up the search,
// so the other deviations still get their bands within the BANDS budget.
TEST (MatchFitting, AShelfAtItsLimitLeavesTheSearchToTheOtherDeviations)
{
    struct Case
    {
        float trebleDb;   // above 10 kHz
        int32_t maxBands;
        bool bothBells;   // else: the budget is used in full
    };

    // 8 dB lies within the 12 dB limit of a shelf, while 20 dB in either direction goes beyond it
    // and leaves a peak that more gain cannot remove. The last case has room for three bands only,
    // so it checks the count and not which Bells were chosen.
    for (const auto c : { Case { 8.0f, 6, true }, Case { 20.0f, 6, true }, Case { -20.0f, 6, true },
                          Case { 20.0f, 3, false } })
    {
        SCOPED_TRACE (std::to_string (c.trebleDb) + " dB treble, BANDS " + std::to_string (c.maxBands));
        const auto freqs = panelFrequencies();
        const std::vector<float> voice (freqs.size(), -20.0f);
        std::vector<float> reference (freqs.size());
        // A treble step plus two separate bumps, +5 dB at 3 kHz and -4 dB at 400 Hz, on top of the
        // voice's -20 dB.
        for (size_t i = 0; i < freqs.size(); ++i)
            reference[i] = -20.0f + (freqs[i] > 10000.0f ? c.trebleDb : 0.0f)
                         + bump (freqs[i], 3000.0f, 0.4f, 5.0f) + bump (freqs[i], 400.0f, 0.4f, -4.0f);

        const auto bands = computeMatchBands (voice, reference, freqs, c.maxBands, 1.0f, sampleRate);

        // Accepts a Bell within 0.1 octave of the wanted frequency, for 3000 Hz about 2799 to 3215
        // Hz, and only if its gain has the wanted sign.
        const auto hasBell = [&] (float hz, bool boost)
        {
            return std::any_of (bands.begin(), bands.end(), [&] (const MatchBand& b)
                { return b.type == 0 && (b.gainDb > 0.0f) == boost && std::abs (std::log2 (b.frequencyHz / hz)) < 0.1f; });
        };

        // Exactly one high shelf: what remains of the treble must not be answered with a second
        // one.
        EXPECT_EQ (std::count_if (bands.begin(), bands.end(), [] (const MatchBand& b) { return b.type == 2; }), 1);
        EXPECT_LE ((int32_t) bands.size(), c.maxBands);
        if (c.bothBells)
        {
            EXPECT_TRUE (hasBell (3000.0f, true));
            EXPECT_TRUE (hasBell (400.0f, false));
        }
        else
        {
            EXPECT_EQ ((int32_t) bands.size(), c.maxBands);
        }
    }
}

TEST (MatchFitting, OneBandTakesTheLargestDeviation)
{
    const auto freqs = panelFrequencies();
    const std::vector<float> voice (freqs.size(), -20.0f);
    // The cut of 7 dB outweighs the boost of 4 dB, so peaks have to be ranked by size without
    // regard to sign.
    const auto reference = referenceFor (freqs, [] (float hz)
        { return -20.0f + bump (hz, 300.0f, 0.5f, 4.0f) + bump (hz, 2000.0f, 0.4f, -7.0f); });

    const auto bands = computeMatchBands (voice, reference, freqs, 1, 1.0f, sampleRate);
    ASSERT_EQ (bands.size(), 1u);
    EXPECT_EQ (bands[0].type, 0);
    // 0.05 octave allows about 1932 to 2071 Hz, slightly more than one step of the grid, as a band
    // can only sit near a grid point here.
    EXPECT_NEAR (std::log2 (bands[0].frequencyHz / 2000.0f), 0.0f, 0.05f);
    EXPECT_LT (bands[0].gainDb, -3.0f);
}

TEST (MatchFitting, QuietPointsNeverAttractABand)
{
    // The dip sits between 8 and 10 kHz, outside the level-alignment range, so only the floor decides.
    struct Case { float voiceDipDb; bool expectBand; };
    for (const auto c : { Case { -50.0f, false }, Case { -30.0f, true } })
    {
        const auto freqs = panelFrequencies();
        std::vector<float> voice (freqs.size()), reference (freqs.size(), 0.0f);
        // Within 0.12 octave of 9 kHz, about 8280 to 9780 Hz, the voice lies 50 or 30 dB below its
        // maximum of 0 dB. The deeper dip falls under the floor and is ignored, the other is a
        // real difference that needs a boost.
        for (size_t i = 0; i < freqs.size(); ++i)
            voice[i] = std::abs (std::log2 (freqs[i] / 9000.0f)) < 0.12f ? c.voiceDipDb : 0.0f;

        const auto bands = computeMatchBands (voice, reference, freqs, 12, 1.0f, sampleRate);
        const bool bandNear9k = std::any_of (bands.begin(), bands.end(), [] (const MatchBand& b)
            { return b.type == 0 && b.gainDb > 0.0f && std::abs (std::log2 (b.frequencyHz / 9000.0f)) < 0.2f; });
        EXPECT_EQ (bandNear9k, c.expectBand) << c.voiceDipDb;
        // Outside the dip the curves are identical, so once it is ignored nothing else may bring a
        // band.
        if (! c.expectBand)
            EXPECT_TRUE (bands.empty());
    }
}

TEST (MatchFitting, AmountScalesTheGainsAndDropsTheSmallOnes)
{
    const auto freqs = panelFrequencies();
    const std::vector<float> voice (freqs.size(), -20.0f);
    // The second bump is small on purpose: at an amount of 0.25 a gain of 1.1 dB becomes 0.275 dB,
    // under the 0.3 dB limit, while 6 dB becomes 1.5 dB and stays.
    const auto reference = referenceFor (freqs, [] (float hz)
        { return -20.0f + bump (hz, 200.0f, 0.5f, 6.0f) + bump (hz, 3000.0f, 0.3f, -1.1f); });

    const auto full = computeMatchBands (voice, reference, freqs, 12, 1.0f, sampleRate);
    ASSERT_GE (full.size(), 2u);

    for (float amount : { 0.0f, 0.25f, 0.5f, 0.8f })
    {
        // Builds the expected list from the full-amount result: scale the gains, then drop those
        // under 0.3 dB. The amount must therefore act after the search. If it scaled the
        // difference first, smaller peaks could go unfound and the bands would change.
        std::vector<MatchBand> expected;
        for (auto b : full)
        {
            b.gainDb *= amount;
            if (std::abs (b.gainDb) >= 0.3f)
                expected.push_back (b);
        }

        const auto scaled = computeMatchBands (voice, reference, freqs, 12, amount, sampleRate);
        ASSERT_EQ (scaled.size(), expected.size()) << amount;
        for (size_t i = 0; i < scaled.size(); ++i)
        {
            EXPECT_EQ (scaled[i].type, expected[i].type);
            EXPECT_FLOAT_EQ (scaled[i].frequencyHz, expected[i].frequencyHz);
            EXPECT_NEAR (scaled[i].gainDb, expected[i].gainDb, 1.0e-5f) << amount;
        }
    }

    EXPECT_TRUE (computeMatchBands (voice, reference, freqs, 12, 0.0f, sampleRate).empty());
    // NaN as the amount counts as nothing to apply, so no NaN gain can reach a band.
    EXPECT_TRUE (computeMatchBands (voice, reference, freqs, 12, std::nanf (""), sampleRate).empty());
}

TEST (MatchFitting, RefinementFindsTheBestGainForTheBandsShape)
{
    // A one-point dip of 10 dB: the narrowest Bell is still wider than it, so its peak's depth is
    // too deep a gain; the fit settles where the whole curve is matched best.
    const auto freqs = panelFrequencies();
    // Grid point 110 is about 746 Hz, far from the shelf ranges, so the band has to be a Bell.
    const size_t dip = 110;
    std::vector<float> voice (freqs.size(), -20.0f), reference (freqs.size(), -20.0f);
    reference[dip] = -30.0f;

    std::vector<float> target;
    const auto bands = computeMatchBands (voice, reference, freqs, 1, 1.0f, sampleRate, &target);
    ASSERT_EQ (bands.size(), 1u);
    ASSERT_EQ (bands[0].type, 0);
    ASSERT_FLOAT_EQ (bands[0].frequencyHz, freqs[dip]);

    // RMS distance between the target and a Bell of the given gain, with the frequency and Q that
    // were proposed. Only the gain varies, which makes this the quantity the refinement should
    // bring down.
    auto misfit = [&] (float gainDb)
    {
        const auto response = matchBandResponseDb ({ 0, bands[0].frequencyHz, gainDb, bands[0].q }, freqs, sampleRate);
        double sum = 0.0;
        for (size_t i = 0; i < freqs.size(); ++i)
            sum += (target[i] - response[i]) * (target[i] - response[i]);
        return std::sqrt (sum / (double) freqs.size());
    };

    // Tries the gains from -12 to 0 dB in steps of 0.05 dB. Starting from the misfit at zero gain
    // covers that end even if the added-up float steps pass it.
    double best = misfit (0.0f);
    for (float g = -12.0f; g <= 0.0f; g += 0.05f)
        best = std::min (best, misfit (g));

    // Makes sure the test can tell the difference: if the peak's own depth fitted nearly as well,
    // an unrefined gain would pass too.
    ASSERT_GT (misfit (target[dip]), 1.2 * best) << "the peak's own depth is a poor fit here";
    // The 1 % margin allows for the refinement and this scan stopping at slightly different gains.
    EXPECT_LE (misfit (bands[0].gainDb), 1.01 * best) << bands[0].gainDb;
}

TEST (MatchFitting, ReferenceFarBelowItsOwnMaximumNeverAttractsABand)
{
    // A lossy reference cut off above 12 kHz: there it is 70 dB below its maximum, not a darker mix.
    const auto freqs = panelFrequencies();
    std::vector<float> voice (freqs.size(), -20.0f), reference (freqs.size());
    for (size_t i = 0; i < freqs.size(); ++i)
        reference[i] = freqs[i] > 12000.0f ? -90.0f : -20.0f;

    std::vector<float> target;
    EXPECT_TRUE (computeMatchBands (voice, reference, freqs, 12, 1.0f, sampleRate, &target).empty());
    ASSERT_EQ (target.size(), freqs.size());
    // The target must be exactly 0 above 12 kHz, not a limited -24 dB, so ignored points look like
    // a perfect match to whoever draws or fits the curve.
    for (size_t i = 0; i < freqs.size(); ++i)
        EXPECT_EQ (target[i], 0.0f) << freqs[i];
}

TEST (MatchFitting, DifferencesBeyond24DecibelsCountAs24)
{
    // Regions between 8.5 and 9.5 kHz, outside the level alignment, both spectra above their floors.
    for (const auto [regionDb, expected] : { std::pair { 40.0f, 24.0f }, std::pair { -30.0f, -24.0f } })
    {
        const auto freqs = panelFrequencies();
        std::vector<float> voice (freqs.size(), -20.0f), reference (freqs.size(), -20.0f);
        for (size_t i = 0; i < freqs.size(); ++i)
            if (freqs[i] > 8500.0f && freqs[i] < 9500.0f)
                reference[i] = -20.0f + regionDb;

        std::vector<float> target;
        computeMatchBands (voice, reference, freqs, 12, 1.0f, sampleRate, &target);
        ASSERT_EQ (target.size(), freqs.size());
        // Dereferencing these needs a target that is not empty, which the size check above
        // ensures.
        const auto [lowest, highest] = std::minmax_element (target.begin(), target.end());
        // Looks at the extreme on the region's side for the limit, and at the opposite one for 0,
        // which shows that the rest of the curve did not move.
        EXPECT_FLOAT_EQ (regionDb > 0.0f ? *highest : *lowest, expected) << regionDb;
        EXPECT_FLOAT_EQ (regionDb > 0.0f ? *lowest : *highest, 0.0f) << regionDb;
    }
}

TEST (MatchFitting, FitsADifferenceMadeOfBands)
{
    const auto freqs = panelFrequencies();
    std::vector<float> voice (freqs.size(), -30.0f), reference (freqs.size());
    // The difference is the sum of three real band responses, so a close fit is known to exist
    // within the budget of 12. The search may still choose other bands, so the test judges the
    // remaining error and not the list.
    for (size_t i = 0; i < freqs.size(); ++i)
        reference[i] = -30.0f + responseDb (0, 250.0f, 1.0f, 5.0f, freqs[i])
                              + responseDb (0, 3000.0f, 2.0f, -4.0f, freqs[i])
                              + responseDb (2, 8000.0f, 0.71f, 3.0f, freqs[i]);

    std::vector<float> target;
    const auto bands = computeMatchBands (voice, reference, freqs, 12, 1.0f, sampleRate, &target);
    ASSERT_FALSE (bands.empty());
    EXPECT_LE (bands.size(), 12u);

    // Compare shapes: the alignment leaves an offset that no band needs to model.
    std::vector<float> before, after;
    for (size_t i = 0; i < freqs.size(); ++i)
    {
        // Leaves out both ends of the grid and keeps 40 Hz to 16 kHz for the comparison.
        if (freqs[i] < 40.0f || freqs[i] > 16000.0f)
            continue;
        before.push_back (target[i]);
        after.push_back (target[i] - proposalsResponseDb (bands, freqs[i]));
    }

    EXPECT_LT (rmsAboutMean (after), 0.4);
    // The remaining spread must be under 0.4 dB and under a fifth of what it was. If the original
    // spread is 1.5 dB, the second limit is the stricter one at 0.3 dB.
    EXPECT_LT (rmsAboutMean (after), 0.2 * rmsAboutMean (before));
}

} // namespace
