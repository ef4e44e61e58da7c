/*
 * Keeps the equaliser's settings, filter coefficients and filter memory consistent from
 * preparation through parameter changes, and repairs them when values go bad. setParameters cleans
 * a snapshot, stores it as currentSnapshot, derives the gain targets, solo filter and latency from
 * it, and publishes a copy under snapshotLock for the builder's kernel design. reset and
 * syncPhaseMode end glides and drop filter memory, while repairFilterStates and
 * silenceNonFiniteOutput stop NaN and overflow from carrying on into later audio. prepare sets the
 * sample rate that the designs depend on and starts the builder thread, so it has to come before
 * processing.
 */
#include "engine/Engine.h"

#include "engine/KernelBuilder.h"

#include <algorithm>
#include <cmath>

namespace ferrin
{

namespace
{
    constexpr int builderStopTimeoutMs = 2000;
    constexpr float autoGainLimitDb = 18.0f;

    // How much a band's placement counts in the auto-gain estimate: bands acting on one side of the
    // image change the overall loudness less.
    float placementWeight (int32_t placement) noexcept
    {
        switch (placement)
        {
            case placementLeft:
            case placementRight: return 0.5f;
            // The weight multiplies decibels, not power: a Side band of +6 dB adds 1.8 dB to the
            // estimate.
            case placementSide:  return 0.3f;
            default:             return 1.0f;
        }
    }

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    // False when the state holds NaN, infinity or a value no audio can produce (200 dB over full
    // scale: the filter has blown up and would overflow at the next sample); tiny values are
    // flushed so that long silence never leaves denormals behind, even without flush-to-zero.
    bool cleanState (SectionState& state) noexcept
    {
        constexpr float tiny = 1.0e-30f;
        constexpr float huge = 1.0e10f;

        // Written as a negated "less than" because every comparison with NaN is false, so NaN
        // fails here together with infinity and oversized values.
        if (! (std::abs (state.s1) < huge && std::abs (state.s2) < huge))
            return false;

        if (std::abs (state.s1) < tiny) state.s1 = 0.0f;
        if (std::abs (state.s2) < tiny) state.s2 = 0.0f;
        return true;
    }

    bool isFinite (const SectionCoefficients& c) noexcept
    {
        return std::isfinite (c.g) && std::isfinite (c.k) && std::isfinite (c.m0)
            && std::isfinite (c.m1) && std::isfinite (c.m2);
    }
}

//==============================================================================
Engine::Engine()
{
    const SectionCoefficients neutral;

    for (int s = 0; s < SectionBank::numSlots; ++s)
    {
        // Target and current start equal, so no section has anything to glide towards before the
        // first real design.
        sections.setTarget (s, neutral);
        sections.setCurrent (s, neutral);
    }

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        bandInactive[b] = true;
        activeSectionCount[b] = sectionCount (currentSnapshot.bands[b]);
        effectivePlacement[b] = effectivePlacementFor (currentSnapshot.bands[b], currentSnapshot.global.midSideMode);
    }

    builder = std::make_unique<Builder> (*this);
}

Engine::~Engine()
{
    // The builder was given a reference to this engine, so its thread has to end while the
    // engine's members still exist; they are destroyed after this body.
    builder->stopThread (builderStopTimeoutMs);
}

