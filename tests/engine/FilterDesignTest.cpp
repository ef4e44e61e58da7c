#include "engine/FilterDesign.h"
#include "support/TestBands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace ferrin;
using ferrin::testing::makeBand;

namespace
{
constexpr double pi = 3.14159265358979323846;

const char* typeName (int type)
{
    static const char* names[] = { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Band Pass", "Tilt Shelf" };
    return names[type];
}

double toDb (double magnitude) { return 20.0 * std::log10 (std::max (magnitude, 1.0e-30)); }

// In-place iterative radix-2 FFT in double precision, so the measurement adds no error of its own.
void fftInPlace (std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    std::vector<std::complex<double>> twiddles (n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        twiddles[k] = std::polar (1.0, -2.0 * pi * (double) k / (double) n);

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const size_t step = n / length;
        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto t = twiddles[k * step] * data[start + k + length / 2];
                data[start + k + length / 2] = data[start + k] - t;
                data[start + k] += t;
            }
    }
}

// Samples for the impulse response to fall below about 1e-12 of its start: the slowest pole of
// the cascade sets the time constant; repeated poles (Band Pass) need extra room for their n^k rise.
size_t impulseLengthFor (const std::vector<SectionCoefficients>& sections)
{
    double slowestTau = 1.0;

    for (const auto& c : sections)
    {
        const double g = c.g;
        std::vector<std::complex<double>> poles;

        if (c.firstOrder)
            poles.push_back (-1.0);
        else
        {
            const std::complex<double> root = std::sqrt (std::complex<double> (c.k * (double) c.k - 4.0, 0.0));
            poles.push_back ((-(double) c.k + root) * 0.5);
            poles.push_back ((-(double) c.k - root) * 0.5);
        }

        for (const auto& s : poles)
        {
            const double radius = std::abs ((1.0 + g * s) / (1.0 - g * s));
            slowestTau = std::max (slowestTau, -1.0 / std::log (radius));
        }
    }

    const double wanted = slowestTau * (28.0 + 4.0 * (double) sections.size()) + 4096.0;
    size_t length = 4096;
    while ((double) length < wanted && length < ((size_t) 1 << 22))
        length <<= 1;
    return length;
}

struct FilterCase
{
    float frequencyHz;
    float q;
    float gainDb;
};
} // namespace

