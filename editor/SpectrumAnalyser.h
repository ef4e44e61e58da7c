#pragma once

#include "engine/AnalyserFifo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace juce::dsp
{
class FFT;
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

    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<float> workBuffer;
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
