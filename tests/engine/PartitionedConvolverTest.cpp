#include "engine/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace ferrin;

namespace
{
constexpr int latency = PartitionedConvolver::blockSize;

// Uniform noise in -1 to 1 under an exponential envelope; the default decay of 0 leaves it flat.
// The same seed gives the same sequence, so two signals that must differ need different seeds.
std::vector<float> noise (size_t length, unsigned seed, float decayPerSample = 0.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (size_t i = 0; i < length; ++i)
        v[i] = dist (rng) * std::exp (-decayPerSample * (float) i);
    return v;
}

// Direct convolution in double precision.
std::vector<double> convolve (const std::vector<float>& x, const std::vector<float>& h)
{
    // The result is as long as the input; the tail that would ring on after the last input sample
    // is dropped, as the convolver's output is compared over the input's length only.
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        // Early samples have fewer past inputs than the kernel has taps. At n = 2 only taps 0 to 2
        // are used, reading x[2] down to x[0]; without the limit n - m would wrap below zero.
        const size_t taps = std::min (h.size(), n + 1);
        for (size_t m = 0; m < taps; ++m)
            acc += (double) h[m] * (double) x[n - m];
        y[n] = acc;
    }
    return y;
}

// One set of kernel paths in the form loadKernel takes. Index 0 is left to left, 1 right to left,
// 2 left to right and 3 right to right, which is how the expected outputs below combine them.
struct Kernels
{
    std::vector<float> paths[4];
    // These point into this object's own vectors, so a copied Kernels would still refer to the
    // original's samples. Paths that are not used stay null.
    const float* pointers[4] {};

    explicit Kernels (size_t length, unsigned seed, bool trueStereo)
    {
        for (int p = 0; p < 4; ++p)
        {
            if (! trueStereo && (p == 1 || p == 2))
                continue;
            // The decay is scaled to the length: whatever the number of taps, the envelope falls
            // to about e^-4, or 0.018, at the end. The last partitions therefore stay loud enough
            // for an error in them to exceed the tolerances. Each path takes its own seed, seed +
            // p.
            paths[p] = noise (length, seed + (unsigned) p, 4.0f / (float) length);
            pointers[p] = paths[p].data();
        }
    }
};

// Runs the per-sample exchange over the whole input; optional hook before each sample.
template <typename Hook>
void run (PartitionedConvolver& conv, const std::vector<float>& inL, const std::vector<float>& inR,
          std::vector<float>& outL, std::vector<float>& outR, Hook&& beforeSample)
{
    outL.resize (inL.size());
    outR.resize (inL.size());
    for (size_t n = 0; n < inL.size(); ++n)
    {
        // The hook runs between two samples, so a test can load and announce a kernel at any
        // position inside a block.
        beforeSample (n);
        // processSample replaces its arguments with the output, hence the copies of the constant
        // inputs.
        float l = inL[n], r = inR[n];
        conv.processSample (l, r);
        outL[n] = l;
        outR[n] = r;
    }
}

// Largest magnitude, or 0 for an empty vector. The tests scale their tolerances by it, since float
// rounding errors grow with the level of the output.
double peakOf (const std::vector<double>& v)
{
    double p = 0.0;
    for (double x : v) p = std::max (p, std::abs (x));
    return p;
}
} // namespace

