#include "engine/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>

namespace ferrin
{

namespace
{
    constexpr size_t binsPerPartition = (size_t) PartitionedConvolver::numBins;
    // The partition offsets and work buffers here are sized by this class's constants while the
    // transform writes by its own, so the two must agree.
    static_assert (RealFft512::size == PartitionedConvolver::fftSize && RealFft512::numBins == PartitionedConvolver::numBins);

    // acc += x[t] * h[t] for t = 0 .. count - 1, in that order per bin (the same sums, rounded the
    // same way, as one pass per term). The accumulator stays in registers over 16 bins while all
    // terms are added, so it is loaded and stored once per call rather than once per term.
    // GCC vector types keep the arithmetic element-wise, and neither the 8-lane clone nor the
    // baseline enables fused multiply-adds, so both give the same results as plain loops.
    struct MacTerms
    {
        // Bounds the pointer arrays below; add does not check it, so callers must hand the terms
        // over and reset count before a 17th.
        static constexpr int capacity = 16;
        // Borrowed pointers to the first bin of one partition's spectrum, x from the input ring
        // and h from a kernel slot; nothing is copied, so both must stay unchanged until the sum
        // is done.
        const float* xRe[capacity];
        const float* xIm[capacity];
        const float* hRe[capacity];
        const float* hIm[capacity];
        int count = 0;

        void add (const float* xr, const float* xi, const float* hr, const float* hi) noexcept
        {
            xRe[count] = xr; xIm[count] = xi; hRe[count] = hr; hIm[count] = hi;
            ++count;
        }
    };

#if defined (__GNUC__)
    typedef float Lanes8 __attribute__ ((vector_size (32)));
    // The same at any float-aligned address (the spectra are 257 bins apart).
    typedef float UnalignedLanes8 __attribute__ ((vector_size (32), may_alias, aligned (4)));
#endif

#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__linux__)
    // Builds an AVX2 and a baseline version, one of which is picked for the CPU at load time. That
    // mechanism depends on compiler and platform, hence the narrow condition; elsewhere a single
    // version is built.
    __attribute__ ((target_clones ("avx2", "default")))
#endif
    void multiplyAccumulate (float* __restrict accRe, float* __restrict accIm, const MacTerms& terms) noexcept
    {
        const int count = terms.count;
        size_t b = 0;

#if defined (__GNUC__)
        constexpr size_t chunk = 16;

        // Two 8-lane vectors cover 16 bins per turn. With 257 bins this handles bins 0 to 255 and
        // leaves the last one to the scalar loop below.
        for (; b + chunk <= binsPerPartition; b += chunk)
        {
            UnalignedLanes8* const outRe = reinterpret_cast<UnalignedLanes8*> (accRe + b);
            UnalignedLanes8* const outIm = reinterpret_cast<UnalignedLanes8*> (accIm + b);
            Lanes8 re0 = outRe[0], re1 = outRe[1], im0 = outIm[0], im1 = outIm[1];

            for (int t = 0; t < count; ++t)
            {
                const UnalignedLanes8* const xr = reinterpret_cast<const UnalignedLanes8*> (terms.xRe[t] + b);
                const UnalignedLanes8* const xi = reinterpret_cast<const UnalignedLanes8*> (terms.xIm[t] + b);
                const UnalignedLanes8* const hr = reinterpret_cast<const UnalignedLanes8*> (terms.hRe[t] + b);
                const UnalignedLanes8* const hi = reinterpret_cast<const UnalignedLanes8*> (terms.hIm[t] + b);

                const Lanes8 xr0 = xr[0], xr1 = xr[1], xi0 = xi[0], xi1 = xi[1];
                const Lanes8 hr0 = hr[0], hr1 = hr[1], hi0 = hi[0], hi1 = hi[1];

                // Complex product split into parts: (1 + 2i)(3 + 4i) adds 1*3 - 2*4 = -5 to the
                // real sum and 1*4 + 2*3 = 10 to the imaginary one.
                re0 += xr0 * hr0 - xi0 * hi0;
                re1 += xr1 * hr1 - xi1 * hi1;
                im0 += xr0 * hi0 + xi0 * hr0;
                im1 += xr1 * hi1 + xi1 * hr1;
            }

            outRe[0] = re0; outRe[1] = re1;
            outIm[0] = im0; outIm[1] = im1;
        }
#endif

        // Continues from wherever b stands: only the odd last bin after the vector loop, or the
        // whole spectrum when that loop is not compiled in.
        for (; b < binsPerPartition; ++b)
        {
            float re = accRe[b], im = accIm[b];

            for (int t = 0; t < count; ++t)
            {
                const float xr = terms.xRe[t][b], xi = terms.xIm[t][b];
                const float hr = terms.hRe[t][b], hi = terms.hIm[t][b];
                re += xr * hr - xi * hi;
                im += xr * hi + xi * hr;
            }

            accRe[b] = re;
            accIm[b] = im;
        }
    }

