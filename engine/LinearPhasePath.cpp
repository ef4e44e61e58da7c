#include "engine/Engine.h"
#include "engine/FilterBankLoop.h"

#include <cmath>

namespace ferrin
{

void Engine::processLinearPhase (float* const* channels, int numChannelsToProcess, int numSamples) noexcept
{
    if (channels == nullptr || numSamples <= 0 || numChannelsToProcess <= 0 || delayRings[0].empty())
        return; // nothing to do, or not prepared yet

    // The convolver was sized for the prepared channel count.
    const int channelsInUse = std::min (numChannelsToProcess >= 2 ? 2 : 1, numChannels);
    const float fs = (float) sampleRate;
    const float gainSmoothing = 1.0f - std::exp (-1.0f / (0.15f * fs));
    const int latency = latencyFor (sampleRate, currentSnapshot.global.linearPhaseResolution);
    constexpr int ringMask = delayRingSize - 1;

    sanitiseInput (channels, channelsInUse, numSamples);

    const float* const* callerSidechain = sidechainChannels;
    const int sidechainCount = sidechainChannelCount;

    float* dryLeft = dryBuffer.getWritePointer (0);
    float* dryRight = dryBuffer.getWritePointer (1);
    float* delayedLeft = delayedBuffer.getWritePointer (0);
    float* delayedRight = delayedBuffer.getWritePointer (1);
    float* delayedSide1 = delayedBuffer.getWritePointer (2);
    float* delayedSide2 = delayedBuffer.getWritePointer (3);
    const float* delayedMain[maxChannels] = { delayedLeft, delayedRight };

    float* left = channels[0];
    float* right = channelsInUse == 2 ? channels[1] : nullptr;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, numSamples - chunkStart);

        // Input into the delay rings: the detectors and the analyser see it as late as the audio.
        for (int i = 0; i < length; ++i)
        {
            const int n = chunkStart + i;
            dryLeft[i] = left[n];
            dryRight[i] = right != nullptr ? right[n] : left[n];

            const float side1 = sidechainCount > 0 ? callerSidechain[0][n] : 0.0f;
            const float side2 = sidechainCount == 2 ? callerSidechain[1][n] : side1;

            delayRings[0][(size_t) ringWritePos] = dryLeft[i];
            delayRings[1][(size_t) ringWritePos] = dryRight[i];
            delayRings[2][(size_t) ringWritePos] = side1;
            delayRings[3][(size_t) ringWritePos] = side2;

            const auto readPos = (size_t) ((ringWritePos - latency) & ringMask);
            delayedLeft[i] = delayRings[0][readPos];
            delayedRight[i] = delayRings[1][readPos];
            delayedSide1[i] = delayRings[2][readPos];
            delayedSide2[i] = delayRings[3][readPos];

            ringWritePos = (ringWritePos + 1) & ringMask;
        }

        if (sidechainCount > 0)
        {
            delayedSidechain = { delayedSide1, delayedSide2 };
            sidechainChannels = delayedSidechain.data();
        }

        collectChainsBesideKernels (channelsInUse);

        // Stretches between dynamics updates, as in the zero-latency path; the detectors take
        // the delayed input, which is what the audio coming out of the convolver now carries.
        for (int n = 0; n < length;)
        {
            if (dynamicsCounter == 0)
            {
                updateDynamics();
                collectChainsBesideKernels (channelsInUse);
            }

            const int stretch = std::min (length - n, dynamicsInterval - dynamicsCounter);
            dynamicsCounter = (dynamicsCounter + stretch) % dynamicsInterval;
            feedDetectors (delayedMain, channelsInUse, n, stretch);

            for (const int end = n + stretch; n < end; ++n)
            {
                // A convolver block from other kernels may hand a band over: the chains follow it
                // from its first sample.
                if (convolver.blockPos == 0 && ! convolver.getPlayingBlock().sameKernels (listedFor))
                    collectChainsBesideKernels (channelsInUse);

                PartitionedConvolver::FadeParts parts {};

                if (handingOver)
                    parts = convolver.getFadeParts();

                float l = dryLeft[n];
                float r = dryRight[n];
                convolver.processSample (l, r);

                glideListedBands (bandList);

                // While a band is soloed the kernel is its band-pass and nothing else acts.
                if (soloBand < 0 && handingOver)
                {
                    // Each kernel's output through the sections that complete it, blended as the
                    // convolver blends the kernels: the band handed over sounds once throughout.
                    runListedBands (fadeBandList, parts.oldLeft, parts.oldRight, channelsInUse);
                    runListedBands (bandList, parts.newLeft, parts.newRight, channelsInUse);
                    l = (parts.newLeft - parts.oldLeft) * parts.weight + parts.oldLeft;
                    r = (parts.newRight - parts.oldRight) * parts.weight + parts.oldRight;
                }
                else if (soloBand < 0)
                {
                    runListedBands (bandList, l, r, channelsInUse);
                }

                const float gain = applyGains (gainSmoothing);
                const float outL = gain * l;
                left[chunkStart + n] = outL;

                float monoOut = outL;
                float monoIn = delayedLeft[n];

                if (right != nullptr)
                {
                    const float outR = gain * r;
                    right[chunkStart + n] = outR;
                    monoOut = (outR + outL) * 0.5f;
                    monoIn = (delayedLeft[n] + delayedRight[n]) * 0.5f;
                }

                displayFifo.stage (monoIn, monoOut);
                instanceFeedFifo.stage (monoIn, monoOut);
            }
        }

        sidechainChannels = callerSidechain;
    }

    silenceNonFiniteOutput (channels, channelsInUse, numSamples, true);
    repairFilterStates();
}

} // namespace ferrin
