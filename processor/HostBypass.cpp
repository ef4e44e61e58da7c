/*
 * Keeps each channel's input in a power-of-two ring and crossfades its delayed copy with the
 * processed block. Keeping a block records where it began, and mixing reads back from there, so
 * both calls need the same block length. Until the rings are sized, both calls return without
 * touching the audio.
 */
#include "processor/HostBypass.h"

#include <algorithm>
#include <cmath>

void HostBypass::prepare (double sampleRate, int maxBlockSize)
{
    longestBlock = std::max (maxBlockSize, 1);
    // A block is written before its delayed samples are read, so the ring must hold both: blocks
    // of 512 need 16896, rounded up to 32768.
    const int size = juce::nextPowerOfTwo (maxDelay + longestBlock);
    ringMask = size - 1;

    for (auto& ring : rings)
        ring.assign ((size_t) size, 0.0f);

    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
    // At 48000 Hz the fade takes 240 samples, so the step is 1/240.
    fadeStep = (float) (1.0 / std::max (1.0, fadeSeconds * rate));
    reset();
}

void HostBypass::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writePos = 0;
    blockStart = 0;
    dryWeight = 0.0f;
    fadeStarted = false;
}

void HostBypass::keepInput (const juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    if (rings[0].empty())
        return;

    blockStart = writePos;
    const int kept = std::min (channels, 2);

    for (int c = 0; c < kept; ++c)
    {
        const float* in = buffer.getReadPointer (c);
        float* ring = rings[(size_t) c].data();

        for (int i = 0; i < numSamples; ++i)
            ring[(blockStart + i) & ringMask] = in[i];
    }

    writePos = (blockStart + numSamples) & ringMask;
}

void HostBypass::mix (juce::AudioBuffer<float>& buffer, int channels, int numSamples, bool bypassed, int latency) noexcept
{
    if (rings[0].empty())
        return;

    const float target = bypassed ? 1.0f : 0.0f;

    if (! fadeStarted)
    {
        // Nothing has played yet: no step to hide.
        dryWeight = target;
        fadeStarted = true;
    }

    // Exact comparison works because the ramp clamps onto its target.
    if (dryWeight == 0.0f && target == 0.0f)
        return;   // playing: the processed block as it is

    const int delay = juce::jlimit (0, maxDelay, latency);
    const int mixed = std::min (channels, 2);
    const float startWeight = dryWeight;
    float weight = startWeight;

    for (int c = 0; c < mixed; ++c)
    {
        float* out = buffer.getWritePointer (c);
        const float* ring = rings[(size_t) c].data();
        // Restarting from the same weight makes both channels fade alike.
        weight = startWeight;

        for (int i = 0; i < numSamples; ++i)
        {
            weight = target > weight ? std::min (target, weight + fadeStep) : std::max (target, weight - fadeStep);
            // The mask also wraps negative positions: start 0 with delay 100 reads 32668 in a ring
            // of 32768.
            const float dry = ring[(blockStart + i - delay) & ringMask];
            out[i] = weight == 1.0f ? dry : out[i] + (dry - out[i]) * weight;
        }
    }

    dryWeight = mixed > 0 ? weight : target;
}
