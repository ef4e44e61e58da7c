#pragma once

// The per-sample work shared by the two processing paths, inline so that each path's sample loop
// compiles into one piece. Included by the path sources only.

#include "engine/Engine.h"

#include <algorithm>

namespace ferrin
{

inline void Engine::glideListedBands (const BandList& list) noexcept
{
    if (glideIdle)
        return;

    const float smoothing = coefficientSmoothing;
    auto& c = sections;
    int32_t anyGliding = 0;

    // A row is the same section of all 24 bands, glided side by side: a section glides when it is
    // listed, still moving and of the same kind as its target; the others keep their values.
    for (int row = 0; row < list.glideRows; ++row)
    {
        const int begin = row * numBands;
        int s = begin;

       #if defined (__GNUC__)
        using Floats = SectionBank::Floats;
        using Ints = SectionBank::Ints;
        const Floats alpha = { smoothing, smoothing, smoothing, smoothing };
        Ints anyApplied = {};

        for (; s < begin + numBands; s += 4)
        {
            const Floats cg = SectionBank::load<Floats> (c.g, s), ck = SectionBank::load<Floats> (c.k, s);
            const Floats c0 = SectionBank::load<Floats> (c.m0, s), c1 = SectionBank::load<Floats> (c.m1, s);
            const Floats c2 = SectionBank::load<Floats> (c.m2, s);
            const Floats g = cg + (SectionBank::load<Floats> (c.targetG, s) - cg) * alpha;
            const Floats k = ck + (SectionBank::load<Floats> (c.targetK, s) - ck) * alpha;
            const Floats m0 = c0 + (SectionBank::load<Floats> (c.targetM0, s) - c0) * alpha;
            const Floats m1 = c1 + (SectionBank::load<Floats> (c.targetM1, s) - c1) * alpha;
            const Floats m2 = c2 + (SectionBank::load<Floats> (c.targetM2, s) - c2) * alpha;

            const Ints sameKind = SectionBank::load<Ints> (c.firstOrder, s) == SectionBank::load<Ints> (c.targetFirstOrder, s);
            const Ints on = SectionBank::load<Ints> (sectionListed, s) & SectionBank::load<Ints> (sectionGliding, s) & sameKind;
            const Ints changed = (g != cg) | (k != ck) | (m0 != c0) | (m1 != c1) | (m2 != c2);
            const Ints apply = on & changed;

            SectionBank::store (c.g, s, apply ? g : cg);
            SectionBank::store (c.k, s, apply ? k : ck);
            SectionBank::store (c.m0, s, apply ? m0 : c0);
            SectionBank::store (c.m1, s, apply ? m1 : c1);
            SectionBank::store (c.m2, s, apply ? m2 : c2);
            SectionBank::store (sectionGliding, s, on ? changed : SectionBank::load<Ints> (sectionGliding, s));
            SectionBank::store (sectionMoved, s, SectionBank::load<Ints> (sectionMoved, s) | apply);
            anyApplied |= apply;
        }

        anyGliding |= anyApplied[0] | anyApplied[1] | anyApplied[2] | anyApplied[3];
       #endif

        for (; s < begin + numBands; ++s)
        {
            const auto i = (size_t) s;
            const bool on = sectionListed[i] != 0 && sectionGliding[i] != 0 && c.firstOrder[i] == c.targetFirstOrder[i];

            if (! on)
                continue;

            const float g = c.g[i] + (c.targetG[i] - c.g[i]) * smoothing;
            const float k = c.k[i] + (c.targetK[i] - c.k[i]) * smoothing;
            const float m0 = c.m0[i] + (c.targetM0[i] - c.m0[i]) * smoothing;
            const float m1 = c.m1[i] + (c.targetM1[i] - c.m1[i]) * smoothing;
            const float m2 = c.m2[i] + (c.targetM2[i] - c.m2[i]) * smoothing;

            // Once a step changes nothing, every further one would not either.
            const bool changed = g != c.g[i] || k != c.k[i] || m0 != c.m0[i] || m1 != c.m1[i] || m2 != c.m2[i];
            sectionGliding[i] = changed ? -1 : 0;

            if (changed)
            {
                c.g[i] = g; c.k[i] = k; c.m0[i] = m0; c.m1[i] = m1; c.m2[i] = m2;
                sectionMoved[i] = -1;
                anyGliding = -1;
            }
        }

        c.computeSteps (begin, begin + numBands);
    }

    // Bands listed later bring their own gliding sections back in (listBands).
    if (anyGliding == 0)
        glideIdle = true;
}

inline void Engine::runListedBands (const BandList& list, float& left, float& right, int channelsInUse) noexcept
{
    juce::ignoreUnused (channelsInUse);

    for (int i = 0; i < list.numLeftRight; ++i)
    {
        const auto& e = list.leftRight[(size_t) i];

        switch (e.route)
        {
            case routeBoth:  sections.runPair (e.slot, *e.left, *e.right, left, right); break;
            case routeRight: right = sections.run (e.slot, *e.right, right); break;
            case routeLeft:
            case routeMid:
            case routeSide:  left = sections.run (e.slot, *e.left, left); break;
        }
    }

    if (! list.midSideFlag)
        return;

    float mid = (left + right) * 0.5f;
    float side = (left - right) * 0.5f;

    for (int i = 0; i < list.numMidSide; ++i)
    {
        const auto& e = list.midSide[(size_t) i];

        if (e.route == routeMid)
            mid = sections.run (e.slot, *e.left, mid);
        else
            side = sections.run (e.slot, *e.right, side);
    }

    left = mid + side;
    right = mid - side;
}

#if FERRIN_STRETCH_VECTORS
namespace stretchsteps
{
    // SectionSteps::run's three forms on every lane of a vector at once, lane by lane the same
    // operations: two lanes for one section on both channels, four for two such sections.
    template <typename Vector>
    inline Vector lowCutoffStep (Vector x, Vector s1, Vector s2, Vector& outS1, Vector& outS2, Vector g, Vector a1,
                                 Vector gk, Vector direct, Vector w1, Vector w2) noexcept
    {
        const Vector hp = a1 * (x - gk * s1 - s2);
        const Vector bp = g * hp + s1;
        const Vector lp = g * bp + s2;
        outS1 = g * hp + bp;
        outS2 = g * bp + lp;
        return direct * hp + (w1 * s1 + w2 * s2);
    }

