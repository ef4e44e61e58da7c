#include "engine/Engine.h"
#include "engine/FilterBankLoop.h"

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

    for (int n = 0; n < numSamples; ++n)
    {
        if (dynamicsCounter == 0)
        {
            // Reads the samples n .. n + 31 of this block before they are processed.
            updateDynamics (channels, channelsInUse, n, numSamples);
            collectActiveBands (bandList, channelsInUse);
        }

        dynamicsCounter = (dynamicsCounter + 1) % dynamicsInterval;

        float l = left[n];
        float r = right != nullptr ? right[n] : 0.0f;
        const float monoIn = right != nullptr ? (l + r) * 0.5f : l;

        glideListedBands (bandList);

        if (soloBand < 0)
            runListedBands (bandList, l, r, channelsInUse);
        else
            runSoloFilter (l, r, channelsInUse);

        const float gain = applyGains (gainSmoothing);
        const float outL = gain * l;
        left[n] = outL;

        float monoOut = outL;

        if (right != nullptr)
        {
            const float outR = gain * r;
            right[n] = outR;
            monoOut = (outL + outR) * 0.5f;
        }

        displayFifo.stage (monoIn, monoOut);
        instanceFeedFifo.stage (monoIn, monoOut);
    }

    repairFilterStates();
}

} // namespace ferrin
