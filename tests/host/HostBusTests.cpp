// Buses and layouts as a VST3 host negotiates them.

#include "host/HostFixture.h"

#include "host/SignalAnalysis.h"

using namespace hosttest;
using Set = juce::AudioChannelSet;

// Checks the plug-in's bus set-up from the host's side: the buses a new instance offers, the
// layouts it takes or refuses, and how audio passes through the layouts it took. Each test starts
// from a fresh instance of the fixture, so a layout set in one does not leak into the next. The
// tests that process audio set the layout first, then prepare, then process.
class HostBuses : public HostFixture {};

TEST_F (HostBuses, InputOutputAndSidechainBuses)
{
    auto& p = host->plugin();
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");

    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled()) << "the sidechain is off until the host enables it";
    // A disabled bus has no current channels, so the layout it would come back with is read
    // instead.
    EXPECT_EQ (p.getBus (true, 1)->getLastEnabledLayout(), Set::stereo());
}

TEST_F (HostBuses, AcceptedAndRefusedLayouts)
{
    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };

    auto layoutOf = [] (const Set& in, const Set& out, const Set& sidechain)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        // Order matters: the main input is bus 0 and the sidechain bus 1. A disabled sidechain is
        // still added, because a layout must have as many buses as the processor to be supported.
        l.inputBuses.add (sidechain);
        l.outputBuses.add (out);
        return l;
    };

    const Case cases[] = {
        { "mono/mono", layoutOf (Set::mono(), Set::mono(), Set::disabled()), true },
        { "stereo/stereo", layoutOf (Set::stereo(), Set::stereo(), Set::disabled()), true },
        { "mono in, stereo out", layoutOf (Set::mono(), Set::stereo(), Set::disabled()), false },
        { "stereo in, mono out", layoutOf (Set::stereo(), Set::mono(), Set::disabled()), false },
        { "5.1/5.1", layoutOf (Set::create5point1(), Set::create5point1(), Set::disabled()), false },
        { "stereo with a mono sidechain", layoutOf (Set::stereo(), Set::stereo(), Set::mono()), true },
        { "stereo with a stereo sidechain", layoutOf (Set::stereo(), Set::stereo(), Set::stereo()), true },
        { "mono with a stereo sidechain", layoutOf (Set::mono(), Set::mono(), Set::stereo()), true },
        { "stereo with a 5.1 sidechain", layoutOf (Set::stereo(), Set::stereo(), Set::create5point1()), false },
    };

    for (auto& c : cases)
    {
        // This only asks. Accepted layouts are then really applied and read back, so the answer
        // and the behaviour cannot drift apart.
        EXPECT_EQ (host->plugin().checkBusesLayoutSupported (c.layout), c.accepted) << c.what;

        if (c.accepted)
        {
            EXPECT_TRUE (host->setLayout (c.layout)) << c.what;
            EXPECT_EQ (host->plugin().getBusesLayout(), c.layout) << c.what;
        }
    }
}

TEST_F (HostBuses, ARefusedLayoutKeepsThePreviousOne)
{
    // Mono differs from the stereo default, so falling back to the default after the refusal would
    // show as 2 channels instead of 1.
    ASSERT_TRUE (host->setLayout (TestHost::makeLayout (Set::mono())));
    EXPECT_FALSE (host->setLayout (TestHost::makeLayout (Set::create5point1())));
    EXPECT_EQ (host->plugin().getMainBusNumInputChannels(), 1);
    EXPECT_EQ (host->plugin().getMainBusNumOutputChannels(), 1);
}

TEST_F (HostBuses, MonoLayoutProcessesAndStaysNull)
{
    ASSERT_TRUE (host->setLayout (TestHost::makeLayout (Set::mono())));
    host->prepare (48000, 256);
    const auto input = makeSine (1, 12000, 997.0, 48000, 0.5f);
    const auto output = host->process (input);
    ASSERT_EQ (output.getNumChannels(), 1);
    // All bands are off by default and the output gain is 0 dB, so the samples must match exactly,
    // without a tolerance.
    EXPECT_EQ (countDifferences (input.getReadPointer (0), output.getReadPointer (0), input.getNumSamples()), 0);
}

TEST_F (HostBuses, ExternalSidechainDrivesADynamicBand)
{
    // A dynamic bell of -12 dB range that listens to the sidechain: silence there leaves the voice
    // alone, a loud sidechain pulls the band down.
    ASSERT_TRUE (host->setLayout (TestHost::makeLayout (Set::stereo(), Set::stereo())));
    host->prepare (48000, 256);
    host->setFromText ("Band 1 On", "On");
    host->setFromText ("Band 1 Freq", "1000");
    host->setFromText ("Band 1 Dynamic", "On");
    // Auto Threshold is on by default; the test relies on the fixed -40 dB instead.
    host->setFromText ("Band 1 Auto Threshold", "Off");
    host->setFromText ("Band 1 Threshold", "-40");
    host->setFromText ("Band 1 Range", "-12");
    host->setFromText ("Band 1 External Sidechain", "On");

    const int n = 48000;
    const auto voice = makeSine (2, n, 1000.0, 48000, 0.01f);   // -40 dBFS, below the threshold
    juce::AudioBuffer<float> quiet (2, n);
    quiet.clear();
    const auto loud = makeSine (2, n, 1000.0, 48000, 0.5f);

    // Both runs use the same instance and voice, so the sidechain signal is what differs between
    // them.
    const auto withQuiet = host->process (voice, &quiet);
    const auto withLoud = host->process (voice, &loud);

    // Only the second half second is measured, after the band has settled: samples 24000 to 47999,
    // which hold 500 whole periods of the 1000 Hz tone.
    const int tail = n / 2;
    const double quietLevel = toneAmplitude (withQuiet.getReadPointer (0, tail), tail, 1000.0, 48000);
    const double loudLevel = toneAmplitude (withLoud.getReadPointer (0, tail), tail, 1000.0, 48000);

    EXPECT_NEAR (toDecibels (quietLevel / 0.01), 0.0, 0.5);
    // Dividing by the voice's amplitude of 0.01 gives the band's gain. The limit is half the -12
    // dB range, so an output amplitude of about 0.005 or more fails.
    EXPECT_LT (toDecibels (loudLevel / 0.01), -6.0) << "the sidechain did not reach the band";
}
