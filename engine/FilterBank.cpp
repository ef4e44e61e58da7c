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

    for (auto& section : fadeStates[(size_t) b])
        section = {};
}

//==============================================================================
void Engine::collectActiveBands (BandList& list, int channelsInUse) noexcept
{
    uint32_t bands = 0;

    for (int b = 0; b < numBands; ++b)
        if (! bandInactive[(size_t) b])
            bands |= 1u << b;

    sectionListed.fill (0);
    listBands (list, channelsInUse, bands, sectionStates);
}

uint32_t Engine::bandsBesideKernel (KernelBands kernel) const noexcept
{
    const uint32_t included = kernel.included;
    const uint32_t leftToSections = kernel.leftToSections;
    uint32_t bands = 0;

    // A band the kernel lacks runs as sections when it is dynamic, and also when the kernel left
    // it out for being dynamic and it has turned static since: until a kernel that includes it
    // plays, nothing else would sound it. A band that is newly on and static waits for its kernel.
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = currentSnapshot.bands[(size_t) b];
        const uint32_t bit = 1u << b;

        if (band.active && ! bandInactive[(size_t) b] && (included & bit) == 0
            && (isDynamicBand (band) || (leftToSections & bit) != 0))
            bands |= bit;
    }

    return bands;
}

void Engine::collectChainsBesideKernels (int channelsInUse) noexcept
{
    const auto& playing = convolver.getPlayingBlock();
    const uint32_t onNew = bandsBesideKernel (playing.kernel);
    const uint32_t onOld = playing.crossfading ? bandsBesideKernel (playing.fadingFrom) : onNew;
    const bool twoChains = onOld != onNew;

    // The chain on the old kernel's output goes on from the main chain when that ran on the same
    // signal (a crossfade that has just begun, or a single chain that splits); a band that joins
    // a chain starts from rest, as it has not been running on that signal.
    const bool oldWasMain = ! handingOver || playing.switches != listedFor.switches;

    for (int b = 0; b < numBands; ++b)
    {
        const uint32_t bit = 1u << b;

        if (twoChains && (onOld & bit) != 0)
        {
            if (oldWasMain)
                fadeStates[(size_t) b] = (listedBands & bit) != 0 ? sectionStates[(size_t) b] : BandStates {};
            else if ((fadeListedBands & bit) == 0)
                fadeStates[(size_t) b] = {};
        }

        if ((onNew & bit) != 0 && (listedBands & bit) == 0)
        {
            sectionStates[(size_t) b] = {};

            // Taken over from the kernel as the crossfade begins: its sections have not been
            // running (their targets may even date from before it turned static), and the
            // crossfade is the only fade-in it needs.
            if (twoChains)
            {
                const auto& band = currentSnapshot.bands[(size_t) b];
                const float gainDb = dynamicAmount[(size_t) b] * band.rangeDb + band.gainDb;
                redesignBand (b, band, gainDb * currentSnapshot.global.gainScale);
                snapCoefficientsToTargets (b);
            }
        }
    }

    sectionListed.fill (0);
    listBands (bandList, channelsInUse, onNew, sectionStates);

    if (twoChains)
    {
        listBands (fadeBandList, channelsInUse, onOld, fadeStates);
        bandList.glideRows = std::max (bandList.glideRows, fadeBandList.glideRows);   // they share coefficients
    }

    listedBands = onNew;
    fadeListedBands = twoChains ? onOld : 0;
    handingOver = twoChains;
    listedFor = playing;
}

void Engine::listBands (BandList& list, int channelsInUse, uint32_t bands, std::array<BandStates, numBands>& states) noexcept
{
    list.numAll = 0;
    list.numLeftRight = 0;
    list.numMidSide = 0;
    list.midSideFlag = false;
    list.glideRows = 0;

    const bool stereo = channelsInUse == 2;

    for (int b = 0; b < numBands; ++b)
    {
        if ((bands & (1u << b)) == 0)
            continue;

        const auto& band = currentSnapshot.bands[(size_t) b];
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

        const auto addSections = [this, b, &states] (std::array<SectionEntry, maxSections>& entries, int& count, Route route)
        {
            for (int j = 0; j < activeSectionCount[(size_t) b]; ++j)
            {
                auto& section = states[(size_t) b][(size_t) j];
                entries[(size_t) count++] = { SectionBank::slot (b, j), &section[0], &section[1], route };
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