void Engine::prepare (double newSampleRate, int newNumChannels, int newMaxBlockSize)
{
    // The thread stays stopped while the rate, channel count and convolver change underneath it,
    // and is started again at the end.
    builder->stopThread (builderStopTimeoutMs);

    // A host that reports no usable rate must not turn every design into tan (inf).
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    // Zero or a negative count becomes 1, and 3 or more becomes 2: a 6-channel request runs as
    // stereo.
    numChannels = newNumChannels <= 0 ? 1 : (newNumChannels >= 3 ? 2 : newNumChannels);
    maxBlockSize = std::max (newMaxBlockSize, 16);

    const float fs = (float) sampleRate;
    // One-pole smoothing steps: the value covers about 63 % of a jump in the stated time. At 48
    // kHz, 1.5 ms is 72 samples, giving 1 - exp (-1/72), or about 0.0138 per sample. The two slow
    // coefficients do the same over 0.35 s and 1.5 s for the long-term level behind the auto
    // threshold.
    coefficientSmoothing = 1.0f - std::exp (-1.0f / (fs * 0.0015f));
    slowRiseCoefficient = 1.0f - std::exp (-1.0f / (fs * 0.35f));
    slowFallCoefficient = 1.0f - std::exp (-1.0f / (fs * 1.5f));

    convolver.prepare (numChannels);

    dryBuffer.setSize (2, maxBlockSize);
    delayedBuffer.setSize (4, maxBlockSize);

    for (auto& ring : delayRings)
        ring.assign ((size_t) delayRingSize, 0.0f);

    ringWritePos = 0;

    // Everything cached against the old rate goes.
    for (auto& setup : detectorSetups)
        setup.valid = false;

    for (auto& cache : autoGainCache)
        cache.valid = false;

    // Has to follow the new sampleRate and the cleared caches, because reset designs every section
    // at that rate. The latency also depends on the rate.
    reset();
    updateLatency();

    builder->markDirty();

    if (! builder->isThreadRunning())
        builder->startThread (juce::Thread::Priority::low);
}

void Engine::clearSignal() noexcept
{
    // Fills the rings in place, so unlike prepare this does not reassign their size.
    for (auto& ring : delayRings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    ringWritePos = 0;
    reset();
}

// Puts the engine where it would be had the current settings been in force for a long time:
// coefficients and gains sit at their targets, and filters, detectors and envelopes are empty.
void Engine::reset() noexcept
{
    const float scale = currentSnapshot.global.gainScale;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = currentSnapshot.bands[(size_t) b];
        const float gain = band.gainDb * scale;

        // Designs every possible section, not just those the band uses now, so that a later rise
        // in the section count does not start from stale coefficients.
        for (int j = 0; j < maxSectionsPerBand; ++j)
        {
            const auto c = designBandSection (band, sampleRate, j, gain);
            const int s = SectionBank::slot (b, j);
            sections.setTarget (s, c);
            sections.setCurrent (s, c);
            sectionGliding[(size_t) s] = 0;
            // Any non-zero value makes redesignBand repeat its settle test instead of trusting the
            // result kept from before the reset.
            sectionMoved[(size_t) s] = -1;
        }

        designKeys[(size_t) b] = { true, BandDesignKey::of (band, gain), maxSectionsPerBand };
        clearBandStates (b);

        detectorStates[(size_t) b] = {};
        fastEnvelope[(size_t) b] = 0.0f;
        slowEnvelope[(size_t) b] = 0.0f;
        dynamicAmount[(size_t) b] = 0.0f;

        // Switched-off bands go inactive at once, without the wait for settling in redesignBand,
        // since their memory has just been cleared.
        bandInactive[(size_t) b] = ! band.active;
        effectivePlacement[(size_t) b] = effectivePlacementFor (band, currentSnapshot.global.midSideMode);
        activeSectionCount[(size_t) b] = sectionCount (band);
    }

    soloStates = {};
    convolver.reset();
    forgetLinearPhaseLists();

    autoGainCurrent = autoGainTarget;
    outputGainCurrent = outputGainTarget;
    lastLinearPhase = currentSnapshot.global.linearPhase;
    dynamicsCounter = 0;
}

//==============================================================================
void Engine::sanitiseSnapshot (EngineSnapshot& snapshot) noexcept
{
    // A NaN from a broken automation lane would otherwise be designed into every coefficient.
    const BandSettings defaults;

    // Only NaN and infinity are replaced. Finite values outside the useful range pass through, so
    // code that needs limits applies its own, as the frequency clamp in setParameters does.
    for (auto& band : snapshot.bands)
    {
        band.frequencyHz = finiteOr (band.frequencyHz, defaults.frequencyHz);
        band.gainDb = finiteOr (band.gainDb, defaults.gainDb);
        band.q = finiteOr (band.q, defaults.q);
        band.thresholdDb = finiteOr (band.thresholdDb, defaults.thresholdDb);
        band.rangeDb = finiteOr (band.rangeDb, defaults.rangeDb);
        band.attackMs = finiteOr (band.attackMs, defaults.attackMs);
        band.releaseMs = finiteOr (band.releaseMs, defaults.releaseMs);
    }

    const GlobalSettings globalDefaults;
    snapshot.global.outputDb = finiteOr (snapshot.global.outputDb, globalDefaults.outputDb);
    snapshot.global.gainScale = finiteOr (snapshot.global.gainScale, globalDefaults.gainScale);
}