//==============================================================================
TEST (PartitionedConvolver, OutputIsTheDirectConvolutionDelayedByOneBlock)
{
    struct Row { int numChannels; bool trueStereo; int kernelLength; };
    // In 256-sample partitions, the last four rows have 1, 3, 5 and 6. Without the first partition
    // that leaves 0, 2, 4 and 5 later ones, so a group is four partitions.
    const Row rows[] = {
        { 1, false, 2048 }, { 1, false, 16384 },
        { 2, false, 2048 }, { 2, false, 4096 }, { 2, false, 8192 }, { 2, false, 16384 },
        { 2, true, 2048 }, { 2, true, 8192 }, { 2, true, 16384 },
        { 2, false, 3000 },   // partial last partition, zero-padded
        // the later partitions go in groups: none, fewer than a group, exactly one, one and a bit
        { 2, true, 256 }, { 1, false, 700 }, { 2, true, 1280 }, { 2, false, 1500 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.numChannels) + " channels, " + (row.trueStereo ? "true stereo, " : "")
                      + std::to_string (row.kernelLength) + " taps");

        PartitionedConvolver conv;
        conv.prepare (row.numChannels);
        Kernels kernels ((size_t) row.kernelLength, 7u + (unsigned) row.kernelLength, row.trueStereo);
        conv.loadKernel (0, kernels.pointers, row.kernelLength, row.trueStereo);
        // Announced before the first sample, the kernel already applies to the first block, so the
        // whole output after the latency can be compared.
        conv.announceKernel (0);

        // Running 3000 samples past the kernel's length means that every tap has met real input
        // well before the end.
        const size_t length = (size_t) row.kernelLength + 3000;
        const auto inL = noise (length, 1), inR = noise (length, 2);
        std::vector<float> outL, outR;
        run (conv, inL, inR, outL, outR, [] (size_t) {});

        std::vector<double> expectedL, expectedR;
        if (row.numChannels == 1)
        {
            expectedL = convolve (inL, kernels.paths[0]);
            expectedR = expectedL;   // mono output is copied to the second channel
        }
        else
        {
            expectedL = convolve (inL, kernels.paths[0]);
            expectedR = convolve (inR, kernels.paths[3]);
            if (row.trueStereo)
            {
                const auto rl = convolve (inR, kernels.paths[1]), lr = convolve (inL, kernels.paths[2]);
                for (size_t n = 0; n < length; ++n) { expectedL[n] += rl[n]; expectedR[n] += lr[n]; }
            }
        }

        // One tolerance serves both channels, taken from the louder one.
        const double tolerance = 1.0e-5 * std::max (peakOf (expectedL), peakOf (expectedR));
        for (size_t n = 0; n < length; ++n)
        {
            // The first block of output has to be silent. The test on n also keeps the unsigned
            // index n - latency from wrapping.
            const double wantL = n >= (size_t) latency ? expectedL[n - latency] : 0.0;
            const double wantR = n >= (size_t) latency ? expectedR[n - latency] : 0.0;
            ASSERT_NEAR (outL[n], wantL, tolerance) << "sample " << n;
            ASSERT_NEAR (outR[n], wantR, tolerance) << "sample " << n;
        }
    }
}

TEST (PartitionedConvolver, PartitionCountFollowsKernelLength)
{
    struct Row { int length, partitions; };
    // The count is the length divided by 256, rounded up and capped at 64: 300 taps need 2
    // partitions, while 20000 would need 79 and are cut to 64. An empty kernel has none.
    for (const Row row : { Row { 2048, 8 }, Row { 16384, 64 }, Row { 20000, 64 }, Row { 300, 2 }, Row { 0, 0 } })
    {
        PartitionedConvolver conv;
        conv.prepare (2);
        // At least one element is allocated, so the row of length 0 still passes valid pointers
        // and tests the length alone.
        std::vector<float> kernel ((size_t) std::max (row.length, 1), 0.5f);
        const float* paths[4] = { kernel.data(), nullptr, nullptr, kernel.data() };
        conv.loadKernel (1, paths, row.length, false);
        EXPECT_EQ (conv.getSlot (1).numPartitions, row.partitions) << row.length;
    }
}

TEST (PartitionedConvolver, UnitImpulseDelaysByExactlyOneBlock)
{
    PartitionedConvolver conv;
    conv.prepare (2);
    // Only the first of the eight partitions holds anything; the other seven are zeros and must
    // add nothing to the delayed input.
    std::vector<float> impulse (2048, 0.0f);
    impulse[0] = 1.0f;
    const float* paths[4] = { impulse.data(), nullptr, nullptr, impulse.data() };
    conv.loadKernel (2, paths, 2048, false);
    conv.announceKernel (2);

    const auto inL = noise (4096, 3), inR = noise (4096, 4);
    std::vector<float> outL, outR;
    run (conv, inL, inR, outL, outR, [] (size_t) {});

    for (size_t n = 0; n < inL.size(); ++n)
    {
        ASSERT_NEAR (outL[n], n >= (size_t) latency ? inL[n - latency] : 0.0f, 1.0e-6f) << n;
        ASSERT_NEAR (outR[n], n >= (size_t) latency ? inR[n - latency] : 0.0f, 1.0e-6f) << n;
    }
}

