// The audio-thread calls allocate nothing and never wait for the builder.

#include "EngineTestSupport.h"

#include "support/AllocationCounter.h"

#include <future>

// Runs the calls an audio callback makes for each block and counts the heap traffic inside them,
// while the parameters, path, block length and sidechain keep changing and kernels are built
// alongside. A control test shows that the counter does register new and delete, so the zeros mean
// something. The last test holds the snapshot lock on one thread and requires a block on another
// to finish anyway.
FERRIN_REPLACE_GLOBAL_ALLOCATION()

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    constexpr double rate = 48000.0;

    /** Every feature at once: all types, placements, dynamics of both kinds, sidechain, auto gain. */
    EngineSnapshot everythingOn (int variant)
    {
        EngineSnapshot s;

        for (int b = 0; b < numBands; ++b)
        {
            auto& band = s.bands[(size_t) b];
            // Each variant adds 0.1 dB to every band, so successive rounds never carry the same
            // parameters. Band 4 starts at (4 - 2) * 3 = 6 dB and has 6.1 dB at variant 1.
            band = makeBand (b % 8, 60.0f * std::pow (1.3f, (float) b), (float) ((b % 5) - 2) * 3.0f + 0.1f * (float) variant,
                             0.5f + 0.2f * (float) (b % 4), b % 8, b % 5);
            // The moduli overlap to give mixed cases: band 1 is dynamic with an external sidechain
            // and a fixed threshold, band 2 dynamic with an automatic one, band 3 static.
            band.dynamic = b % 3 != 0;
            band.autoThreshold = b % 2 == 0;
            band.externalSidechain = b % 4 == 1;
            band.rangeDb = -9.0f;
            band.thresholdDb = -40.0f;
            band.attackMs = 2.0f;
            band.releaseMs = 60.0f;
        }

        s.bands[10].solo = variant % 7 == 3;
        s.global.autoGain = true;
        s.global.midSideMode = variant % 3;
        s.global.outputDb = -2.0f;
        s.global.gainScale = 0.9f;
        return s;
    }
}

TEST (EngineRealtime, ProcessingAllocatesNothingInEitherPath)
{
    auto engine = std::make_unique<Engine>();
    const int block = 512;
    engine->prepare (rate, 2, block);

    // Blocks longer than the prepared maximum are processed in chunks; include some.
    std::vector<float> left (4 * block), right (4 * block), sc1 (4 * block), sc2 (4 * block);
    float* channels[2] = { left.data(), right.data() };
    const float* sidechain[2] = { sc1.data(), sc2.data() };
    uint32_t seed = 1;

    const auto fill = [&seed] (std::vector<float>& v)
    {
        for (auto& x : v)
        {
            seed = seed * 1103515245u + 12345u;
            // Fifteen bits of the generator map to -0.5 up to just below 0.5. The seed is captured
            // by reference, so buffers and rounds continue one sequence.
            x = (float) ((seed >> 16) & 0x7fff) / 32768.0f - 0.5f;
        }
    };

    long allocations = 0, deallocations = 0;

    for (int round = 0; round < 600; ++round)
    {
        auto snapshot = everythingOn (round);
        snapshot.global.linearPhase = (round / 100) % 2 == 1;                // switch paths back and forth
        // Together with the line above, rounds 100 to 199 run linear phase at resolution 0, 300 to
        // 399 at 1 and 500 to 599 at 2.
        snapshot.global.linearPhaseResolution = (round / 200) % 4;
        snapshot.bands[3].active = round % 50 < 25;                          // bands fading out and in
        fill (left), fill (right), fill (sc1), fill (sc2);
        // Every ninth round is 3 * 512 + 17 = 1553 samples, which still fits the 2048-sample
        // buffers; the others vary from 508 to 512.
        const int n = round % 9 == 0 ? 3 * block + 17 : block - round % 5;
        const int scCount = round % 3;

        {
            // The scope holds only the engine calls. Building the snapshot, filling the buffers
            // and sleeping stay outside, and the totals are read before the counter goes away.
            ScopedAllocationCount count;
            engine->setParameters (snapshot);
            engine->syncPhaseMode();
            engine->setSidechain (scCount > 0 ? sidechain : nullptr, scCount);

            if (snapshot.global.linearPhase)
                engine->processLinearPhase (channels, 2, n);
            else
                engine->processZeroLatency (channels, 2, n);

            engine->publishMeters();
            (void) engine->getLatencySamples();
            allocations += count.allocations();
            deallocations += count.deallocations();
        }

        if (snapshot.global.linearPhase && round % 10 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5)); // let kernels arrive and swap
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);
    EXPECT_GT (engine->getBuilder().getGeneration(), 1) << "kernels must have been swapped during the run";
}

TEST (EngineRealtime, TheCounterSeesAllocations)
{
    ScopedAllocationCount count;
    // Two allocations are expected, the vector object and its buffer of ten ints, and the delete
    // frees both.
    auto* p = new std::vector<int> (10);
    delete p;
    EXPECT_EQ (count.allocations(), 2);
    EXPECT_EQ (count.deallocations(), 2);
}

TEST (EngineRealtime, ASnapshotPublishedWhileTheBuilderHoldsTheLockIsSkippedNotWaitedFor)
{
    Engine engine;
    engine.prepare (rate, 2, 256);

    EngineSnapshot first;
    first.bands[0] = makeBand (bandTypeBell, 1000.0f, 3.0f);
    engine.setParameters (first);

    EngineSnapshot second = first;
    second.bands[0].gainDb = -7.0f;

    std::vector<float> left (256, 0.1f), right (256, -0.1f);

    {
        // Hold the lock as the builder does while copying, and run one block on another thread.
        const juce::SpinLock::ScopedLockType lock (engine.getSnapshotLock());

        auto audio = std::async (std::launch::async, [&]
        {
            float* channels[2] = { left.data(), right.data() };
            engine.setParameters (second);
            engine.syncPhaseMode();
            engine.processZeroLatency (channels, 2, 256);
            engine.publishMeters();
        });

        ASSERT_EQ (audio.wait_for (std::chrono::seconds (2)), std::future_status::ready) << "the audio thread waited for the lock";
    }

    int channels = 0;
    // The skipped publication leaves the copy seen by other threads at 3 dB, while the engine
    // already works with -7 dB.
    EXPECT_EQ (engine.copyPublishedSnapshot (channels).bands[0].gainDb, 3.0f) << "published although the lock was busy";
    EXPECT_EQ (engine.getCurrentSnapshot().bands[0].gainDb, -7.0f) << "the audio thread itself must use the new one";

    engine.setParameters (second);
    EXPECT_EQ (engine.copyPublishedSnapshot (channels).bands[0].gainDb, -7.0f) << "the next block publishes";
    // copyPublishedSnapshot also fills in the channel count; it started at 0 here, so 2 must have
    // come from the engine.
    EXPECT_EQ (channels, 2);
}