void Engine::setParameters (const EngineSnapshot& incoming) noexcept
{
    EngineSnapshot snapshot = incoming;
    sanitiseSnapshot (snapshot);

    // Both names are references, and this one looks into currentSnapshot: the comparison must be
    // finished before the snapshot is overwritten below, or nothing would ever appear changed.
    const auto& oldGlobal = currentSnapshot.global;
    const auto& newGlobal = snapshot.global;
    bool changed = newGlobal.autoGain != oldGlobal.autoGain
                || newGlobal.midSideMode != oldGlobal.midSideMode
                || newGlobal.gainScale != oldGlobal.gainScale;

    for (int b = 0; b < numBands && ! changed; ++b)
    {
        // Compares what the auto-gain estimate depends on. Gains are compared unscaled because
        // gainScale has its own test above; placement sets a band's weight, and the dynamic switch
        // and range shift its assumed gain.
        const auto& o = currentSnapshot.bands[(size_t) b];
        const auto& n = snapshot.bands[(size_t) b];
        changed = BandDesignKey::of (n, n.gainDb) != BandDesignKey::of (o, o.gainDb)
               || n.placement != o.placement || n.dynamic != o.dynamic || n.rangeDb != o.rangeDb;
    }

    currentSnapshot = snapshot;
    const auto& global = currentSnapshot.global;

    outputGainTarget = std::pow (10.0f, global.outputDb / 20.0f);

    // The estimate sums band responses over many frequencies, so it runs only after a relevant
    // change; otherwise the previous target stands.
    if (changed)
        autoGainTarget = global.autoGain ? std::pow (10.0f, estimateAutoGain (currentSnapshot) / 20.0f) : 1.0f;
    else if (! global.autoGain)
        autoGainTarget = 1.0f;

    // The lowest-numbered active band with solo set wins, and -1 means no solo. A solo flag on an
    // inactive band is ignored.
    soloBand = -1;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = currentSnapshot.bands[(size_t) b];

        if (band.active && band.solo)
        {
            soloBand = b;
            break;
        }
    }

    if (soloBand >= 0)
    {
        const auto& band = currentSnapshot.bands[(size_t) soloBand];
        // The upper limit of 0.45 times the rate (21.6 kHz at 48 kHz) keeps the tangent's argument
        // below pi / 2, where it would run off to infinity. At 48 kHz a 1 kHz band gives soloG of
        // about 0.0655.
        const double fc = band.frequencyHz < 20.0f ? 20.0 : (double) std::min (band.frequencyHz, (float) (0.45 * sampleRate));
        soloG = (float) std::tan (fc * juce::MathConstants<double>::pi / sampleRate);
        soloK = 1.0f / juce::jlimit (0.3f, 12.0f, band.q);
    }

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = currentSnapshot.bands[(size_t) b];

        // This loop only wakes bands and raises section counts. A band switched off, or needing
        // fewer sections, keeps running until its coefficients settle, and redesignBand then
        // lowers the count or retires it; doing so here would cut the glide short. Going from 4
        // sections to 2 therefore leaves 4 running for now.
        if (band.active)
        {
            bandInactive[(size_t) b] = false;
            activeSectionCount[(size_t) b] = std::max (activeSectionCount[(size_t) b], sectionCount (band));
        }
    }

    // The builder may be copying the last one: never wait for it, publish with the next block.
    if (snapshotLock.tryEnter())
    {
        publishedSnapshot = currentSnapshot;
        publishedChannels = numChannels;
        snapshotLock.exit();
    }

    linearPhaseEnabled.store (global.linearPhase);
    updateLatency();
}

void Engine::designKernelNow()
{
    // The builder designs from the published snapshot: publish this one even if it has to wait.
    {
        const juce::SpinLock::ScopedLockType lock (snapshotLock);
        publishedSnapshot = currentSnapshot;
        publishedChannels = numChannels;
    }

    // The lock is already released here. SpinLock is not re-entrant, so holding it across this
    // call would hang if copyPublishedSnapshot were reached on the same thread.
    builder->designKernelsNow (currentSnapshot, numChannels);
}

