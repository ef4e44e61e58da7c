#pragma once

#include "engine/AnalyserFifo.h"

#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
}

/** 10 log10 (power) for a positive power, within 1e-4 dB. The analyser converts 8194 bins per
    frame, and a library log per bin would cost more than the transforms. Infinity maps to a large
    finite level rather than poisoning later arithmetic. */
inline float powerToDecibels (float power) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &power, sizeof (bits));
    const uint32_t mantissa = bits & 0x007fffffu;

    // Centre the mantissa on 1 (take [sqrt 0.5, sqrt 2) instead of [1, 2)) so the series below
    // converges fast. Integer arithmetic instead of a comparison keeps loops over bins vectorised.
    const uint32_t upper = (0x003504f3u - mantissa) >> 31;   // 1 when the mantissa is above sqrt 2
    const float exponent = (float) ((int32_t) ((bits >> 23) & 0xffu) - 127 + (int32_t) upper);
    bits = mantissa | (0x3f800000u - (upper << 23));
    float m;
    std::memcpy (&m, &bits, sizeof (m));

    // log2 (m) = 2 / ln 2 * atanh (t), t = (m - 1) / (m + 1), |t| < 0.172
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float log2m = t * (2.8853900818f + t2 * (0.9617966939f + t2 * (0.5770780164f + t2 * 0.4121985831f)));
    return 3.0102999566f * (exponent + log2m);
}

/** Turns the input and output streams of an AnalyserFifo into two spectra of 4097 bins in dB,
    smoothed per bin with separate rise and fall speeds, and on request sums the output's power
    per bin over a long stretch (learning) for EQ MATCH. Bin k stands for k * sampleRate / 8192 Hz;
    the analyser does not know the rate, its users do. Message thread only; the analyser is its
    FIFO's single consumer. */
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;   // 8192
    static constexpr int numBins = fftSize / 2 + 1; // 4097
    static constexpr float silenceDb = -140.0f;

    SpectrumAnalyser();
    ~SpectrumAnalyser();

    /** Pops everything the FIFO holds and analyses one frame of the newest 8192 samples of each
        stream (none while frozen). True once samples have ever arrived. Allocates nothing. */
    bool pull (ferrin::AnalyserFifo& fifo);

    /** Starts a fresh learning sum; stop by clearing `learning`, which keeps the sum. */
    void resetLearning();

    /** The learned output spectrum in dB per bin; silence (-140) before any frame was learned. */
    std::vector<float> getLearnedSpectrum() const;

    const std::vector<float>& getInputBinsDb() const noexcept { return inputBinsDb; }
    const std::vector<float>& getOutputBinsDb() const noexcept { return outputBinsDb; }
    int32_t getLearnedFrames() const noexcept { return learnedFrames; }
    bool hasReceivedData() const noexcept { return hasData; }

    int32_t speed = 1;     // ballistics: 0 Slow, 1 Medium, 2 Fast (others clamp)
    bool frozen = false;   // keep collecting samples but analyse nothing
    bool learning = false; // add each analysed output frame to the learning sum

private:
    void processFrame (const std::vector<float>& history, std::vector<float>& binsDb, bool accumulate) noexcept;

    // The real 8192-point transform runs as a 4096-point complex one of the even and odd samples,
    // taken apart afterwards with the twiddles: half the work of the framework's real transform.
    std::unique_ptr<juce::dsp::FFT> halfFft;
    std::vector<float> window;
    std::vector<std::complex<float>> packed, packedSpectrum, twiddles;
    std::vector<float> powers;
    std::vector<float> inputScratch, outputScratch;
    std::vector<float> inputBinsDb, outputBinsDb;
    std::vector<float> inputHistory, outputHistory;
    std::vector<double> outputPowerSum;
    uint32_t writeIndex = 0;     // next write position of both rings, i.e. the oldest sample
    int32_t learnedFrames = 0;
    bool hasData = false;

    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;
};

/** The screen's points for a bin spectrum: one value per two pixels of a logarithmic 20 Hz to
    20 kHz axis of the given width, tilted by tiltDbPerOctave about 1 kHz, clamped to
    [minDb, maxDb] and lightly smoothed. Cells narrower than a bin interpolate between bins,
    wider ones take their loudest bin. */
void makeDisplayCurve (const std::vector<float>& binsDb, float width, double sampleRate,
                       float minDb, float maxDb, float tiltDbPerOctave, std::vector<float>& out);
