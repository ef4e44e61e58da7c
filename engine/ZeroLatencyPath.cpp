#include "engine/Engine.h"
#include "engine/FilterBankLoop.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ferrin
{

void Engine::processZeroLatency (float* const* channels, int numChannelsToProcess, int numSamples) noexcept
{
    if (channels == nullptr || numSamples <= 0 || numChannelsToProcess <= 0)
        return;

    const int channelsInUse = numChannelsToProcess >= 2 ? 2 : 1;
    const float fs = (float) sampleRate;
    const float gainSmoothing = 1.0f - std::exp (-1.0f / (0.15f * fs));   // 150 ms

    sanitiseInput (channels, channelsInUse, numSamples);
    collectActiveBands (bandList, channelsInUse);

    float* left = channels[0];
    float* right = channelsInUse == 2 ? channels[1] : nullptr;
    std::array<float, dynamicsInterval> unusedRight {};   // one channel: the chain never touches it
    std::array<float, dynamicsInterval> monoIn {};

    // Stretches between dynamics updates: the band list and the targets stand still within one.
    for (int n = 0; n < numSamples;)
    {
        if (dynamicsCounter == 0)
        {
            // Acts on the 32 samples the detectors took in since the last update.
            updateDynamics();
            collectActiveBands (bandList, channelsInUse);
        }

        const int length = std::min (numSamples - n, dynamicsInterval - dynamicsCounter);
        dynamicsCounter = (dynamicsCounter + length) % dynamicsInterval;

        // The detectors hear the input, so they take the stretch before it is processed in place.
        feedDetectors (channels, channelsInUse, n, length);

        float* l = left + n;
        float* r = right != nullptr ? right + n : unusedRight.data();

        for (int i = 0; i < length; ++i)
            monoIn[(size_t) i] = right != nullptr ? (l[i] + r[i]) * 0.5f : l[i];

        // While coefficients glide, sample by sample; once they stand, the rest in one stretch.
        int i = 0;

        if (soloBand < 0)
        {
            for (; i < length && ! glideIdle; ++i)
            {
                glideListedBands (bandList);
                runListedBands (bandList, l[i], r[i], channelsInUse);
            }

            runStretch (bandList, l + i, r + i, length - i);
        }
        else
        {
            for (; i < length; ++i)
            {
                glideListedBands (bandList);
                runSoloFilter (l[i], r[i], channelsInUse);
            }
        }

        for (i = 0; i < length; ++i)
        {
            const float gain = applyGains (gainSmoothing);
            const float outL = gain * l[i];
            l[i] = outL;

            float monoOut = outL;

            if (right != nullptr)
            {
                const float outR = gain * r[i];
                r[i] = outR;
                monoOut = (outL + outR) * 0.5f;
            }

            displayFifo.stage (monoIn[(size_t) i], monoOut);
            instanceFeedFifo.stage (monoIn[(size_t) i], monoOut);
        }

        n += length;
    }

    silenceNonFiniteOutput (channels, channelsInUse, numSamples, false);
    repairFilterStates();
}

} // namespace ferrin
