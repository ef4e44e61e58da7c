/*
 * Turns the band settings into linear-phase convolution kernels, either periodically on a
 * background thread or directly on the caller's, both through designKernels under one design lock.
 * A pass compares the snapshot with the cached state, recomputes magnitudes just for bands that
 * changed, multiplies them into left, right, mid and side routes, and transforms these into
 * windowed impulse responses. The result goes into a free convolver slot with bit masks telling
 * which bands it carries and which stay with the filter sections. The work buffers and caches have
 * no protection of their own and rely on that lock.
 */
#include "engine/KernelBuilder.h"

#include <algorithm>
#include <cmath>

namespace ferrin
{

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Cuts, notches and band-passes never follow a detector, so they stay in the kernel whatever
    // their dynamic flag says.
    bool staysStatic (int32_t type) noexcept
    {
        return type == bandTypeLowCut || type == bandTypeHighCut || type == bandTypeNotch || type == bandTypeBandPass;
    }

    // Filters in series multiply their magnitudes, so a route starts at 1.0 and gathers one factor
    // per band. The loop runs over the route's bins, so magnitudes must have at least as many.
    void multiplyInto (std::vector<float>& route, const std::vector<float>& magnitudes) noexcept
    {
        for (size_t k = 0; k < route.size(); ++k)
            route[k] *= magnitudes[k];
    }
}

Engine::Builder::Builder (Engine& owner)
    : juce::Thread ("VEK-FERRIN linear phase"),
      engine (owner)
{
}

void Engine::Builder::run()
{
    while (! threadShouldExit())
    {
        wait (wakeIntervalMs);

        // A stop request also ends the wait early, so the flag is tested again before any design
        // work starts.
        if (threadShouldExit())
            return;

        // The mode and the snapshot are read under the design lock: a pass made meanwhile on
        // another thread has then published its snapshot, so this one finds nothing new.
        const juce::ScopedLock lock (designLock);

        if (! engine.linearPhaseEnabled.load())
        {
            // The first design after switching back starts from scratch.
            dirty.store (true);
            continue;
        }

        int channels = 2;
        const EngineSnapshot snapshot = engine.copyPublishedSnapshot (channels);
        designKernels (snapshot, channels);
    }
}

// Designs on the calling thread and returns when the pass is over, first waiting for a background
// pass that holds the lock.
void Engine::Builder::designKernelsNow (const EngineSnapshot& snapshot, int channels)
{
    const juce::ScopedLock lock (designLock);
    designKernels (snapshot, channels);
}

void Engine::Builder::rebuildStorage (int newLength)
{
    kernelLength = newLength;
    // The FFT has 2^fftOrder points, so newLength must be a power of two: 4096 gives order 12.
    fftOrder = juce::roundToInt (std::log2 ((double) newLength));
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);

    const auto bins = (size_t) (newLength / 2 + 1);

    for (auto& magnitudes : bandMagnitudes)
        magnitudes.assign (bins, 1.0f);

    for (auto* route : { &routeLeft, &routeRight, &routeMid, &routeSide })
        route->assign (bins, 1.0f);

    spectrum.assign (bins, 0.0f);
    binTangents.assign (bins, 0.0f);
    // The real-only inverse transform works in place on 2 N floats, although just N / 2 + 1
    // complex bins are filled in.
    workBuffer.assign ((size_t) newLength * 2, 0.0f);
    window.resize ((size_t) newLength);

    for (auto& kernel : kernels)
        kernel.assign ((size_t) newLength, 0.0f);

    // A Hann window divided by N rather than N - 1, so its peak of 1 falls on tap N / 2, where
    // spectrumToKernel centres the response. Tap 0 gets 0.
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) newLength);

    // Whatever scaling the FFT applies, a flat unit spectrum must come back as a unit impulse.
    std::fill (workBuffer.begin(), workBuffer.end(), 0.0f);

    for (size_t k = 0; k < bins; ++k)
        workBuffer[2 * k] = 1.0f;

    fft->performRealOnlyInverseTransform (workBuffer.data());
    normalisation = 1.0f / std::max (workBuffer[0], 1.0e-9f);

    // The magnitudes above were just reset to 1.0, so entries describing earlier designs no longer
    // match them.
    for (auto& cache : bandCache)
        cache = {};

    storageRebuilds.fetch_add (1);
    publishedKernelLength.store (newLength);
}

// Reads lastSampleRate and binTangents, so designKernels brings both up to date before its band
// loop. gainDb is the scaled gain, not band.gainDb.
void Engine::Builder::computeBandMagnitudes (int b, const BandSettings& band, float gainDb)
{
    // The band response as bandMagnitude evaluates it, with the sections designed once per band
    // instead of once per bin.
    std::array<SectionCoefficients, maxSectionsPerBand> sections;
    const int count = sectionCount (band);

    for (int j = 0; j < count; ++j)
        sections[(size_t) j] = designBandSection (band, lastSampleRate, j, gainDb);

    auto& magnitudes = bandMagnitudes[(size_t) b];

    for (size_t k = 0; k < magnitudes.size(); ++k)
    {
        float m = 1.0f;

        for (int j = 0; j < count; ++j)
            m *= sectionMagnitude (sections[(size_t) j], binTangents[k]);

        magnitudes[k] = m;
    }
}

