/*
 * Turns the settings of a band into coefficients for a cascade of state-variable filter sections
 * and computes the magnitude response of that cascade. The slope index fixes the order and the
 * number of sections; designBandSection then fills one section per call, handing shelves and cuts
 * to the Butterworth helpers. bandMagnitude designs the sections in turn and multiplies their
 * magnitudes. Nothing here keeps state, so results depend only on the arguments.
 */
#include "engine/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace ferrin
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    int clampIndex (int index, int low, int high) noexcept { return std::min (std::max (index, low), high); }

    bool isButterworthType (int32_t type) noexcept
    {
        return type == bandTypeLowShelf || type == bandTypeHighShelf || type == bandTypeLowCut
            || type == bandTypeHighCut || type == bandTypeTiltShelf;
    }

    // Prewarped cutoff of the band; below 10 Hz and above 0.49 of the rate the design is held.
    float prewarpedCutoff (float frequencyHz, double sampleRate) noexcept
    {
        // The upper hold keeps the tangent away from its pole at half the rate: 0.49 gives tan
        // (0.49 pi), about 31.8.
        const float fc = frequencyHz < 10.0f ? 10.0f : std::min (frequencyHz, (float) (0.49 * sampleRate));
        return (float) std::tan ((double) fc * pi / sampleRate);
    }

    void designFirstOrder (SectionCoefficients& c, int32_t type, int order, float gainDb) noexcept
    {
        c.firstOrder = true;
        c.k = 0.0f;
        // The total gain is split evenly over the order. For 6 dB at order 3, w is 10^0.1 or 1.259
        // (2 dB), and the one second-order section supplies the other 4 dB.
        const float w = std::pow (10.0f, gainDb / (20.0f * (float) order));
        // Scaling g by r puts half of a low or high shelf section's decibels at the band
        // frequency; a tilt passes through 0 dB there.
        const float r = std::sqrt (w);

        switch (type)
        {
            case bandTypeLowShelf:  c.m2 = w - 1.0f; c.g = c.g / r; break;
            case bandTypeHighShelf: c.m0 = w; c.m2 = 1.0f - w; c.g = c.g * r; break;
            case bandTypeLowCut:    c.m2 = -1.0f; break;
            case bandTypeHighCut:   c.m0 = 0.0f; c.m2 = 1.0f; break;
            case bandTypeTiltShelf: c.m0 = r; c.m2 = (1.0f - w) / r; c.g = c.g * r; break;
            default: break;
        }
    }

    void designButterworthSection (SectionCoefficients& c, const BandSettings& band, int order, int sectionIndex,
                                   float qc, float gainDb) noexcept
    {
        const int count = sectionCount (band);
        const bool odd = (order % 2) != 0;

        // An odd order has one real pole, which becomes the first-order section. At 6 dB/oct this
        // is the sole section, so the band's Q has no effect.
        if (odd && sectionIndex == 0)
        {
            designFirstOrder (c, band.type, order, gainDb);
            return;
        }

        // The pole-pair angles stay below pi / 2, so the cosine is positive. Order 4 gives pi / 8
        // and 3 pi / 8, hence Q 0.541 and 1.307.
        const double theta = odd ? (double) sectionIndex * pi / (double) order
                                 : (double) (2 * sectionIndex + 1) * pi / (double) (2 * order);
        float qs = (float) (1.0 / (2.0 * std::cos (theta)));

        // The last section carries the user's Q, so a 12 dB/oct band has exactly the band's Q.
        if (sectionIndex == count - 1)
            qs = qs * (qc / 0.7071f);

        if (band.type == bandTypeLowCut || band.type == bandTypeHighCut)
        {
            c.k = 1.0f / (qs < 0.3f ? 0.3f : std::min (qs, 20.0f));

            if (band.type == bandTypeHighCut)
            {
                c.m0 = 0.0f; c.m1 = 0.0f; c.m2 = 1.0f;
            }
            else
            {
                c.m0 = 1.0f; c.m1 = -c.k; c.m2 = -1.0f;
            }
            return;
        }

        // A second-order section covers two orders and so takes 2 / order of the decibels. b is
        // the square root of that linear gain; a low or high shelf section reaches b * b.
        const float b = std::pow (10.0f, (2.0f * gainDb / (float) order) / 40.0f);
        c.k = 1.0f / (qs < 0.1f ? 0.1f : std::min (qs, 30.0f));
        const float e = std::sqrt (b);

        switch (band.type)
        {
            case bandTypeLowShelf:
                c.g = c.g / e;
                c.m1 = (b - 1.0f) * c.k;
                c.m2 = b * b - 1.0f;
                break;
            case bandTypeHighShelf:
                c.g = c.g * e;
                c.m0 = b * b;
                c.m1 = (1.0f - b) * c.k * b;
                c.m2 = 1.0f - b * b;
                break;
            case bandTypeTiltShelf:
                c.g = c.g * e;
                c.m0 = b;
                c.m1 = (1.0f - b) * c.k;
                c.m2 = (1.0f - b * b) / b;
                break;
            default: break;
        }
    }
}

