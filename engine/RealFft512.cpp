#include "engine/RealFft512.h"

#include <cmath>

namespace ferrin
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Decimation-in-frequency butterflies of span h >= 4 over the whole array; contiguous inner
    // loops over plain arrays so the compiler vectorises them (8 lanes where the machine has them:
    // the butterflies are element-wise, so every width gives the same results).
#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__linux__)
    __attribute__ ((target_clones ("avx2", "default")))
#endif
    void forwardStage (float* __restrict re, float* __restrict im, int n, int h,
                       const float* __restrict wRe, const float* __restrict wIm) noexcept
    {
        for (int b = 0; b < n; b += 2 * h)
        {
            float* __restrict aRe = re + b;
            float* __restrict aIm = im + b;
            float* __restrict cRe = re + b + h;
            float* __restrict cIm = im + b + h;

            for (int j = 0; j < h; ++j)
            {
                const float dRe = aRe[j] - cRe[j];
                const float dIm = aIm[j] - cIm[j];
                aRe[j] += cRe[j];
                aIm[j] += cIm[j];
                cRe[j] = dRe * wRe[j] - dIm * wIm[j];
                cIm[j] = dRe * wIm[j] + dIm * wRe[j];
            }
        }
    }

    // Decimation-in-time butterflies of span h >= 4 with conjugated twiddles: the exact reverse of
    // forwardStage (up to the factor 2).
#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__linux__)
    __attribute__ ((target_clones ("avx2", "default")))
#endif
    void inverseStage (float* __restrict re, float* __restrict im, int n, int h,
                       const float* __restrict wRe, const float* __restrict wIm) noexcept
    {
        for (int b = 0; b < n; b += 2 * h)
        {
            float* __restrict aRe = re + b;
            float* __restrict aIm = im + b;
            float* __restrict cRe = re + b + h;
            float* __restrict cIm = im + b + h;

            for (int j = 0; j < h; ++j)
            {
                const float tr = cRe[j] * wRe[j] + cIm[j] * wIm[j];
                const float ti = cIm[j] * wRe[j] - cRe[j] * wIm[j];
                cRe[j] = aRe[j] - tr;
                cIm[j] = aIm[j] - ti;
                aRe[j] += tr;
                aIm[j] += ti;
            }
        }
    }
}

RealFft512::RealFft512() noexcept
{
    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const double angle = -twoPi * (double) j / (double) (2 * h);
            stageRe[(size_t) (h - 1 + j)] = (float) std::cos (angle);
            stageIm[(size_t) (h - 1 + j)] = (float) std::sin (angle);
        }

    for (int k = 0; k < half; ++k)
    {
        const double angle = -twoPi * (double) k / (double) size;
        packRe[(size_t) k] = (float) std::cos (angle);
        packIm[(size_t) k] = (float) std::sin (angle);
    }

    for (int i = 0; i < half; ++i)
    {
        int r = 0;

        for (int bit = 1, v = i; bit < half; bit *= 2, v >>= 1)
            r = (r << 1) | (v & 1);

        bitReversed[(size_t) i] = r;
    }
}

void RealFft512::forwardComplex() noexcept
{
    float* re = zRe.data();
    float* im = zIm.data();

    for (int h = half / 2; h >= 4; h /= 2)
        forwardStage (re, im, half, h, stageRe.data() + h - 1, stageIm.data() + h - 1);

    // Spans 2 and 1 together: a twiddle-free radix-4 butterfly on each group of four.
    for (int g = 0; g < half; g += 4)
    {
        const float y0r = re[g] + re[g + 2], y0i = im[g] + im[g + 2];
        const float y1r = re[g + 1] + re[g + 3], y1i = im[g + 1] + im[g + 3];
        const float y2r = re[g] - re[g + 2], y2i = im[g] - im[g + 2];
        const float y3r = im[g + 1] - im[g + 3], y3i = re[g + 3] - re[g + 1]; // (x1 - x3) * -i

        re[g] = y0r + y1r;     im[g] = y0i + y1i;
        re[g + 1] = y0r - y1r; im[g + 1] = y0i - y1i;
        re[g + 2] = y2r + y3r; im[g + 2] = y2i + y3i;
        re[g + 3] = y2r - y3r; im[g + 3] = y2i - y3i;
    }
}

