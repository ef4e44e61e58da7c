// The engine's bank of band filter sections: targets, snapping, states and the band lists the
// per-sample loops run (the loops themselves are in FilterBankLoop.h).

#include "engine/Engine.h"

namespace ferrin
{

namespace
{
    bool sameCoefficients (const SectionCoefficients& a, const SectionCoefficients& b) noexcept
    {
        return a.g == b.g && a.k == b.k && a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2
            && a.firstOrder == b.firstOrder;
    }
}

bool Engine::setTargets (int b, const BandSettings& band, float gainDb, int sections) noexcept
{
    auto& key = designKeys[(size_t) b];

    // The design is a pure function of these inputs: when they have not moved the targets stand.
    if (key.valid && key.active == band.active && key.type == band.type && key.slopeIndex == band.slopeIndex
        && key.frequencyHz == band.frequencyHz && key.q == band.q && key.gainDb == gainDb && sections <= key.sections)
        return false;

    for (int j = 0; j < sections; ++j)
    {
        const auto c = designBandSection (band, sampleRate, j, gainDb);
        targetCoefficients[(size_t) b][(size_t) j] = c;
        sectionGliding[(size_t) b][(size_t) j] = ! sameCoefficients (c, currentCoefficients[(size_t) b][(size_t) j]);
    }

    key = { true, band.active, band.type, band.slopeIndex, band.frequencyHz, band.q, gainDb, sections };
    return true;
}

void Engine::snapCoefficientsToTargets (int b) noexcept
{
    for (size_t j = 0; j < (size_t) maxSectionsPerBand; ++j)
    {
        currentCoefficients[(size_t) b][j] = targetCoefficients[(size_t) b][j];
        sectionSteps[(size_t) b][j] = makeSectionStep (currentCoefficients[(size_t) b][j]);
        sectionGliding[(size_t) b][j] = false;
    }

    coefficientsMoved[(size_t) b] = true;
}

void Engine::clearBandStates (int b) noexcept
{
    for (auto& section : sectionStates[(size_t) b])
        section = {};
}

//==============================================================================
void Engine::collectActiveBands (BandList& list, int channelsInUse) noexcept
{
    collectBands (list, channelsInUse, false);
}

void Engine::collectDynamicBands (BandList& list, int channelsInUse) noexcept
{
    collectBands (list, channelsInUse, true);
}

void Engine::collectBands (BandList& list, int channelsInUse, bool dynamicOnly) noexcept
{
    list.numAll = 0;
    list.numLeftRight = 0;
    list.numMidSide = 0;
    list.midSideFlag = false;

    const bool stereo = channelsInUse == 2;

    for (int b = 0; b < numBands; ++b)
    {
        if (bandInactive[(size_t) b])
            continue;

        const auto& band = currentSnapshot.bands[(size_t) b];

        if (dynamicOnly && ! (band.dynamic && isDynamicCapableType (band.type)))
            continue;

        const int32_t placement = effectivePlacementFor (band, currentSnapshot.global.midSideMode);

        // The states belong to the signal the band ran on before; on another one they would click.
        if (placement != effectivePlacement[(size_t) b])
        {
            effectivePlacement[(size_t) b] = placement;
            clearBandStates (b);
        }

        list.all[(size_t) list.numAll++] = (int8_t) b;

        const auto addLeftRight = [&list, b] (Route route)
        {
            list.leftRight[(size_t) list.numLeftRight] = (int8_t) b;
            list.leftRightRoute[(size_t) list.numLeftRight++] = route;
        };

        if (! stereo)
        {
            // One channel: everything but Side acts on it; Side has nothing to act on.
            if (placement != placementSide)
                addLeftRight (routeLeft);

            continue;
        }

        switch (placement)
        {
            case placementLeft:  addLeftRight (routeLeft); break;
            case placementRight: addLeftRight (routeRight); break;
            case placementMid:
            case placementSide:
                list.midSide[(size_t) list.numMidSide] = (int8_t) b;
                list.midSideRoute[(size_t) list.numMidSide++] = placement == placementMid ? routeMid : routeSide;
                list.midSideFlag = true;
                break;
            default:             addLeftRight (routeBoth); break;
        }
    }
}

} // namespace ferrin
