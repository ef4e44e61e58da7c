/*
 * Makes test signals and measures what became of them. A single tone is measured by a
 * least-squares fit, a whole frequency response by averaged spectra of input and output, and exact
 * equality by counting differing samples. Audio files are read here too, so that recordings can
 * serve as input. The functions share no state and work on plain sample arrays or JUCE buffers.
 */
#include "host/SignalAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace hosttest
{

juce::AudioBuffer<float> makeSine (int channels, int samples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    const double step = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int i = 0; i < samples; ++i)
    {
        // The phase is computed from the index in double precision, so no rounding error builds up
        // along the signal.
        const auto value = (float) (amplitude * std::sin (step * i));

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, value);
    }

    return buffer;
}

double toneAmplitude (const float* x, int numSamples, double frequency, double sampleRate)
{
    // Normal equations of x ~ a sin + b cos; exact also when the window holds no whole number of periods.
    const double step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double s = std::sin (step * i), c = std::cos (step * i);
        ss += s * s; cc += c * c; sc += s * c;
        xs += x[i] * s; xc += x[i] * c;
    }

    // Over whole periods ss and cc are both half the sample count and sc is 0, so a is simply 2 *
    // xs / numSamples. The sc terms correct for a window that cuts a period.
    const double det = ss * cc - sc * sc;

    // The sine and cosine cannot be told apart from these samples, as at 0 Hz, where each sine is
    // 0, or with no samples at all.
    if (std::abs (det) < 1.0e-12)
        return 0.0;

    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    // Combining both parts makes the result independent of the tone's phase, so a filter's phase
    // shift does not change it.
    return std::hypot (a, b);
}

std::vector<TransferPoint> measureTransfer (const float* input, const float* output, int numSamples,
                                            double sampleRate, const std::vector<double>& frequencies)
{
    constexpr int order = 13, size = 1 << order, hop = size / 4, bins = size / 2 + 1;
    juce::dsp::FFT fft (order);
    // The in-place real transform needs room for twice its size, though only the first half is
    // filled with samples.
    std::vector<float> window (size), x (2 * size), y (2 * size);
    std::vector<double> sxx (bins, 0.0);
    std::vector<std::complex<double>> sxy (bins);

    for (int i = 0; i < size; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));

    // Only full frames are used: samples left over at the end are ignored, and fewer than 8192
    // samples give no frame and a magnitude of 0.
    for (int start = 0; start + size <= numSamples; start += hop)
    {
        std::fill (x.begin(), x.end(), 0.0f);
        std::fill (y.begin(), y.end(), 0.0f);

        for (int i = 0; i < size; ++i)
        {
            x[(size_t) i] = input[start + i] * window[(size_t) i];
            y[(size_t) i] = output[start + i] * window[(size_t) i];
        }

        fft.performRealOnlyForwardTransform (x.data());
        fft.performRealOnlyForwardTransform (y.data());

        for (int k = 0; k < bins; ++k)
        {
            const std::complex<double> X (x[(size_t) (2 * k)], x[(size_t) (2 * k + 1)]);
            const std::complex<double> Y (y[(size_t) (2 * k)], y[(size_t) (2 * k + 1)]);
            sxx[(size_t) k] += std::norm (X);
            // The conjugate cancels the input's phase, so frames add up coherently, and output
            // that is unrelated to the input tends to average out.
            sxy[(size_t) k] += std::conj (X) * Y;
        }
    }

    const double strongest = juce::jmax (1.0e-30, *std::max_element (sxx.begin(), sxx.end()));
    std::vector<TransferPoint> points;

    for (auto f : frequencies)
    {
        // At 48 kHz, 1000 Hz falls at 170.67 and is rounded to bin 171, reported as about 1002 Hz.
        // The limits keep out the 0 Hz bin and indices beyond the last one.
        const int k = juce::jlimit (1, bins - 1, (int) std::lround (f * size / sampleRate));
        TransferPoint p;
        p.frequency = k * sampleRate / size;
        p.magnitude = sxx[(size_t) k] > 0.0 ? std::abs (sxy[(size_t) k]) / sxx[(size_t) k] : 0.0;
        p.inputLevelDb = 10.0 * std::log10 (juce::jmax (1.0e-30, sxx[(size_t) k]) / strongest);
        points.push_back (p);
    }

    return points;
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // On this return the caller's buffer and rate are still untouched.
    if (reader == nullptr)
        return false;

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    return reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
}

int countDifferences (const float* a, const float* b, int numSamples)
{
    int differences = 0;

    for (int i = 0; i < numSamples; ++i)
        if (a[i] != b[i])
            ++differences;

    return differences;
}

} // namespace hosttest