    // Stereo order is output first, then input: 0 is left to left, 1 is right input to left
    // output, 2 is left input to right output, 3 is right to right. loadKernel expects its kernels
    // array in the same order.
    int pathIndex (int numChannels, int outputChannel, int inputChannel) noexcept
    {
        if (numChannels == 1)
            return 0;

        return outputChannel * 2 + inputChannel;
    }
}

PartitionedConvolver::PartitionedConvolver()
{
    // The exchange buffers exist from the start so a stray call before prepare reads silence.
    for (int c = 0; c < 2; ++c)
    {
        inputBlock[(size_t) c].assign ((size_t) blockSize, 0.0f);
        output[(size_t) c].assign ((size_t) blockSize, 0.0f);
        fadeOutput[(size_t) c].assign ((size_t) blockSize, 0.0f);
        newKernelOutput[(size_t) c].assign ((size_t) blockSize, 0.0f);
    }
}

void PartitionedConvolver::prepare (int channels)
{
    capacity = maxPartitions;
    numChannels = channels <= 0 ? 1 : (channels >= 3 ? 2 : channels);

    const size_t spectrumSize = (size_t) capacity * binsPerPartition;

    for (auto& slot : slots)
        for (size_t p = 0; p < 4; ++p)
        {
            slot.spectraReal[p].assign (spectrumSize, 0.0f);
            slot.spectraImag[p].assign (spectrumSize, 0.0f);
        }

    for (size_t c = 0; c < 2; ++c)
    {
        delayLinesReal[c].assign (spectrumSize, 0.0f);
        delayLinesImag[c].assign (spectrumSize, 0.0f);
        inputBlock[c].assign ((size_t) blockSize, 0.0f);
        previousInput[c].assign ((size_t) blockSize, 0.0f);
        output[c].assign ((size_t) blockSize, 0.0f);
        fadeOutput[c].assign ((size_t) blockSize, 0.0f);
        newKernelOutput[c].assign ((size_t) blockSize, 0.0f);
    }

    for (auto& tail : tails)
        for (size_t c = 0; c < 2; ++c)
        {
            tail.real[c].assign (binsPerPartition, 0.0f);
            tail.imag[c].assign (binsPerPartition, 0.0f);
        }

    workBuffer.assign ((size_t) fftSize, 0.0f);
    accumulatorReal.assign (binsPerPartition, 0.0f);
    accumulatorImag.assign (binsPerPartition, 0.0f);

    outputScale = 1.0f / RealFft512::inverseGain;

    currentSlot.store (-1);
    previousSlot.store (-1);
    pendingSlot.store (-1);
    incomingSlot.store (-1);
    crossfadeBlocks = 0;
    reset();
}

// Clears the signal history but leaves the slot indices and crossfadeBlocks alone, so the same
// kernel carries on from silence. Both tails must be cleared along with the ring, since they
// already hold sums made from the old input.
void PartitionedConvolver::reset() noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        std::fill (delayLinesReal[c].begin(), delayLinesReal[c].end(), 0.0f);
        std::fill (delayLinesImag[c].begin(), delayLinesImag[c].end(), 0.0f);
        std::fill (inputBlock[c].begin(), inputBlock[c].end(), 0.0f);
        std::fill (previousInput[c].begin(), previousInput[c].end(), 0.0f);
        std::fill (output[c].begin(), output[c].end(), 0.0f);

