#include "editor/SpectrumAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int ringMask = SpectrumAnalyser::fftSize - 1;
constexpr int maxPop = ferrin::AnalyserFifo::capacity;

struct Ballistics
{
    float rise, fall;
};

Ballistics ballisticsFor (int32_t speed) noexcept
{
    static constexpr Ballistics table[3] = { { 0.35f, 0.06f }, { 0.6f, 0.16f }, { 0.85f, 0.35f } };
    return table[std::clamp (speed, 0, 2)];
}

} // namespace

SpectrumAnalyser::SpectrumAnalyser()
    : halfFft (std::make_unique<juce::dsp::FFT> (fftOrder - 1)),
      window ((size_t) fftSize),
      packed ((size_t) fftSize / 2),
      packedSpectrum ((size_t) fftSize / 2),
      twiddles ((size_t) numBins),
      powers ((size_t) numBins, 0.0f),
      inputScratch ((size_t) maxPop, 0.0f),
      outputScratch ((size_t) maxPop, 0.0f),
      inputBinsDb ((size_t) numBins, silenceDb),
      outputBinsDb ((size_t) numBins, silenceDb),
      inputHistory ((size_t) fftSize, 0.0f),
      outputHistory ((size_t) fftSize, 0.0f),
      outputPowerSum ((size_t) numBins, 0.0)
{
    // Periodic Hann.
    for (int n = 0; n < fftSize; ++n)
        window[(size_t) n] = 0.5f - 0.5f * std::cos ((float) n * 6.2831855f * (1.0f / (float) fftSize));

    for (int k = 0; k < numBins; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k / fftSize);
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

bool SpectrumAnalyser::pull (ferrin::AnalyserFifo& fifo)
{
    const int n = fifo.pop (inputScratch.data(), outputScratch.data(), maxPop);

    if (n < 1)
        return hasData;

    // Only the newest fftSize samples can survive in the rings; skipping the older ones leaves the
    // rings and the write position exactly as copying all of them would.
    const int skipped = std::max (0, n - fftSize);
    writeIndex = (writeIndex + (uint32_t) skipped) & (uint32_t) ringMask;

    // A non-finite sample would stick in the smoothed bins for good; it counts as silence.
    const auto finite = [] (float x) { return std::isfinite (x) ? x : 0.0f; };

    for (int i = skipped; i < n; ++i)
    {
        inputHistory[writeIndex] = finite (inputScratch[(size_t) i]);
        outputHistory[writeIndex] = finite (outputScratch[(size_t) i]);
        writeIndex = (writeIndex + 1) & (uint32_t) ringMask;
    }

    if (! frozen)
    {
        processFrame (inputHistory, inputBinsDb, false);
        processFrame (outputHistory, outputBinsDb, learning);

        if (learning)
            ++learnedFrames;
    }

    hasData = true;
    return true;
}

void SpectrumAnalyser::processFrame (const std::vector<float>& history, std::vector<float>& binsDb, bool accumulate) noexcept
{
    constexpr int half = fftSize / 2;

    // Oldest sample first. Read as floats, the packed complex buffer holds the even samples as real
    // parts and the odd ones as imaginary parts, so the windowed frame is simply written in order.
    auto* frame = reinterpret_cast<float*> (packed.data());
    const int firstSpan = fftSize - (int) writeIndex;

    for (int i = 0; i < firstSpan; ++i)
        frame[i] = history[(size_t) writeIndex + (size_t) i] * window[(size_t) i];

    for (int i = firstSpan; i < fftSize; ++i)
        frame[i] = history[(size_t) (i - firstSpan)] * window[(size_t) i];

    halfFft->perform (packed.data(), packedSpectrum.data(), false);

    // A full-scale sine centred on a bin reads 0 dB: |X| = 8192 / 4, power scaled by 1 / (8192 * 512).
    constexpr float scale = (1.0f / (float) fftSize) * (1.0f / 512.0f);

    for (int k = 0; k < numBins; ++k)
    {
        const auto z = packedSpectrum[(size_t) (k & (half - 1))];
        const auto zMirror = std::conj (packedSpectrum[(size_t) ((half - k) & (half - 1))]);
        const auto even = 0.5f * (z + zMirror);
        const auto oddTimesI = 0.5f * (z - zMirror);                        // i * odd
        const auto odd = std::complex<float> (oddTimesI.imag(), -oddTimesI.real());
        const auto w = twiddles[(size_t) k];
        const float re = even.real() + w.real() * odd.real() - w.imag() * odd.imag();
        const float im = even.imag() + w.real() * odd.imag() + w.imag() * odd.real();
        powers[(size_t) k] = (re * re + im * im) * scale;
    }

    const auto [rise, fall] = ballisticsFor (speed);

    for (int k = 0; k < numBins; ++k)
    {
        const float p = powers[(size_t) k];
        const float level = powerToDecibels (p + 1.0e-14f);
        const float old = binsDb[(size_t) k];
        const float c = level > old ? rise : fall;
        binsDb[(size_t) k] = old + (level - old) * c;
    }

    if (accumulate)
        for (int k = 0; k < numBins; ++k)
            outputPowerSum[(size_t) k] += (double) powers[(size_t) k];
}

void SpectrumAnalyser::resetLearning()
{
    std::fill (outputPowerSum.begin(), outputPowerSum.end(), 0.0);
    learnedFrames = 0;
    learning = true;
}

std::vector<float> SpectrumAnalyser::getLearnedSpectrum() const
{
    std::vector<float> spectrum ((size_t) numBins, silenceDb);

    if (learnedFrames <= 0)
        return spectrum;

    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = (float) (10.0 * std::log10 (outputPowerSum[k] / (double) learnedFrames + 1.0e-14));

    return spectrum;
}

//==============================================================================
void makeDisplayCurve (const std::vector<float>& binsDb, float width, double sampleRate,
                       float minDb, float maxDb, float tiltDbPerOctave, std::vector<float>& out)
{
    if (! (width > 0.0f) || ! std::isfinite (width) || ! (sampleRate > 0.0))
    {
        out.clear();
        return;
    }

    const int count = 1 - (int) std::trunc (width * -0.5f);
    out.assign ((size_t) count, minDb);

    if (binsDb.empty())
        return;

    // A spectrum shorter than 4097 bins is read as far as it goes.
    const int lastBin = std::min ((int) binsDb.size(), SpectrumAnalyser::numBins) - 1;
    const float binHz = (float) sampleRate / (float) SpectrumAnalyser::fftSize;
    const auto frequencyAt = [width] (float x) { return 20.0f * std::pow (1000.0f, x / width); };
    const auto clampBin = [lastBin] (float bin) { return (int) std::clamp (bin, 0.0f, (float) lastBin); };

    // log2 (f (x) / 1000) written out, so the tilt needs no logarithm per point.
    const float log2Of20Over1000 = std::log2 (0.02f);
    const float log2Of1000 = std::log2 (1000.0f);

    // Each cell's upper edge f (x + 1) is the next cell's lower edge f (x' - 1).
    float lowerHz = frequencyAt (0.0f);

    for (int i = 0; i < count; ++i)
    {
        const float x = 2.0f * (float) i;
        const float upperHz = frequencyAt (x + 1.0f);
        const float lo = lowerHz / binHz;
        const float hi = upperHz / binHz;
        lowerHz = upperHz;
        float v;

        if (hi - lo < 1.0f)
        {
            // Narrower than a bin: read between the two nearest bins.
            const float c = std::clamp ((lo + hi) * 0.5f, 0.0f, (float) lastBin);
            const int k = (int) c;
            const float t = c - (float) k;
            v = (1.0f - t) * binsDb[(size_t) k] + t * binsDb[(size_t) std::min (k + 1, lastBin)];
        }
        else
        {
            // Wider: the loudest bin, so narrow peaks stay visible at high frequencies.
            v = -200.0f;
            const int last = clampBin (std::ceil (hi));
            for (int j = clampBin (lo); j <= last; ++j)
                v = std::max (v, binsDb[(size_t) j]);
        }

        v += (log2Of20Over1000 + x / width * log2Of1000) * tiltDbPerOctave;
        out[(size_t) i] = ! (v >= minDb) ? minDb : std::min (v, maxDb);
    }

    if (count > 2)
    {
        float previous = out[0];
        for (int i = 1; i < count - 1; ++i)
        {
            const float current = out[(size_t) i];
            out[(size_t) i] = 0.25f * previous + 0.5f * current + 0.25f * out[(size_t) i + 1];
            previous = current;
        }
    }
}
