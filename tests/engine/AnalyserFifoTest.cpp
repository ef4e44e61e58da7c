#include "engine/AnalyserFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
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
