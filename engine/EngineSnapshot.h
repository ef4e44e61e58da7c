#pragma once

#include <cstdint>
#include <type_traits>

namespace ferrin
{

constexpr int numBands = 24;

/** Band filter types, in the order of the "type" choice parameter. */
enum BandType : int32_t
{
    bandTypeBell = 0,
    bandTypeLowShelf = 1,
    bandTypeHighShelf = 2,
    bandTypeLowCut = 3,
    bandTypeHighCut = 4,
    bandTypeNotch = 5,
    bandTypeBandPass = 6,
    bandTypeTiltShelf = 7
};

/** Band placements, in the order of the "st" choice parameter. */
enum BandPlacement : int32_t
{
    placementStereo = 0,
    placementLeft = 1,
    placementRight = 2,
    placementMid = 3,
    placementSide = 4
};

/** One band's settings as the engine sees them; plain values only, so it can be copied across threads. */
struct BandSettings
{
    bool active = false;              // band on and not bypassed
    int32_t type = bandTypeBell;
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.71f;
    int32_t slopeIndex = 1;           // 12 dB/oct
    int32_t placement = placementStereo;
    bool dynamic = false;
    bool solo = false;
    float thresholdDb = -30.0f;
    float rangeDb = 0.0f;
    float attackMs = 5.0f;
    float releaseMs = 80.0f;
    bool autoThreshold = true;
    bool externalSidechain = false;
};

struct GlobalSettings
{
    bool autoGain = false;
    int32_t midSideMode = 0;          // 0 off, 1 mid, 2 side
    float outputDb = 0.0f;
    float gainScale = 1.0f;           // "scale" / 100
    bool linearPhase = false;
    int32_t linearPhaseResolution = 2; // 0 Low .. 3 Max
};

/** Everything the engine needs from the parameters, built once per block. */
struct EngineSnapshot
{
    BandSettings bands[numBands];
    GlobalSettings global;
};

static_assert (std::is_trivially_copyable_v<BandSettings>);
static_assert (std::is_trivially_copyable_v<GlobalSettings>);
static_assert (std::is_trivially_copyable_v<EngineSnapshot>);

/** True for the types whose gain may follow the detector. */
inline bool isDynamicCapableType (int32_t type) noexcept
{
    return type == bandTypeBell || type == bandTypeLowShelf || type == bandTypeHighShelf || type == bandTypeTiltShelf;
}

/** An active band whose gain follows its detector. */
inline bool isDynamicBand (const BandSettings& band) noexcept
{
    return band.active && band.dynamic && isDynamicCapableType (band.type);
}

/** Where a band acts: a Stereo band follows the global mid/side mode (1 mid, 2 side). */
inline int32_t effectivePlacementFor (const BandSettings& band, int32_t midSideMode) noexcept
{
    if (band.placement == placementStereo)
    {
        if (midSideMode == 1) return placementMid;
        if (midSideMode == 2) return placementSide;
    }
    return band.placement;
}

} // namespace ferrin
