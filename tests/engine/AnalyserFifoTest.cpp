#include "engine/AnalyserFifo.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ferrin;

namespace
{
// The instant n is written into both streams: the input carries n, the output a scrambled n, both
// below 2^24 so they are exact in a float.
constexpr uint32_t instantMask = 0xffffff;
float inputCode (uint32_t n) { return (float) (n & instantMask); }
float outputCode (uint32_t n) { return (float) ((n * 2654435761u) & instantMask); }

void stageBlock (AnalyserFifo& fifo, uint32_t firstInstant)
{
    for (uint32_t i = 0; i < (uint32_t) AnalyserFifo::blockSize; ++i)
        fifo.stage (inputCode (firstInstant + i), outputCode (firstInstant + i));
}
} // namespace

TEST (AnalyserFifo, HoldsAtMost127BlocksAndDropsWholeBlocks)
{
    AnalyserFifo fifo;
    for (uint32_t block = 0; block < 130; ++block)
        stageBlock (fifo, block * 256);

    EXPECT_EQ (fifo.getNumReady(), 127 * 256);

    std::vector<float> in (40000), out (40000);
    ASSERT_EQ (fifo.pop (in.data(), out.data(), 40000), 127 * 256);
    for (uint32_t n = 0; n < 127 * 256; ++n)
    {
        ASSERT_EQ (in[n], inputCode (n));
        ASSERT_EQ (out[n], outputCode (n));
    }

    // Once read, there is room again; nothing is ready beyond what was written.
    EXPECT_EQ (fifo.pop (in.data(), out.data(), 10), 0);
    stageBlock (fifo, 5000);
    EXPECT_EQ (fifo.pop (in.data(), out.data(), 1000), 256);
    EXPECT_EQ (in[0], inputCode (5000));
}

TEST (AnalyserFifo, PopAcrossTheWrapIsContiguous)
{
    AnalyserFifo fifo;
    std::vector<float> in (1000), out (1000);
    uint32_t written = 0, read = 0;

    // Small, uneven reads walk the read position around the ring several times.
    for (int round = 0; round < 600; ++round)
    {
        stageBlock (fifo, written);
        written += 256;
        const int got = fifo.pop (in.data(), out.data(), 200 + round % 150);
        for (int i = 0; i < got; ++i, ++read)
        {
            ASSERT_EQ (in[(size_t) i], inputCode (read));
            ASSERT_EQ (out[(size_t) i], outputCode (read));
        }
    }
    EXPECT_GT (read, (uint32_t) AnalyserFifo::capacity * 3);
}