void Engine::Builder::computeSoloMagnitudes (const BandSettings& band, std::vector<float>& out) const
{
    const double fs = lastSampleRate;
    // The upper limit keeps the tangent below away from its pole at half the sample rate.
    const float fc = juce::jlimit (20.0f, (float) (0.45 * fs), band.frequencyHz);
    const auto g = (float) std::tan ((double) fc * pi / fs);
    const float q = juce::jlimit (0.3f, 12.0f, band.q);

    for (size_t k = 0; k < out.size(); ++k)
    {
        // |(i B / Q) / ((1 - B^2) + i B / Q)|: the normalised band-pass, unity at its centre.
        const float b = binTangents[k] / g;
        const float bq = b / q;
        const float re = 1.0f - b * b;
        out[k] = bq / std::sqrt (re * re + bq * bq);
    }
}

// With the imaginary parts left at 0 the inverse transform is symmetric about index 0, wrapping
// round the end. For N = 8, tap 4 reads index 0 at window 1 and tap 0 reads index 4 at window 0.
// The kernel therefore delays by N / 2 samples.
void Engine::Builder::spectrumToKernel (const float* magnitudes, float* kernel)
{
    const int half = kernelLength / 2;
    // The transform overwrites its input, so without clearing, samples of the previous kernel
    // would be taken for imaginary parts.
    std::fill (workBuffer.begin(), workBuffer.end(), 0.0f);

    for (int k = 0; k <= half; ++k)
        workBuffer[(size_t) (2 * k)] = magnitudes[k];

    fft->performRealOnlyInverseTransform (workBuffer.data());

    // The zero-phase response shifted by half its length: linear phase, centred on tap N / 2.
    for (int i = 0; i < kernelLength; ++i)
        kernel[i] = workBuffer[(size_t) ((i + half) % kernelLength)] * normalisation * window[(size_t) i];
}