void Engine::setSidechain (const float* const* channels, int count) noexcept
{
    // With no sidechain the count becomes 0, and addToDetectorBatch then lets bands set to the
    // external sidechain listen to the main input.
    if (channels == nullptr || count <= 0)
    {
        sidechainChannels = nullptr;
        sidechainChannelCount = 0;
        return;
    }

    // Keeps the pointer, not the samples: the caller's buffers must stay alive until the detectors
    // have read them in fillDetectorSource.
    sidechainChannels = channels;
    sidechainChannelCount = std::min (count, maxChannels);
}

void Engine::syncPhaseMode() noexcept
{
    const bool linearPhase = currentSnapshot.global.linearPhase;

    // Acts only on the call where the mode differs from the last one seen, so repeated calls leave
    // running filters alone.
    if (linearPhase == lastLinearPhase)
        return;

    lastLinearPhase = linearPhase;

    for (int b = 0; b < numBands; ++b)
    {
        // Ends any glide and empties the filters, so the path being entered does not ring with
        // audio from before the switch.
        snapCoefficientsToTargets (b);
        clearBandStates (b);
    }

    soloStates = {};
    forgetLinearPhaseLists();

    if (linearPhase)
    {
        // Needed only on the way into linear phase: the convolver may still hold audio from the
        // last time it ran.
        convolver.reset();
        markBuilderDirty();
    }
}

void Engine::forgetLinearPhaseLists() noexcept
{
    // The states the lists ran on are cleared: the next lists start from scratch.
    listedBands = 0;
    fadeListedBands = 0;
    handingOver = false;
    listedFor = {};
}

void Engine::publishMeters() noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = currentSnapshot.bands[(size_t) b];
        // Tests the settings as well as the stored amount, because dynamicAmount keeps its old
        // value until the next updateDynamics after a band stops being dynamic.
        const float amount = (band.dynamic && isDynamicCapableType (band.type)) ? dynamicAmount[(size_t) b] : 0.0f;
        meters.bandDynamicAmount[(size_t) b].store (amount, std::memory_order_relaxed);
    }
}

//==============================================================================
int Engine::kernelLengthFor (double rate, int resolution) noexcept
{
    static constexpr int lengths[] = { 2048, 4096, 8192, 16384 };
    // Longer kernels at higher rates keep the time they span, and so their frequency resolution,
    // roughly constant. At 96 kHz resolution 1 gives 2 * 4096 = 8192. The cap of 16384 makes
    // resolutions 1, 2 and 3 equal at 192 kHz.
    const int multiplier = rate > 100000.0 ? 4 : (rate > 50000.0 ? 2 : 1);
    return std::min (multiplier * lengths[juce::jlimit (0, 3, resolution)], 16384);
}

int Engine::latencyFor (double rate, int resolution) noexcept
{
    // A linear-phase kernel delays by half its length, and the convolver adds one block for
    // collecting its input. At 48 kHz with resolution 1 that is 2048 samples plus the block.
    return kernelLengthFor (rate, resolution) / 2 + PartitionedConvolver::blockSize;
}

void Engine::updateLatency() noexcept
{
    const auto& global = currentSnapshot.global;
    latencySamples.store (global.linearPhase ? latencyFor (sampleRate, global.linearPhaseResolution) : 0,
                          std::memory_order_relaxed);
}

void Engine::markBuilderDirty() noexcept
{
    builder->markDirty();
}

EngineSnapshot Engine::copyPublishedSnapshot (int& channels) const noexcept
{
    // Snapshot and channel count are read under one lock so that they belong to the same
    // publication. While it is held, setParameters skips publishing.
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    channels = publishedChannels;
    return publishedSnapshot;
}

