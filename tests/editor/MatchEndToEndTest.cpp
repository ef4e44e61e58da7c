// EQ MATCH end to end on real audio: a reference file made by equalising a voice recording, the
// unequalised voice learned through the processor, the file read by the panel's reader, APPLY,
// and the voice rendered through the processor with the bands APPLY made.

#include "editor/AnalysisTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <numeric>

using namespace editortest;
using namespace analysistest;

namespace
{
constexpr double rate = 48000.0;

/** Long-term power spectrum (Hann, 8192 points, hop 4096) of a signal, linear power per bin. */
std::vector<double> longTermPower (const std::vector<float>& audio)
{
    // Order 13 means 2^13 = 8192 points. The transform works in place and needs room for twice
    // that many floats, hence 16384. The 4097 sums are the bins from 0 Hz up to and including half
    // the sample rate.
    juce::dsp::FFT fft (13);
    std::vector<float> work (16384);
    std::vector<double> sum (4097, 0.0);

    // Only whole windows count, so a tail that does not fill one is left out and a signal under
    // 8192 samples gives all zeros. The sums are not divided by the number of windows, so a longer
    // signal reads louder; compare signals of equal length, or compare shape only.
    for (size_t p = 0; p + 8192 <= audio.size(); p += 4096)
    {
        for (size_t n = 0; n < 8192; ++n)
            work[n] = audio[p + n] * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) n / 8192.0f));
        // The previous transform left its output in the upper half, so it is cleared for every
        // window.
        std::fill (work.begin() + 8192, work.end(), 0.0f);
        // The result is interleaved real and imaginary parts, so bin k sits at work[2 * k] and
        // work[2 * k + 1].
        fft.performRealOnlyForwardTransform (work.data(), true);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += (double) work[2 * k] * work[2 * k] + (double) work[2 * k + 1] * work[2 * k + 1];
    }
    return sum;
}

