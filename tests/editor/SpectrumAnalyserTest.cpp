/*
 * Checks the path from audio samples to the curve on the display. Samples are staged in pairs,
 * input and output, into an AnalyserFifo; pull() drains it, transforms the latest 8192 samples of
 * each stream and moves the smoothed dB bins towards the new levels. The same pull also feeds the
 * learned average and obeys the frozen flag. The last group needs no FIFO: it hands bins straight
 * to makeDisplayCurve, which maps them to one point per two pixels. Expected values come from
 * formulas written out here or from JUCE's own transform.
 */
#include "editor/SpectrumAnalyser.h"

#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{

using ferrin::AnalyserFifo;

// The tone makes exactly 100 cycles per frame, so it sits on the centre of a bin and repeated
// frames join without a jump.
constexpr int toneBin = 100;
constexpr int frame = SpectrumAnalyser::fftSize;

// Samples go in whole blocks of 256, as the engine stages them.
void feed (AnalyserFifo& fifo, const std::vector<float>& input, const std::vector<float>& output)
{
    // The length of input rules the loop, so output must be at least as long. One frame is 32
    // blocks of 256.
    for (size_t i = 0; i < input.size(); ++i)
        fifo.stage (input[i], output[i]);
}

// A sine centred on toneBin; with the analyser's scaling its bin reads 20 log10 (amplitude).
std::vector<float> tone (float amplitude, int count = frame)
{
    std::vector<float> s ((size_t) count);
    for (int n = 0; n < count; ++n)
        s[(size_t) n] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneBin * n / frame);
    return s;
}

// White noise between -1 and 1. Each call moves the generator on, so two calls give different
// signals, while the fixed seeds make a run repeatable.
std::vector<float> noise (juce::Random& random, int count)
{
    std::vector<float> s ((size_t) count);
    for (auto& x : s)
        x = random.nextFloat() * 2.0f - 1.0f;
    return s;
}

const std::vector<float> silence (frame, 0.0f);

//==============================================================================
struct BallisticsCase
{
    int32_t speed;
    // The share of the remaining distance in dB that a bin covers in one analysed frame, upwards
    // and downwards.
    float rise, fall;
};

// With speed 1 a bin at -140 dB meeting the -20 dB tone goes to -68 (120 * 0.6 up), then to -39.2.
// One silent frame brings it to about -55.3.
const BallisticsCase ballisticsCases[] = {
    { 0, 0.35f, 0.06f }, { 1, 0.6f, 0.16f }, { 2, 0.85f, 0.35f },
    { -1, 0.35f, 0.06f }, { 7, 0.85f, 0.35f },   // out-of-range speeds clamp
};

class AnalyserBallistics : public ::testing::TestWithParam<BallisticsCase> {};

TEST_P (AnalyserBallistics, ToneRisesAndFallsByTheSpeedsCoefficients)
{
    const auto& c = GetParam();
    AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    analyser.speed = c.speed;

    const float toneDb = -20.0f;
    const auto loud = tone (0.1f);

    float expected = SpectrumAnalyser::silenceDb;
    for (int step = 0; step < 2; ++step)
    {
        // Exactly one frame goes in before each pull. Feeding both frames at once would give a
        // single step, since a pull analyses only the latest frame.
        feed (fifo, loud, loud);
        ASSERT_TRUE (analyser.pull (fifo));
        expected += (toneDb - expected) * c.rise;
        EXPECT_NEAR (analyser.getOutputBinsDb()[toneBin], expected, 0.01f) << "rise " << step;
        EXPECT_NEAR (analyser.getInputBinsDb()[toneBin], expected, 0.01f) << "rise " << step;
    }

    for (int step = 0; step < 2; ++step)
    {
        feed (fifo, silence, silence);
        // Silence takes the place of the whole frame, so nothing of the tone is left and the
        // target is the floor.
        analyser.pull (fifo);
        expected += (SpectrumAnalyser::silenceDb - expected) * c.fall;
        EXPECT_NEAR (analyser.getOutputBinsDb()[toneBin], expected, 0.01f) << "fall " << step;
    }
}

INSTANTIATE_TEST_SUITE_P (Analyser, AnalyserBallistics, ::testing::ValuesIn (ballisticsCases));

