// EQ MATCH on real audio: a voice equalised by known bells is matched back to the same recording
// unequalised, through the engine, the analysers' learning and the fitting, as the panel does it.

#include "AnalysisTestSupport.h"
#include "editor/MatchFitting.h"
#include "editor/SpectrumAnalyser.h"
#include "engine/Engine.h"
#include "support/TestBands.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerTick = 1600;   // one 33 ms editor tick at 48 kHz

/** The speech recordings of alsa-utils, one after the other; noise when they are not installed. */
std::vector<float> loadVoice()
{
    auto voice = analysistest::loadVoice();

    if (voice.size() < (size_t) (4 * sampleRate))
    {
        juce::Random random (11);
        voice.assign ((size_t) (10 * sampleRate), 0.0f);
        float lowPassed = 0.0f;
        for (auto& s : voice)
        {
            lowPassed += 0.1f * ((random.nextFloat() * 2.0f - 1.0f) - lowPassed);
            s = 0.5f * lowPassed;
        }
    }

    return voice;
}

ferrin::BandSettings bell (float frequencyHz, float gainDb, float q)
{
    return ferrin::testing::makeBand (ferrin::bandTypeBell, frequencyHz, gainDb, q);
}

/** Runs the audio through an engine with these bands, as the processor does block by block, and
    learns its output on the display feed the way the screen's analyser does once per tick. */
std::vector<float> learnOutput (const std::vector<ferrin::BandSettings>& bands, const std::vector<float>& audio)
{
    ferrin::EngineSnapshot snapshot;
    for (size_t b = 0; b < bands.size() && b < (size_t) ferrin::numBands; ++b)
        snapshot.bands[b] = bands[b];

    ferrin::Engine engine;
    engine.prepare (sampleRate, 1, blockSize);
    SpectrumAnalyser analyser;
    analyser.resetLearning();

    std::vector<float> buffer (audio);
    int sinceTick = 0;

    for (size_t start = 0; start < buffer.size(); start += blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, buffer.size() - start);
        float* channels[1] = { buffer.data() + start };

        engine.setParameters (snapshot);
        engine.syncPhaseMode();
        engine.setSidechain (nullptr, 0);
        engine.processZeroLatency (channels, 1, n);
        engine.publishMeters();

        if ((sinceTick += n) >= samplesPerTick)
        {
            analyser.pull (engine.displayFifo);
            sinceTick = 0;
        }
    }

    analyser.pull (engine.displayFifo);
    return analyser.getLearnedSpectrum();
}

std::vector<float> panelFrequencies()
{
    std::vector<float> f (220);
    for (int i = 0; i < 220; ++i)
        f[(size_t) i] = 30.0f * std::pow (600.0f, (float) i / 219.0f);
    return f;
}

/** RMS of the 1/3-octave difference from 100 Hz to 10 kHz, the overall level offset removed. */
double shapeDifferenceDb (const std::vector<float>& spectrumA, const std::vector<float>& spectrumB)
{
    std::vector<float> centres;
    for (int k = 0; k <= 20; ++k)
        centres.push_back (100.0f * std::pow (10.0f, (float) k / 10.0f));

    const auto a = smoothSpectrumOctaves (spectrumA, sampleRate, centres, 1.0f / 3.0f);
    const auto b = smoothSpectrumOctaves (spectrumB, sampleRate, centres, 1.0f / 3.0f);

    std::vector<double> d (centres.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = (double) a[i] - (double) b[i];

    const double mean = std::accumulate (d.begin(), d.end(), 0.0) / (double) d.size();
    double sum = 0.0;
    for (double x : d)
        sum += (x - mean) * (x - mean);
    return std::sqrt (sum / (double) d.size());
}

TEST (MatchFitting, MatchingAnEqualisedVoiceToItsRecordingUndoesTheEqualiser)
{
    const auto audio = loadVoice();
    RecordProperty ("audio_seconds", juce::String ((double) audio.size() / sampleRate, 1).toStdString());
    const std::vector<ferrin::BandSettings> voiceBands { bell (250.0f, 6.0f, 1.0f), bell (1800.0f, -5.0f, 1.5f),
                                                         bell (5000.0f, 4.0f, 1.2f) };

    const auto voice = learnOutput (voiceBands, audio);
    const auto reference = learnOutput ({}, audio);

    const auto frequencies = panelFrequencies();
    const auto proposals = computeMatchBands (smoothSpectrumOctaves (voice, sampleRate, frequencies, 1.0f / 3.0f),
                                              smoothSpectrumOctaves (reference, sampleRate, frequencies, 1.0f / 3.0f),
                                              frequencies, 12, 1.0f, sampleRate);
    ASSERT_FALSE (proposals.empty());
    ASSERT_LE (proposals.size(), 12u);

    // APPLY: the proposals become new bands next to the voice's own.
    auto matchedBands = voiceBands;
    for (const auto& p : proposals)
    {
        ferrin::BandSettings band;
        band.active = true;
        band.type = p.type;
        band.frequencyHz = p.frequencyHz;
        band.gainDb = p.gainDb;
        band.q = p.q;
        matchedBands.push_back (band);
    }

    const auto matched = learnOutput (matchedBands, audio);

    const double before = shapeDifferenceDb (voice, reference);
    const double after = shapeDifferenceDb (matched, reference);
    RecordProperty ("before_db", juce::String (before, 2).toStdString());
    RecordProperty ("after_db", juce::String (after, 2).toStdString());
    RecordProperty ("proposals", (int) proposals.size());

    EXPECT_GT (before, 2.0);   // the voice's bells are plainly there to begin with
    EXPECT_LT (after, before / 3.0) << "before " << before << " dB, after " << after << " dB";
    EXPECT_LT (after, 1.5) << "before " << before << " dB, after " << after << " dB";
}

} // namespace
