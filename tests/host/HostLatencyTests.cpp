// The latency the host is told, at preparation and after a phase-mode switch during playback.

#include "host/HostFixture.h"

using namespace hosttest;

namespace
{

// Checks that the latency the host holds follows the phase mode, the linear-phase resolution and
// the sample rate, and that it equals the delay audio really gets. Each row of the case table
// pairs two choice texts and a rate with a latency in samples. Reports arrive asynchronously, so
// the tests pump messages until the expected number shows up or the timeout ends the wait.
struct LatencyCase
{
    const char* phase;
    const char* resolution;
    double sampleRate;
    int latency;
};

// Asynchronous reports travel through the plug-in's and then the host's message queues.
constexpr int reportTimeoutMs = 3000;

} // namespace

class HostLatency : public HostFixture {};

TEST_F (HostLatency, ReportedAtPreparationForEveryRate)
{
    // Latency grows with the rate, but not in step with it: Low gives 1280 at 48 kHz, 2304 at 96
    // kHz and 4352 at 192 kHz, while High stays at 8448 from 96 to 192 kHz.
    const LatencyCase cases[] = {
        { "Zero Latency", "High", 44100, 0 },     { "Zero Latency", "Max", 192000, 0 },
        { "Linear Phase", "High", 44100, 4352 },  { "Linear Phase", "High", 48000, 4352 },
        { "Linear Phase", "High", 96000, 8448 },  { "Linear Phase", "High", 192000, 8448 },
        { "Linear Phase", "Low", 44100, 1280 },   { "Linear Phase", "Low", 48000, 1280 },
        { "Linear Phase", "Low", 96000, 2304 },   { "Linear Phase", "Low", 192000, 4352 },
        { "Linear Phase", "Medium", 48000, 2304 }, { "Linear Phase", "Medium", 96000, 4352 },
        { "Linear Phase", "Max", 44100, 8448 },   { "Linear Phase", "Max", 192000, 8448 },
    };

    for (auto& c : cases)
    {
        // One instance serves all rows, so it is released before each change and prepared again at
        // the new rate.
        host->release();
        host->setFromText ("Phase Mode", c.phase);
        host->setFromText ("Linear Phase Resolution", c.resolution);
        host->prepare (c.sampleRate, 512);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return host->latencySamples() == c.latency; }, reportTimeoutMs))
            << c.phase << " " << c.resolution << " at " << c.sampleRate << " Hz: the host has " << host->latencySamples();
    }
}

TEST_F (HostLatency, PhaseSwitchDuringPlaybackReachesTheHost)
{
    host->prepare (48000, 256);
    host->processSilence (8);
    pumpMessages (50);
    // Starting from a settled 0 proves that the later values come from the switches.
    ASSERT_EQ (host->latencySamples(), 0);

    host->setFromText ("Phase Mode", "Linear Phase");
    host->processSilence (2);
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        // Audio runs inside the polled condition, so playback goes on while the report is on its
        // way. 4352 is the value for High, the default resolution, at 48 kHz.
        host->processSilence (1);
        return host->latencySamples() == 4352;
    }, reportTimeoutMs)) << "the host has " << host->latencySamples();

    host->setFromText ("Linear Phase Resolution", "Max");
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        host->processSilence (1);
        return host->latencySamples() == 8448;
    }, reportTimeoutMs)) << "the host has " << host->latencySamples();

    host->setFromText ("Phase Mode", "Zero Latency");
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        host->processSilence (1);
        return host->latencySamples() == 0;
    }, reportTimeoutMs)) << "the host has " << host->latencySamples();
}

TEST_F (HostLatency, ResolutionChangeInZeroLatencyReportsNothing)
{
    host->prepare (48000, 256);
    host->setFromText ("Linear Phase Resolution", "Low");
    host->processSilence (8);
    // There is no value to wait for when nothing should change, so a fixed time is pumped in which
    // a wrong report, such as 1280, could arrive.
    pumpMessages (100);
    EXPECT_EQ (host->latencySamples(), 0);
}

TEST_F (HostLatency, ReportedLatencyIsTheMeasuredDelay)
{
    // An impulse through the linear-phase path comes out where the host was told it would.
    host->setFromText ("Phase Mode", "Linear Phase");
    host->setFromText ("Linear Phase Resolution", "Low");
    host->prepare (48000, 256);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host->latencySamples() == 1280; }, reportTimeoutMs));

    // The first kernel is built by the builder thread: give it time on silence first.
    for (int i = 0; i < 40; ++i)
    {
        // The 40 rounds sleep for at least 200 ms in total.
        host->processSilence (4);
        juce::Thread::sleep (5);
    }

    juce::AudioBuffer<float> input (2, 8192);
    input.clear();
    input.setSample (0, 1000, 1.0f);
    input.setSample (1, 1000, 1.0f);
    const auto output = host->process (input);

    // Magnitudes are compared, so an inverted impulse would be found too; of equal peaks the first
    // one wins.
    int peak = 0;
    for (int i = 0; i < output.getNumSamples(); ++i)
        if (std::abs (output.getSample (0, i)) > std::abs (output.getSample (0, peak)))
            peak = i;

    // The impulse goes in at sample 1000 and should peak at 2280, well inside the 8192 samples. A
    // flat instance must also keep its height of 1.
    EXPECT_EQ (peak - 1000, host->latencySamples());
    EXPECT_NEAR (output.getSample (0, peak), 1.0f, 1.0e-3f);
}
