// VEK-FERRIN inside a real, independent VST3 host: Ardour 7, headless, rendering a voice take.

#include "host/ProcessRunner.h"
#include "host/SignalAnalysis.h"
#include "host/TestHost.h"

#include "engine/FilterDesign.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{

const juce::File ardourLua ("/usr/bin/ardour7-lua");
const juce::File voiceRecording ("/usr/share/sounds/alsa/Front_Center.wav");


struct Renders
{
    juce::AudioBuffer<float> source, dry, byDefault, changed;
    double rate = 0;
};

} // namespace

TEST (Ardour, RendersAVoiceTakeFlatByDefaultAndBoostedWhenABandIsOn)
{
    if (! ardourLua.existsAsFile())
        GTEST_SKIP() << "Ardour 7 (package ardour) is not installed";

    ASSERT_TRUE (voiceRecording.existsAsFile()) << "the voice recordings of alsa-utils are missing";

    const juce::File work (juce::String (FERRIN_BINARY_DIR) + "/ardour-render");
    const auto script = juce::File (FERRIN_TEST_DATA_DIR).getChildFile ("ardour_render_test.sh");

    // Band 1: a +12 dB bell at 1 kHz (fractions of the parameters' ranges, as Ardour sets them).
    const juce::String changes = "Band 1 On=1;Band 1 Freq=0.566323;Band 1 Gain=0.833333";
    const auto result = runProcess ({ "bash", script.getFullPathName(), pluginBundleUnderTest().getFullPathName(),
                                      work.getFullPathName(), voiceRecording.getFullPathName(), "VEK-FERRIN", changes },
                                    900, work.getParentDirectory());
    ASSERT_TRUE (result.finished && result.exitCode == 0) << "exit " << result.exitCode << "\n" << result.output;
    std::cout << result.output << std::endl;

    Renders r;
    double rate = 0;
    const auto out = work.getChildFile ("out");
    ASSERT_TRUE (readAudioFile (out.getChildFile ("source.wav"), r.source, rate));
    ASSERT_TRUE (readAudioFile (out.getChildFile ("dry.wav"), r.dry, r.rate));
    ASSERT_TRUE (readAudioFile (out.getChildFile ("default.wav"), r.byDefault, rate));
    ASSERT_TRUE (readAudioFile (out.getChildFile ("changed.wav"), r.changed, rate));
    ASSERT_EQ (r.rate, 48000.0);

    const int n = r.dry.getNumSamples();
    ASSERT_EQ (r.byDefault.getNumSamples(), n);
    ASSERT_EQ (r.changed.getNumSamples(), n);
    ASSERT_EQ (r.dry.getNumChannels(), 2);
    EXPECT_GT (r.dry.getMagnitude (0, 0, n), 0.01f) << "the take is silent";

    // The dry take is the voice (Ardour only fades the take's edges a little); the default plug-in
    // must not change a single sample of it.
    ASSERT_GE (r.source.getNumSamples(), n);
    float largestDifference = 0.0f;
    for (int i = 0; i < n; ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (r.source.getSample (0, i) - r.dry.getSample (0, i)));
    EXPECT_LT (largestDifference, 1.0e-3f) << "the dry take is not the voice";

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (countDifferences (r.dry.getReadPointer (ch), r.byDefault.getReadPointer (ch), n), 0) << "channel " << ch;

    // The changed take follows the bell's response where the voice has energy.
    ferrin::BandSettings bell;
    bell.active = true;
    bell.type = ferrin::bandTypeBell;
    bell.frequencyHz = 1000.0f;
    bell.gainDb = 12.0f;
    bell.q = 1.0f;

    const auto points = measureTransfer (r.dry.getReadPointer (0), r.changed.getReadPointer (0), n, r.rate,
                                         { 200, 300, 500, 700, 1000, 1400, 2000, 3000, 5000 });
    int measured = 0;

    for (auto& p : points)
    {
        if (p.inputLevelDb < -50.0)
            continue; // too little voice there to measure

        ++measured;
        const double expected = toDecibels (ferrin::bandMagnitude (bell, r.rate, (float) p.frequency, bell.gainDb));
        EXPECT_NEAR (toDecibels (p.magnitude), expected, 0.1) << p.frequency << " Hz";
    }

    EXPECT_GE (measured, 5);
    EXPECT_LT (r.changed.getMagnitude (0, n), 1.0f) << "the boosted take clipped";
}

TEST (Ardour, ALinearPhaseExportIsInTimeAndLacksOnlyTheLatencyArdourNeverFeedsIt)
{
    // Ardour compensates the track for the reported latency by reading the take that much ahead,
    // but starts its export without feeding the plug-in the take's first latency's worth: the
    // plug-in's first input is already that far into the take (seen in its input while Ardour
    // exports). So the export is silent for exactly the latency, and from there on it is the dry
    // take to the last bit of rounding: nothing of the plug-in's own is lost or late. Should a
    // later Ardour feed the start, the first check says so.
    if (! ardourLua.existsAsFile())
        GTEST_SKIP() << "Ardour 7 (package ardour) is not installed";

    ASSERT_TRUE (voiceRecording.existsAsFile()) << "the voice recordings of alsa-utils are missing";

    const juce::File work (juce::String (FERRIN_BINARY_DIR) + "/ardour-render-linear");
    const auto script = juce::File (FERRIN_TEST_DATA_DIR).getChildFile ("ardour_render_test.sh");

    // Linear phase at High (the default resolution) with every band off: a pure delay of 4352.
    const auto result = runProcess ({ "bash", script.getFullPathName(), pluginBundleUnderTest().getFullPathName(),
                                      work.getFullPathName(), voiceRecording.getFullPathName(), "VEK-FERRIN", "Phase Mode=1" },
                                    900, work.getParentDirectory());
    ASSERT_TRUE (result.finished && result.exitCode == 0) << "exit " << result.exitCode << "\n" << result.output;

    juce::AudioBuffer<float> dry, changed;
    double rate = 0;
    const auto out = work.getChildFile ("out");
    ASSERT_TRUE (readAudioFile (out.getChildFile ("dry.wav"), dry, rate));
    ASSERT_TRUE (readAudioFile (out.getChildFile ("changed.wav"), changed, rate));
    ASSERT_EQ (changed.getNumSamples(), dry.getNumSamples());

    constexpr int latency = 4352;
    const int n = dry.getNumSamples();
    ASSERT_GT (n, 4 * latency);
    ASSERT_GT (dry.getMagnitude (0, 0, latency), 0.01f) << "the take must sound within the latency for this to show anything";

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (changed.getMagnitude (ch, 0, latency), 0.0f) << "channel " << ch << ": Ardour now feeds the start";

        float largest = 0.0f;
        for (int i = latency; i < n; ++i)
            largest = juce::jmax (largest, std::abs (changed.getSample (ch, i) - dry.getSample (ch, i)));

        EXPECT_LT (largest, 1.0e-6f) << "channel " << ch << ": the export is not the dry take in time";
    }
}