//==============================================================================
// Kernel changes: silence before the first kernel, the first kernel at once, then a 1024-sample
// linear crossfade per change, beginning one boundary after the one that takes the kernel in;
// kernels announced during a crossfade wait for its end, and a newer announcement replaces an
// older pending one.
TEST (PartitionedConvolver, KernelSwitchingAndCrossfades)
{
    constexpr int taps = 2048;

    // Plain kernels only, then B and D true stereo (switching between the two kinds).
    for (const bool stereoKernels : { false, true })
    {
        SCOPED_TRACE (stereoKernels ? "B and D true stereo" : "plain kernels");
        PartitionedConvolver conv;
        conv.prepare (2);

        const Kernels a (taps, 11, false), b (taps, 21, stereoKernels), c (taps, 31, false), d (taps, 41, stereoKernels);
        const size_t length = 256 * 40;
        const auto inL = noise (length, 5), inR = noise (length, 6);

        const auto outputsOf = [&] (const Kernels& k, bool trueStereo)
        {
            std::array<std::vector<double>, 2> y { convolve (inL, k.paths[0]), convolve (inR, k.paths[3]) };

            if (trueStereo)
            {
                const auto rightToLeft = convolve (inR, k.paths[1]), leftToRight = convolve (inL, k.paths[2]);
                for (size_t n = 0; n < length; ++n)
                {
                    y[0][n] += rightToLeft[n];
                    y[1][n] += leftToRight[n];
                }
            }
            return y;
        };

        const auto yA = outputsOf (a, false), yB = outputsOf (b, stereoKernels), yD = outputsOf (d, stereoKernels);

        // Announcements (before the given sample): A during block 3, B during block 10, then C and D
        // both during B's crossfade (block 12) - D replaces C and waits for the crossfade to end.
        std::vector<float> outL, outR;
        run (conv, inL, inR, outL, outR, [&] (size_t n)
        {
            const auto announce = [&] (int slot, const Kernels& k, bool trueStereo)
            {
                ASSERT_NE (conv.findFreeSlot(), -1);
                conv.loadKernel (slot, k.pointers, taps, trueStereo);
                conv.announceKernel (slot);
            };
            if (n == 256 * 3 + 17)  announce (0, a, false);
            if (n == 256 * 10 + 5)  announce (1, b, stereoKernels);
            if (n == 256 * 12 + 9)  { announce (2, c, false); }
            if (n == 256 * 12 + 99) { ASSERT_EQ (conv.findFreeSlot(), 3); announce (3, d, stereoKernels); }
        });

        // The expected output, sample by sample (the convolutions are of the whole input history).
        const auto expected = [&] (int ch, size_t n) -> double
        {
            if (n < (size_t) latency) return 0.0;
            const size_t m = n - latency;
            const auto blend = [&] (const std::array<std::vector<double>, 2>& from, const std::array<std::vector<double>, 2>& to, size_t start)
            {
                const double w = (double) (n - start) / 1024.0;
                return from[(size_t) ch][m] + (to[(size_t) ch][m] - from[(size_t) ch][m]) * w;
            };
            if (n < 256 * 4) return 0.0;                  // silence before the first kernel
            if (n < 256 * 12) return yA[(size_t) ch][m];  // A starts at once at the next boundary
            if (n < 256 * 16) return blend (yA, yB, 256 * 12);  // B taken in at 11, playing from 12
            if (n < 256 * 20) return blend (yB, yD, 256 * 16);  // D, kept pending, follows right after
            return yD[(size_t) ch][m];
        };

        double peak = 0.0;
        for (size_t n = 0; n < length; ++n)
            peak = std::max ({ peak, std::abs (expected (0, n)), std::abs (expected (1, n)) });

        for (size_t n = 0; n < length; ++n)
        {
            ASSERT_NEAR (outL[n], expected (0, n), 1.0e-5 * peak) << "sample " << n;
            ASSERT_NEAR (outR[n], expected (1, n), 1.0e-5 * peak) << "sample " << n;
        }

        EXPECT_EQ (conv.currentSlot.load(), 3);
        EXPECT_EQ (conv.previousSlot.load(), -1);
        EXPECT_EQ (conv.pendingSlot.load(), -1);
        EXPECT_EQ (conv.incomingSlot.load(), -1);
    }
}

