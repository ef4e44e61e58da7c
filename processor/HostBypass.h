#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The host's bypass: while it holds, the output is the input delayed by the latency the host was
    told, so the track keeps its place in time; at each switch the output fades between the
    processed and the delayed input over a few milliseconds instead of jumping.

    Audio thread, once per block: keepInput before the block is processed, mix after. The input
    is kept every block, bypassed or not, so that a switch finds the delayed input ready. The
    processing itself goes on while bypassed, so leaving the bypass fades into a warm signal. */
class HostBypass
{
public:
    static constexpr double fadeSeconds = 0.005;
    static constexpr int maxDelay = 16384;   // the largest latency the processor reports

    /** Message thread, never while processing: sizes the delay for blocks up to maxBlockSize. */
    void prepare (double sampleRate, int maxBlockSize);

    /** The longest block the delay can take in one go. */
    int getLongestBlock() const noexcept { return longestBlock; }

    /** Keeps the input of the first channels (at most 2) of a block about to be processed. */
    void keepInput (const juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept;

    /** Blends the delayed input into the processed block as the bypass state asks. */
    void mix (juce::AudioBuffer<float>& buffer, int channels, int numSamples, bool bypassed, int latency) noexcept;

    /** Forgets the kept input and starts the next block without a fade. */
    void reset() noexcept;

private:
    std::array<std::vector<float>, 2> rings;
    int ringMask = 0;
    int writePos = 0;          // where the next block's input goes
    int blockStart = 0;        // where the last kept block's input began
    int longestBlock = 0;
    float fadeStep = 1.0f;     // per sample
    float dryWeight = 0.0f;    // 0 processed, 1 delayed input
    bool fadeStarted = false;  // false: the next block takes its state at once
};