void RealFft512::inverseComplex() noexcept
{
    float* re = zRe.data();
    float* im = zIm.data();

    // Spans 1 and 2 together, the reverse of the last forward pass.
    for (int g = 0; g < half; g += 4)
    {
        const float y0r = re[g] + re[g + 1], y0i = im[g] + im[g + 1];
        const float y1r = re[g] - re[g + 1], y1i = im[g] - im[g + 1];
        const float y2r = re[g + 2] + re[g + 3], y2i = im[g + 2] + im[g + 3];
        const float y3r = im[g + 3] - im[g + 2], y3i = re[g + 2] - re[g + 3]; // (x2 - x3) * i

        re[g] = y0r + y2r;     im[g] = y0i + y2i;
        re[g + 2] = y0r - y2r; im[g + 2] = y0i - y2i;
        re[g + 1] = y1r + y3r; im[g + 1] = y1i + y3i;
        re[g + 3] = y1r - y3r; im[g + 3] = y1i - y3i;
    }

    for (int h = 4; h < half; h *= 2)
        inverseStage (re, im, half, h, stageRe.data() + h - 1, stageIm.data() + h - 1);
}

void RealFft512::forward (const float* __restrict input, float* __restrict re, float* __restrict im) noexcept
{
    // Even samples as real part, odd samples as imaginary part of a half-length complex signal.
    for (int n = 0; n < half; ++n)
    {
        zRe[(size_t) n] = input[2 * n];
        zIm[(size_t) n] = input[2 * n + 1];
    }

    forwardComplex();

    for (int k = 0; k < half; ++k)
    {
        tRe[(size_t) k] = zRe[(size_t) bitReversed[(size_t) k]];
        tIm[(size_t) k] = zIm[(size_t) bitReversed[(size_t) k]];
    }

    // Split into the spectra of the even and odd samples, then combine with the half-size twiddles:
    // X[k] = E[k] + W^k O[k], E = (Z[k] + conj Z[M-k]) / 2, O = -i (Z[k] - conj Z[M-k]) / 2.
    const float* __restrict zr = tRe.data();
    const float* __restrict zi = tIm.data();
    const float* __restrict wr = packRe.data();
    const float* __restrict wi = packIm.data();

    for (int k = 1; k < half; ++k)
    {
        const float ar = zr[k], ai = zi[k];
        const float br = zr[half - k], bi = -zi[half - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float odr = 0.5f * (ai - bi), odi = -0.5f * (ar - br);
        re[k] = er + wr[k] * odr - wi[k] * odi;
        im[k] = ei + wr[k] * odi + wi[k] * odr;
    }

    re[0] = zr[0] + zi[0];
    im[0] = 0.0f;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0f;
}

void RealFft512::inverse (const float* __restrict re, const float* __restrict im, float* __restrict output) noexcept
{
    // Z[k] = (X[k] + conj X[M-k]) + i conj(W^k) (X[k] - conj X[M-k]): twice the half-length
    // spectrum whose real/imaginary parts are the even/odd samples.
    float* __restrict zr = tRe.data();
    float* __restrict zi = tIm.data();
    const float* __restrict wr = packRe.data();
    const float* __restrict wi = packIm.data();

    zr[0] = re[0] + re[half];
    zi[0] = re[0] - re[half];

    for (int k = 1; k < half; ++k)
    {
        const float ar = re[k], ai = im[k];
        const float br = re[half - k], bi = -im[half - k];
        const float sr = ar + br, si = ai + bi;
        const float dr = ar - br, di = ai - bi;
        const float pr = dr * wr[k] + di * wi[k];  // d * conj(W^k)
        const float pi = di * wr[k] - dr * wi[k];
        zr[k] = sr - pi;
        zi[k] = si + pr;
    }

    for (int k = 0; k < half; ++k)
    {
        zRe[(size_t) bitReversed[(size_t) k]] = zr[k];
        zIm[(size_t) bitReversed[(size_t) k]] = zi[k];
    }

    inverseComplex();

    for (int n = 0; n < half; ++n)
    {
        output[2 * n] = zRe[(size_t) n];
        output[2 * n + 1] = zIm[(size_t) n];
    }
}

} // namespace ferrin