//==============================================================================
const Engine::AutoGainBandCache& Engine::autoGainLevelsFor (int b, const BandSettings& band, float gainDb) noexcept
{
    auto& cache = autoGainCache[(size_t) b];
    const auto key = BandDesignKey::of (band, gainDb);

    // One entry per band, so moving one band recomputes just that band's response. The key does
    // not cover the sample rate being changed by prepare, which is why prepare invalidates every
    // entry.
    if (cache.valid && cache.key == key)
        return cache;

    for (int i = 0; i < autoGainPoints; ++i)
    {
        // Logarithmic spacing: i = 0 gives 80 Hz and i = 47 gives 80 * 125 = 10 kHz.
        // estimateAutoGain repeats this formula for its weights, and the two must stay the same
        // for each sum to meet its own frequency.
        const float f = 80.0f * std::pow (125.0f, (float) i / 47.0f);
        const float m = bandMagnitude (band, sampleRate, f, gainDb);
        // The floor of -120 dB keeps the logarithm finite where a band's response reaches zero.
        cache.levelDb[(size_t) i] = 20.0f * std::log10 (std::max (m, 1.0e-6f));
    }

    cache.valid = true;
    cache.key = key;
    return cache;
}

// Adds the bands' weighted decibels at each frequency, averages the resulting power and returns
// the opposite gain. A flat curve gives 0 dB; a curve at +6 dB everywhere gives -6 dB.
float Engine::estimateAutoGain (const EngineSnapshot& snapshot) noexcept
{
    std::array<float, autoGainPoints> sums {};
    const auto& global = snapshot.global;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = snapshot.bands[(size_t) b];

        if (! band.active)
            continue;

        const bool dynamic = band.dynamic && isDynamicCapableType (band.type);
        // A dynamic band moves between none and all of its range, so half the range is assumed:
        // gain 2 dB with range -6 dB counts as -1 dB before scaling.
        const float gain = (band.gainDb + (dynamic ? band.rangeDb * 0.5f : 0.0f)) * global.gainScale;
        const float weight = placementWeight (effectivePlacementFor (band, global.midSideMode));
        const auto& levels = autoGainLevelsFor (b, band, gain);

        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += levels.levelDb[i] * weight;
    }

    double weightedPower = 0.0;
    double totalWeight = 0.0;

    for (int i = 0; i < autoGainPoints; ++i)
    {
        const float f = 80.0f * std::pow (125.0f, (float) i / 47.0f);
        const double power = std::pow (10.0, (double) sums[(size_t) i] / 10.0);
        const double weight = f < 200.0f ? 0.6 : (f > 6000.0f ? 0.7 : 1.0);
        weightedPower += weight * power;
        totalWeight += weight;
    }

    const auto result = (float) (-10.0 * std::log10 (weightedPower / totalWeight));
    return juce::jlimit (-autoGainLimitDb, autoGainLimitDb, result);
}

//==============================================================================
bool Engine::sanitiseInput (float* const* channels, int channelsInUse, int numSamples) noexcept
{
    bool replaced = false;

    for (int c = 0; c < channelsInUse; ++c)
    {
        float* data = channels[c];

        // x * 0 is NaN exactly when x is NaN or infinite; eight partial sums keep the scan vectorised.
        std::array<float, 8> probe {};
        // Shared by both loops, so the second takes up the remainder: of 100 samples the first
        // covers 96 and the second the last 4.
        int i = 0;

        for (; i + 8 <= numSamples; i += 8)
            for (int k = 0; k < 8; ++k)
                probe[(size_t) k] += data[i + k] * 0.0f;

        float total = 0.0f;

        for (auto p : probe)
            total += p;

        for (; i < numSamples; ++i)
            total += data[i] * 0.0f;

        // NaN is not equal to zero, so one bad sample anywhere in the channel leads to the slower
        // pass below, which zeroes just the bad samples.
        if (total == 0.0f)
            continue;

        for (int n = 0; n < numSamples; ++n)
            if (! std::isfinite (data[n]))
                data[n] = 0.0f;

        replaced = true;
    }

    return replaced;
}

bool Engine::allCoefficientsFinite() const noexcept
{
    // x * 0 is NaN exactly when x is NaN or infinite (a sum that overflows only sends the caller
    // to the exact test); one pass over the whole bank, vectorised, instead of a test per value.
    const auto& c = sections;
    std::array<float, 8> probe {};

    // Slots are read eight at a time with no remainder loop, so numSlots has to stay a multiple of
    // 8.
    for (auto* values : { &c.g, &c.k, &c.m0, &c.m1, &c.m2, &c.targetG, &c.targetK, &c.targetM0, &c.targetM1, &c.targetM2 })
        for (int s = 0; s < SectionBank::numSlots; s += 8)
            for (int i = 0; i < 8; ++i)
                probe[(size_t) i] += (*values)[(size_t) (s + i)] * 0.0f;

    float total = 0.0f;

    for (auto p : probe)
        total += p;

    return total == 0.0f;
}

