/*
 * Tests the 512-point real FFT against a plain DFT in double precision. Each signal from cases()
 * goes through three checks: the forward transform alone, the inverse alone on the reference
 * spectrum, and both in a row. The inverse is not normalised, so its results are divided by
 * inverseGain before they are compared. A separate test covers the imaginary parts of the first
 * and last bins.
 */
#include "engine/RealFft512.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using ferrin::RealFft512;

namespace
{
constexpr int n = RealFft512::size;
constexpr int bins = RealFft512::numBins;
constexpr double twoPi = 6.283185307179586476925286766559;

struct Spectrum
{
    std::vector<double> re, im;
};

// Reference: the plain O(N^2) DFT in double precision.
Spectrum referenceDft (const std::vector<float>& x)
{
    // Both vectors start at zero, which the sums below rely on.
    Spectrum s { std::vector<double> (bins), std::vector<double> (bins) };

    for (int k = 0; k < bins; ++k)
        for (int t = 0; t < n; ++t)
        {
            // Reducing k * t modulo n keeps the angle within one turn, where cos and sin lose no
            // accuracy to a large argument. For k = 256 and t = 3, 768 becomes 256, half a turn.
            // The largest product, 256 * 511, fits an int.
            const double angle = -twoPi * (double) ((k * t) % n) / (double) n;
            s.re[(size_t) k] += (double) x[(size_t) t] * std::cos (angle);
            s.im[(size_t) k] += (double) x[(size_t) t] * std::sin (angle);
        }

    return s;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Case
{
    std::string name;
    std::vector<float> signal;
};

std::vector<Case> cases()
{
    std::vector<Case> list;

    for (int position : { 0, 1, 255, 256, 511 })
    {
        std::vector<float> impulse ((size_t) n, 0.0f);
        impulse[(size_t) position] = 1.0f;
        list.push_back ({ "impulse_at_" + std::to_string (position), impulse });
    }

    // Bin-centred sines (incl. the Nyquist cosine) and one between bins, which leaks into all bins.
    for (double cycles : { 1.0, 37.0, 128.0, 255.0, 256.0, 100.5 })
    {
        // The phase of 0.3 gives the sines both real and imaginary parts. At 256 cycles the
        // samples alternate between plus and minus cos(0.3), about 0.955.
        std::vector<float> sine ((size_t) n);
        for (int t = 0; t < n; ++t)
            sine[(size_t) t] = (float) std::cos (twoPi * cycles * (double) t / (double) n + 0.3);
        // Multiplying by ten keeps the decimal point out of the name: 100.5 cycles become
        // sine_1005.
        list.push_back ({ "sine_" + std::to_string ((int) (cycles * 10.0)), sine });
    }

    std::vector<float> constant ((size_t) n, 0.75f);
    list.push_back ({ "constant", constant });

    for (unsigned seed : { 1u, 2u, 3u })
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> noise ((size_t) n);
        for (auto& v : noise)
            v = dist (rng);
        list.push_back ({ "random_" + std::to_string (seed), noise });
    }

    return list;
}

double peakOf (const std::vector<float>& x)
{
    double p = 0.0;
    for (float v : x)
        p = std::max (p, (double) std::abs (v));
    return p;
}
} // namespace

class RealFft512Test : public ::testing::TestWithParam<Case>
{
protected:
    RealFft512 fft;
};

TEST_P (RealFft512Test, ForwardMatchesDoublePrecisionDft)
{
    const auto& x = GetParam().signal;
    const auto expected = referenceDft (x);

    std::vector<float> re ((size_t) bins), im ((size_t) bins);
    fft.forward (x.data(), re.data(), im.data());

    // Float rounding grows with the signal's energy: allow a few ulps of sum |x|.
    double sumAbs = 0.0;
    for (float v : x)
        sumAbs += std::abs (v);
    // No bin can exceed sum |x|, so it sets the scale: an impulse allows about 1.1e-6, the
    // constant signal with its sum of 384 about 3.8e-4.
    const double tolerance = 1.0e-6 * sumAbs + 1.0e-7;

    for (int k = 0; k < bins; ++k)
    {
        EXPECT_NEAR (re[(size_t) k], expected.re[(size_t) k], tolerance) << "bin " << k;
        EXPECT_NEAR (im[(size_t) k], expected.im[(size_t) k], tolerance) << "bin " << k;
    }
}

TEST_P (RealFft512Test, InverseOfReferenceSpectrumGivesSignalTimesSize)
{
    const auto& x = GetParam().signal;
    // Starting from the reference keeps the inverse independent of forward; in a round trip,
    // matching errors in the two could cancel out.
    const auto spectrum = referenceDft (x);

    std::vector<float> re ((size_t) bins), im ((size_t) bins), y ((size_t) n, 0.0f);
    for (int k = 0; k < bins; ++k)
    {
        re[(size_t) k] = (float) spectrum.re[(size_t) k];
        im[(size_t) k] = (float) spectrum.im[(size_t) k];
    }

    fft.inverse (re.data(), im.data(), y.data());

    const double tolerance = 1.0e-5 * peakOf (x) + 1.0e-7;

    for (int t = 0; t < n; ++t)
        EXPECT_NEAR (y[(size_t) t] / RealFft512::inverseGain, x[(size_t) t], tolerance) << "sample " << t;
}

TEST_P (RealFft512Test, RoundTripRestoresSignal)
{
    const auto& x = GetParam().signal;
    std::vector<float> re ((size_t) bins), im ((size_t) bins), y ((size_t) n, 0.0f);

    fft.forward (x.data(), re.data(), im.data());
    fft.inverse (re.data(), im.data(), y.data());

    const double tolerance = 1.0e-5 * peakOf (x) + 1.0e-7;

    for (int t = 0; t < n; ++t)
        EXPECT_NEAR (y[(size_t) t] / RealFft512::inverseGain, x[(size_t) t], tolerance) << "sample " << t;
}

INSTANTIATE_TEST_SUITE_P (Signals, RealFft512Test, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& c) { return c.param.name; });

// A real signal's spectrum has no imaginary part at DC and Nyquist; stray values there (rounding
// in an accumulated product) must not leak into the time signal.
TEST (RealFft512Edge, InverseIgnoresImaginaryPartsOfDcAndNyquist)
{
    RealFft512 fft;
    std::vector<float> re ((size_t) bins, 0.0f), im ((size_t) bins, 0.0f), y ((size_t) n, 1.0f);
    // This is the spectrum of a constant 1, the value expected at each sample below.
    re[0] = (float) n;
    // Used by mistake, values of this size would shift the output by up to about 0.01, far beyond
    // the tolerance of 1.0e-6.
    im[0] = 5.0f;
    im[(size_t) bins - 1] = -3.0f;

    fft.inverse (re.data(), im.data(), y.data());

    for (int t = 0; t < n; ++t)
        EXPECT_NEAR (y[(size_t) t] / RealFft512::inverseGain, 1.0, 1.0e-6) << "sample " << t;
}