//==============================================================================
TEST (Analyser, FrameLevelsMatchTheFrameworksRealTransform)
{
    juce::Random random (5);
    auto input = noise (random, frame);
    // At 0.3 radians per sample the tone falls near bin 391 but not on its centre, so it spreads
    // over several bins.
    for (int n = 0; n < frame; ++n)
        input[(size_t) n] += 0.5f * (float) std::sin (0.3 * n);   // a tone well above the noise
    const auto output = noise (random, frame);

    AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    // The fast rise of 0.85 brings the bins closest to the true level, which keeps small the error
    // when the step is divided out below.
    analyser.speed = 2;
    feed (fifo, input, output);
    analyser.pull (fifo);

    // The reference: the framework's real-only 8192-point transform of the windowed frame.
    juce::dsp::FFT fft (13);
    // The cast gives both list elements the same pointer type, which the braced list needs. The
    // pointer also tells below which bins to compare.
    for (const std::vector<float>* stream : { (const std::vector<float>*) &input, &output })
    {
        // JUCE's real-only transform works in place and needs twice the frame length; it leaves
        // interleaved real and imaginary parts.
        std::vector<float> work ((size_t) frame * 2, 0.0f);
        for (int n = 0; n < frame; ++n)
            work[(size_t) n] = (*stream)[(size_t) n] * (0.5f - 0.5f * std::cos ((float) n * 6.2831855f / (float) frame));
        fft.performRealOnlyForwardTransform (work.data(), true);

        const auto& bins = stream == &input ? analyser.getInputBinsDb() : analyser.getOutputBinsDb();
        for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
        {
            const float re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
            // The scaling makes a full-scale sine on a bin centre read 0 dB: the window leaves a
            // magnitude of 8192 / 4 = 2048, and 2048 squared equals 8192 * 512. The small addend
            // puts the floor at -140 dB.
            const float expectedDb = 10.0f * std::log10 ((re * re + im * im) / 8192.0f / 512.0f + 1.0e-14f);
            // One Fast frame from -140 dB: old + (level - old) * 0.85.
            const float levelDb = SpectrumAnalyser::silenceDb + (bins[(size_t) k] - SpectrumAnalyser::silenceDb) / 0.85f;
            ASSERT_NEAR (levelDb, expectedDb, 0.01f) << k;
        }
    }
}

TEST (Analyser, DecibelConversionIsAccurate)
{
    // Runs from -140 dB to 120 dB in steps of 3.7 per cent, so the points fall all over the
    // mantissa range and not just on round values.
    for (float p = 1.0e-14f; p < 1.0e12f; p *= 1.037f)
        ASSERT_NEAR (powerToDecibels (p), 10.0f * std::log10 (p), 1.0e-4f) << p;

    // Only finiteness is asked for, not a particular value.
    EXPECT_TRUE (std::isfinite (powerToDecibels (INFINITY)));
}

TEST (Analyser, NothingArrivedMeansNoDataAndNoChange)
{
    AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    // False means that no samples have ever arrived, which differs from a pull that merely finds
    // nothing new.
    EXPECT_FALSE (analyser.pull (fifo));

    feed (fifo, tone (0.5f), tone (0.5f));
    EXPECT_TRUE (analyser.pull (fifo));
    const auto bins = analyser.getOutputBinsDb();

    // No new samples: true (data came before) and the bins do not decay.
    EXPECT_TRUE (analyser.pull (fifo));
    EXPECT_EQ (analyser.getOutputBinsDb(), bins);
}

TEST (Analyser, StreamsStaySeparate)
{
    AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    feed (fifo, tone (1.0f), silence);
    analyser.pull (fifo);

    // One frame does not reach the tone's 0 dB: with a rise of 0.6 the bin stands at -140 + 140 *
    // 0.6 = -56, hence the loose bound.
    EXPECT_GT (analyser.getInputBinsDb()[toneBin], -60.0f);
    EXPECT_FLOAT_EQ (analyser.getOutputBinsDb()[toneBin], SpectrumAnalyser::silenceDb);
}

TEST (Analyser, LargePullAnalysesExactlyTheLast8192Samples)
{
    juce::Random random (17);
    // 127 * 256 is 32512 samples: three frames take 24576 and 7936 are left over.
    const int total = 127 * AnalyserFifo::blockSize;   // all the FIFO holds: 3 frames and a bit
    const auto input = noise (random, total);
    const auto output = noise (random, total);

    AnalyserFifo fullFifo, tailFifo;
    SpectrumAnalyser full, tail;
    feed (fullFifo, input, output);
    // The tail starts 24320 samples in, which is 95 whole blocks, so both FIFOs carry the same
    // last frame.
    feed (tailFifo, std::vector<float> (input.end() - frame, input.end()), std::vector<float> (output.end() - frame, output.end()));

    // Makes sure that no block was dropped on the way in; otherwise the two analysers would see
    // different ends.
    ASSERT_EQ (fullFifo.getNumReady(), total);
    full.pull (fullFifo);
    tail.pull (tailFifo);

    EXPECT_EQ (fullFifo.getNumReady(), 0);
    // Exact equality also shows that the long pull took one smoothing step and not one per frame.
    EXPECT_EQ (full.getInputBinsDb(), tail.getInputBinsDb());
    EXPECT_EQ (full.getOutputBinsDb(), tail.getOutputBinsDb());
}

