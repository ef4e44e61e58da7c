#pragma once

#include "engine/RealFft512.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ferrin
{

/** Which bands a kernel holds, in the terms of whoever loads it: the convolver only hands it back
    with every block it plays from that kernel. Bit b of each mask stands for band b. */
struct KernelBands
{
    uint32_t included = 0;         // bands designed into the kernel
    uint32_t leftToSections = 0;   // active bands it leaves to the filter sections (dynamic when designed)

    bool operator== (const KernelBands& o) const noexcept { return included == o.included && leftToSections == o.leftToSections; }
    bool operator!= (const KernelBands& o) const noexcept { return ! operator== (o); }
};

/** One loaded kernel: per path (left->left, right->left, left->right, right->right) the spectra of
    its 256-tap partitions. Spectra are kept as separate real and imaginary arrays of 257 bins per
    partition so the multiply-accumulate runs on whole vectors. */
struct KernelSlot
{
    int numPartitions = 0;   // 0 = empty
    bool trueStereo = false; // all four paths (mid/side kernels); else left->left and right->right only
    KernelBands bands;
    std::array<std::vector<float>, 4> spectraReal;
    std::array<std::vector<float>, 4> spectraImag;
};

/** Uniformly partitioned overlap-save convolution: 256-sample blocks, 512-point FFTs, up to 64
    partitions (16384 taps), 1 or 2 channels, 4 kernel slots with a 1024-sample crossfade between
    kernels. The output is the convolution delayed by one block (256 samples).

    The work is spread over the samples so that small host blocks all cost about the same: the
    partitions after the first meet input blocks that are known a block ahead, so they are
    accumulated in eight portions over the 256 samples before their output block is due; at the
    block boundary only the transform of the newest input block, the first partition and the
    inverse transforms remain. A kernel switch is spread the same way: an announced kernel is
    taken in at one boundary (its later partitions then accumulate beside the playing kernel's)
    and takes over at the next one. Only the very first kernel, with nothing playing, starts at
    the boundary where it is found, its block computed whole.

    Per-sample use on the audio thread: processSample, which also runs a portion of the spread work
    every 32 samples.

    The kernel builder loads a slot that is neither current, previous nor pending (findFreeSlot)
    with loadKernel, then announces it with announceKernel. */
class PartitionedConvolver
{
public:
    static constexpr int blockSize = 256;
    static constexpr int fftOrder = 9;
    static constexpr int fftSize = 512;
    static constexpr int numBins = 257;
    static constexpr int maxPartitions = 64;
    static constexpr int numSlots = 4;
    static constexpr int crossfadeLength = 4; // blocks
    static constexpr int workSpacing = 32;    // samples between two portions of the spread work
    static constexpr int workPointsPerBlock = blockSize / workSpacing;
    static constexpr int partitionsPerTailStep = 4; // later partitions added in one pass over a tail spectrum

    PartitionedConvolver();

    /** Sizes everything for the largest kernel; message thread, never while processing. */
    void prepare (int numChannels);

    /** Clears the input history and the current block; kernels, slot indices and crossfade stay. */
    void reset() noexcept;

    /** The per-sample exchange on both channels (the right one is ignored with 1 channel). */
    inline void processSample (float& left, float& right) noexcept
    {
        inputBlock[0][(size_t) blockPos] = left;
        inputBlock[1][(size_t) blockPos] = right;
        left = output[0][(size_t) blockPos];
        right = output[1][(size_t) blockPos];

        if ((++blockPos & (workSpacing - 1)) == 0)
        {
            if (blockPos == blockSize)
            {
                blockPos = 0;
                processNextBlock();
            }
            else
            {
                advanceTailWork();
            }
        }
    }

    /** Builder thread: fills a slot that is not in use. kernels holds 4 arrays in path order
        (only [0] and [3] are read unless trueStereo). Allocates a temporary buffer. */
    void loadKernel (int slot, const float* const* kernels, int kernelLength, bool trueStereo, KernelBands bands = {});

    /** The kernels behind the output block now being played (no bands while no kernel plays).
        During a crossfade the block is the old kernel's output blended into the new one's, the
        new kernel's weight rising from fadeStart by 1 / 1024 per sample. */
    struct PlayingBlock
    {
        KernelBands kernel;
        KernelBands fadingFrom;
        bool crossfading = false;
        float fadeStart = 1.0f;
        uint32_t switches = 0;   // kernel switches so far: a new one means the previous kernel is now the old one

        bool sameKernels (const PlayingBlock& o) const noexcept
        {
            return switches == o.switches && kernel == o.kernel && fadingFrom == o.fadingFrom && crossfading == o.crossfading;
        }
    };

    const PlayingBlock& getPlayingBlock() const noexcept { return playing; }

    /** The two outputs a crossfade blends at the sample the next exchange reads, and the new
        kernel's weight there; only meaningful while the playing block crossfades. */
    struct FadeParts
    {
        float oldLeft, oldRight, newLeft, newRight, weight;
    };

    inline FadeParts getFadeParts() const noexcept
    {
        const auto i = (size_t) blockPos;
        return { fadeOutput[0][i], fadeOutput[1][i], newKernelOutput[0][i], newKernelOutput[1][i],
                 playing.fadeStart + (float) blockPos / (float) (crossfadeLength * blockSize) };
    }

    /** Builder thread: a slot that is none of pending, incoming, current and previous, or -1. */
    int findFreeSlot() const noexcept;

    /** Builder thread: makes a loaded slot the pending one (replacing a pending one not yet taken). */
    void announceKernel (int slot) noexcept;

    //==============================================================================
    // Per-sample exchange buffers (256 floats per channel).
    std::array<std::vector<float>, 2> inputBlock;
    std::array<std::vector<float>, 2> output;
    int blockPos = 0;

    // Slot indices, -1 = none. Only the builder stores pendingSlot; only the audio thread moves
    // pending -> incoming -> current -> previous (incoming: taken in, its partitions accumulating,
    // taking over at the next boundary).
    std::atomic<int> currentSlot { -1 };
    std::atomic<int> previousSlot { -1 };
    std::atomic<int> pendingSlot { -1 };
    std::atomic<int> incomingSlot { -1 };

    int getNumChannels() const noexcept { return numChannels; }
    const KernelSlot& getSlot (int index) const noexcept { return slots[(size_t) index]; }
    int getCrossfadeBlocksLeft() const noexcept { return crossfadeBlocks; }

private:
    /** The later partitions' share of the next output block, per output channel, for the current
        kernel or the fading previous one. */
    struct TailSpectra
    {
        std::array<std::vector<float>, 2> real, imag;  // 257 bins per channel
    };

    /** The accumulation of the later partitions, run in portions: entry e of the job is kernel
        slots[e] into tails[tailIndices[e]]; the cursor walks entry, output channel, partition. */
    struct TailJob
    {
        int slots[2] { -1, -1 };
        int tailIndices[2] { 0, 1 };
        int numEntries = 0;
        int entry = 0, channel = 0, partition = 1;
        int total = 0, done = 0, pointsDone = 0;
        bool finished = true;
    };

    void processNextBlock() noexcept;
    void advanceTailWork() noexcept;
    void startTailJob (bool includePrevious) noexcept;
    bool runTailStep() noexcept;
    void finishOutputBlock (const KernelSlot& slot, TailSpectra& tail, std::array<std::vector<float>, 2>& out) noexcept;
    void convolveSlot (const KernelSlot& slot, std::array<std::vector<float>, 2>& out) noexcept;
    bool switchToPendingSlot() noexcept;
    void takeInPendingSlot() noexcept;
    bool switchToIncomingSlot() noexcept;

    RealFft512 fft;        // audio thread only
    RealFft512 loaderFft;  // builder thread only

    std::array<KernelSlot, numSlots> slots;

    // Spectra of the last 64 input blocks per channel, split like the kernel spectra.
    std::array<std::vector<float>, 2> delayLinesReal, delayLinesImag;
    std::vector<float> accumulatorReal, accumulatorImag;

    std::array<std::vector<float>, 2> previousInput;
    std::array<std::vector<float>, 2> fadeOutput;        // during a crossfade: the old kernel's output
    std::array<std::vector<float>, 2> newKernelOutput;   // and the new one's, before the blend
    PlayingBlock playing;
    uint32_t switches = 0;
    std::vector<float> workBuffer;

    std::array<TailSpectra, 2> tails;
    int currentTail = 0, previousTail = 1;
    TailJob tailJob;

    int capacity = maxPartitions;
    int numChannels = 2;
    int delayLinePos = 0;
    int crossfadeBlocks = 0;
    float outputScale = 1.0f;
};

} // namespace ferrin