int slopeForIndex (int index) noexcept
{
    if (index < 0)
        return slopeTable[0];

    return slopeTable[std::min (index, numSlopes - 1)];
}

int filterOrder (const BandSettings& band) noexcept
{
    const int cap = band.type == bandTypeBandPass ? 5 : 7;
    return slopeForIndex (clampIndex (band.slopeIndex, 0, cap)) / 6;
}

int sectionCount (const BandSettings& band) noexcept
{
    if (isButterworthType (band.type))
    {
        const int n = slopeForIndex (clampIndex (band.slopeIndex, 0, 7)) / 6;
        return n / 2 + n % 2;
    }

    // A band-pass spends one section per 6 dB/oct, not one per 12, so the index is held at 5: 48
    // dB/oct already needs 8 sections.
    if (band.type == bandTypeBandPass)
        return std::min (slopeForIndex (clampIndex (band.slopeIndex, 0, 5)) / 6, maxSectionsPerBand);

    return 1;
}

SectionCoefficients designBandSection (const BandSettings& band, double sampleRate, int sectionIndex, float gainDb) noexcept
{
    SectionCoefficients c;
    // Set ahead of the early return because sectionMagnitude divides by g even for a section that
    // passes its input unchanged.
    c.g = prewarpedCutoff (band.frequencyHz, sampleRate);

    if (! band.active || sectionIndex < 0 || sectionIndex >= sectionCount (band))
        return c;

    const float qc = band.q < 0.1f ? 0.1f : std::min (band.q, 30.0f);

    switch (band.type)
    {
        case bandTypeBell:
        {
            // a is the square root of the peak gain, and at the centre the section gives 1 + m1 /
            // k = a * a. Having a in k makes a cut the mirror image of the equal boost.
            const float a = std::pow (10.0f, gainDb / 40.0f);
            c.k = 1.0f / (qc * a);
            c.m1 = c.k * (a * a - 1.0f);
            break;
        }
        case bandTypeNotch:
            c.k = 1.0f / qc;
            c.m1 = -c.k;
            break;
        case bandTypeBandPass:
        {
            // Identical sections whose combined -3 dB width matches one section of the band's Q.
            const float n = (float) sectionCount (band);
            // Cascading narrows the response, so each section gets a lower Q: u is 1 for one
            // section and about 0.30 for eight.
            const float u = std::sqrt (std::pow (2.0f, 1.0f / n) - 1.0f);
            c.k = 1.0f / std::max (u * qc, 0.05f);
            c.m1 = c.k;
            c.m0 = 0.0f;
            break;
        }
        default:
            if (isButterworthType (band.type))
                designButterworthSection (c, band, filterOrder (band), sectionIndex, qc, gainDb);
            break;
    }

    return c;
}

float sectionMagnitude (const SectionCoefficients& c, float t) noexcept
{
    const float h = t / c.g;
    float re, im;

    if (c.firstOrder)
    {
        // m0 + m2 / (1 + i h)
        const float inv = 1.0f / (1.0f + h * h);
        re = c.m0 + c.m2 * inv;
        im = -c.m2 * h * inv;
    }
    else
    {
        // m0 + (m2 + i h m1) / D with D = (1 - h^2) + i k h, divided the Smith way so large h cannot overflow
        const float dr = 1.0f - h * h;
        const float di = c.k * h;
        const float nr = c.m2;
        const float ni = h * c.m1;

        float qr, qi;

        // Dividing by the larger part also covers h = 1, where dr is 0 and di is k.
        if (std::abs (dr) >= std::abs (di))
        {
            const float ratio = di / dr;
            const float den = dr + di * ratio;
            qr = (nr + ni * ratio) / den;
            qi = (ni - nr * ratio) / den;
        }
        else
        {
            const float ratio = dr / di;
            const float den = dr * ratio + di;
            qr = (nr * ratio + ni) / den;
            qi = (ni * ratio - nr) / den;
        }

        re = c.m0 + qr;
        im = qi;
    }

    return std::hypot (re, im);
}

float bandMagnitude (const BandSettings& band, double sampleRate, float frequencyHz, float gainDb) noexcept
{
    if (! band.active)
        return 1.0f;

    const float f = frequencyHz < 1.0f ? 1.0f : std::min (frequencyHz, (float) (0.4999 * sampleRate));
    const float t = (float) std::tan ((double) f * pi / sampleRate);

    float magnitude = 1.0f;
    const int count = sectionCount (band);

    for (int j = 0; j < count; ++j)
        magnitude *= sectionMagnitude (designBandSection (band, sampleRate, j, gainDb), t);

    return magnitude;
}

} // namespace ferrin
