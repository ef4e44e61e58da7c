// The latency the host is told, at preparation and after a phase-mode switch during playback; offline
// renders and the host's bypass, which must keep to it.

#include "host/HostFixture.h"
#include "host/SignalAnalysis.h"

#include <functional>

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

//==============================================================================
// Offline rendering (an export, a bounce, a freeze) and the host's bypass, through the VST3.
namespace
{

constexpr double testRate = 48000.0;
constexpr int testBlock = 512;

/** Band 1 a bell at 1 kHz of the given gain. */
void setBell (TestHost& host, const char* gain)
{
    host.setFromText ("Band 1 On", "On");
    host.setFromText ("Band 1 Freq", "1000");
    host.setFromText ("Band 1 Gain", gain);
}

/** A 1 kHz sine at 0.1 (or an impulse at sample 1000) in, block by block: beforeBlock(b) runs
    before block b and says whether the host bypasses it. Returns the left output. */
std::vector<float> render (TestHost& host, int numBlocks, const std::function<bool (int)>& beforeBlock, bool impulse = false)
{
    std::vector<float> output;
    juce::AudioBuffer<float> buffer (juce::jmax (host.plugin().getTotalNumInputChannels(), host.plugin().getTotalNumOutputChannels()),
                                     testBlock);

    for (int b = 0; b < numBlocks; ++b)
    {
        const bool bypassed = beforeBlock (b);
        buffer.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < testBlock; ++i)
            {
                const int n = b * testBlock + i;
                buffer.setSample (ch, i, impulse ? (n == 1000 ? 1.0f : 0.0f)
                                                 : 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * n / testRate));
            }

        if (bypassed)
            host.processBlockBypassed (buffer);
        else
            host.processBlock (buffer);

        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + testBlock);
    }

    return output;
}

int longestQuietRun (const std::vector<float>& x, size_t from, size_t to)
{
    int longest = 0, run = 0;

    for (size_t i = from; i < std::min (to, x.size()); ++i)
    {
        run = std::abs (x[i]) < 0.01f ? run + 1 : 0;
        longest = std::max (longest, run);
    }

    return longest;
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float largest = 0.0f;

    for (size_t i = std::max (from, (size_t) 1); i < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));

    return largest;
}

double levelDb (const std::vector<float>& x, size_t from, size_t length)
{
    return toDecibels (toneAmplitude (x.data() + from, (int) length, 1000.0, testRate) / 0.1);
}

long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return (long) i;

    return -1;
}

} // namespace

TEST_F (HostLatency, AnOfflineRenderInLinearPhaseSoundsFromTheLatencyAndFollowsEveryChange)
{
    // The host's process mode is offline: every render is the same, and each change lands at the
    // block in which it was made, also a switch from zero latency into linear phase.
    constexpr int numBlocks = 200;
    constexpr int changeBlock = 100;
    constexpr size_t changeAt = (size_t) changeBlock * testBlock;

    enum Script { steady, gainStep, intoLinearPhase };

    for (const char* resolution : { "Low", "High", "Max" })
    {
        SCOPED_TRACE (resolution);
        std::vector<float> renders[3][2];
        int latency = 0;

        for (const auto script : { steady, gainStep, intoLinearPhase })
            for (auto& output : renders[script])
            {
                auto fresh = TestHost::loadPluginUnderTest();
                ASSERT_NE (fresh, nullptr);
                setBell (*fresh, "6");
                fresh->setFromText ("Auto Gain", "Off");
                fresh->setFromText ("Linear Phase Resolution", resolution);
                fresh->setFromText ("Phase Mode", script == intoLinearPhase ? "Zero Latency" : "Linear Phase");
                fresh->setOffline (true);
                fresh->prepare (testRate, testBlock);

                output = render (*fresh, numBlocks, [&] (int b)
                {
                    if (b == changeBlock && script == gainStep)
                        fresh->setFromText ("Band 1 Gain", "12");
                    if (b == changeBlock && script == intoLinearPhase)
                        fresh->setFromText ("Phase Mode", "Linear Phase");
                    return false;
                });

                ASSERT_TRUE (pumpMessagesUntil ([&] { return fresh->latencySamples() > 0; }, reportTimeoutMs));
                latency = fresh->latencySamples();
            }

        for (const auto& runs : renders)
            EXPECT_TRUE (runs[0] == runs[1]) << "two renders differ";

        const auto& still = renders[steady][0];
        const auto& stepped = renders[gainStep][0];
        const auto& switched = renders[intoLinearPhase][0];
        const size_t settled = changeAt + (size_t) latency + 1024 + 2 * testBlock;

        EXPECT_LE (longestQuietRun (still, 0, still.size()), latency + 64) << "silent beyond the latency";
        EXPECT_NEAR (levelDb (still, settled, 4800), 6.0, 0.1);

        // The kernel with the new gain takes over in the block after the change (the crossfade's
        // first sample is still all the old kernel's).
        const long stepLands = firstDifference (still, stepped);
        EXPECT_GE (stepLands, (long) changeAt);
        EXPECT_LE (stepLands, (long) changeAt + testBlock + 1);
        EXPECT_NEAR (levelDb (stepped, changeAt - 4800, 4800), 6.0, 0.1);
        EXPECT_NEAR (levelDb (stepped, settled, 4800), 12.0, 0.1);

        EXPECT_LT (longestQuietRun (switched, testBlock, changeAt), 64);
        EXPECT_LE (longestQuietRun (switched, changeAt, switched.size()), latency + testBlock);
        EXPECT_NEAR (levelDb (switched, settled, 4800), 6.0, 0.1);
    }
}