// Expects designLock to be held.
void Engine::Builder::designKernels (const EngineSnapshot& snapshot, int channels)
{
    const double fs = engine.sampleRate;
    const int length = kernelLengthFor (fs, snapshot.global.linearPhaseResolution);
    const int bins = length / 2 + 1;

    // Reading and clearing in one step keeps a request that arrives during this pass for the next
    // one. The flag forces new routes and kernels, but magnitudes whose cache entry still matches
    // are reused.
    bool rebuild = dirty.exchange (false);
    rebuild = rebuild || length != kernelLength || fs != lastSampleRate || channels != lastChannels
           || snapshot.global.midSideMode != lastMidSideMode;

    // Taken before rebuildStorage, which sets kernelLength to the new length and would hide the
    // change.
    const bool formatChanged = length != kernelLength || fs != lastSampleRate;

    if (length != kernelLength)
        rebuildStorage (length);

    if (formatChanged)
    {
        // Magnitudes cached at another rate would put every band at the wrong frequency.
        for (auto& cache : bandCache)
            cache = {};

        for (int k = 0; k < bins; ++k)
        {
            const auto f = (float) ((double) k * fs / (double) length);
            // Keeps the tangent finite at the last bin, which lies exactly at half the sample
            // rate: at 48 kHz, 24000 Hz becomes 23995.2 Hz. Bin 0 is evaluated at 1 Hz instead of
            // 0.
            const float clamped = f < 1.0f ? 1.0f : std::min (f, (float) (0.4999 * fs));
            binTangents[(size_t) k] = (float) std::tan ((double) clamped * pi / fs);
        }
    }

    lastSampleRate = fs;
    lastChannels = channels;
    lastMidSideMode = snapshot.global.midSideMode;

    int solo = -1;

    // With several bands soloed, the lowest-numbered active one wins.
    for (int b = 0; b < numBands; ++b)
        if (snapshot.bands[(size_t) b].active && snapshot.bands[(size_t) b].solo)
        {
            solo = b;
            break;
        }

    if (solo != lastSoloBand)
    {
        lastSoloBand = solo;
        rebuild = true;
    }

    const float scale = snapshot.global.gainScale;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = snapshot.bands[(size_t) b];
        const bool included = band.active && (! band.dynamic || staysStatic (band.type));

        // An excluded band keeps the default values in the remaining fields, so moving its
        // frequency or gain does not count as a change here.
        BandCache wanted;
        wanted.included = included;

        if (included)
        {
            wanted.type = band.type;
            wanted.slopeIndex = band.slopeIndex;
            wanted.frequencyHz = band.frequencyHz;
            wanted.q = band.q;
            wanted.gainDb = band.gainDb * scale;
        }

        const int32_t placement = effectivePlacementFor (band, snapshot.global.midSideMode);

        // Placement is not part of the cache entry: it decides which route a band multiplies into,
        // while its magnitudes stay valid.
        if (placement != lastPlacement[(size_t) b])
        {
            lastPlacement[(size_t) b] = placement;
            rebuild = true;
        }

        auto& cache = bandCache[(size_t) b];
        // The gain is compared with the one last designed, not the one last seen, so a slow drift
        // in tiny steps still adds up to gainTolerance and triggers a design.
        const bool changed = wanted.included != cache.included || wanted.type != cache.type
                          || wanted.slopeIndex != cache.slopeIndex || wanted.frequencyHz != cache.frequencyHz
                          || wanted.q != cache.q || std::abs (wanted.gainDb - cache.gainDb) >= gainTolerance;

        if (! changed)
            continue;

        cache = wanted;
        rebuild = true;

        if (included)
            computeBandMagnitudes (b, band, wanted.gainDb);
        else
            std::fill (bandMagnitudes[(size_t) b].begin(), bandMagnitudes[(size_t) b].end(), 1.0f);
    }

    if (! rebuild)
        return;

    for (auto* route : { &routeLeft, &routeRight, &routeMid, &routeSide })
        std::fill (route->begin(), route->end(), 1.0f);

    bool midSideKernels = false;

    // The solo band-pass replaces the whole chain on both channels, whatever the band's placement.
    // The mid and side routes stay at 1.0.
    if (solo >= 0)
    {
        computeSoloMagnitudes (snapshot.bands[(size_t) solo], routeLeft);
        routeRight = routeLeft;
    }
    else
    {
        for (int b = 0; b < numBands; ++b)
        {
            if (! bandCache[(size_t) b].included)
                continue;

            const auto& magnitudes = bandMagnitudes[(size_t) b];
            const int32_t placement = lastPlacement[(size_t) b];

            // A mono signal has no side part, so side bands drop out and all other placements
            // share the one route.
            if (channels < 2)
            {
                if (placement != placementSide)
                    multiplyInto (routeLeft, magnitudes);

                continue;
            }

            switch (placement)
            {
                case placementLeft:  multiplyInto (routeLeft, magnitudes); break;
                case placementRight: multiplyInto (routeRight, magnitudes); break;
                case placementMid:   multiplyInto (routeMid, magnitudes); midSideKernels = true; break;
                case placementSide:  multiplyInto (routeSide, magnitudes); midSideKernels = true; break;
                default:
                    multiplyInto (routeLeft, magnitudes);
                    multiplyInto (routeRight, magnitudes);
                    break;
            }
        }

        if (channels < 2)
            routeRight = routeLeft;
    }

    // Paths in the convolver's order: left->left, right->left, left->right, right->right.
    const auto makePath = [this, bins] (int path, const std::vector<float>& route, float sign)
    {
        // The left or right route filters the input channel, then the mid/side matrix spreads it
        // over the outputs, the order runListedBands uses too. With mid 2, side 1 and route 1, the
        // direct path gets 1.5 and the cross path 0.5: equal inputs come out doubled, opposite
        // ones unchanged. With mid and side both 1, the cross paths are 0.
        for (int k = 0; k < bins; ++k)
            spectrum[(size_t) k] = (routeMid[(size_t) k] + sign * routeSide[(size_t) k]) * 0.5f * route[(size_t) k];

        spectrumToKernel (spectrum.data(), kernels[(size_t) path].data());
    };

    makePath (0, routeLeft, 1.0f);
    makePath (3, routeRight, 1.0f);

    if (midSideKernels)
    {
        makePath (1, routeRight, -1.0f);
        makePath (2, routeLeft, -1.0f);
    }
    else
    {
        std::fill (kernels[1].begin(), kernels[1].end(), 0.0f);
        std::fill (kernels[2].begin(), kernels[2].end(), 0.0f);
    }

    auto& convolver = engine.convolver;
    const int slot = convolver.findFreeSlot();

    if (slot < 0)
    {
        // The cache already holds the new settings, so without this flag the next pass would see
        // no change and skip the kernel.
        dirty.store (true); // every slot busy: try again at the next wake
        return;
    }

    // Tell the audio thread which bands this kernel carries and which it leaves to the filter
    // sections, so that every band sounds exactly once whichever kernel plays (see collectChainsBesideKernels).
    uint32_t included = 0, leftToSections = 0;

    // While a band is soloed both masks stay 0. Otherwise an active band lands in exactly one mask
    // and an inactive one in neither.
    for (int b = 0; b < numBands && solo < 0; ++b)
    {
        const auto& band = snapshot.bands[(size_t) b];

        if (bandCache[(size_t) b].included)
            included |= 1u << b;
        else if (band.active)
            leftToSections |= 1u << b;
    }

    const float* paths[4] = { kernels[0].data(), kernels[1].data(), kernels[2].data(), kernels[3].data() };
    // The slot is announced after its samples and masks are loaded, so an announced kernel is
    // complete.
    convolver.loadKernel (slot, paths, length, midSideKernels, KernelBands { included, leftToSections });
    convolver.announceKernel (slot);
    lastTrueStereo.store (midSideKernels);
    generation.fetch_add (1);
}

} // namespace ferrin