//==============================================================================
// bandMagnitude must be the response of the real cascade of filter steps. For each case the
// impulse response of the cascade is run long enough to decay (length from the slowest pole, see
// impulseLengthFor, up to 2^22 samples for very low, very narrow bands), transformed with a
// double-precision FFT and compared with bandMagnitude at exact FFT bin frequencies, log-spaced
// from 1 Hz to 0.4999 of the rate plus the bins around the band frequency.
TEST (FilterDesign, BandMagnitudeMatchesMeasuredResponseOfTheCascade)
{
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
    // Below 10 Hz, very narrow, very wide (Q under 0.1), ordinary, above 0.49 of the rate (set per rate).
    const FilterCase cases[] = {
        { 4.0f, 0.707f, 9.0f },
        { 60.0f, 45.0f, -12.0f },
        { 1000.0f, 0.05f, 15.0f },
        { 3500.0f, 3.0f, -6.0f },
        { 12000.0f, 12.0f, 18.0f },
        { -1.0f, 1.2f, 6.0f },   // -1: 0.495 of the rate
    };

    int comparedBins = 0;

    for (const double fs : sampleRates)
        for (int type = 0; type < 8; ++type)
            for (int slope = 0; slope < numSlopes; ++slope)
                for (const auto& fc : cases)
                {
                    const float frequency = fc.frequencyHz < 0.0f ? (float) (0.495 * fs) : fc.frequencyHz;
                    const auto band = makeBand (type, frequency, fc.gainDb, fc.q, slope);
                    SCOPED_TRACE (std::string (typeName (type)) + " slope " + std::to_string (slopeForIndex (slope))
                                  + " f " + std::to_string (frequency) + " Q " + std::to_string (fc.q)
                                  + " gain " + std::to_string (fc.gainDb) + " fs " + std::to_string (fs));

                    std::vector<SectionCoefficients> sections;
                    for (int j = 0; j < sectionCount (band); ++j)
                        sections.push_back (designBandSection (band, fs, j, fc.gainDb));

                    const size_t length = impulseLengthFor (sections);
                    std::vector<SectionState> states (sections.size());
                    std::vector<std::complex<double>> spectrum (length);
                    double tailEnergy = 0.0, totalEnergy = 0.0;

                    for (size_t n = 0; n < length; ++n)
                    {
                        float x = n == 0 ? 1.0f : 0.0f;
                        for (size_t j = 0; j < sections.size(); ++j)
                            x = processSection (sections[j], states[j], x);

                        ASSERT_TRUE (std::isfinite (x));
                        spectrum[n] = x;
                        totalEnergy += (double) x * x;
                        if (n >= length - length / 8)
                            tailEnergy += (double) x * x;
                    }

                    // The response must really have died out, else the comparison below means nothing.
                    ASSERT_LT (tailEnergy, 1.0e-14 * totalEnergy + 1.0e-30);

                    fftInPlace (spectrum);

                    std::vector<size_t> bins;
                    const double binHz = fs / (double) length;
                    const double lowest = std::max (1.0, binHz), highest = 0.4999 * fs;
                    for (int i = 0; i < 160; ++i)
                        bins.push_back ((size_t) std::lround (lowest * std::pow (highest / lowest, i / 159.0) / binHz));
                    const auto centre = (long) std::lround (std::max (frequency, 10.0f) / binHz);
                    for (long d = -8; d <= 8; ++d)
                        bins.push_back ((size_t) std::max (1L, centre + d));

                    for (const size_t bin : bins)
                    {
                        const double f = (double) bin * binHz;
                        if (f < 1.0 || f > highest)
                            continue;

                        const double expectedDb = toDb (bandMagnitude (band, fs, (float) f, fc.gainDb));
                        if (expectedDb < -60.0)
                            continue;

                        // Single-precision rounding inside deep stop bands of steep or narrow 10-60 Hz
                        // cuts reaches about 0.02 dB at -60 dB; everywhere above -50 dB it stays in 0.01 dB.
                        const double tolerance = expectedDb >= -50.0 ? 0.01 : 0.025;
                        const double measuredDb = toDb (std::abs (spectrum[bin]));
                        ASSERT_NEAR (measuredDb, expectedDb, tolerance) << "at " << f << " Hz";
                        ++comparedBins;
                    }
                }

    EXPECT_GT (comparedBins, 100000);
}

