#pragma once

#include "engine/EngineSnapshot.h"

#include <cmath>
#include <random>
#include <vector>

// Inputs shared by the benchmarks, so that every contender runs on the same signal and bands.
namespace benchsignals
{
/** Uniform noise in ±0.5, the same for a given seed. */
inline std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) length);
    for (auto& x : v) x = dist (rng);
    return v;
}

/** Band i of 24 different second-order bells spread over the spectrum. */
inline ferrin::BandSettings bell (int i)
{
    ferrin::BandSettings band;
    band.active = true;
    band.type = ferrin::bandTypeBell;
    band.frequencyHz = 40.0f * std::pow (1.3f, (float) i);
    band.q = 1.5f;
    band.gainDb = (i % 2 == 0) ? 4.0f : -3.0f;
    return band;
}
} // namespace benchsignals
