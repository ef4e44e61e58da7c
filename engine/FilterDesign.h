#pragma once

#include "engine/EngineSnapshot.h"

#include <cstdint>

namespace ferrin
{

constexpr int maxSectionsPerBand = 8;
constexpr int numSlopes = 8;

/** Band slopes in dB/oct, indexed by BandSettings::slopeIndex. */
constexpr int32_t slopeTable[numSlopes] = { 6, 12, 18, 24, 36, 48, 72, 96 };

/** Slope in dB/oct; 6 for a negative index, the steepest for an index past the end. */
int slopeForIndex (int index) noexcept;

/** Butterworth order of the band (Band Pass stops at 48 dB/oct): 1, 2, 3, 4, 6, 8, 12, 16. */
int filterOrder (const BandSettings& band) noexcept;

/** Number of filter sections the band runs (1 to 8). */
int sectionCount (const BandSettings& band) noexcept;

/** One state-variable filter section: output = m0 * input + m1 * band-pass + m2 * low-pass. */
struct SectionCoefficients
{
    float g = 0.1f;       // prewarped cutoff, possibly scaled by a shelf factor
    float k = 1.4142f;    // damping (1/Q); 0 in a first-order section
    float m0 = 1.0f;
    float m1 = 0.0f;
    float m2 = 0.0f;
    bool firstOrder = false;
};

/** Integrator states of one section on one channel (a first-order section uses s1 only). */
struct SectionState
{
    float s1 = 0.0f;
    float s2 = 0.0f;
};

/** Coefficients of section sectionIndex of the band, designed for gainDb (not band.gainDb: callers
    pass the static, scaled or dynamic gain they want). Sections beyond the band's count and every
    section of an inactive band pass their input unchanged. */
SectionCoefficients designBandSection (const BandSettings& band, double sampleRate, int sectionIndex, float gainDb) noexcept;

/** Linear magnitude of the whole band at frequencyHz, designed for gainDb. Equals the response of
    the cascade of processSection steps. */
float bandMagnitude (const BandSettings& band, double sampleRate, float frequencyHz, float gainDb) noexcept;

/** Magnitude of one designed section at t = tan (pi f / sampleRate): the factor bandMagnitude
    multiplies per section. Lets callers that evaluate many frequencies design the sections once. */
float sectionMagnitude (const SectionCoefficients& section, float t) noexcept;

/** Output selectors of svfTick. */
enum SvfOutput
{
    svfBandPass = 0,   // normalised band-pass k * bp
    svfLowPass = 1,
    svfHighPass = 2
};

//==============================================================================
// Filter steps: inline, they run per sample per section on the audio thread.

/** One step of a plain second-order state-variable filter returning one output (solo and detector filters). */
inline float svfTick (SectionState& state, float x, float g, float k, int output) noexcept
{
    // High-pass first, as in processSection, for accuracy at low cutoffs.
    const float a1 = 1.0f / ((g + k) * g + 1.0f);
    const float hp = a1 * (x - (g + k) * state.s1 - state.s2);
    const float bp = g * hp + state.s1;
    const float lp = g * bp + state.s2;
    state.s1 = g * hp + bp;
    state.s2 = g * bp + lp;

    if (output == svfBandPass) return k * bp;
    if (output == svfLowPass)  return lp;
    return hp;
}

namespace detail
{
    /** Second-order step on one channel with precomputed a1 = 1 / ((g + k) g + 1).

        Two arrangements of the same trapezoidal state-variable filter, picked by the cutoff so
        single precision stays accurate at both ends: below g = 1 (a quarter of the sample rate) it
        is evaluated high-pass first (hp, then bp = g hp + s1, lp = g bp + s2) with the output
        written on hp, which keeps 10 Hz cuts and shelves accurate; above, through d = x - s2 with
        a2 = g a1 and a3 = g a2, which stays accurate near Nyquist, with the output collapsed into
        one multiply-add of the input plus a part that only depends on the states. */
    inline float secondOrderStep (const SectionCoefficients& c, float a1, SectionState& state, float x) noexcept
    {
        const float g = c.g;
        const float s1 = state.s1, s2 = state.s2;

        if (g <= 1.0f)
        {
            // Output as wHp hp + the state part, with x = hp + k bp + lp folded into the weights,
            // so a low cut's output is exactly hp.
            const float bpWeight = c.m1 + c.m0 * c.k;
            const float lpWeight = c.m2 + c.m0;
            const float hpWeight = c.m0 + (bpWeight + lpWeight * g) * g;
            const float fromStates = (bpWeight + lpWeight * g) * s1 + lpWeight * s2;

            const float hp = a1 * (x - (g + c.k) * s1 - s2);
            const float bp = g * hp + s1;
            const float lp = g * bp + s2;
            state.s1 = g * hp + bp;
            state.s2 = g * bp + lp;
            return hpWeight * hp + fromStates;
        }

        const float a2 = g * a1;
        const float a3 = g * a2;
        const float y = (c.m0 + c.m1 * a2 + c.m2 * a3) * x
                      + (c.m1 * (a1 * s1 - a2 * s2) + c.m2 * (s2 + a2 * s1 - a3 * s2));

        const float d = x - s2;
        const float bp = a1 * s1 + a2 * d;
        const float lp = s2 + a2 * s1 + a3 * d;
        state.s1 = 2.0f * bp - s1;
        state.s2 = 2.0f * lp - s2;
        return y;
    }

    inline float firstOrderStep (const SectionCoefficients& c, float a, SectionState& state, float x) noexcept
    {
        const float v = (x - state.s1) * a;
        const float lp = state.s1 + v;
        state.s1 = state.s1 + 2.0f * v;
        return c.m0 * x + c.m2 * lp;
    }
}

/** One filter step of a section on one channel: the trapezoidal state-variable filter
    (a1 = 1 / ((g + k) g + 1), output m0 x + m1 bp + m2 lp), or its one-pole variant. */
inline float processSection (const SectionCoefficients& c, SectionState& state, float x) noexcept
{
    if (c.firstOrder)
        return detail::firstOrderStep (c, c.g / (c.g + 1.0f), state, x);

    return detail::secondOrderStep (c, 1.0f / ((c.g + c.k) * c.g + 1.0f), state, x);
}

/** The same step on two channels that share the coefficients (the division is paid once).
    Gives exactly what processSection gives on each channel. */
inline void processSectionStereo (const SectionCoefficients& c, SectionState& left, SectionState& right,
                                  float& xLeft, float& xRight) noexcept
{
    if (c.firstOrder)
    {
        const float a = c.g / (c.g + 1.0f);
        xLeft = detail::firstOrderStep (c, a, left, xLeft);
        xRight = detail::firstOrderStep (c, a, right, xRight);
        return;
    }

    const float a1 = 1.0f / ((c.g + c.k) * c.g + 1.0f);
    xLeft = detail::secondOrderStep (c, a1, left, xLeft);
    xRight = detail::secondOrderStep (c, a1, right, xRight);
}

} // namespace ferrin
