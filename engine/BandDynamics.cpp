// Per-band dynamics, run every 32 samples by both processing paths: detectors, envelopes, the
// dynamic amount, and the redesign of the target coefficients of every band filtered per sample.

#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace ferrin
{

namespace
{
    constexpr float levelFloor = 1.0e-12f;
    constexpr float autoThresholdSilenceDb = -62.0f;
    constexpr float settleTolerance = 1.0e-4f;

    float levelDb (float power) noexcept { return 10.0f * std::log10 (power + levelFloor); }

    bool isSettled (const SectionCoefficients& current, const SectionCoefficients& target) noexcept
    {
        if (current.firstOrder != target.firstOrder)
            return false;

        const float distance = std::abs (target.m1 - current.m1) + std::abs (target.m0 - current.m0)
                             + std::abs (target.m2 - current.m2) + 0.1f * std::abs (target.g - current.g);
        return distance <= settleTolerance;
    }

    // Runs the detector filter over the source block into the envelopes; output selects the
    // band-pass (Bell), low-pass (Low Shelf) or high-pass (High Shelf, Tilt Shelf) response.
    template <int output>
    void filterDetector (SectionState& state, float g, float k, const float* source, int count,
                         float& fast, float& slow, float attack, float release, float slowRise, float slowFall) noexcept
    {
        // svfTick's arithmetic with its per-sample constant hoisted out of the loop.
        const float gk = g + k;
        const float a1 = 1.0f / (gk * g + 1.0f);
        float s1 = state.s1, s2 = state.s2;

        for (int i = 0; i < count; ++i)
        {
            const float x = source[i];
            const float hp = a1 * (x - gk * s1 - s2);
            const float bp = g * hp + s1;
            const float lp = g * bp + s2;
            s1 = g * hp + bp;
            s2 = g * bp + lp;

            float y;
            if constexpr (output == svfBandPass)     y = k * bp;
            else if constexpr (output == svfLowPass) y = lp;
            else                                     y = hp;

            const float p = y * y;
            fast += (p - fast) * (p > fast ? attack : release);
            slow += (p - slow) * (p > slow ? slowRise : slowFall);
        }

        state.s1 = s1;
        state.s2 = s2;
    }
}

const Engine::DetectorSetup& Engine::detectorSetupFor (int b, const BandSettings& band) noexcept
{
    auto& setup = detectorSetups[(size_t) b];
    const float fs = (float) sampleRate;

    if (! setup.valid || setup.type != band.type || setup.frequencyHz != band.frequencyHz || setup.q != band.q)
    {
        const float fc = band.frequencyHz < 20.0f ? 20.0f : std::min (band.frequencyHz, (float) (0.45 * sampleRate));
        setup.g = (float) std::tan ((double) fc * juce::MathConstants<double>::pi / sampleRate);

        if (band.type == bandTypeBell)
            setup.k = band.q < 0.3f ? 3.3333333f : 1.0f / std::min (band.q, 12.0f);
        else
            setup.k = 1.0f / 0.71f;

        setup.type = band.type;
        setup.frequencyHz = band.frequencyHz;
        setup.q = band.q;
    }

    if (! setup.valid || setup.attackMs != band.attackMs)
    {
        setup.attackMs = band.attackMs;
        setup.attackCoefficient = 1.0f - std::exp (-1.0f / (fs * std::max (band.attackMs * 0.001f, 1.0e-5f)));
    }

    if (! setup.valid || setup.releaseMs != band.releaseMs)
    {
        setup.releaseMs = band.releaseMs;
        setup.releaseCoefficient = 1.0f - std::exp (-1.0f / (fs * std::max (band.releaseMs * 0.001f, 1.0e-5f)));
    }

    setup.valid = true;
    return setup;
}

void Engine::runDetector (int b, const BandSettings& band, const float* const* channels, int channelsInUse,
                          int start, int count) noexcept
{
    std::array<float, dynamicsInterval> source;

    if (band.externalSidechain && sidechainChannelCount > 0)
    {
        const float* sc1 = sidechainChannels[0] + start;

        if (sidechainChannelCount == 1)
            std::copy (sc1, sc1 + count, source.begin());
        else
            for (int i = 0; i < count; ++i)
                source[(size_t) i] = (sc1[i] + sidechainChannels[1][start + i]) * 0.5f;

        // The main input is cleaned on entry; the sidechain is read-only, so it is cleaned here.
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (source[(size_t) i]))
                source[(size_t) i] = 0.0f;
    }
    else
    {
        const float* ch0 = channels[0] + start;
        const float* ch1 = channelsInUse == 2 ? channels[1] + start : nullptr;
        const int32_t placement = effectivePlacementFor (band, currentSnapshot.global.midSideMode);

        if (ch1 == nullptr || placement == placementLeft)
            std::copy (ch0, ch0 + count, source.begin());
        else if (placement == placementRight)
            std::copy (ch1, ch1 + count, source.begin());
        else if (placement == placementSide)
            for (int i = 0; i < count; ++i)
                source[(size_t) i] = (ch0[i] - ch1[i]) * 0.5f;
        else
            for (int i = 0; i < count; ++i)
                source[(size_t) i] = (ch0[i] + ch1[i]) * 0.5f;
    }

    const auto& setup = detectorSetupFor (b, band);
    auto& state = detectorStates[(size_t) b];
    auto& fast = fastEnvelope[(size_t) b];
    auto& slow = slowEnvelope[(size_t) b];
    const float attack = setup.attackCoefficient, release = setup.releaseCoefficient;

    switch (band.type)
    {
        case bandTypeBell:
            filterDetector<svfBandPass> (state, setup.g, setup.k, source.data(), count, fast, slow, attack, release,
                                         slowRiseCoefficient, slowFallCoefficient);
            break;
        case bandTypeLowShelf:
            filterDetector<svfLowPass> (state, setup.g, setup.k, source.data(), count, fast, slow, attack, release,
                                        slowRiseCoefficient, slowFallCoefficient);
            break;
        default:
            filterDetector<svfHighPass> (state, setup.g, setup.k, source.data(), count, fast, slow, attack, release,
                                         slowRiseCoefficient, slowFallCoefficient);
            break;
    }
}

