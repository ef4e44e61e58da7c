// The engine's bank of band filter sections: targets, snapping, states and the band lists the
// per-sample loops run (the loops themselves are in FilterBankLoop.h).

#include "engine/Engine.h"

#include <algorithm>

namespace ferrin
{

bool Engine::setTargets (int b, const BandSettings& band, float gainDb, int count) noexcept
{
    auto& designed = designKeys[(size_t) b];
    const auto key = BandDesignKey::of (band, gainDb);

    // The design is a pure function of these inputs: when they have not moved the targets stand.
    if (designed.valid && designed.key == key && count <= designed.sections)
        return false;

    for (int j = 0; j < count; ++j)
    {
        const int s = SectionBank::slot (b, j);
        sections.setTarget (s, designBandSection (band, sampleRate, j, gainDb));
        const bool gliding = ! sections.currentEqualsTarget (s);
        sectionGliding[(size_t) s] = gliding ? -1 : 0;
        glideIdle = glideIdle && ! gliding;
    }

    designed = { true, key, count };
    return true;
}

void Engine::snapCoefficientsToTargets (int b) noexcept
{
    for (int j = 0; j < maxSectionsPerBand; ++j)
    {
        const int s = SectionBank::slot (b, j);
        sections.setCurrent (s, sections.target (s));
        sectionGliding[(size_t) s] = 0;
        sectionMoved[(size_t) s] = -1;
    }
}

void Engine::snapSection (int b, int j) noexcept
{
    // Between a one-pole and a two-pole section there is nothing to glide through.
    const int s = SectionBank::slot (b, j);
    sections.setCurrent (s, sections.target (s));
    sectionStates[(size_t) b][(size_t) j] = {};
    sectionGliding[(size_t) s] = 0;
    sectionMoved[(size_t) s] = -1;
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
    list.glideRows = 0;
    sectionListed.fill (0);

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
        list.glideRows = std::max (list.glideRows, activeSectionCount[(size_t) b]);

        for (int j = 0; j < activeSectionCount[(size_t) b]; ++j)
        {
            const auto s = (size_t) SectionBank::slot (b, j);
            sectionListed[s] = -1;

            if (sectionGliding[s] != 0)
                glideIdle = false;
        }

        const auto addSections = [this, b] (std::array<SectionEntry, maxSections>& entries, int& count, Route route)
        {
            for (int j = 0; j < activeSectionCount[(size_t) b]; ++j)
            {
                auto& states = sectionStates[(size_t) b][(size_t) j];
                entries[(size_t) count++] = { SectionBank::slot (b, j), &states[0], &states[1], route };
            }
        };

        if (! stereo)
        {
            // One channel: everything but Side acts on it; Side has nothing to act on.
            if (placement != placementSide)
                addSections (list.leftRight, list.numLeftRight, routeLeft);

            continue;
        }

        switch (placement)
        {
            case placementLeft:  addSections (list.leftRight, list.numLeftRight, routeLeft); break;
            case placementRight: addSections (list.leftRight, list.numLeftRight, routeRight); break;
            case placementMid:   addSections (list.midSide, list.numMidSide, routeMid); list.midSideFlag = true; break;
            case placementSide:  addSections (list.midSide, list.numMidSide, routeSide); list.midSideFlag = true; break;
            default:             addSections (list.leftRight, list.numLeftRight, routeBoth); break;
        }
    }

    buildStages (list);
}

void Engine::buildStages (BandList& list) noexcept
{
    // runListedBands' two passes, one after the other, as one chain.
    int n = 0;

    for (int i = 0; i < list.numLeftRight; ++i)
    {
        const auto& e = list.leftRight[(size_t) i];
        const auto kind = e.route == routeBoth ? stageBoth : (e.route == routeRight ? stageRight : stageLeft);
        list.stages[(size_t) n++] = { e.slot, e.left, e.right, kind };
    }

    if (list.midSideFlag)
    {
        list.stages[(size_t) n++] = { 0, nullptr, nullptr, stageToMidSide };

        for (int i = 0; i < list.numMidSide; ++i)
        {
            const auto& e = list.midSide[(size_t) i];
            list.stages[(size_t) n++] = { e.slot, e.left, e.right, e.route == routeMid ? stageLeft : stageRight };
        }

        list.stages[(size_t) n++] = { 0, nullptr, nullptr, stageFromMidSide };
    }

    list.numStages = n;
}

} // namespace ferrin
