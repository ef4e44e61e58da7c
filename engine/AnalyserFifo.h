#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace ferrin
{

/** Carries the mono input (before the equaliser) and output (after it) from the audio thread to an
    editor, sample-aligned. Single producer, single consumer, lock-free; the audio thread writes whole
    blocks of 256 samples, and a block that does not fit is dropped whole so the reader never sees a
    torn block or input and output from different instants. */
class AnalyserFifo
{
public:
    static constexpr int capacity = 32768;
    static constexpr int blockSize = 256;

    AnalyserFifo();

    /** Audio thread: collects one sample pair; pushes the block when 256 are staged. */
    inline void stage (float inputSample, float outputSample) noexcept
    {
        stagedInput[(size_t) stagedCount] = inputSample;
        stagedOutput[(size_t) stagedCount] = outputSample;

        if (++stagedCount == blockSize)
            push();
    }

    /** Audio thread: moves the staged samples into the rings whole or not at all. */
    void push() noexcept;

    /** Consumer: copies at most maxCount sample pairs; returns how many were copied. */
    int pop (float* destInput, float* destOutput, int maxCount) noexcept;

    /** Consumer: samples ready to pop. */
    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { capacity };
    std::vector<float> inputRing, outputRing;
    std::array<float, blockSize> stagedInput {}, stagedOutput {};
    int stagedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (AnalyserFifo)
};

} // namespace ferrin