        for (auto& tail : tails)
        {
            std::fill (tail.real[c].begin(), tail.real[c].end(), 0.0f);
            std::fill (tail.imag[c].begin(), tail.imag[c].end(), 0.0f);
        }
    }

    tailJob = {};
    blockPos = 0;
    delayLinePos = 0;
    playing = {};   // the cleared output came from no kernel
    // Counting a reset as a switch gives blocks before and after it different switch numbers even
    // though the kernel stays the same.
    playing.switches = ++switches;
}

void PartitionedConvolver::takeInPendingSlot() noexcept
{
    // Only between crossfades and with a kernel playing: its tail and the incoming one's are
    // then the two accumulating, as during a crossfade.
    if (crossfadeBlocks > 0 || incomingSlot.load() >= 0)
        return;

    const int pending = pendingSlot.load();
    const int current = currentSlot.load();

    if (pending < 0 || current < 0 || pending == current)
        return;

    // Stored before pending lets go of it: a builder reading pending, then incoming, never
    // misses it (see findFreeSlot).
    incomingSlot.store (pending);

    // A newer kernel announced meanwhile stays pending for after this one's crossfade.
    int expected = pending;
    pendingSlot.compare_exchange_strong (expected, -1);
}

bool PartitionedConvolver::switchToIncomingSlot() noexcept
{
    const int incoming = incomingSlot.load();

    if (incoming < 0)
        return false;

    const int current = currentSlot.load();
    previousSlot.store (current);
    currentSlot.store (incoming);
    incomingSlot.store (-1);

    crossfadeBlocks = current >= 0 ? crossfadeLength : 0;
    ++switches;
    return true;
}

// Takes up an announced kernel, if there is one, and returns whether the current slot changed.
// processNextBlock calls it only when no crossfade is running, as previousSlot has room for just
// one outgoing kernel.
bool PartitionedConvolver::switchToPendingSlot() noexcept
{
    // Store order matters: a builder reading pending, then current, then previous always sees
    // every slot in use (see findFreeSlot).
    const int pending = pendingSlot.load();
    const int current = currentSlot.load();

    if (pending < 0 || pending == current)
        return false;

    previousSlot.store (current);
    currentSlot.store (pending);

    // A newer kernel announced meanwhile stays pending for after the crossfade.
    int expected = pending;
    // Clears the request only if it is still the one taken above; a plain store of -1 could wipe
    // out a kernel announced since the load.
    pendingSlot.compare_exchange_strong (expected, -1);

    // The very first kernel has nothing to fade from, so it starts at full level.
    crossfadeBlocks = current >= 0 ? crossfadeLength : 0;
    ++switches;
    return true;
}

