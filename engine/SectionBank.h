#pragma once

#include "engine/EngineSnapshot.h"
#include "engine/FilterDesign.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ferrin
{

/** What one filter step of each section reads: the per-sample constants worked out from its
    current coefficients, and those coefficients the step uses directly. Slot = section * numBands
    + band. */
struct SectionSteps
{
    static constexpr int numSlots = numBands * maxSectionsPerBand;

    enum Form : int32_t { firstOrderForm = 0, lowCutoffForm = 1, highCutoffForm = 2 };

    alignas (32) std::array<float, numSlots> g {}, m0 {}, m1 {}, m2 {};
    alignas (32) std::array<int32_t, numSlots> form {};
    alignas (32) std::array<float, numSlots> a1 {};      // first order: g / (g + 1); else 1 / ((g + k) g + 1)
    alignas (32) std::array<float, numSlots> gk {};      // low cutoff: g + k
    alignas (32) std::array<float, numSlots> a2 {}, a3 {};   // high cutoff: g a1, g a2
    alignas (32) std::array<float, numSlots> direct {};  // weight of the input (low cutoff: of the high-pass)
    alignas (32) std::array<float, numSlots> s1Weight {}, s2Weight {};   // low cutoff: weights of the states

    /** One filter step of slot s on one channel. */
    float run (int s, SectionState& state, float x) const noexcept
    {
        const auto i = (size_t) s;
        const float s1 = state.s1, s2 = state.s2;

        if (form[i] == lowCutoffForm)
        {
            const float gi = g[i];
            const float hp = a1[i] * (x - gk[i] * s1 - s2);
            const float bp = gi * hp + s1;
            const float lp = gi * bp + s2;
            state.s1 = gi * hp + bp;
            state.s2 = gi * bp + lp;
            return direct[i] * hp + (s1Weight[i] * s1 + s2Weight[i] * s2);
        }

        if (form[i] == highCutoffForm)
        {
            const float b1 = a1[i], b2 = a2[i], b3 = a3[i];
            const float y = direct[i] * x + (m1[i] * (b1 * s1 - b2 * s2) + m2[i] * (s2 + b2 * s1 - b3 * s2));
            const float d = x - s2;
            const float bp = b1 * s1 + b2 * d;
            const float lp = s2 + b2 * s1 + b3 * d;
            state.s1 = 2.0f * bp - s1;
            state.s2 = 2.0f * lp - s2;
            return y;
        }

        const float v = (x - s1) * a1[i];
        const float lp = s1 + v;
        state.s1 = s1 + 2.0f * v;
        return m0[i] * x + m2[i] * lp;
    }

    /** The same step on two channels; the two chains are independent, so they overlap. Every
        value is read before anything is written, so the constants are loaded once for both. */
    void runPair (int s, SectionState& left, SectionState& right, float& xLeft, float& xRight) const noexcept
    {
        const auto i = (size_t) s;
        const float l1 = left.s1, l2 = left.s2, r1 = right.s1, r2 = right.s2;
        const float xl = xLeft, xr = xRight;
        const int32_t kind = form[i];

        if (kind == lowCutoffForm)
        {
            const float gi = g[i], a = a1[i], c = gk[i], w0 = direct[i], w1 = s1Weight[i], w2 = s2Weight[i];
            const float hpL = a * (xl - c * l1 - l2), hpR = a * (xr - c * r1 - r2);
            const float bpL = gi * hpL + l1, bpR = gi * hpR + r1;
            const float lpL = gi * bpL + l2, lpR = gi * bpR + r2;
            left = { gi * hpL + bpL, gi * bpL + lpL };
            right = { gi * hpR + bpR, gi * bpR + lpR };
            xLeft = w0 * hpL + (w1 * l1 + w2 * l2);
            xRight = w0 * hpR + (w1 * r1 + w2 * r2);
            return;
        }

        if (kind == highCutoffForm)
        {
            const float b1 = a1[i], b2 = a2[i], b3 = a3[i], w0 = direct[i], w1 = m1[i], w2 = m2[i];
            const float yL = w0 * xl + (w1 * (b1 * l1 - b2 * l2) + w2 * (l2 + b2 * l1 - b3 * l2));
            const float yR = w0 * xr + (w1 * (b1 * r1 - b2 * r2) + w2 * (r2 + b2 * r1 - b3 * r2));
            const float dL = xl - l2, dR = xr - r2;
            const float bpL = b1 * l1 + b2 * dL, bpR = b1 * r1 + b2 * dR;
            const float lpL = l2 + b2 * l1 + b3 * dL, lpR = r2 + b2 * r1 + b3 * dR;
            left = { 2.0f * bpL - l1, 2.0f * lpL - l2 };
            right = { 2.0f * bpR - r1, 2.0f * lpR - r2 };
            xLeft = yL;
            xRight = yR;
            return;
        }

        const float a = a1[i], w0 = m0[i], w2 = m2[i];
        const float vL = (xl - l1) * a, vR = (xr - r1) * a;
        left.s1 = l1 + 2.0f * vL;
        right.s1 = r1 + 2.0f * vR;
        xLeft = w0 * xl + w2 * (l1 + vL);
        xRight = w0 * xr + w2 * (r1 + vR);
    }
};

/** The coefficients of every filter section of the engine, current and target, with the per-sample
    constants derived from the current ones. Stored field by field, section-major (slot = section *
    numBands + band), so that gliding the first sections of all 24 bands, or working out their
    constants, runs four bands at a time in vector registers.

    The per-sample step gives exactly what processSection gives: it follows the same two
    arrangements of the state-variable filter, picked by the cutoff, with everything that depends
    only on the coefficients worked out when they change instead of once per sample and channel. */
struct SectionBank : SectionSteps
{
    static constexpr int slot (int band, int section) noexcept { return section * numBands + band; }

    // Current coefficients (g, m0, m1, m2 with the constants).
    alignas (32) std::array<float, numSlots> k {};
    alignas (32) std::array<int32_t, numSlots> firstOrder {};          // 0, or -1 for a one-pole section

    // Target coefficients.
    alignas (32) std::array<float, numSlots> targetG {}, targetK {}, targetM0 {}, targetM1 {}, targetM2 {};
    alignas (32) std::array<int32_t, numSlots> targetFirstOrder {};

    SectionCoefficients current (int s) const noexcept
    {
        const auto i = (size_t) s;
        return { g[i], k[i], m0[i], m1[i], m2[i], firstOrder[i] != 0 };
    }

    SectionCoefficients target (int s) const noexcept
    {
        const auto i = (size_t) s;
        return { targetG[i], targetK[i], targetM0[i], targetM1[i], targetM2[i], targetFirstOrder[i] != 0 };
    }

    void setCurrent (int s, const SectionCoefficients& c) noexcept
    {
        const auto i = (size_t) s;
        g[i] = c.g; k[i] = c.k; m0[i] = c.m0; m1[i] = c.m1; m2[i] = c.m2;
        firstOrder[i] = c.firstOrder ? -1 : 0;
        computeSteps (s, s + 1);
    }

    void setTarget (int s, const SectionCoefficients& c) noexcept
    {
        const auto i = (size_t) s;
        targetG[i] = c.g; targetK[i] = c.k; targetM0[i] = c.m0; targetM1[i] = c.m1; targetM2[i] = c.m2;
        targetFirstOrder[i] = c.firstOrder ? -1 : 0;
    }

    bool currentEqualsTarget (int s) const noexcept
    {
        const auto i = (size_t) s;
        return g[i] == targetG[i] && k[i] == targetK[i] && m0[i] == targetM0[i] && m1[i] == targetM1[i]
            && m2[i] == targetM2[i] && firstOrder[i] == targetFirstOrder[i];
    }

    /** Works out the per-sample constants of slots [begin, end) from their current coefficients.
        Runs of four slots starting at a multiple of four go through vector registers. */
    void computeSteps (int begin, int end) noexcept
    {
        int s = begin;

       #if defined (__GNUC__)
        for (; s + 4 <= end && s % 4 == 0; s += 4)
            computeStepsOfFour (s);
       #endif

        for (; s < end; ++s)
        {
            const auto i = (size_t) s;
            const float gi = g[i], ki = k[i], m0i = m0[i], m1i = m1[i], m2i = m2[i];
            const bool first = firstOrder[i] != 0;

            const float secondA1 = 1.0f / ((gi + ki) * gi + 1.0f);
            const float firstA1 = gi / (gi + 1.0f);
            const float bpWeight = m1i + m0i * ki;
            const float lpWeight = m2i + m0i;
            const float highA2 = gi * secondA1;
            const float highA3 = gi * highA2;
            const bool low = gi <= 1.0f;

            a1[i] = first ? firstA1 : secondA1;
            gk[i] = gi + ki;
            a2[i] = highA2;
            a3[i] = highA3;
            s1Weight[i] = bpWeight + lpWeight * gi;
            s2Weight[i] = lpWeight;
            direct[i] = low ? m0i + (bpWeight + lpWeight * gi) * gi : m0i + m1i * highA2 + m2i * highA3;
            form[i] = first ? firstOrderForm : (low ? lowCutoffForm : highCutoffForm);
        }
    }

   #if defined (__GNUC__)
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = int32_t __attribute__ ((vector_size (16)));

    template <typename Vector, typename Element>
    static Vector load (const std::array<Element, numSlots>& a, int s) noexcept
    {
        Vector v;
        std::memcpy (&v, a.data() + s, sizeof (v));
        return v;
    }

    template <typename Vector, typename Element>
    static void store (std::array<Element, numSlots>& a, int s, Vector v) noexcept
    {
        std::memcpy (a.data() + s, &v, sizeof (v));
    }

    /** The scalar formulas above, four slots at a time (the same operations in the same order). */
    void computeStepsOfFour (int s) noexcept
    {
        const Floats one = { 1.0f, 1.0f, 1.0f, 1.0f };
        const Floats gi = load<Floats> (g, s), ki = load<Floats> (k, s);
        const Floats m0i = load<Floats> (m0, s), m1i = load<Floats> (m1, s), m2i = load<Floats> (m2, s);
        const Ints first = load<Ints> (firstOrder, s) != 0;

        const Floats secondA1 = one / ((gi + ki) * gi + one);
        const Floats firstA1 = gi / (gi + one);
        const Floats bpWeight = m1i + m0i * ki;
        const Floats lpWeight = m2i + m0i;
        const Floats highA2 = gi * secondA1;
        const Floats highA3 = gi * highA2;
        const Ints low = gi <= one;

        store (a1, s, first ? firstA1 : secondA1);
        store (gk, s, gi + ki);
        store (a2, s, highA2);
        store (a3, s, highA3);
        store (s1Weight, s, bpWeight + lpWeight * gi);
        store (s2Weight, s, lpWeight);
        store (direct, s, low ? m0i + (bpWeight + lpWeight * gi) * gi : m0i + m1i * highA2 + m2i * highA3);

        const Ints firstForm = { firstOrderForm, firstOrderForm, firstOrderForm, firstOrderForm };
        const Ints lowForm = { lowCutoffForm, lowCutoffForm, lowCutoffForm, lowCutoffForm };
        const Ints highForm = { highCutoffForm, highCutoffForm, highCutoffForm, highCutoffForm };
        store (form, s, first ? firstForm : (low ? lowForm : highForm));
    }
   #endif
};

} // namespace ferrin