//==============================================================================
TEST (FilterDesign, SlopesOrdersAndSectionCountsFollowTheTable)
{
    EXPECT_EQ (slopeForIndex (-1), 6);
    EXPECT_EQ (slopeForIndex (9), 96);

    struct Row { int slopeIndex, order, cascadeSections, bandPassOrder, bandPassSections; };
    const Row rows[] = {
        { -3, 1, 1, 1, 1 }, { 0, 1, 1, 1, 1 }, { 1, 2, 1, 2, 2 }, { 2, 3, 2, 3, 3 }, { 3, 4, 2, 4, 4 },
        { 4, 6, 3, 6, 6 }, { 5, 8, 4, 8, 8 }, { 6, 12, 6, 8, 8 }, { 7, 16, 8, 8, 8 }, { 12, 16, 8, 8, 8 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("slope index " + std::to_string (row.slopeIndex));

        for (int type : { bandTypeLowShelf, bandTypeHighShelf, bandTypeLowCut, bandTypeHighCut, bandTypeTiltShelf })
        {
            const auto band = makeBand (type, 1000.0f, 0.0f, 1.0f, row.slopeIndex);
            EXPECT_EQ (filterOrder (band), row.order) << typeName (type);
            EXPECT_EQ (sectionCount (band), row.cascadeSections) << typeName (type);

            // Odd orders start with the one first-order section.
            for (int j = 0; j < sectionCount (band); ++j)
                EXPECT_EQ (designBandSection (band, 48000.0, j, 3.0f).firstOrder, j == 0 && row.order % 2 == 1);
        }

        const auto bandPass = makeBand (bandTypeBandPass, 1000.0f, 0.0f, 1.0f, row.slopeIndex);
        EXPECT_EQ (filterOrder (bandPass), row.bandPassOrder);
        EXPECT_EQ (sectionCount (bandPass), row.bandPassSections);

        EXPECT_EQ (sectionCount (makeBand (bandTypeBell, 1000.0f, 0.0f, 1.0f, row.slopeIndex)), 1);
        EXPECT_EQ (sectionCount (makeBand (bandTypeNotch, 1000.0f, 0.0f, 1.0f, row.slopeIndex)), 1);
    }
}

TEST (FilterDesign, SectionQCarriesTheBandQ)
{
    // 12 dB/oct: one section whose Q is the band's to within 0.001 %.
    for (int type : { bandTypeLowShelf, bandTypeHighShelf, bandTypeLowCut, bandTypeHighCut, bandTypeTiltShelf })
        for (float q : { 0.5f, 0.71f, 2.0f, 8.0f })
        {
            const auto c = designBandSection (makeBand (type, 800.0f, 0.0f, q, 1), 48000.0, 0, 0.0f);
            EXPECT_NEAR (1.0f / c.k, q, q * 1.0e-5f) << typeName (type) << " Q " << q;
        }

    // 18 dB/oct cut: first-order section then one with Q = 1.0 * Q / 0.7071.
    const auto cut = makeBand (bandTypeLowCut, 800.0f, 0.0f, 2.0f, 2);
    EXPECT_TRUE (designBandSection (cut, 48000.0, 0, 0.0f).firstOrder);
    EXPECT_NEAR (1.0f / designBandSection (cut, 48000.0, 1, 0.0f).k, 2.0f / 0.7071f, 1.0e-4f);

    // Cut sections keep their Q within 0.3 ... 20, shelf sections within 0.1 ... 30.
    EXPECT_NEAR (1.0f / designBandSection (makeBand (bandTypeHighCut, 800.0f, 0.0f, 100.0f, 1), 48000.0, 0, 0.0f).k, 20.0f, 1.0e-4f);
    EXPECT_NEAR (1.0f / designBandSection (makeBand (bandTypeHighCut, 800.0f, 0.0f, 0.01f, 1), 48000.0, 0, 0.0f).k, 0.3f, 1.0e-5f);
    EXPECT_NEAR (1.0f / designBandSection (makeBand (bandTypeLowShelf, 800.0f, 0.0f, 100.0f, 1), 48000.0, 0, 0.0f).k, 30.0f, 1.0e-3f);
}

TEST (FilterDesign, OutOfRangeFrequencyAndQAreHeldAtTheirLimits)
{
    struct Row { float frequencyHz, q, equivalentFrequencyHz, equivalentQ; };
    const double fs = 48000.0;
    const Row rows[] = {
        { 3.0f, 1.0f, 10.0f, 1.0f },
        { 0.0f, 1.0f, 10.0f, 1.0f },
        { 30000.0f, 1.0f, (float) (0.49 * fs), 1.0f },
        { 1000.0f, 0.01f, 1000.0f, 0.1f },
        { 1000.0f, 500.0f, 1000.0f, 30.0f },
    };

    for (const auto& row : rows)
        for (int type = 0; type < 8; ++type)
        {
            const auto band = makeBand (type, row.frequencyHz, 6.0f, row.q, 3);
            const auto equivalent = makeBand (type, row.equivalentFrequencyHz, 6.0f, row.equivalentQ, 3);

            for (int j = 0; j < sectionCount (band); ++j)
            {
                const auto a = designBandSection (band, fs, j, 6.0f);
                const auto b = designBandSection (equivalent, fs, j, 6.0f);
                EXPECT_EQ (a.g, b.g);
                EXPECT_EQ (a.k, b.k);
                EXPECT_EQ (a.m1, b.m1);
            }
        }

    // The response itself is evaluated at no less than 1 Hz and no more than 0.4999 of the rate.
    const auto cut = makeBand (bandTypeLowCut, 100.0f, 0.0f, 1.0f, 0);
    EXPECT_EQ (bandMagnitude (cut, fs, 0.0f, 0.0f), bandMagnitude (cut, fs, 1.0f, 0.0f));
    EXPECT_EQ (bandMagnitude (cut, fs, 40000.0f, 0.0f), bandMagnitude (cut, fs, (float) (0.4999 * fs), 0.0f));
}

//==============================================================================
TEST (FilterDesign, AnalyticLandmarks)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE ("fs " + std::to_string (fs));

        // A Bell reaches its gain at its frequency.
        for (float gain : { -24.0f, -6.0f, 3.0f, 18.0f })
            for (float q : { 0.3f, 1.0f, 10.0f })
                for (float f : { 40.0f, 1000.0f, 15000.0f })
                    EXPECT_NEAR (toDb (bandMagnitude (makeBand (bandTypeBell, f, gain, q, 1), fs, f, gain)), gain, 1.0e-3)
                        << "Bell " << f << " Hz Q " << q;

        for (int slope = 0; slope < numSlopes; ++slope)
        {
            SCOPED_TRACE ("slope " + std::to_string (slopeForIndex (slope)));

            for (float gain : { -15.0f, 9.0f })
            {
                // Shelves reach their full gain far from the corner; the tilt reaches half of it on each side.
                // Corners at 150 Hz: 1 Hz and 20 kHz are both more than two decades away.
                const auto lowShelf = makeBand (bandTypeLowShelf, 150.0f, gain, 0.71f, slope);
                const auto highShelf = makeBand (bandTypeHighShelf, 150.0f, gain, 0.71f, slope);
                const auto tilt = makeBand (bandTypeTiltShelf, 150.0f, gain, 0.71f, slope);
                EXPECT_NEAR (toDb (bandMagnitude (lowShelf, fs, 1.0f, gain)), gain, 0.02);
                EXPECT_NEAR (toDb (bandMagnitude (lowShelf, fs, 20000.0f, gain)), 0.0, 0.02);
                EXPECT_NEAR (toDb (bandMagnitude (highShelf, fs, 20000.0f, gain)), gain, 0.02);
                EXPECT_NEAR (toDb (bandMagnitude (highShelf, fs, 1.0f, gain)), 0.0, 0.02);
                EXPECT_NEAR (toDb (bandMagnitude (tilt, fs, 1.0f, gain)), -0.5 * gain, 0.02);
                EXPECT_NEAR (toDb (bandMagnitude (tilt, fs, 20000.0f, gain)), 0.5 * gain, 0.02);
            }

            // Butterworth cuts with the default Q are 3 dB down at the corner.
            EXPECT_NEAR (toDb (bandMagnitude (makeBand (bandTypeLowCut, 500.0f, 0.0f, 0.7071f, slope), fs, 500.0f, 0.0f)), -3.0103, 0.01);
            EXPECT_NEAR (toDb (bandMagnitude (makeBand (bandTypeHighCut, 500.0f, 0.0f, 0.7071f, slope), fs, 500.0f, 0.0f)), -3.0103, 0.01);

            // A Band Pass peaks at unity at its frequency, whatever the slope and Q.
            for (float q : { 0.2f, 1.0f, 8.0f })
            {
                const auto bandPass = makeBand (bandTypeBandPass, 2000.0f, 0.0f, q, slope);
                EXPECT_NEAR (bandMagnitude (bandPass, fs, 2000.0f, 0.0f), 1.0f, 1.0e-4f) << "Q " << q;
                for (float f = 20.0f; f < 20000.0f; f *= 1.05f)
                    EXPECT_LE (bandMagnitude (bandPass, fs, f, 0.0f), 1.0f + 1.0e-4f) << f << " Hz";
            }
        }

        // A Notch removes its frequency.
        EXPECT_LT (toDb (bandMagnitude (makeBand (bandTypeNotch, 1000.0f, 0.0f, 2.0f, 1), fs, 1000.0f, 0.0f)), -80.0);
    }
}