void PartitionedConvolver::processNextBlock() noexcept
{
    if (workBuffer.empty())
        return; // not prepared

    // Normally finished at the last work point; this only catches up after a reset.
    while (! tailJob.finished)
        runTailStep();

    delayLinePos = (delayLinePos + 1) % capacity;
    const size_t entry = (size_t) delayLinePos * binsPerPartition;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        float* w = workBuffer.data();
        std::memcpy (w, previousInput[c].data(), sizeof (float) * (size_t) blockSize);
        std::memcpy (w + blockSize, inputBlock[c].data(), sizeof (float) * (size_t) blockSize);
        fft.forward (w, delayLinesReal[c].data() + entry, delayLinesImag[c].data() + entry);
        std::memcpy (previousInput[c].data(), inputBlock[c].data(), sizeof (float) * (size_t) blockSize);
    }

    // A kernel taken in at the last boundary takes over with its partitions accumulated; the
    // first kernel, with nothing playing, starts at once.
    const bool tookOver = switchToIncomingSlot();
    const bool switched = ! tookOver && crossfadeBlocks == 0 && currentSlot.load() < 0 && switchToPendingSlot();
    const int current = currentSlot.load();
    playing = {};
    playing.switches = switches;

    if (current < 0)
    {
        std::fill (output[0].begin(), output[0].end(), 0.0f);
        std::fill (output[1].begin(), output[1].end(), 0.0f);
        return;
    }

    if (tookOver)
        std::swap (currentTail, previousTail);   // the incoming kernel's tail becomes the current one

    if (switched)
        convolveSlot (slots[(size_t) current], output);   // nothing was accumulated for it
    else
        finishOutputBlock (slots[(size_t) current], tails[(size_t) currentTail], output);

    playing.kernel = slots[(size_t) current].bands;

    if (crossfadeBlocks > 0)
    {
        const int previous = previousSlot.load();

        if (previous >= 0)
        {
            finishOutputBlock (slots[(size_t) previous], tails[(size_t) previousTail], fadeOutput);

            const float start = (float) (crossfadeLength - crossfadeBlocks) * 0.25f;
            playing.fadingFrom = slots[(size_t) previous].bands;
            playing.crossfading = true;
            playing.fadeStart = start;

            for (size_t c = 0; c < (size_t) numChannels; ++c)
            {
                float* out = output[c].data();
                const float* old = fadeOutput[c].data();
                std::memcpy (newKernelOutput[c].data(), out, sizeof (float) * (size_t) blockSize);

                for (int n = 0; n < blockSize; ++n)
                {
                    const float w = start + (float) n / 1024.0f;
                    out[n] = (out[n] - old[n]) * w + old[n];
                }
            }
        }

        if (--crossfadeBlocks == 0)
            previousSlot.store (-1);
    }

    if (numChannels == 1)
    {
        std::memcpy (output[1].data(), output[0].data(), sizeof (float) * (size_t) blockSize);

        if (playing.crossfading)
        {
            std::memcpy (fadeOutput[1].data(), fadeOutput[0].data(), sizeof (float) * (size_t) blockSize);
            std::memcpy (newKernelOutput[1].data(), newKernelOutput[0].data(), sizeof (float) * (size_t) blockSize);
        }
    }

    takeInPendingSlot();
    startTailJob (crossfadeBlocks > 0 && previousSlot.load() >= 0);
    advanceTailWork();
}

void PartitionedConvolver::startTailJob (bool includePrevious) noexcept
{
    TailJob job;

    const auto add = [&] (int slotIndex, int tailIndex)
    {
        if (slotIndex < 0)
            return;

        auto& tail = tails[(size_t) tailIndex];

        for (size_t c = 0; c < 2; ++c)
        {
            std::fill (tail.real[c].begin(), tail.real[c].end(), 0.0f);
            std::fill (tail.imag[c].begin(), tail.imag[c].end(), 0.0f);
        }

        const auto& slot = slots[(size_t) slotIndex];
        const int paths = slot.trueStereo ? numChannels : 1;
        job.slots[job.numEntries] = slotIndex;
        job.tailIndices[job.numEntries] = tailIndex;
        job.total += numChannels * paths * std::max (slot.numPartitions - 1, 0);
        ++job.numEntries;
    };

    // The second tail serves the fading kernel during a crossfade and the incoming one before
    // it takes over: never both, as a kernel is only taken in between crossfades.
    add (currentSlot.load(), currentTail);
    if (includePrevious)
        add (previousSlot.load(), previousTail);
    else
        add (incomingSlot.load(), previousTail);

    job.finished = job.numEntries == 0;
    tailJob = job;
}

// One work point of the block. processNextBlock makes the first call itself; the job needs
// workPointsPerBlock calls in all to be spread evenly, and whatever is missing is made up at the
// start of the next block.
void PartitionedConvolver::advanceTailWork() noexcept
{
    auto& job = tailJob;

    if (job.finished)
        return;

    // An equal share per work point, and whatever is left at the last one.
    ++job.pointsDone;
    // Rounded up, so the work is never behind its share. If there were 4 points and 10 products,
    // the targets would be 3, 5, 8 and 10. A step may overshoot its target, and the next point
    // then does less.
    const int target = job.pointsDone >= workPointsPerBlock
                           ? job.total
                           : (job.total * job.pointsDone + workPointsPerBlock - 1) / workPointsPerBlock;

    while (! job.finished && job.done < target)
        if (! runTailStep())
            break;

    // The step that adds the last products does not set finished; only a further call that finds
    // nothing left does, so this loop is needed even when done has reached total.
    if (job.pointsDone >= workPointsPerBlock)
        while (! job.finished)
            runTailStep();
}

