#pragma once

// The per-sample work shared by the two processing paths, inline so that each path's sample loop
// compiles into one piece. Included by the path sources only.

#include "engine/Engine.h"

namespace ferrin
{

inline void Engine::glideListedBands (const BandList& list) noexcept
{
    const float smoothing = coefficientSmoothing;

    for (int i = 0; i < list.numAll; ++i)
    {
        const auto b = (size_t) list.all[(size_t) i];
        const int count = activeSectionCount[b];

        for (int jj = 0; jj < count; ++jj)
        {
            const auto j = (size_t) jj;

            if (! sectionGliding[b][j])
                continue;

            auto& c = currentCoefficients[b][j];
            const auto& t = targetCoefficients[b][j];

            if (c.firstOrder != t.firstOrder)
            {
                // Between a one-pole and a two-pole section there is nothing to glide through.
                c = t;
                sectionStates[b][j] = {};
                sectionSteps[b][j] = makeSectionStep (c);
                sectionGliding[b][j] = false;
                coefficientsMoved[b] = true;
                continue;
            }

            const float g = c.g + (t.g - c.g) * smoothing;
            const float k = c.k + (t.k - c.k) * smoothing;
            const float m0 = c.m0 + (t.m0 - c.m0) * smoothing;
            const float m1 = c.m1 + (t.m1 - c.m1) * smoothing;
            const float m2 = c.m2 + (t.m2 - c.m2) * smoothing;

            // Once a step changes nothing, every further one would not either.
            if (g == c.g && k == c.k && m0 == c.m0 && m1 == c.m1 && m2 == c.m2)
            {
                sectionGliding[b][j] = false;
                continue;
            }

            c.g = g;
            c.k = k;
            c.m0 = m0;
            c.m1 = m1;
            c.m2 = m2;
            sectionSteps[b][j] = makeSectionStep (c);
            coefficientsMoved[b] = true;
        }
    }
}

inline void Engine::runListedBands (const BandList& list, float& left, float& right, int channelsInUse) noexcept
{
    juce::ignoreUnused (channelsInUse);

    for (int i = 0; i < list.numLeftRight; ++i)
    {
        const auto b = (size_t) list.leftRight[(size_t) i];
        const int count = activeSectionCount[b];
        const auto& steps = sectionSteps[b];
        auto& states = sectionStates[b];

        switch (list.leftRightRoute[(size_t) i])
        {
            case routeBoth:
                for (int j = 0; j < count; ++j)
                    runSectionPair (steps[(size_t) j], states[(size_t) j][0], states[(size_t) j][1], left, right);
                break;

            case routeRight:
                for (int j = 0; j < count; ++j)
                    right = runSection (steps[(size_t) j], states[(size_t) j][1], right);
                break;

            case routeLeft:
            case routeMid:
            case routeSide:
                for (int j = 0; j < count; ++j)
                    left = runSection (steps[(size_t) j], states[(size_t) j][0], left);
                break;
        }
    }

    if (! list.midSideFlag)
        return;

    float mid = (left + right) * 0.5f;
    float side = (left - right) * 0.5f;

    for (int i = 0; i < list.numMidSide; ++i)
    {
        const auto b = (size_t) list.midSide[(size_t) i];
        const int count = activeSectionCount[b];
        const auto& steps = sectionSteps[b];
        auto& states = sectionStates[b];

        if (list.midSideRoute[(size_t) i] == routeMid)
        {
            for (int j = 0; j < count; ++j)
                mid = runSection (steps[(size_t) j], states[(size_t) j][0], mid);
        }
        else
        {
            for (int j = 0; j < count; ++j)
                side = runSection (steps[(size_t) j], states[(size_t) j][1], side);
        }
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
