#pragma once

// Band records in the engine's terms, shared by the engine, editor and host tests.

#include "engine/EngineSnapshot.h"

#include <cstdint>

namespace ferrin::testing
{

/** An active band with the given shape; dynamics off. */
inline BandSettings makeBand (int32_t type, float frequencyHz, float gainDb, float q = 1.0f, int32_t slopeIndex = 1,
                              int32_t placement = placementStereo)
{
    BandSettings band;
    band.active = true;
    band.type = type;
    band.frequencyHz = frequencyHz;
    band.gainDb = gainDb;
    band.q = q;
    band.slopeIndex = slopeIndex;
    band.placement = placement;
    return band;
}

} // namespace ferrin::testing
