#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace hosttest
{

/** A sine of the given amplitude on every channel. */
juce::AudioBuffer<float> makeSine (int channels, int samples, double frequency, double sampleRate, float amplitude);

/** Amplitude of the frequency's component in x (least-squares fit of a sine and a cosine). */
double toneAmplitude (const float* x, int numSamples, double frequency, double sampleRate);

/** One point of a measured transfer function. */
struct TransferPoint
{
    double frequency = 0.0;      // of the analysis bin nearest to the asked frequency
    double magnitude = 0.0;      // |H|, linear
    double inputLevelDb = -300.0; // input power in the bin, relative to the strongest bin
};

/** |H(f)| of an unknown linear system from its input and output (Welch averages of the cross and
    auto spectra, Hann frames of 8192 samples with a hop of 2048). */
std::vector<TransferPoint> measureTransfer (const float* input, const float* output, int numSamples,
                                            double sampleRate, const std::vector<double>& frequencies);

/** Reads a whole audio file; false when it cannot be read. */
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

/** Number of samples that differ at all between two channels of the same length. */
int countDifferences (const float* a, const float* b, int numSamples);

inline double toDecibels (double gain) { return 20.0 * std::log10 (juce::jmax (gain, 1.0e-12)); }

} // namespace hosttest