bool PartitionedConvolver::runTailStep() noexcept
{
    auto& job = tailJob;

    // Skip entries, channels and partitions with nothing to do.
    while (job.entry < job.numEntries)
    {
        const auto& slot = slots[(size_t) job.slots[job.entry]];

        if (job.partition < slot.numPartitions)
            break;

        job.partition = 1;

        if (++job.channel == numChannels)
        {
            job.channel = 0;
            ++job.entry;
        }
    }

    if (job.entry >= job.numEntries)
    {
        job.finished = true;
        return false;
    }

    const auto& slot = slots[(size_t) job.slots[job.entry]];
    auto& tail = tails[(size_t) job.tailIndices[job.entry]];
    const int i = job.channel;
    const int first = job.partition;
    const int last = std::min (first + partitionsPerTailStep, slot.numPartitions);
    job.partition = last;

    // Partition by partition, input channel by input channel: the order of the sums is that of
    // one pass per partition.
    static_assert (partitionsPerTailStep * 2 <= MacTerms::capacity);
    MacTerms terms;

    for (int k = first; k < last; ++k)
    {
        // The next output block's newest input block is the one after delayLinePos, so partition k
        // meets the input k - 1 entries back.
        const auto x = (size_t) ((delayLinePos + 1 - k + capacity) % capacity) * binsPerPartition;
        const auto h = (size_t) k * binsPerPartition;

        for (int j = 0; j < numChannels; ++j)
        {
            if (i != j && ! slot.trueStereo)
                continue;

            const auto path = (size_t) pathIndex (numChannels, i, j);
            terms.add (delayLinesReal[(size_t) j].data() + x, delayLinesImag[(size_t) j].data() + x,
                       slot.spectraReal[path].data() + h, slot.spectraImag[path].data() + h);
        }
    }

    multiplyAccumulate (tail.real[(size_t) i].data(), tail.imag[(size_t) i].data(), terms);
    job.done += terms.count;
    return true;
}

// Completes a tail with the newest input and writes the samples. The tail is changed in place, so
// it can be used for one block only and must be cleared by startTailJob before it collects again.
void PartitionedConvolver::finishOutputBlock (const KernelSlot& slot, TailSpectra& tail,
                                              std::array<std::vector<float>, 2>& out) noexcept
{
    for (int i = 0; i < numChannels; ++i)
    {
        float* accRe = tail.real[(size_t) i].data();
        float* accIm = tail.imag[(size_t) i].data();

        if (slot.numPartitions > 0)
        {
            // One pass per input channel, as the sums were always ordered.
            for (int j = 0; j < numChannels; ++j)
            {
                if (i != j && ! slot.trueStereo)
                    continue;

                const auto path = (size_t) pathIndex (numChannels, i, j);
                const auto x = (size_t) delayLinePos * binsPerPartition;
                MacTerms terms;
                terms.add (delayLinesReal[(size_t) j].data() + x, delayLinesImag[(size_t) j].data() + x,
                           slot.spectraReal[path].data(), slot.spectraImag[path].data());
                multiplyAccumulate (accRe, accIm, terms);
            }
        }

        float* w = workBuffer.data();
        fft.inverse (accRe, accIm, w);

        // Overlap-save: the second half of the inverse transform is the valid part.
        float* dest = out[(size_t) i].data();

        for (int n = 0; n < blockSize; ++n)
            dest[n] = w[blockSize + n] * outputScale;
    }
}