TEST (AnalyserFifo, ConcurrentProducerAndConsumerKeepStreamsAligned)
{
    AnalyserFifo fifo;
    std::atomic<bool> stop { false };
    std::atomic<uint64_t> produced { 0 };

    std::thread producer ([&]
    {
        uint32_t n = 0;
        while (! stop.load (std::memory_order_relaxed))
        {
            stageBlock (fifo, n);
            n += 256;
            produced.store (n, std::memory_order_relaxed);
            if ((n & 0xffff) == 0)
                std::this_thread::yield();
        }
    });

    std::vector<float> in (5000), out (5000);
    uint64_t delivered = 0, mismatches = 0, tornBlocks = 0;
    bool haveLast = false;
    uint32_t last = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    int round = 0;

    while (std::chrono::steady_clock::now() < end)
    {
        const int got = fifo.pop (in.data(), out.data(), 1 + (round++ * 997) % 4999);
        for (int i = 0; i < got; ++i)
        {
            const auto instant = (uint32_t) in[(size_t) i];
            if (out[(size_t) i] != outputCode (instant))
                ++mismatches;

            // Within a block instants follow one another; a dropped block may only leave a gap
            // that ends on a block boundary.
            if (haveLast && instant != ((last + 1) & instantMask) && (instant % 256) != 0)
                ++tornBlocks;
            last = instant;
            haveLast = true;
        }
        delivered += (uint64_t) got;
        if (round % 64 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    producer.join();

    EXPECT_EQ (mismatches, 0u);
    EXPECT_EQ (tornBlocks, 0u);
    EXPECT_GT (delivered, 1000000u);
    EXPECT_GT (produced.load(), delivered); // the reader fell behind at times, so blocks were dropped
}

TEST (AnalyserFifo, TheEngineFeedsTheMonoInputAndOutputAlignedInBothPaths)
{
    // Both feeds carry (L + R) / 2 of the input and of the output (a mono bus: its one channel); in
    // linear phase the input side is the dry input delayed by the latency, so that it lines up with
    // the delayed output. A left-only bell makes the output differ from the input and the two
    // channels from each other.
    using namespace ferrin::testing;
    constexpr double rate = 48000.0;
    constexpr int block = AnalyserFifo::blockSize;

    for (const auto& [linearPhase, channels] : { std::pair { false, 2 }, std::pair { true, 2 }, std::pair { false, 1 }, std::pair { true, 1 } })
    {
        SCOPED_TRACE (std::string (linearPhase ? "linear phase, " : "zero latency, ") + std::to_string (channels) + " channels");
        EngineRig rig (rate, channels, block);
        rig.snapshot.global.linearPhase = linearPhase;
        rig.snapshot.bands[0] = makeBand (bandTypeBell, 2000.0f, 9.0f, 1.0f, 1, placementLeft);

        // Whole blocks only, so that nothing is left half staged when the measurement starts.
        std::vector<std::vector<float>> silence ((size_t) channels, std::vector<float> (block, 0.0f));
        rig.process (silence);

        if (linearPhase)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
            while (rig.engine->getBuilder().getGeneration() == 0 && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                rig.process (silence);
            }

            ASSERT_GT (rig.engine->getBuilder().getGeneration(), 0);

            for (int i = 0; i < 8; ++i)
                rig.process (silence);   // the kernel in place, the convolver past its crossfade
        }

        std::vector<float> discard (AnalyserFifo::capacity);
        for (auto* fifo : { &rig.engine->displayFifo, &rig.engine->instanceFeedFifo })
            while (fifo->pop (discard.data(), discard.data(), (int) discard.size()) > 0) {}

        const int length = 64 * block;
        std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> ((size_t) length));
        uint32_t seed = 7;
        for (auto& channel : input)
            for (auto& x : channel)
            {
                seed = seed * 1664525u + 1013904223u;
                x = 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
            }

        auto output = input;
        rig.process (output);

        const int delay = rig.engine->getLatencySamples();
        ASSERT_EQ (delay > 0, linearPhase);
        const auto mono = [] (const std::vector<std::vector<float>>& audio, int n)
        {
            if (n < 0)
                return 0.0f;

            return audio.size() == 1 ? audio[0][(size_t) n] : (audio[0][(size_t) n] + audio[1][(size_t) n]) * 0.5f;
        };

        for (auto* fifo : { &rig.engine->displayFifo, &rig.engine->instanceFeedFifo })
        {
            std::vector<float> fedInput ((size_t) length), fedOutput ((size_t) length);
            ASSERT_EQ (fifo->pop (fedInput.data(), fedOutput.data(), length), length);

            float inputError = 0.0f, outputError = 0.0f, difference = 0.0f;
            for (int n = 0; n < length; ++n)
            {
                inputError = std::max (inputError, std::abs (fedInput[(size_t) n] - mono (input, n - delay)));
                outputError = std::max (outputError, std::abs (fedOutput[(size_t) n] - mono (output, n)));
                difference = std::max (difference, std::abs (fedOutput[(size_t) n] - fedInput[(size_t) n]));
            }

            EXPECT_LE (inputError, 1.0e-7f);
            EXPECT_LE (outputError, 1.0e-7f);
            EXPECT_GT (difference, 0.05f) << "the input and output feeds carry the same signal";
        }
    }
}