TEST_F (HostLatency, TheHostBypassDelaysByTheReportedLatencyAndFades)
{
    // A 1 kHz sine at 0.1 through a +12 dB bell at 1 kHz, bypassed for blocks 40 to 69.
    constexpr int intoBypass = 40, outOfBypass = 70, numBlocks = 100;

    for (const char* phase : { "Zero Latency", "Linear Phase" })
    {
        SCOPED_TRACE (phase);
        auto fresh = TestHost::loadPluginUnderTest();
        ASSERT_NE (fresh, nullptr);
        setBell (*fresh, "12");
        fresh->setFromText ("Auto Gain", "Off");
        fresh->setFromText ("Linear Phase Resolution", "High");
        fresh->setFromText ("Phase Mode", phase);
        fresh->prepare (testRate, testBlock);

        const int expectedLatency = juce::String (phase) == "Linear Phase" ? 4352 : 0;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return fresh->latencySamples() == expectedLatency; }, reportTimeoutMs));
        const int latency = fresh->latencySamples();

        // Bypassed throughout: an impulse comes out exactly the reported latency late, untouched.
        const auto impulse = render (*fresh, 20, [] (int) { return true; }, true);
        for (size_t i = 0; i < impulse.size(); ++i)
            ASSERT_EQ (impulse[i], i == (size_t) (1000 + latency) ? 1.0f : 0.0f) << "sample " << i;

        // In and out of the bypass: no step larger than the processed sine's own.
        fresh->prepare (testRate, testBlock);
        const auto out = render (*fresh, numBlocks, [&] (int b) { return b >= intoBypass && b < outOfBypass; });
        const auto blockStart = [] (int b) { return (size_t) b * testBlock; };

        const float steady = largestStep (out, blockStart (20), blockStart (intoBypass));
        EXPECT_NEAR (steady, 0.4f * (float) (juce::MathConstants<double>::twoPi * 1000.0 / testRate), 0.005f);

        for (const int at : { intoBypass, outOfBypass })
            EXPECT_LE (largestStep (out, blockStart (at) - testBlock, blockStart (at) + 2 * testBlock), 1.2f * steady)
                << "switch at block " << at;

        // While bypassed, once the fade is over, the delayed input; after it, the processed sine again.
        for (size_t i = blockStart (intoBypass + 2); i < blockStart (outOfBypass); ++i)
            ASSERT_EQ (out[i], 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) ((int) i - latency) / testRate))
                << "sample " << i;

        EXPECT_NEAR (levelDb (out, blockStart (outOfBypass + 4), 4800), 12.0, 0.1);
    }
}
