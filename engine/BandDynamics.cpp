// Per-band dynamics in both processing paths: the detectors and envelopes take every input sample
// as it arrives; every 32 samples of the stream an update turns them into the dynamic amount and
// redesigns the target coefficients of every band filtered per sample.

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

namespace
{
    // What a detector hears.
    enum DetectorSource : int8_t { sourceSidechain, sourceLeft, sourceRight, sourceSide, sourceMid };
}

void Engine::fillDetectorSource (int kind, const float* const* channels, int start, int count, float* out,
                                 size_t stride) const noexcept
{
    const auto put = [out, stride] (int i, float x) { out[(size_t) i * stride] = x; };

    if (kind == sourceSidechain)
    {
        const float* sc1 = sidechainChannels[0] + start;
        const float* sc2 = sidechainChannelCount == 2 ? sidechainChannels[1] + start : nullptr;

        for (int i = 0; i < count; ++i)
        {
            // The main input is cleaned on entry; the sidechain is read-only, so it is cleaned here.
            const float x = sc2 == nullptr ? sc1[i] : (sc1[i] + sc2[i]) * 0.5f;
            put (i, std::isfinite (x) ? x : 0.0f);
        }

        return;
    }

    const float* ch0 = channels[0] + start;
    const float* ch1 = kind == sourceLeft ? nullptr : channels[1] + start;

    if (kind == sourceLeft)
        for (int i = 0; i < count; ++i) put (i, ch0[i]);
    else if (kind == sourceRight)
        for (int i = 0; i < count; ++i) put (i, ch1[i]);
    else if (kind == sourceSide)
        for (int i = 0; i < count; ++i) put (i, (ch0[i] - ch1[i]) * 0.5f);
    else
        for (int i = 0; i < count; ++i) put (i, (ch0[i] + ch1[i]) * 0.5f);
}

void Engine::addToDetectorBatch (int b, const BandSettings& band, int channelsInUse) noexcept
{
    auto& batch = detectorBatch;
    const auto lane = (size_t) batch.lanes++;
    batch.band[lane] = (int8_t) b;

    if (band.externalSidechain && sidechainChannelCount > 0)
    {
        batch.sourceKind[lane] = sourceSidechain;
    }
    else
    {
        const int32_t placement = effectivePlacementFor (band, currentSnapshot.global.midSideMode);

        if (channelsInUse != 2 || placement == placementLeft)
            batch.sourceKind[lane] = sourceLeft;
        else if (placement == placementRight)
            batch.sourceKind[lane] = sourceRight;
        else if (placement == placementSide)
            batch.sourceKind[lane] = sourceSide;
        else
            batch.sourceKind[lane] = sourceMid;
    }

    // svfTick's filter with its per-sample constant worked out once; the response is picked by
    // weights (Bell: the normalised band-pass k bp; Low Shelf: low-pass; High and Tilt Shelf: high-pass).
    const auto& setup = detectorSetupFor (b, band);
    batch.g[lane] = setup.g;
    batch.gk[lane] = setup.g + setup.k;
    batch.a1[lane] = 1.0f / ((setup.g + setup.k) * setup.g + 1.0f);
    batch.bpWeight[lane] = band.type == bandTypeBell ? setup.k : 0.0f;
    batch.lpWeight[lane] = band.type == bandTypeLowShelf ? 1.0f : 0.0f;
    batch.hpWeight[lane] = (band.type == bandTypeHighShelf || band.type == bandTypeTiltShelf) ? 1.0f : 0.0f;
    batch.attack[lane] = setup.attackCoefficient;
    batch.release[lane] = setup.releaseCoefficient;
    batch.s1[lane] = detectorStates[(size_t) b].s1;
    batch.s2[lane] = detectorStates[(size_t) b].s2;
    batch.fast[lane] = fastEnvelope[(size_t) b];
    batch.slow[lane] = slowEnvelope[(size_t) b];
}