TEST (FilterDesign, BandPassWidthStopsAtItsFloorForVeryLowQ)
{
    // Each of the N identical sections is a band-pass of damping k = 1 / max (u Q, 0.05) with
    // u = sqrt (2^(1/N) - 1) and Q held at 0.1 or more; many sections with a tiny Q meet the
    // floor and keep a finite, fixed width there instead of flattening out further.
    struct Row { int slopeIndex; float q; double k; };
    const auto u = [] (int n) { return std::sqrt (std::pow (2.0, 1.0 / n) - 1.0); };
    const Row rows[] = {
        { 5, 0.1f, 20.0 },                          // 8 sections: u Q = 0.030, on the floor
        { 5, 0.0f, 20.0 },                          // Q 0 is held at 0.1 first
        { 4, 0.12f, 20.0 },                         // 6 sections: u Q = 0.042
        { 2, 0.15f, 1.0 / (u (3) * 0.15) },         // 3 sections: u Q = 0.077, above the floor
        { 0, 0.1f, 10.0 },                          // one section: u = 1
    };
    const double fs = 48000.0;
    const float centre = 1000.0f;

    for (const auto& row : rows)
    {
        const auto band = makeBand (bandTypeBandPass, centre, 0.0f, row.q, row.slopeIndex);
        const int n = sectionCount (band);
        const double g = std::tan (pi * centre / fs);

        for (float f : { 20.0f, 100.0f, 400.0f, 1000.0f, 2500.0f, 10000.0f, 20000.0f })
        {
            const double h = std::tan (pi * f / fs) / g;
            const double section = row.k * h / std::hypot (1.0 - h * h, row.k * h);
            const float measured = bandMagnitude (band, fs, f, 0.0f);

            ASSERT_TRUE (std::isfinite (measured)) << "slope " << row.slopeIndex << " Q " << row.q << " at " << f;
            EXPECT_NEAR (toDb (measured), toDb (std::pow (section, n)), 0.01)
                << "slope " << row.slopeIndex << " Q " << row.q << " at " << f << " Hz";
        }
    }
}

