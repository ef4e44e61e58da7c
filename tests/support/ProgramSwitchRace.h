#pragma once

// Program switches racing an audio thread, shared by the in-process and the VST3 host tests.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace ferrin::testing
{

struct SwitchRaceResult
{
    int leaks = 0;          // switches during which a block went above the limit
    float loudest = 0.0f;   // the loudest block peak seen during any switch
};

/** Runs playBlock (one block through the processor, returning its peak) unpaced on a second
    thread while this one switches between programs 1 and 2, `switches` times, giving each switch
    `blocksPerSwitch` blocks to settle. Unpaced, so a processor that lets a switch's in-between
    state through has many blocks inside every switch. */
inline SwitchRaceResult raceProgramSwitches (const std::function<float()>& playBlock,
                                             const std::function<void (int)>& selectProgram,
                                             int switches, int64_t blocksPerSwitch, float limit)
{
    std::atomic<bool> running { true };
    std::atomic<int64_t> blocksDone { 0 };
    std::atomic<float> loudestSinceSwitch { 0.0f };

    std::thread audio ([&]
    {
        while (running.load())
        {
            const float peak = playBlock();
            if (peak > loudestSinceSwitch.load())
                loudestSinceSwitch.store (peak);
            blocksDone.fetch_add (1);
        }
    });

    // A generous deadline: a busy machine only makes the race longer, never wrong.
    const auto waitForBlocks = [&] (int64_t count)
    {
        const auto target = blocksDone.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (blocksDone.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };

    waitForBlocks (10);
    loudestSinceSwitch.store (0.0f);

    SwitchRaceResult result;

    for (int i = 0; i < switches; ++i)
    {
        selectProgram (1 + i % 2);
        waitForBlocks (blocksPerSwitch);

        const float peak = loudestSinceSwitch.exchange (0.0f);
        result.loudest = std::max (result.loudest, peak);
        result.leaks += peak > limit ? 1 : 0;
    }

    running.store (false);
    audio.join();
    return result;
}

} // namespace ferrin::testing
