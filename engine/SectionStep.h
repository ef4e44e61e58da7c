#pragma once

#include "engine/FilterDesign.h"

namespace ferrin
{

/** The per-sample form of one section: everything processSection derives from the coefficients
    (a1, the output weights collapsed onto the input and the states), worked out once when the
    coefficients change instead of once per sample and channel. runSection gives exactly what
    processSection gives; it follows the same two arrangements, picked by the cutoff. */
struct SectionStep
{
    enum Form : int8_t { firstOrder, lowCutoff, highCutoff };

    Form form = lowCutoff;
    float a1 = 0.0f;       // first order: g / (g + 1)
    float g = 0.0f;
    float gk = 0.0f;       // low cutoff: g + k
    float a2 = 0.0f;       // high cutoff: g a1
    float a3 = 0.0f;       // high cutoff: g a2
    float direct = 1.0f;   // weight of the section input (low cutoff: of the high-pass) in the output
    float s1Weight = 0.0f; // low cutoff: weights of the states in the output
    float s2Weight = 0.0f;
    float m0 = 1.0f;
    float m1 = 0.0f;
    float m2 = 0.0f;
};

inline SectionStep makeSectionStep (const SectionCoefficients& c) noexcept
{
    SectionStep s;
    s.g = c.g;
    s.m0 = c.m0;
    s.m1 = c.m1;
    s.m2 = c.m2;

    if (c.firstOrder)
    {
        s.form = SectionStep::firstOrder;
        s.a1 = c.g / (c.g + 1.0f);
        return s;
    }

    s.a1 = 1.0f / ((c.g + c.k) * c.g + 1.0f);

    if (c.g <= 1.0f)
    {
        s.form = SectionStep::lowCutoff;
        s.gk = c.g + c.k;
        const float bpWeight = c.m1 + c.m0 * c.k;
        const float lpWeight = c.m2 + c.m0;
        s.s1Weight = bpWeight + lpWeight * c.g;
        s.s2Weight = lpWeight;
        s.direct = c.m0 + (bpWeight + lpWeight * c.g) * c.g;
    }
    else
    {
        s.form = SectionStep::highCutoff;
        s.a2 = c.g * s.a1;
        s.a3 = c.g * s.a2;
        s.direct = c.m0 + c.m1 * s.a2 + c.m2 * s.a3;
    }

    return s;
}

/** One filter step of a section on one channel. */
inline float runSection (const SectionStep& s, SectionState& state, float x) noexcept
{
    const float s1 = state.s1, s2 = state.s2;

    if (s.form == SectionStep::lowCutoff)
    {
        const float hp = s.a1 * (x - s.gk * s1 - s2);
        const float bp = s.g * hp + s1;
        const float lp = s.g * bp + s2;
        state.s1 = s.g * hp + bp;
        state.s2 = s.g * bp + lp;
        return s.direct * hp + (s.s1Weight * s1 + s.s2Weight * s2);
    }

    if (s.form == SectionStep::highCutoff)
    {
        const float y = s.direct * x + (s.m1 * (s.a1 * s1 - s.a2 * s2) + s.m2 * (s2 + s.a2 * s1 - s.a3 * s2));
        const float d = x - s2;
        const float bp = s.a1 * s1 + s.a2 * d;
        const float lp = s2 + s.a2 * s1 + s.a3 * d;
        state.s1 = 2.0f * bp - s1;
        state.s2 = 2.0f * lp - s2;
        return y;
    }

    const float v = (x - s1) * s.a1;
    const float lp = s1 + v;
    state.s1 = s1 + 2.0f * v;
    return s.m0 * x + s.m2 * lp;
}

/** The same step on two channels; the two chains are independent, so they overlap. */
inline void runSectionPair (const SectionStep& s, SectionState& left, SectionState& right,
                            float& xLeft, float& xRight) noexcept
{
    xLeft = runSection (s, left, xLeft);
    xRight = runSection (s, right, xRight);
}

} // namespace ferrin
