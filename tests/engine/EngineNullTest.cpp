// A flat engine must not touch the signal: zero latency returns the input bit for bit, linear
// phase returns it delayed by exactly the latency it reports.

#include "EngineTestSupport.h"

#include <random>

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    // Passes seeded noise and an impulse through an engine with nothing to equalise and compares
    // the result with an untouched copy of the input. The zero-latency path has to match exactly;
    // the linear-phase path is lined up by the reported latency first and may differ by a small
    // tolerance, and it needs a kernel before anything is measured. The last test feeds no audio
    // and checks only the latency figures.
    std::vector<std::vector<float>> noise (int channels, int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> dist (-0.9f, 0.9f);
        std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) length));

        // One generator runs on through the channels, so left and right differ and a swapped or
        // copied channel would fail the comparisons.
        for (auto& channel : out)
            for (auto& x : channel)
                x = dist (random);

        return out;
    }
}

TEST (EngineNull, ZeroLatencyFlatEngineIsBitExact)
{
    for (int channels : { 1, 2 })
    {
        EngineRig rig (48000.0, channels, 480);
        const auto input = noise (channels, 48000, 7u);
        auto output = input;
        rig.process (output);

        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (output[(size_t) c], input[(size_t) c]) << channels << " channel(s)";
    }
}

TEST (EngineNull, ZeroLatencyBandsSwitchedOffAgainFadeBackToBitExact)
{
    EngineRig rig;
    rig.snapshot.bands[3] = makeBand (bandTypeBell, 1000.0f, 9.0f);
    rig.snapshot.bands[9] = makeBand (bandTypeLowCut, 80.0f, 0.0f, 0.7f, 3);
    // The bands have to be running before they are switched off; otherwise the test would only see
    // an engine that never had a band.
    rig.runSilence (0.1);

    rig.snapshot.bands[3].active = false;
    rig.snapshot.bands[9].active = false;
    rig.runSilence (0.2); // glide to pass-through, then retire

    // A band that is still gliding would change samples, so both must have retired before the
    // exact comparison means anything.
    EXPECT_TRUE (rig.engine->isBandInactive (3));
    EXPECT_TRUE (rig.engine->isBandInactive (9));

    const auto input = noise (2, 9600, 3u);
    auto output = input;
    rig.process (output);
    EXPECT_EQ (output, input);
}

struct LinearPhaseNullCase
{
    double sampleRate;
    int resolution;
};

class EngineLinearPhaseNull : public ::testing::TestWithParam<LinearPhaseNullCase> {};

TEST_P (EngineLinearPhaseNull, FlatKernelDelaysByExactlyTheReportedLatency)
{
    const auto param = GetParam();
    EngineRig rig (param.sampleRate, 2, 512);
    rig.snapshot.global.linearPhase = true;
    rig.snapshot.global.linearPhaseResolution = param.resolution;
    rig.runSilence (0.01);

    ASSERT_TRUE (rig.waitForKernel (0)) << "no kernel from the builder";

    const int latency = rig.engine->getLatencySamples();
    EXPECT_EQ (latency, Engine::latencyFor (param.sampleRate, param.resolution));

    // At 48 kHz and resolution 2 the latency is 4352, so 12544 samples are run and outputs 4352 to
    // 12543 are held against inputs 0 to 8191.
    const int length = latency + 8192;
    const auto input = noise (2, length, 11u);
    auto output = input;
    rig.process (output);

    float worst = 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        for (int n = 0; n < latency; ++n)
            worst = std::max (worst, std::abs (output[(size_t) c][(size_t) n])); // the silence before

        for (int n = latency; n < length; ++n)
            worst = std::max (worst, std::abs (output[(size_t) c][(size_t) n] - input[(size_t) c][(size_t) (n - latency)]));
    }

    // FFT rounding only: far below anything audible (-110 dB against a 0.9 peak).
    EXPECT_LT (worst, 3.0e-6f) << "rate " << param.sampleRate << " resolution " << param.resolution;

    // An impulse comes out as one tap exactly `latency` samples later.
    rig.runSilence ((latency + 512) / param.sampleRate);
    // The silence above gives the noise time to leave the engine. Different heights and signs per
    // channel let the signed peak check catch swapped channels or inverted polarity.
    std::vector<std::vector<float>> impulse (2, std::vector<float> ((size_t) (latency + 2048), 0.0f));
    impulse[0][0] = 1.0f;
    impulse[1][0] = -0.5f;
    rig.process (impulse);

    for (int c = 0; c < 2; ++c)
    {
        const auto& ch = impulse[(size_t) c];
        const auto peak = std::max_element (ch.begin(), ch.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ ((int) (peak - ch.begin()), latency);
        EXPECT_NEAR (*peak, c == 0 ? 1.0f : -0.5f, 1.0e-5f);
    }
}

static std::vector<LinearPhaseNullCase> linearPhaseNullCases()
{
    std::vector<LinearPhaseNullCase> cases;

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int resolution = 0; resolution < 4; ++resolution)
            cases.push_back ({ rate, resolution });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndResolutions, EngineLinearPhaseNull, ::testing::ValuesIn (linearPhaseNullCases()),
                          [] (const auto& testInfo)
                          {
                              // Gives names such as 44100Hz_res0. The cast drops the decimals
                              // to_string would print for a double, since a test name may not
                              // contain a dot.
                              return std::to_string ((int) testInfo.param.sampleRate) + "Hz_res"
                                   + std::to_string (testInfo.param.resolution);
                          });

TEST (EngineNull, LatencyFollowsModeResolutionAndRate)
{
    // At 48 kHz the expected values are 1024, 2048, 4096 and 8192 plus 256. Higher rates move up
    // the same series, but the table stops at 8448: 192 kHz at resolution 2 expects no more than
    // 48 kHz at resolution 3.
    struct Case { double rate; int resolution; int expected; };
    const Case cases[] = {
        { 48000.0, 0, 1280 }, { 48000.0, 1, 2304 }, { 48000.0, 2, 4352 }, { 48000.0, 3, 8448 },
        { 44100.0, 2, 4352 }, { 96000.0, 0, 2304 }, { 192000.0, 2, 8448 }, { 176400.0, 3, 8448 },
        { 48000.0, -3, 1280 }, { 48000.0, 9, 8448 },   // out-of-range resolutions clamp
    };

    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare (c.rate, 2, 256);
        EngineSnapshot snapshot;
        engine.setParameters (snapshot);
        EXPECT_EQ (engine.getLatencySamples(), 0);

        // setParameters alone must update the reported latency; no block is processed and no
        // kernel waited for.
        snapshot.global.linearPhase = true;
        snapshot.global.linearPhaseResolution = c.resolution;
        engine.setParameters (snapshot);
        EXPECT_EQ (engine.getLatencySamples(), c.expected) << c.rate << " Hz, resolution " << c.resolution;
    }
}
