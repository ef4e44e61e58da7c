#pragma once

#include "engine/EngineSnapshot.h"

#include <array>
#include <atomic>

namespace ferrin
{

/** What the editor shows of the engine's dynamics. Written on the audio thread, read on the message
    thread without locking: every element is a lone 32-bit atomic. */
struct EngineMeters
{
    /** Level a zero detector envelope reads as: 10 * log10 (0 + 1e-12). */
    static constexpr float silentLevelDb = -120.0f;

    EngineMeters() noexcept
    {
        for (auto& amount : bandDynamicAmount)
            amount.store (0.0f, std::memory_order_relaxed);

        for (auto& level : bandDetectorLevelDb)
            level.store (silentLevelDb, std::memory_order_relaxed);
    }

    /** Smoothed dynamic amount 0 .. 1 of each band; 0 for bands that are not dynamic. */
    std::array<std::atomic<float>, numBands> bandDynamicAmount;

    /** Detector level in dB of each dynamic band, updated every 32 samples. */
    std::array<std::atomic<float>, numBands> bandDetectorLevelDb;
};

static_assert (std::atomic<float>::is_always_lock_free);

} // namespace ferrin