// Computes a whole block from the ring without any tail, for a kernel that has just become current
// and had no sums prepared. It adds the products in a different order from the tail route, so the
// two agree only up to float rounding.
void PartitionedConvolver::convolveSlot (const KernelSlot& slot, std::array<std::vector<float>, 2>& out) noexcept
{
    float* accRe = accumulatorReal.data();
    float* accIm = accumulatorImag.data();

    for (int i = 0; i < numChannels; ++i)
    {
        std::fill (accRe, accRe + binsPerPartition, 0.0f);
        std::fill (accIm, accIm + binsPerPartition, 0.0f);

        if (slot.numPartitions > 0)
        {
            for (int j = 0; j < numChannels; ++j)
            {
                if (i != j && ! slot.trueStereo)
                    continue;

                const auto path = (size_t) pathIndex (numChannels, i, j);
                const float* xRe = delayLinesReal[(size_t) j].data();
                const float* xIm = delayLinesImag[(size_t) j].data();
                const float* hRe = slot.spectraReal[path].data();
                const float* hIm = slot.spectraImag[path].data();

                MacTerms terms;

                for (int k = 0; k < slot.numPartitions; ++k)
                {
                    // Partition k meets the input from k blocks ago. Adding capacity keeps the
                    // value positive before the modulo: at position 0, partition 1 reads entry
                    // capacity - 1.
                    const auto x = (size_t) ((delayLinePos + capacity - k) % capacity) * binsPerPartition;
                    const auto h = (size_t) k * binsPerPartition;
                    terms.add (xRe + x, xIm + x, hRe + h, hIm + h);

                    // Hands over a full set of terms or the final rest; 35 partitions go out as
                    // 16, 16 and 3.
                    if (terms.count == MacTerms::capacity || k == slot.numPartitions - 1)
                    {
                        multiplyAccumulate (accRe, accIm, terms);
                        terms.count = 0;
                    }
                }
            }
        }

        float* w = workBuffer.data();
        fft.inverse (accRe, accIm, w);

        // Overlap-save: the second half of the inverse transform is the valid part.
        float* dest = out[(size_t) i].data();

        for (int n = 0; n < blockSize; ++n)
            dest[n] = w[blockSize + n] * outputScale;
    }
}

void PartitionedConvolver::loadKernel (int slotIndex, const float* const* kernels, int kernelLength, bool trueStereo,
                                       KernelBands bands)
{
    if (slotIndex < 0 || slotIndex >= numSlots || kernels == nullptr)
        return;

    auto& slot = slots[(size_t) slotIndex];

    if (slot.spectraReal[0].size() < (size_t) capacity * binsPerPartition)
        return; // not prepared

    slot.trueStereo = trueStereo;
    slot.bands = bands;
    // A partial last partition is zero-padded rather than dropped.
    kernelLength = std::max (kernelLength, 0);
    slot.numPartitions = std::min ((kernelLength + blockSize - 1) / blockSize, capacity);

    std::vector<float> temporary ((size_t) fftSize);

    for (size_t p = 0; p < 4; ++p)
    {
        if (! trueStereo && (p == 1 || p == 2))
            continue;

        const float* kernel = kernels[p];

        for (int k = 0; k < slot.numPartitions; ++k)
        {
            std::fill (temporary.begin(), temporary.end(), 0.0f);

            const int offset = k * blockSize;
            const int taps = std::min (blockSize, kernelLength - offset);

            if (kernel != nullptr && taps > 0)
                std::memcpy (temporary.data(), kernel + offset, sizeof (float) * (size_t) taps);

            const auto h = (size_t) k * binsPerPartition;
            loaderFft.forward (temporary.data(), slot.spectraReal[p].data() + h, slot.spectraImag[p].data() + h);
        }
    }
}

int PartitionedConvolver::findFreeSlot() const noexcept
{
    // Read in the order the audio thread hands a slot on (pending -> incoming -> current ->
    // previous): a move between two reads puts a slot into one not read yet, so no slot in use is
    // missed. At most three are in use at once (incoming only while no crossfade runs).
    const int pending = pendingSlot.load();
    const int incoming = incomingSlot.load();
    const int current = currentSlot.load();
    const int previous = previousSlot.load();

    for (int s = 0; s < numSlots; ++s)
        if (s != pending && s != incoming && s != current && s != previous)
            return s;

    return -1;
}

// Call this only after loadKernel has returned: the atomic exchange is what makes the slot's plain
// data visible to the thread that picks it up. A kernel still waiting is replaced.
void PartitionedConvolver::announceKernel (int slot) noexcept
{
    pendingSlot.exchange (slot);
}

} // namespace ferrin
