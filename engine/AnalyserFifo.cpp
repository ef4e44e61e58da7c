/*
 * Passes pairs of samples from the audio thread to a reader through two rings that share one set
 * of FIFO positions, so an input sample and its output keep the same index. Samples gather in the
 * staging arrays, push copies them into both rings, and pop copies them out in the same order.
 * Positions advance only after the copying is done, so neither side sees unfinished data.
 */
#include "engine/AnalyserFifo.h"

#include <algorithm>
#include <cstring>

namespace ferrin
{

AnalyserFifo::AnalyserFifo()
    : inputRing ((size_t) capacity, 0.0f),
      outputRing ((size_t) capacity, 0.0f)
{
}

void AnalyserFifo::push() noexcept
{
    const int count = stagedCount;
    // Cleared before the space check, so a dropped block also restarts staging at index 0 and
    // stage never writes past its arrays.
    stagedCount = 0;

    // AbstractFifo keeps one slot free, so 32767 samples fit: 127 blocks of 256 leave 255 free,
    // and the next one is dropped.
    if (count <= 0 || fifo.getFreeSpace() < count)
        return; // the reader is behind: drop the whole block rather than tear it

    int start1, size1, start2, size2;
    fifo.prepareToWrite (count, start1, size1, start2, size2);

    const auto copySpan = [this] (int destStart, int sourceStart, int size)
    {
        if (size <= 0)
            return;

        std::memcpy (inputRing.data() + destStart, stagedInput.data() + sourceStart, sizeof (float) * (size_t) size);
        std::memcpy (outputRing.data() + destStart, stagedOutput.data() + sourceStart, sizeof (float) * (size_t) size);
    };

    // A write that reaches the end of the ring comes in two spans: 256 samples from position 32700
    // split into 68 and 188.
    copySpan (start1, 0, size1);
    copySpan (start2, size1, size2);
    fifo.finishedWrite (size1 + size2);
}

int AnalyserFifo::pop (float* destInput, float* destOutput, int maxCount) noexcept
{
    if (destInput == nullptr || destOutput == nullptr || maxCount <= 0)
        return 0;

    // Taking less than is ready is fine: the rest stays queued for the next call.
    const int count = std::min (maxCount, fifo.getNumReady());

    if (count <= 0)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToRead (count, start1, size1, start2, size2);

    const auto copySpan = [&] (int sourceStart, int destStart, int size)
    {
        if (size <= 0)
            return;

        std::memcpy (destInput + destStart, inputRing.data() + sourceStart, sizeof (float) * (size_t) size);
        std::memcpy (destOutput + destStart, outputRing.data() + sourceStart, sizeof (float) * (size_t) size);
    };

    copySpan (start1, 0, size1);
    copySpan (start2, size1, size2);
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}

} // namespace ferrin