TEST (Analyser, FrozenKeepsCollectingWithoutAnalysing)
{
    AnalyserFifo fifo, referenceFifo;
    SpectrumAnalyser analyser, reference;
    const auto loud = tone (0.3f);
    const std::vector<float> block (256, 0.0f);

    // Learning is on during the freeze, so the zero count below shows that frozen frames are not
    // learned either.
    analyser.resetLearning();
    analyser.frozen = true;
    feed (fifo, loud, loud);
    // True although nothing was analysed, because data has arrived.
    EXPECT_TRUE (analyser.pull (fifo));
    EXPECT_EQ (analyser.getOutputBinsDb(), std::vector<float> (SpectrumAnalyser::numBins, SpectrumAnalyser::silenceDb));
    EXPECT_EQ (analyser.getLearnedFrames(), 0);

    // The first frame after the freeze covers the samples collected during it.
    analyser.frozen = false;
    feed (fifo, block, block);
    // A single new block is enough for an analysis; its frame holds the last 7936 tone samples and
    // 256 zeros.
    analyser.pull (fifo);

    feed (referenceFifo, loud, loud);
    feed (referenceFifo, block, block);
    // The reference gets the same samples but pulls once, which matches the one analysis that the
    // frozen analyser has made.
    reference.pull (referenceFifo);

    EXPECT_EQ (analyser.getOutputBinsDb(), reference.getOutputBinsDb());
    EXPECT_EQ (analyser.getInputBinsDb(), reference.getInputBinsDb());
    EXPECT_EQ (analyser.getLearnedFrames(), 1);
}

TEST (Analyser, LearningAveragesThePowerOfTheLearnedFrames)
{
    AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    EXPECT_EQ (analyser.getLearnedSpectrum(), std::vector<float> (SpectrumAnalyser::numBins, SpectrumAnalyser::silenceDb));

    const auto pullTone = [&] (float amplitude)
    {
        const auto s = tone (amplitude);
        feed (fifo, s, s);
        analyser.pull (fifo);
    };

    pullTone (1.0f);        // before learning: not counted
    analyser.resetLearning();
    pullTone (0.1f);
    pullTone (0.01f);
    // Stops the counting but keeps what was learned, which is read below.
    analyser.learning = false;
    pullTone (1.0f);        // after learning: not counted

    EXPECT_EQ (analyser.getLearnedFrames(), 2);
    const auto learned = analyser.getLearnedSpectrum();
    ASSERT_EQ (learned.size(), (size_t) SpectrumAnalyser::numBins);
    // The mean is taken over power, not dB: 0.01 and 0.0001 average to 0.00505, about -22.97 dB,
    // whereas averaging -20 and -40 would give -30.
    EXPECT_NEAR (learned[toneBin], 10.0f * std::log10 ((0.01f + 0.0001f) / 2.0f), 0.01f);
    EXPECT_LT (learned[3000], -100.0f);

    // Called with learning switched off, so it has to switch it on again as well as clear the
    // average.
    analyser.resetLearning();
    EXPECT_TRUE (analyser.learning);
    EXPECT_EQ (analyser.getLearnedFrames(), 0);
    EXPECT_EQ (analyser.getLearnedSpectrum(), std::vector<float> (SpectrumAnalyser::numBins, SpectrumAnalyser::silenceDb));
}

TEST (Analyser, NonFiniteSamplesDoNotPoisonTheBins)
{
    AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    // Each smoothing step starts from the old bin value, so a NaN that once got into a bin would
    // stay there.
    std::vector<float> bad (frame, std::nanf (""));
    bad[10] = INFINITY;
    feed (fifo, bad, bad);
    analyser.pull (fifo);

    // Thirty frames are enough for any of the three speeds to close the gap to -20 dB within the
    // tolerance.
    for (int step = 0; step < 30; ++step)
    {
        const auto s = tone (0.1f);
        feed (fifo, s, s);
        analyser.pull (fifo);
    }

    for (float v : analyser.getOutputBinsDb())
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_NEAR (analyser.getOutputBinsDb()[toneBin], -20.0f, 0.01f);
}

