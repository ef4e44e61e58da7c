#pragma once

// The per-sample work shared by the two processing paths, inline so that each path's sample loop
// compiles into one piece. Included by the path sources only.

#include "engine/Engine.h"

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

    // Bands listed later bring their own gliding sections back in (collectBands).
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