// The lanes are independent and every lane does the same operations in any vector width, so an
// 8-lane build for the machines that have it gives the same results as the 4-lane baseline.
#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__linux__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void Engine::runDetectorBatch (int count) noexcept
{
    auto& d = detectorBatch;

    // Whole groups of four lanes; the spare ones run on zeros and are never read.
    const int lanes = (d.lanes + 3) & ~3;

    for (int l = d.lanes; l < lanes; ++l)
    {
        const auto lane = (size_t) l;
        d.g[lane] = d.gk[lane] = d.a1[lane] = d.bpWeight[lane] = d.lpWeight[lane] = d.hpWeight[lane] = 0.0f;
        d.s1[lane] = d.s2[lane] = d.fast[lane] = d.slow[lane] = d.attack[lane] = d.release[lane] = 0.0f;

        for (int i = 0; i < count; ++i)
            d.source[(size_t) i * numBands + lane] = 0.0f;
    }

    const float rise = slowRiseCoefficient, fall = slowFallCoefficient;

    for (int i = 0; i < count; ++i)
    {
        const float* x = d.source.data() + (size_t) i * numBands;

        // Written without branches so that the lanes run side by side in vector registers.
        for (int l = 0; l < lanes; ++l)
        {
            const auto i_ = (size_t) l;
            const float s1 = d.s1[i_], s2 = d.s2[i_], g = d.g[i_];
            const float hp = d.a1[i_] * (x[l] - d.gk[i_] * s1 - s2);
            const float bp = g * hp + s1;
            const float lp = g * bp + s2;
            d.s1[i_] = g * hp + bp;
            d.s2[i_] = g * bp + lp;

            const float y = d.bpWeight[i_] * bp + d.lpWeight[i_] * lp + d.hpWeight[i_] * hp;
            const float p = y * y;
            const float fast = d.fast[i_], slow = d.slow[i_];
            const float attack = d.attack[i_], release = d.release[i_];
            const float fastCoefficient = p > fast ? attack : release;
            const float slowCoefficient = p > slow ? rise : fall;
            d.fast[i_] = fast + (p - fast) * fastCoefficient;
            d.slow[i_] = slow + (p - slow) * slowCoefficient;
        }
    }

    for (int l = 0; l < d.lanes; ++l)
    {
        const auto b = (size_t) d.band[(size_t) l];
        detectorStates[b] = { d.s1[(size_t) l], d.s2[(size_t) l] };
        fastEnvelope[b] = d.fast[(size_t) l];
        slowEnvelope[b] = d.slow[(size_t) l];
    }
}

void Engine::feedDetectors (const float* const* channels, int channelsInUse, int start, int count) noexcept
{
    // The detectors take every sample once, as it arrives, so what they have seen at an update
    // depends only on the stream and never on where the host cut it into blocks.
    auto& d = detectorBatch;
    d.lanes = 0;

    if (count <= 0)
        return;

    for (int b = 0; b < numBands; ++b)
        if (isDynamicBand (currentSnapshot.bands[(size_t) b]))
            addToDetectorBatch (b, currentSnapshot.bands[(size_t) b], channelsInUse);

    if (d.lanes == 0)
        return;

    // Usually every band hears the same signal: it is then worked out once for all of them.
    bool sharedSource = true;

    for (int l = 1; l < d.lanes; ++l)
        sharedSource = sharedSource && d.sourceKind[(size_t) l] == d.sourceKind[0];

    if (sharedSource)
    {
        fillDetectorSource (d.sourceKind[0], channels, start, count, d.shared.data(), 1);

        for (int i = 0; i < count; ++i)
            std::fill_n (d.source.begin() + i * numBands, d.lanes, d.shared[(size_t) i]);
    }
    else
        for (int l = 0; l < d.lanes; ++l)
            fillDetectorSource (d.sourceKind[(size_t) l], channels, start, count, d.source.data() + l,
                                (size_t) numBands);

    runDetectorBatch (count);
}

void Engine::updateDynamics() noexcept
{
    const auto& global = currentSnapshot.global;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = currentSnapshot.bands[(size_t) b];
        const bool dynamic = isDynamicBand (band);
        float bandGain = band.gainDb;

        if (dynamic)
        {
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

        // Static bands in linear phase belong to the kernel, except one the sections carry until
        // a kernel with it plays; inactive bands cost nothing.
        const bool besideKernel = dynamic || (band.active && ((listedBands | fadeListedBands) & (1u << b)) != 0);

        if (bandInactive[(size_t) b] || (global.linearPhase && ! besideKernel))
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
    const int designed = std::min (std::max (activeSectionCount[(size_t) b], count), maxSectionsPerBand);
    const bool redesigned = setTargets (b, band, bandGainDb, designed);

    // The settle test only needs repeating when the targets or the current coefficients moved.
    bool settled = lastSettled[(size_t) b];
    int32_t moved = 0;

    for (int j = 0; j < designed; ++j)
        moved |= sectionMoved[(size_t) SectionBank::slot (b, j)];

    if (redesigned || moved != 0 || lastSettledSections[(size_t) b] != designed)
    {
        settled = true;

        for (int j = 0; j < designed && settled; ++j)
        {
            const int s = SectionBank::slot (b, j);
            settled = isSettled (sections.current (s), sections.target (s));
        }

        for (int j = 0; j < designed; ++j)
            sectionMoved[(size_t) SectionBank::slot (b, j)] = 0;

        lastSettled[(size_t) b] = settled;
        lastSettledSections[(size_t) b] = designed;
    }

    if (settled)
    {
        if (activeSectionCount[(size_t) b] > count)
            activeSectionCount[(size_t) b] = count;

        if (! band.active && ! bandInactive[(size_t) b])
        {
            bandInactive[(size_t) b] = true;
            clearBandStates (b);
        }
    }

    // A section whose kind changed (one-pole against two-pole) snaps to its target: this is the
    // glide of this same sample, which would find nothing to glide through.
    if (! bandInactive[(size_t) b])
        for (int j = 0; j < activeSectionCount[(size_t) b]; ++j)
        {
            const auto s = (size_t) SectionBank::slot (b, j);

            if (sections.firstOrder[s] != sections.targetFirstOrder[s])
                snapSection (b, j);
        }
}

} // namespace ferrin