void Engine::silenceNonFiniteOutput (float* const* channels, int channelsInUse, int numSamples,
                                     bool linearPhasePath) noexcept
{
    // Finite output passes untouched, however loud: this is an equaliser, not a limiter. Output
    // that overflowed (extreme settings stacked on each other, or a huge input sample) leaves as
    // silence, and everything that carries it on into the next block starts from zero, so the
    // path sounds again as soon as its input allows.
    if (! sanitiseInput (channels, channelsInUse, numSamples))
        return;

    // The output does not tell which band overflowed, so all of them are cleared, even if only one
    // channel was bad.
    for (int b = 0; b < numBands; ++b)
        clearBandStates (b);

    for (auto& state : soloStates)
        state = {};

    if (linearPhasePath)
        convolver.reset();
}

void Engine::repairFilterStates() noexcept
{
    // The exact test per section runs only when this scan fails, so the usual case costs one pass
    // over the bank.
    const bool coefficientsFinite = allCoefficientsFinite();

    // A state that has gone NaN or infinite would stay so for good and silence the track: reset it.
    for (int i = 0; i < bandList.numAll; ++i)
    {
        const int b = bandList.all[(size_t) i];
        bool finite = true;

        // cleanState comes before "&& finite" on purpose: the other order would stop calling it
        // after the first failure and leave the remaining states without their flush of tiny
        // values.
        for (int j = 0; j < activeSectionCount[(size_t) b]; ++j)
            for (auto& state : sectionStates[(size_t) b][(size_t) j])
                finite = cleanState (state) && finite;

        for (int j = 0; j < maxSectionsPerBand && ! coefficientsFinite; ++j)
        {
            const int s = SectionBank::slot (b, j);

            if (! isFinite (sections.target (s)))
            {
                sections.setTarget (s, SectionCoefficients());
                designKeys[(size_t) b].valid = false;
                finite = false;
            }

            if (! isFinite (sections.current (s)))
            {
                sections.setCurrent (s, sections.target (s));
                finite = false;
            }
        }

        if (! finite)
            clearBandStates (b);
    }

    // The fade states are a second set of filter memories, checked only during a handover. They
    // are reset separately, so a fault here does not disturb the band's main states.
    for (int i = 0; i < fadeBandList.numAll && handingOver; ++i)
    {
        const int b = fadeBandList.all[(size_t) i];
        bool finite = true;

        for (int j = 0; j < activeSectionCount[(size_t) b]; ++j)
            for (auto& state : fadeStates[(size_t) b][(size_t) j])
                finite = cleanState (state) && finite;

        if (! finite)
            fadeStates[(size_t) b] = {};
    }

    for (int b = 0; b < numBands; ++b)
    {
        const bool detectorFinite = cleanState (detectorStates[(size_t) b]);
        // The envelopes hold squared samples, so 1e20 matches the 1e10 limit on filter states. NaN
        // fails the comparison too.
        const bool envelopesFinite = fastEnvelope[(size_t) b] < 1.0e20f && slowEnvelope[(size_t) b] < 1.0e20f
                                  && std::isfinite (dynamicAmount[(size_t) b]);

        if (! (detectorFinite && envelopesFinite))
        {
            // Detector, envelopes and amount are reset together because each feeds the next; one
            // bad value left behind would spread again.
            detectorStates[(size_t) b] = {};
            fastEnvelope[(size_t) b] = 0.0f;
            slowEnvelope[(size_t) b] = 0.0f;
            dynamicAmount[(size_t) b] = 0.0f;
        }

        // Envelopes decay towards zero without reaching it and would end up as denormals. Values
        // this small vanish beneath the 1e-12 floor added in levelDb, so flushing them does not
        // alter the measured level.
        for (auto* value : { &fastEnvelope[(size_t) b], &slowEnvelope[(size_t) b], &dynamicAmount[(size_t) b] })
            if (std::abs (*value) < 1.0e-30f)
                *value = 0.0f;
    }

    for (auto& state : soloStates)
        if (! cleanState (state))
            state = {};
}

} // namespace ferrin