TEST (FilterDesign, NeutralSectionsAndFlatBandsPassUnchanged)
{
    const double fs = 48000.0;

    for (int type = 0; type < 8; ++type)
    {
        auto band = makeBand (type, 700.0f, 8.0f, 2.0f, 4);

        // Sections past the count, and every section of an inactive band, are pass-through.
        for (int j = sectionCount (band); j < maxSectionsPerBand; ++j)
        {
            const auto c = designBandSection (band, fs, j, 8.0f);
            EXPECT_EQ (c.m0, 1.0f); EXPECT_EQ (c.m1, 0.0f); EXPECT_EQ (c.m2, 0.0f);
        }

        band.active = false;
        EXPECT_EQ (bandMagnitude (band, fs, 700.0f, 8.0f), 1.0f);
        for (int j = 0; j < maxSectionsPerBand; ++j)
        {
            const auto c = designBandSection (band, fs, j, 8.0f);
            EXPECT_EQ (c.m0, 1.0f); EXPECT_EQ (c.m1, 0.0f); EXPECT_EQ (c.m2, 0.0f); EXPECT_FALSE (c.firstOrder);
        }
    }

    // Gain 0 dB leaves gain types flat.
    for (int type : { bandTypeBell, bandTypeLowShelf, bandTypeHighShelf, bandTypeTiltShelf })
        for (int slope = 0; slope < numSlopes; ++slope)
            for (float f = 5.0f; f < 24000.0f; f *= 1.3f)
                EXPECT_NEAR (bandMagnitude (makeBand (type, 300.0f, 0.0f, 3.0f, slope), fs, f, 0.0f), 1.0f, 1.0e-5f)
                    << typeName (type) << " slope " << slope << " at " << f;
}

TEST (FilterDesign, StepVariantsAgree)
{
    // The stereo step and svfTick must give exactly what the one-channel section step gives, so
    // the engine can mix them without the paths drifting apart.
    const double fs = 48000.0;
    const auto bell = designBandSection (makeBand (bandTypeBell, 1200.0f, 7.0f, 2.0f, 1), fs, 0, 7.0f);
    const auto firstOrder = designBandSection (makeBand (bandTypeHighShelf, 3000.0f, -5.0f, 1.0f, 2), fs, 0, -5.0f);
    ASSERT_TRUE (firstOrder.firstOrder);

    for (const auto& c : { bell, firstOrder })
    {
        SectionState mono, left, right;
        uint32_t seed = 1;
        for (int n = 0; n < 2000; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const float x = (float) (seed >> 8) / 8388608.0f - 1.0f;
            float l = x, r = x;
            processSectionStereo (c, left, right, l, r);
            const float m = processSection (c, mono, x);
            ASSERT_EQ (l, m);
            ASSERT_EQ (r, m);
        }
    }

    struct Row { int output; float m0, m1Factor, m2; };
    const Row rows[] = { { svfBandPass, 0.0f, 1.0f, 0.0f }, { svfLowPass, 0.0f, 0.0f, 1.0f }, { svfHighPass, 1.0f, -1.0f, -1.0f } };
    for (const auto& row : rows)
    {
        SectionCoefficients c;
        c.g = 0.2f; c.k = 0.5f; c.m0 = row.m0; c.m1 = row.m1Factor * c.k; c.m2 = row.m2;
        SectionState a, b;
        for (int n = 0; n < 500; ++n)
        {
            const float x = std::sin (0.05f * (float) n) + (n == 0 ? 1.0f : 0.0f);
            EXPECT_NEAR (svfTick (a, x, c.g, c.k, row.output), processSection (c, b, x), 1.0e-6f) << "output " << row.output;
        }
    }
}