TEST (PartitionedConvolver, ResetClearsHistoryButKeepsTheKernel)
{
    PartitionedConvolver conv;
    conv.prepare (2);
    const Kernels a (4096, 51, false);
    conv.loadKernel (0, a.pointers, 4096, false);
    conv.announceKernel (0);

    const auto loud = noise (8192, 9);
    std::vector<float> outL, outR;
    run (conv, loud, loud, outL, outR, [] (size_t) {});

    conv.reset();
    // Twice the kernel's length, so that input surviving the reset would have time to reach the
    // output. The comparison with zero is exact because a cleared history gives no rounding error
    // to allow for.
    const std::vector<float> silence (8192, 0.0f);
    run (conv, silence, silence, outL, outR, [] (size_t) {});
    for (size_t n = 0; n < silence.size(); ++n)
        ASSERT_EQ (outL[n], 0.0f) << n;
    EXPECT_EQ (conv.currentSlot.load(), 0);
}

// The later partitions are accumulated in portions across each block: a reset at any point of a
// block must leave no half-done work behind - from the reset on, the output is exactly the
// convolution of the input since the reset.
TEST (PartitionedConvolver, ResetAnywhereInABlockRestartsTheConvolution)
{
    constexpr int taps = 4096;
    const Kernels a (taps, 61, false);

    // The resets fall on a block boundary, on both sides of sample 32, near the middle and on the
    // last sample of a block. The 20 blocks before them exceed the 4096 taps, so the history is
    // full by then.
    for (const size_t resetAt : { (size_t) 256 * 20, (size_t) 256 * 20 + 31, (size_t) 256 * 20 + 32,
                                  (size_t) 256 * 20 + 130, (size_t) 256 * 20 + 255 })
    {
        SCOPED_TRACE ("reset at sample " + std::to_string (resetAt));

        PartitionedConvolver conv;
        conv.prepare (2);
        conv.loadKernel (0, a.pointers, taps, false);
        conv.announceKernel (0);

        const auto loud = noise (resetAt, 81);
        std::vector<float> outL, outR;
        run (conv, loud, loud, outL, outR, [] (size_t) {});

        conv.reset();

        // Again longer than the kernel, so each partition is used after the reset too.
        const size_t length = 256 * 24;
        const auto inL = noise (length, 82), inR = noise (length, 83);
        run (conv, inL, inR, outL, outR, [] (size_t) {});

        const std::vector<double> y[2] = { convolve (inL, a.paths[0]), convolve (inR, a.paths[3]) };
        const double tolerance = 1.0e-5 * std::max (peakOf (y[0]), peakOf (y[1]));

        for (size_t n = 0; n < length; ++n)
        {
            // The latency counts from the reset, not from the old block grid: after a reset 130
            // samples into a block, output still begins 256 samples later. The position within the
            // block must therefore restart as well.
            ASSERT_NEAR (outL[n], n >= (size_t) latency ? y[0][n - latency] : 0.0, tolerance) << "sample " << n;
            ASSERT_NEAR (outR[n], n >= (size_t) latency ? y[1][n - latency] : 0.0, tolerance) << "sample " << n;
        }
    }
}

