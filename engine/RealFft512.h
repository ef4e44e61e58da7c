#pragma once

#include <array>

namespace ferrin
{

/** Real FFT of the fixed size 512 for the partitioned convolver: a 256-point complex radix-2 transform
    on separate real/imaginary arrays (so the butterflies vectorise) plus the real-signal packing.
    All tables live in the object, so it never allocates; the scratch space makes one instance
    usable by one thread at a time.

    forward: X[k] = sum x[n] e^(-2 pi i k n / 512), bins 0..256 into re/im.
    inverse: unnormalised, returns 512 * x for the spectrum of x; the imaginary parts of bins 0 and
             256 are ignored (they are zero for a real signal). */
class RealFft512
{
public:
    static constexpr int size = 512;
    static constexpr int numBins = size / 2 + 1;
    static constexpr float inverseGain = (float) size;

    RealFft512() noexcept;

    void forward (const float* input, float* re, float* im) noexcept;
    void inverse (const float* re, const float* im, float* output) noexcept;

private:
    static constexpr int half = size / 2;  // points of the complex transform

    void forwardComplex() noexcept;  // zRe/zIm natural order in, bit-reversed order out
    void inverseComplex() noexcept;  // zRe/zIm bit-reversed order in, natural order out

    // Twiddles e^(-2 pi i j / (2h)) of the stage with butterfly span h, stored at [h - 1 + j].
    std::array<float, half> stageRe {}, stageIm {};
    // e^(-2 pi i k / 512), k = 0..255, for the real-signal packing.
    std::array<float, half> packRe {}, packIm {};
    std::array<int, half> bitReversed {};

    alignas (32) std::array<float, half> zRe {}, zIm {};
    alignas (32) std::array<float, half> tRe {}, tIm {};
};

} // namespace ferrin