TEST (Analyser, PullAllocatesNothing)
{
    {
        // The counting operator new is installed by another file of this executable; without it
        // nothing could be shown here.
        ferrin::testing::ScopedAllocationCount probe;
        // Through a volatile, so that the optimiser cannot drop the new/delete pair.
        void* volatile block = ::operator new (16);
        ::operator delete (block);
        if (probe.allocations() == 0)
            GTEST_SKIP() << "allocation counting is not installed in this executable";
    }

    AnalyserFifo fifo;
    SpectrumAnalyser analyser;
    // Switched on so that the learning code is covered by the count.
    analyser.resetLearning();
    juce::Random random (9);
    const auto in = noise (random, 127 * AnalyserFifo::blockSize);
    feed (fifo, in, in);

    // Starts only now, after the vectors, the FIFO and the analyser have done their own
    // allocations.
    ferrin::testing::ScopedAllocationCount count;
    analyser.pull (fifo);
    // The second pull finds an empty FIFO, so that path is counted too.
    analyser.pull (fifo);
    EXPECT_EQ (count.allocations(), 0);
}

//==============================================================================
float displayFrequency (float x, float width)
{
    // The logarithmic axis: 20 Hz at the left edge, 20 kHz at the right, and about 632 Hz halfway.
    return 20.0f * std::pow (1000.0f, x / width);
}

TEST (Analyser, DisplayCurvePointCount)
{
    struct Case { float width; size_t points; };
    const std::vector<float> flat (SpectrumAnalyser::numBins, -40.0f);
    // There is a point at each even pixel from 0 to the width: 1035 / 2 is 517 whole steps, plus
    // the first point, 518. Zero and negative widths give none.
    for (const auto c : { Case { 1036.0f, 519 }, Case { 1035.0f, 518 }, Case { 2.0f, 2 }, Case { 1.0f, 1 },
                          Case { 0.5f, 1 }, Case { 0.0f, 0 }, Case { -10.0f, 0 } })
    {
        // Starts with five old values, so a width without points has to empty the vector.
        std::vector<float> out (5, 1.0f);
        makeDisplayCurve (flat, c.width, 48000.0, -92.0f, 0.0f, 4.5f, out);
        EXPECT_EQ (out.size(), c.points) << c.width;
    }
}

TEST (Analyser, DisplayCurveTiltsAbout1kHz)
{
    const float width = 1036.0f;
    std::vector<float> out;
    // With a tilt of 4.5 dB per octave the level runs from about -55.4 dB at 20 Hz to -10.5 dB at
    // 20 kHz. Both ends lie inside the range, so no clamping blurs the comparison.
    makeDisplayCurve (std::vector<float> (SpectrumAnalyser::numBins, -30.0f), width, 48000.0, -92.0f, 0.0f, 4.5f, out);
    ASSERT_EQ (out.size(), 519u);

    // 632 Hz, about two thirds of an octave below 1 kHz.
    EXPECT_NEAR (out[259], -30.0f + std::log2 (0.63246f) * 4.5f, 1.0e-3f);
    // A plain number beside the formula, which would catch a mistake made in both.
    EXPECT_NEAR (out[259], -32.97f, 0.01f);

    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR (out[i], -30.0f + std::log2 (displayFrequency (2.0f * (float) i, width) / 1000.0f) * 4.5f, 1.0e-3f) << i;
}

TEST (Analyser, DisplayCurveStaysWithinItsRange)
{
    struct Case { float level; float tilt; float expected; };
    // The tilted cases are chosen so that the whole width is out of range: 30 dB loses about 25.4
    // at 20 Hz and still stays above 0.
    for (const auto c : { Case { 10.0f, 0.0f, 0.0f }, Case { -120.0f, 0.0f, -92.0f }, Case { -200.0f, 4.5f, -92.0f },
                          Case { 30.0f, 4.5f, 0.0f } })
    {
        std::vector<float> out;
        makeDisplayCurve (std::vector<float> (SpectrumAnalyser::numBins, c.level), 800.0f, 44100.0, -92.0f, 0.0f, c.tilt, out);
        for (float v : out)
            ASSERT_FLOAT_EQ (v, c.expected) << c.level;
    }

    juce::Random random (3);
    std::vector<float> wild (SpectrumAnalyser::numBins);
    for (auto& v : wild)
        v = random.nextFloat() * 250.0f - 200.0f;
    // Bin 7 is about 41 Hz at this rate, within the display. A NaN that got through would fail
    // both comparisons below.
    wild[7] = std::nanf ("");

    std::vector<float> out;
    makeDisplayCurve (wild, 1036.0f, 48000.0, -92.0f, 0.0f, 4.5f, out);
    for (float v : out)
    {
        ASSERT_GE (v, -92.0f);
        ASSERT_LE (v, 0.0f);
    }
}