// The linear-phase path runs its filter sections on each kernel's output apart while the
// convolver crossfades: the two outputs, the weight and the kernels' band masks must be the ones blended.
TEST (PartitionedConvolver, ACrossfadeHandsOutBothKernelsOutputsTheirWeightAndBands)
{
    constexpr int taps = 1024;
    const Kernels a (taps, 61, false), b (taps, 71, false);

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (std::to_string (channels) + " channel(s)");
        PartitionedConvolver conv;
        conv.prepare (channels);

        const size_t length = 256 * 16;
        const auto inL = noise (length, 7), inR = channels == 2 ? noise (length, 8) : inL;
        // Mono: the left path's output on both sides.
        const int rightPath = channels == 2 ? 3 : 0;
        const std::vector<double> yA[2] = { convolve (inL, a.paths[0]), convolve (inR, a.paths[rightPath]) };
        const std::vector<double> yB[2] = { convolve (inL, b.paths[0]), convolve (inR, b.paths[rightPath]) };
        const size_t fadeStart = 256 * 9;   // taken in at the boundary after the announcement, playing from the next

        for (size_t n = 0; n < length; ++n)
        {
            if (n == 256 * 2 + 3)  { conv.loadKernel (0, a.pointers, taps, false, { 0xa, 0x1 }); conv.announceKernel (0); }
            if (n == 256 * 7 + 40) { conv.loadKernel (1, b.pointers, taps, false, { 0xb, 0x2 }); conv.announceKernel (1); }

            const auto playing = conv.getPlayingBlock();
            const auto parts = conv.getFadeParts();
            float l = inL[n], r = inR[n];
            conv.processSample (l, r);

            if (n < 256 * 3)
            {
                EXPECT_TRUE (playing.kernel == KernelBands {}) << n;   // nothing loaded yet
                continue;
            }

            const bool fading = n >= fadeStart && n < fadeStart + 1024;
            ASSERT_TRUE (playing.kernel == (n < fadeStart ? KernelBands { 0xa, 0x1 } : KernelBands { 0xb, 0x2 })) << n;
            ASSERT_EQ (playing.crossfading, fading) << n;

            if (! fading)
                continue;

            const size_t m = n - latency;
            ASSERT_TRUE (playing.fadingFrom == (KernelBands { 0xa, 0x1 })) << n;
            ASSERT_EQ (parts.weight, (float) (n - fadeStart) / 1024.0f) << n;
            ASSERT_NEAR (parts.oldLeft, yA[0][m], 1.0e-4) << n;
            ASSERT_NEAR (parts.newLeft, yB[0][m], 1.0e-4) << n;
            ASSERT_NEAR (parts.oldRight, yA[1][m], 1.0e-4) << n;
            ASSERT_NEAR (parts.newRight, yB[1][m], 1.0e-4) << n;
            ASSERT_EQ (l, (parts.newLeft - parts.oldLeft) * parts.weight + parts.oldLeft) << n;
            ASSERT_EQ (r, (parts.newRight - parts.oldRight) * parts.weight + parts.oldRight) << n;
        }
    }
}

// A reset (the switch into linear phase) while a kernel is taken in but not yet playing: that
// kernel still takes over at the next boundary, crossfading from the one that played, on the
// input since the reset only.
TEST (PartitionedConvolver, AResetWhileAKernelIsTakenInKeepsItsTakeOver)
{
    constexpr int taps = 2048;
    const Kernels a (taps, 91, false), b (taps, 92, true);
    PartitionedConvolver conv;
    conv.prepare (2);
    conv.loadKernel (0, a.pointers, taps, false);
    conv.announceKernel (0);

    const auto before = noise (256 * 10 + 100, 93);
    std::vector<float> outL, outR;
    run (conv, before, before, outL, outR, [&] (size_t n)
    {
        if (n == 256 * 9 + 10)
        {
            conv.loadKernel (1, b.pointers, taps, true);
            conv.announceKernel (1);
        }
    });
    ASSERT_EQ (conv.incomingSlot.load(), 1);

    conv.reset();

    const size_t length = 256 * 12;
    const auto inL = noise (length, 94), inR = noise (length, 95);
    run (conv, inL, inR, outL, outR, [] (size_t) {});

    const std::vector<double> yA[2] = { convolve (inL, a.paths[0]), convolve (inR, a.paths[3]) };
    std::vector<double> yB[2] = { convolve (inL, b.paths[0]), convolve (inR, b.paths[3]) };
    const auto rightToLeft = convolve (inR, b.paths[1]), leftToRight = convolve (inL, b.paths[2]);
    for (size_t n = 0; n < length; ++n)
    {
        yB[0][n] += rightToLeft[n];
        yB[1][n] += leftToRight[n];
    }

    const double tolerance = 1.0e-5 * std::max ({ peakOf (yA[0]), peakOf (yB[0]), peakOf (yB[1]) });

    for (size_t n = 0; n < length; ++n)
        for (int ch = 0; ch < 2; ++ch)
        {
            double expected = 0.0;
            if (n >= (size_t) latency)
            {
                const size_t m = n - latency;
                const double w = std::min (1.0, (double) (n - latency) / 1024.0);
                expected = yA[ch][m] + (yB[ch][m] - yA[ch][m]) * w;
            }
            ASSERT_NEAR ((ch == 0 ? outL : outR)[n], expected, tolerance) << "channel " << ch << ", sample " << n;
        }

    EXPECT_EQ (conv.currentSlot.load(), 1);
    EXPECT_EQ (conv.incomingSlot.load(), -1);
}