void Engine::updateDynamics (const float* const* channels, int channelsInUse, int start, int end) noexcept
{
    const int count = std::min (dynamicsInterval, end - start);
    const auto& global = currentSnapshot.global;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = currentSnapshot.bands[(size_t) b];
        const bool dynamic = band.active && band.dynamic && isDynamicCapableType (band.type);
        float bandGain = band.gainDb;

        if (dynamic)
        {
            if (count > 0)
                runDetector (b, band, channels, channelsInUse, start, count);

            const float level = levelDb (fastEnvelope[(size_t) b]);
            meters.bandDetectorLevelDb[(size_t) b].store (level, std::memory_order_relaxed);

            float target;

            if (band.autoThreshold)
            {
                // Starts 3 dB above the band's own long-term level, acts fully 9 dB above it.
                target = juce::jlimit (0.0f, 1.0f, (level - levelDb (slowEnvelope[(size_t) b]) - 3.0f) / 6.0f);

                if (level < autoThresholdSilenceDb)
                    target = 0.0f;
            }
            else
            {
                target = juce::jlimit (0.0f, 1.0f, (level - band.thresholdDb) * 0.125f);
            }

            auto& amount = dynamicAmount[(size_t) b];
            amount += (target - amount) * 0.5f;
            bandGain = amount * band.rangeDb + band.gainDb;
        }
        else
        {
            dynamicAmount[(size_t) b] = 0.0f;
        }

        // Static bands in linear phase belong to the kernel; inactive bands cost nothing.
        if (bandInactive[(size_t) b] || (global.linearPhase && ! dynamic))
        {
            if (! band.active && ! bandInactive[(size_t) b])
            {
                bandInactive[(size_t) b] = true;
                clearBandStates (b);   // so a later switch-on does not replay old audio
            }

            continue;
        }

        redesignBand (b, band, bandGain * global.gainScale);
    }
}

void Engine::redesignBand (int b, const BandSettings& band, float bandGainDb) noexcept
{
    const int count = sectionCount (band);
    const int sections = std::min (std::max (activeSectionCount[(size_t) b], count), maxSectionsPerBand);
    const bool redesigned = setTargets (b, band, bandGainDb, sections);

    // The settle test only needs repeating when the targets or the current coefficients moved.
    bool settled = lastSettled[(size_t) b];

    if (redesigned || coefficientsMoved[(size_t) b] || lastSettledSections[(size_t) b] != sections)
    {
        settled = true;

        for (int j = 0; j < sections && settled; ++j)
            settled = isSettled (currentCoefficients[(size_t) b][(size_t) j], targetCoefficients[(size_t) b][(size_t) j]);

        lastSettled[(size_t) b] = settled;
        lastSettledSections[(size_t) b] = sections;
        coefficientsMoved[(size_t) b] = false;
    }

    if (! settled)
        return;

    if (activeSectionCount[(size_t) b] > count)
        activeSectionCount[(size_t) b] = count;

    if (! band.active && ! bandInactive[(size_t) b])
    {
        bandInactive[(size_t) b] = true;
        clearBandStates (b);
    }
}

} // namespace ferrin
