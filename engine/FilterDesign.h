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
    const float a1 = 1.0f / ((g + k) * g + 1.0f);
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float d = x - state.s2;
    const float bp = a1 * state.s1 + a2 * d;
    const float lp = state.s2 + a2 * state.s1 + a3 * d;
    state.s1 = 2.0f * bp - state.s1;
    state.s2 = 2.0f * lp - state.s2;

    if (output == svfBandPass) return k * bp;
    if (output == svfLowPass)  return lp;
    return x - k * bp - lp;
}

/** One filter step of a section on one channel. */
inline float processSection (const SectionCoefficients& c, SectionState& state, float x) noexcept
{
    if (c.firstOrder)
    {
        const float v = (x - state.s1) * (c.g / (c.g + 1.0f));
        const float lp = state.s1 + v;
        state.s1 = state.s1 + 2.0f * v;
        return c.m0 * x + c.m2 * lp;
    }

    const float a1 = 1.0f / ((c.g + c.k) * c.g + 1.0f);
    const float a2 = c.g * a1;
    const float a3 = c.g * a2;
    const float d = x - state.s2;
    const float bp = a1 * state.s1 + a2 * d;
    const float lp = state.s2 + a2 * state.s1 + a3 * d;
    state.s1 = 2.0f * bp - state.s1;
    state.s2 = 2.0f * lp - state.s2;
    return c.m0 * x + c.m1 * bp + c.m2 * lp;
}

/** The same step on two channels that share the coefficients (the division is paid once). */
inline void processSectionStereo (const SectionCoefficients& c, SectionState& left, SectionState& right,
                                  float& xLeft, float& xRight) noexcept
{
    if (c.firstOrder)
    {
        const float a = c.g / (c.g + 1.0f);
        const float vL = (xLeft - left.s1) * a;
        const float vR = (xRight - right.s1) * a;
        const float lpL = left.s1 + vL;
        const float lpR = right.s1 + vR;
        left.s1 = left.s1 + 2.0f * vL;
        right.s1 = right.s1 + 2.0f * vR;
        xLeft = c.m0 * xLeft + c.m2 * lpL;
        xRight = c.m0 * xRight + c.m2 * lpR;
        return;
    }

    const float a1 = 1.0f / ((c.g + c.k) * c.g + 1.0f);
    const float a2 = c.g * a1;
    const float a3 = c.g * a2;

    const float dL = xLeft - left.s2;
    const float bpL = a1 * left.s1 + a2 * dL;
    const float lpL = left.s2 + a2 * left.s1 + a3 * dL;
    left.s1 = 2.0f * bpL - left.s1;
    left.s2 = 2.0f * lpL - left.s2;
    xLeft = c.m0 * xLeft + c.m1 * bpL + c.m2 * lpL;

    const float dR = xRight - right.s2;
    const float bpR = a1 * right.s1 + a2 * dR;
    const float lpR = right.s2 + a2 * right.s1 + a3 * dR;
    right.s1 = 2.0f * bpR - right.s1;
    right.s2 = 2.0f * lpR - right.s2;
    xRight = c.m0 * xRight + c.m1 * bpR + c.m2 * lpR;
}

} // namespace ferrin