TEST (Analyser, DisplayCurveInterpolatesLowAndTakesTheMaximumHigh)
{
    const float width = 1036.0f;
    const double rate = 48000.0;
    const float binHz = (float) rate / frame;

    // A ramp of -0.5 dB per bin: between bins, only interpolation gives the in-between value.
    std::vector<float> ramp (SpectrumAnalyser::numBins);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = -0.5f * (float) k;

    std::vector<float> out;
    makeDisplayCurve (ramp, width, rate, -92.0f, 0.0f, 0.0f, out);

    int checked = 0;
    // Starts at 1 because the first point's cell would reach left of the display.
    for (size_t i = 1; i < out.size(); ++i)
    {
        const float x = 2.0f * (float) i;
        const float lo = displayFrequency (x - 1.0f, width) / binHz;
        const float hi = displayFrequency (x + 1.0f, width) / binHz;
        // Beyond this a cell may span a whole bin, and the maximum takes over from interpolation.
        // Bin 60 is about 352 Hz.
        if (hi - lo >= 1.0f || hi > 60.0f)
            break;
        // On a straight ramp the value at the middle of the cell is the mean of its two edges.
        EXPECT_NEAR (out[i], -0.5f * (lo + hi) / 2.0f, 0.01f) << i;
        ++checked;
    }
    // Guards against a loop that broke off early and checked next to nothing.
    EXPECT_GT (checked, 100);

    // Narrow peaks every 7 bins: above 4 kHz every two-pixel cell holds one, and shows it in full.
    std::vector<float> peaks (SpectrumAnalyser::numBins, -80.0f);
    for (size_t k = 0; k < peaks.size(); k += 7)
        peaks[k] = -10.0f;

    makeDisplayCurve (peaks, width, rate, -92.0f, 0.0f, 0.0f, out);
    // At 4 kHz a cell spans about 9 bins, more than the spacing of 7. The neighbours read -10 as
    // well, so the smoothing leaves the value alone.
    for (size_t i = 0; i < out.size(); ++i)
        if (displayFrequency (2.0f * (float) i, width) > 4000.0f)
            ASSERT_FLOAT_EQ (out[i], -10.0f) << i;
}

TEST (Analyser, DisplayCurveSmoothsEachPointWithItsNeighbours)
{
    // One loud bin in the middle of the two-pixel cell at x = 800, where a cell spans some 20 bins:
    // that point alone reads it, and the smoothing shares it out a quarter to each neighbour.
    const float width = 1036.0f;
    const double rate = 48000.0;
    const size_t point = 400;
    std::vector<float> bins (SpectrumAnalyser::numBins, -60.0f);
    // Point 400 is x = 800, about 4146 Hz, which rounds to bin 708.
    bins[(size_t) std::lround (displayFrequency (2.0f * (float) point, width) / ((float) rate / frame))] = -20.0f;

    std::vector<float> out;
    makeDisplayCurve (bins, width, rate, -92.0f, 0.0f, 0.0f, out);
    // The point keeps half of its own level, giving -40 dB; each neighbour takes a quarter of it
    // and reads -50 dB.
    EXPECT_NEAR (out[point], 0.5f * -20.0f + 0.5f * -60.0f, 1.0e-3f);
    EXPECT_NEAR (out[point - 1], 0.25f * -20.0f + 0.75f * -60.0f, 1.0e-3f);
    EXPECT_NEAR (out[point + 1], 0.25f * -20.0f + 0.75f * -60.0f, 1.0e-3f);
    // Two points away the loud bin must have no effect, so the smoothing reaches one neighbour and
    // no further.
    EXPECT_NEAR (out[point - 2], -60.0f, 1.0e-3f);
    EXPECT_NEAR (out[point + 2], -60.0f, 1.0e-3f);
}

TEST (Analyser, DisplayCurveReadsShortSpectraSafely)
{
    std::vector<float> out;
    makeDisplayCurve ({}, 1036.0f, 48000.0, -92.0f, 0.0f, 4.5f, out);
    // Without bins the curve still has its full length and lies on the lower limit.
    EXPECT_EQ (out, std::vector<float> (519, -92.0f));

    makeDisplayCurve (std::vector<float> (10, -20.0f), 1036.0f, 48000.0, -92.0f, 0.0f, 0.0f, out);
    ASSERT_EQ (out.size(), 519u);
    // The ten bins end near 53 Hz, yet the point at 20 kHz still shows their level rather than the
    // lower limit.
    EXPECT_FLOAT_EQ (out.back(), -20.0f);
}

} // namespace