    template <typename Vector>
    inline Vector highCutoffStep (Vector x, Vector s1, Vector s2, Vector& outS1, Vector& outS2, Vector b1, Vector b2,
                                  Vector b3, Vector direct, Vector m1, Vector m2) noexcept
    {
        const Vector two = Vector {} + 2.0f;
        const Vector y = direct * x + (m1 * (b1 * s1 - b2 * s2) + m2 * (s2 + b2 * s1 - b3 * s2));
        const Vector d = x - s2;
        const Vector bp = b1 * s1 + b2 * d;
        const Vector lp = s2 + b2 * s1 + b3 * d;
        outS1 = two * bp - s1;
        outS2 = two * lp - s2;
        return y;
    }

    template <typename Vector>
    inline Vector firstOrderStep (Vector x, Vector s1, Vector& outS1, Vector a1, Vector m0, Vector m2) noexcept
    {
        const Vector two = Vector {} + 2.0f;
        const Vector v = (x - s1) * a1;
        outS1 = s1 + two * v;
        return m0 * x + m2 * (s1 + v);
    }

    /** One step of a section in the form its constants were gathered for (see runStretch). A
        first-order section keeps its second state. */
    template <typename Vector>
    inline Vector sectionStep (int32_t form, const std::array<Vector, 6>& c, Vector x, Vector s1, Vector s2,
                               Vector& outS1, Vector& outS2) noexcept
    {
        if (form == SectionSteps::lowCutoffForm)
            return lowCutoffStep (x, s1, s2, outS1, outS2, c[0], c[1], c[2], c[3], c[4], c[5]);

        if (form == SectionSteps::highCutoffForm)
            return highCutoffStep (x, s1, s2, outS1, outS2, c[0], c[1], c[2], c[3], c[4], c[5]);

        outS2 = s2;
        return firstOrderStep (x, s1, outS1, c[0], c[1], c[2]);
    }
}
#endif

/** Runs a stretch of samples through the band chain in place: the same filter steps in the same
    order per section as runListedBands sample by sample, but with the sections skewed by one
    sample each (section k works on sample t - k at step t), so that the steps of one sample
    through the chain, which wait on each other, overlap with those of the samples around it.
    Sections on both channels run the two channels side by side in one vector, lane by lane the
    same operations as the scalar step. For stretches in which no coefficient glides. */
inline void Engine::runStretch (const BandList& list, float* left, float* right, int length) noexcept
{
    const int stages = list.numStages;

    if (length <= 0)
        return;   // nothing to run (a pair below always has a sample for one of its sections)

   #if FERRIN_STRETCH_VECTORS
    using Floats = SectionBank::Floats;
    auto& io = stretchSignal;
    auto& s1 = stretchS1;
    auto& s2 = stretchS2;
    auto& constants = stretchConstants;
    using namespace stretchsteps;

    const auto splat = [] (float v) { return Floats { v, v, v, v }; };

    // A section's constants for both lanes, in the order its form uses them.
    const auto gather = [splat] (const SectionSteps& c, size_t n, StageConstants& out)
    {
        out.form = c.form[n];

        if (out.form == SectionSteps::lowCutoffForm)
            out.c = { splat (c.g[n]), splat (c.a1[n]), splat (c.gk[n]), splat (c.direct[n]),
                      splat (c.s1Weight[n]), splat (c.s2Weight[n]) };
        else if (out.form == SectionSteps::highCutoffForm)
            out.c = { splat (c.a1[n]), splat (c.a2[n]), splat (c.a3[n]), splat (c.direct[n]),
                      splat (c.m1[n]), splat (c.m2[n]) };
        else
            out.c = { splat (c.a1[n]), splat (c.m0[n]), splat (c.m2[n]), Floats {}, Floats {}, Floats {} };
    };

    for (int i = 0; i < length; ++i)
        io[(size_t) i] = Floats { left[i], right[i], 0.0f, 0.0f };

    for (int k = 0; k < stages; ++k)
    {
        const auto& stage = list.stages[(size_t) k];

        if (stage.kind == stageBoth)
        {
            s1[(size_t) k] = Floats { stage.left->s1, stage.right->s1, 0.0f, 0.0f };
            s2[(size_t) k] = Floats { stage.left->s2, stage.right->s2, 0.0f, 0.0f };
            gather (sections, (size_t) stage.slot, constants[(size_t) k]);
        }
    }

    // Two neighbouring sections on both channels with the same form share one vector, the first
    // in lanes 0-1 and the second in lanes 2-3: in the skewed order they work on neighbouring
    // samples at the same step, so the pair costs one vector step. Lane by lane the operations
    // stay those of the single step.
    auto& lanes = stretchStageLanes;

    for (int k = 0; k < stages;)
    {
        const auto& stage = list.stages[(size_t) k];

        if (k + 1 < stages && stage.kind == stageBoth && list.stages[(size_t) k + 1].kind == stageBoth
            && constants[(size_t) k].form == constants[(size_t) k + 1].form)
        {
            auto& head = constants[(size_t) k];
            const auto& tail = constants[(size_t) k + 1];

            for (size_t j = 0; j < head.c.size(); ++j)
                head.c[j] = Floats { head.c[j][0], head.c[j][0], tail.c[j][0], tail.c[j][0] };

            s1[(size_t) k] = Floats { s1[(size_t) k][0], s1[(size_t) k][1], s1[(size_t) k + 1][0], s1[(size_t) k + 1][1] };
            s2[(size_t) k] = Floats { s2[(size_t) k][0], s2[(size_t) k][1], s2[(size_t) k + 1][0], s2[(size_t) k + 1][1] };
            lanes[(size_t) k] = StageLanes::pairHead;
            lanes[(size_t) k + 1] = StageLanes::pairTail;
            k += 2;
        }
        else
        {
            lanes[(size_t) k] = StageLanes::alone;
            ++k;
        }
    }

    using Ints = SectionBank::Ints;
    const Ints firstLanes = { -1, -1, 0, 0 };

    for (int t = 0; t < length + stages - 1; ++t)
    {
        const int first = std::max (0, t - length + 1);
        const int last = std::min (stages - 1, t);

        for (int k = first < stages && lanes[(size_t) first] == StageLanes::pairTail ? first - 1 : first; k <= last; ++k)
        {
            const int i = t - k;
            const auto& stage = list.stages[(size_t) k];

            if (lanes[(size_t) k] == StageLanes::pairHead)
            {
                // The first section works on sample i, the second on sample i - 1; near the
                // stretch's ends only one of them has a sample.
                const bool firstOn = k >= first;
                const bool secondOn = k + 1 <= last;
                const Floats zero {};
                const Floats x = firstOn && secondOn
                                   ? __builtin_shuffle (io[(size_t) i], io[(size_t) i - 1], Ints { 0, 1, 4, 5 })
                                   : (firstOn ? __builtin_shuffle (io[(size_t) i], zero, Ints { 0, 1, 4, 5 })
                                              : __builtin_shuffle (zero, io[(size_t) i - 1], Ints { 0, 1, 4, 5 }));

                const Floats a = s1[(size_t) k], b = s2[(size_t) k];
                Floats newS1, newS2;
                const auto& sc = constants[(size_t) k];
                const Floats y = sectionStep (sc.form, sc.c, x, a, b, newS1, newS2);

                if (firstOn && secondOn)
                {
                    s1[(size_t) k] = newS1;
                    s2[(size_t) k] = newS2;
                }
                else
                {
                    const Ints keep = firstOn ? firstLanes : ~firstLanes;
                    s1[(size_t) k] = keep ? newS1 : a;
                    s2[(size_t) k] = keep ? newS2 : b;
                }

                if (firstOn)
                    io[(size_t) i] = __builtin_shuffle (y, zero, Ints { 0, 1, 4, 5 });

                if (secondOn)
                    io[(size_t) i - 1] = __builtin_shuffle (y, zero, Ints { 2, 3, 4, 5 });

                ++k;   // the second of the pair is done
                continue;
            }

            auto& x = io[(size_t) i];

            switch (stage.kind)
            {
                case stageBoth:
                {
                    const auto& sc = constants[(size_t) k];
                    x = sectionStep (sc.form, sc.c, x, s1[(size_t) k], s2[(size_t) k], s1[(size_t) k], s2[(size_t) k]);
                    break;
                }
                case stageLeft:
                case stageRight:
                {
                    const int lane = stage.kind == stageLeft ? 0 : 1;
                    x[lane] = sections.run (stage.slot, lane == 0 ? *stage.left : *stage.right, x[lane]);
                    break;
                }
                case stageToMidSide:
                {
                    const float mid = (x[0] + x[1]) * 0.5f;
                    const float side = (x[0] - x[1]) * 0.5f;
                    x[0] = mid;
                    x[1] = side;
                    break;
                }
                case stageFromMidSide:
                {
                    const float mid = x[0], side = x[1];
                    x[0] = mid + side;
                    x[1] = mid - side;
                    break;
                }
            }
        }
    }

    for (int k = 0; k < stages; ++k)
    {
        const auto& stage = list.stages[(size_t) k];

        if (lanes[(size_t) k] == StageLanes::pairTail)
        {
            *stage.left = { s1[(size_t) k - 1][2], s2[(size_t) k - 1][2] };
            *stage.right = { s1[(size_t) k - 1][3], s2[(size_t) k - 1][3] };
        }
        else if (stage.kind == stageBoth)
        {
            *stage.left = { s1[(size_t) k][0], s2[(size_t) k][0] };
            *stage.right = { s1[(size_t) k][1], s2[(size_t) k][1] };
        }
    }

    for (int i = 0; i < length; ++i)
    {
        left[i] = io[(size_t) i][0];
        right[i] = io[(size_t) i][1];
    }
   #else
    for (int t = 0; t < length + stages - 1; ++t)
    {
        const int first = std::max (0, t - length + 1);
        const int last = std::min (stages - 1, t);

        for (int k = first; k <= last; ++k)
        {
            const int i = t - k;
            const auto& stage = list.stages[(size_t) k];
            const SectionSteps& c = sections;

            switch (stage.kind)
            {
                case stageBoth:  c.runPair (stage.slot, *stage.left, *stage.right, left[i], right[i]); break;
                case stageLeft:  left[i] = c.run (stage.slot, *stage.left, left[i]); break;
                case stageRight: right[i] = c.run (stage.slot, *stage.right, right[i]); break;
                case stageToMidSide:
                {
                    const float mid = (left[i] + right[i]) * 0.5f;
                    const float side = (left[i] - right[i]) * 0.5f;
                    left[i] = mid;
                    right[i] = side;
                    break;
                }
                case stageFromMidSide:
                {
                    const float mid = left[i], side = right[i];
                    left[i] = mid + side;
                    right[i] = mid - side;
                    break;
                }
            }
        }
    }
   #endif
}

inline void Engine::runSoloFilter (float& left, float& right, int channelsInUse) noexcept
{
    left = svfTick (soloStates[0], left, soloG, soloK, svfBandPass);

    if (channelsInUse == 2)
        right = svfTick (soloStates[1], right, soloG, soloK, svfBandPass);
}

/** Moves both gains one sample towards their targets and returns the gain to apply. */
inline float Engine::applyGains (float smoothing) noexcept
{
    autoGainCurrent += (autoGainTarget - autoGainCurrent) * smoothing;
    outputGainCurrent += (outputGainTarget - outputGainCurrent) * smoothing;

    // Auto gain would distort the level of what the user singles out.
    return soloBand < 0 ? autoGainCurrent * outputGainCurrent : outputGainCurrent;
}

} // namespace ferrin