/** Levels in dB of the 1/3-octave bands centred 100 Hz .. 10 kHz. */
std::vector<double> thirdOctaves (const std::vector<float>& audio)
{
    const auto power = longTermPower (audio);
    std::vector<double> levels;
    for (int k = 0; k <= 20; ++k)
    {
        // Ten steps per decade: k = 0 is 100 Hz, k = 10 is 1 kHz and k = 20 is 10 kHz.
        const double centre = 100.0 * std::pow (10.0, k / 10.0);
        // The edges lie a sixth of an octave either side. At 100 Hz that is about 89.1 to 112.2
        // Hz, and with bins 5.86 Hz apart it takes in bins 16 to 19.
        const double low = centre / std::pow (2.0, 1.0 / 6.0), high = centre * std::pow (2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (size_t bin = 0; bin < power.size(); ++bin)
        {
            const double f = (double) bin * rate / 8192.0;
            if (f >= low && f < high)
                sum += power[bin];
        }
        // The tiny offset keeps the logarithm finite: a silent band reads -300 dB.
        levels.push_back (10.0 * std::log10 (sum + 1e-30));
    }
    return levels;
}

/** RMS of the 1/3-octave differences, the overall level difference removed. */
double shapeDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto la = thirdOctaves (a), lb = thirdOctaves (b);
    std::vector<double> d (la.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = la[i] - lb[i];
    // A plain gain moves all bands by the same amount and so ends up in the mean. The factor 0.7
    // in equalise(), about -3.1 dB, therefore adds nothing to the result.
    const double mean = std::accumulate (d.begin(), d.end(), 0.0) / (double) d.size();
    double sum = 0.0;
    for (double x : d)
        sum += (x - mean) * (x - mean);
    return std::sqrt (sum / (double) d.size());
}

// Makes the reference: +6 dB at 3 kHz and -4 dB at 300 Hz, then an overall gain of 0.7. The
// filters keep state between samples, so the audio must pass through in order.
std::vector<float> equalise (const std::vector<float>& audio)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    juce::dsp::IIR::Filter<float> presence (Coefficients::makePeakFilter (rate, 3000.0f, 1.0f, juce::Decibels::decibelsToGain (6.0f)));
    juce::dsp::IIR::Filter<float> body (Coefficients::makePeakFilter (rate, 300.0f, 1.0f, juce::Decibels::decibelsToGain (-4.0f)));
    std::vector<float> out (audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
        out[i] = 0.7f * body.processSample (presence.processSample (audio[i]));
    return out;
}

/** The processor's left output for a mono input, block by block. */
std::vector<float> render (FerrinProcessor& processor, const std::vector<float>& audio)
{
    std::vector<float> out;
    out.reserve (audio.size());
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // An incomplete last block is dropped, so the output can be shorter than the input: 1000
    // samples in give 768 out.
    for (size_t start = 0; start + 256 <= audio.size(); start += 256)
    {
        for (int i = 0; i < 256; ++i)
        {
            // processBlock overwrites the buffer with its output, so both channels are filled
            // afresh for each block.
            buffer.setSample (0, i, audio[start + (size_t) i]);
            buffer.setSample (1, i, audio[start + (size_t) i]);
        }
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    }
    return out;
}

class MatchEndToEnd : public EditorFixture
{
};

TEST_F (MatchEndToEnd, ApplyingAMatchToAFileBringsTheVoiceToTheReference)
{
    auto voice = loadVoice();
    if (voice.size() < (size_t) (4 * rate))
        GTEST_SKIP() << "the alsa-utils voice recordings are not installed";

    processor.prepareToPlay (rate, 256);
    FerrinScreen screen (processor);
    screen.setSize (1036, 438);
    auto& panel = *screen.matchPanel;
    panel.showPanel();

    // LEARN the unequalised voice through the processor, one editor tick per 1600 samples.
    panel.toggleLearning();
    for (size_t start = 0; start + 1600 <= voice.size(); start += 1600)
    {
        play (processor, voice, start, 1600);
        screen.updateAnalysis();
    }
    panel.toggleLearning();
    ASSERT_GT (screen.analyser.getLearnedFrames(), 100);

    const auto reference = equalise (voice);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("reference.wav");
    ASSERT_TRUE (writeWav (file, reference, rate, 24));
    panel.referenceFileChosen (file);
    ASSERT_TRUE (waitFor ([&] { return ! panel.reading.load(); }, 20000));

    // A full match: all of the difference, up to 12 bands.
    panel.amountSlider.setValue (100.0, juce::sendNotificationSync);
    panel.bandsSlider.setValue (12.0, juce::sendNotificationSync);
    panel.tick();
    ASSERT_FALSE (panel.proposals.empty());
    panel.applyMatch();
    ASSERT_TRUE (panel.getStatusText().startsWith ("Added "));

    const auto matched = render (processor, voice);
    // render() may drop the end of the voice, so both signals are cut to its length and all three
    // spectra cover the same windows.
    const std::vector<float> voiceCut (voice.begin(), voice.begin() + (long) matched.size());
    const std::vector<float> referenceCut (reference.begin(), reference.begin() + (long) matched.size());

    const double before = shapeDifference (voiceCut, referenceCut);
    const double after = shapeDifference (matched, referenceCut);
    RecordProperty ("before_db", juce::String (before, 2).toStdString());
    RecordProperty ("after_db", juce::String (after, 2).toStdString());
    RecordProperty ("bands", (int) panel.proposals.size());
    std::cout << "[ match ] 1/3-octave RMS difference to the reference, 100 Hz - 10 kHz: before " << before
              << " dB, after " << after << " dB, " << panel.proposals.size() << " bands\n";

    // The first check makes sure there was a difference worth removing. Of the other two the
    // stricter one decides: from 3 dB the result must fall below 1 dB, from 6 dB below 1.5 dB
    // rather than 2.
    EXPECT_GT (before, 2.0);
    EXPECT_LT (after, before / 3.0);
    EXPECT_LT (after, 1.5);
}
} // namespace
