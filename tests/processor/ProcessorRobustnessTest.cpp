#include "ProcessorTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

// The one place in this test program that replaces the global allocator.
FERRIN_REPLACE_GLOBAL_ALLOCATION()

using namespace ferrin::testing;

namespace
{
/** Every band on, spread over the spectrum, all types and placements, moderate gains: a
    setting that exercises every path without asking for more gain than a float holds. */
void switchOnEveryBand (FerrinProcessor& processor)
{
    for (int b = 0; b < 24; ++b)
    {
        setBandPlain (processor, b, "on", 1.0f);
        setBandPlain (processor, b, "type", (float) (b % 8));
        setBandPlain (processor, b, "slope", (float) ((b / 3) % 8));
        setBandPlain (processor, b, "gain", (b % 2 == 0 ? 3.0f : -4.0f));
        setBandPlain (processor, b, "st", (float) (b % 5));
        setBandPlain (processor, b, "dyn", b % 3 == 0 ? 1.0f : 0.0f);
        setBandPlain (processor, b, "drng", -6.0f);
        setBandPlain (processor, b, "dsc", b % 6 == 0 ? 1.0f : 0.0f);
    }
}

/** Upper bound in dB of the boost the current settings can ask for; beyond ~700 dB a float
    overflows whatever the engine does. */
float worstCaseBoostDb (FerrinProcessor& processor)
{
    const auto snapshot = processor.makeEngineParameters();
    float total = std::abs (snapshot.global.outputDb) + (snapshot.global.autoGain ? 18.0f : 0.0f);

    for (const auto& band : snapshot.bands)
    {
        if (! band.active)
            continue;

        const bool hasGain = band.type == 0 || band.type == 1 || band.type == 2 || band.type == 7;
        total += hasGain ? (std::abs (band.gainDb) + (band.dynamic ? std::abs (band.rangeDb) : 0.0f)) * snapshot.global.gainScale
                         : 30.0f; // cut, notch and band-pass resonance at high Q
    }

    return total;
}

class ProcessorRobustness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    /** Runs one block with the allocation counter watching this (the audio) thread. */
    long processCounted (juce::AudioBuffer<float>& buffer)
    {
        ScopedAllocationCount count;
        processor.processBlock (buffer, midi);
        return count.allocations();
    }

    FerrinProcessor processor;
    juce::MidiBuffer midi;
    juce::Random random { 1234 };
};
} // namespace

TEST (ProcessorAllocationCounter, SeesAnAllocationOnThisThread)
{
    // Guards the tests below against a counter that silently counts nothing.
    ScopedAllocationCount count;
    auto block = std::make_unique<std::vector<float>> (100);
    EXPECT_GE (count.allocations(), 2);
}

TEST_F (ProcessorRobustness, OddBlockShapesInBothModes)
{
    switchOnEveryBand (processor);

    for (const float phase : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (phase > 0.5f ? "linear phase" : "zero latency");
        setPlain (processor, "phase", phase);
        processor.prepareToPlay (48000, 64);

        // Sizes relative to the prepared 64: empty, single samples, odd, and far larger.
        for (const auto& [channels, samples] : std::vector<std::pair<int, int>> {
                 { 4, 0 }, { 0, 64 }, { 0, 0 }, { 4, 1 }, { 4, 1 }, { 1, 64 }, { 4, 63 }, { 4, 65 },
                 { 4, 4096 }, { 2, 10000 }, { 4, 1 }, { 3, 300 } })
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            fillNoise (buffer, random, 0.3f);
            EXPECT_EQ (processCounted (buffer), 0) << channels << " x " << samples;
            EXPECT_TRUE (allFinite (buffer, 2)) << channels << " x " << samples;
        }
    }
}

TEST_F (ProcessorRobustness, SampleRatesFrom8kTo384k)
{
    switchOnEveryBand (processor);

    for (const double rate : { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                               192000.0, 352800.0, 384000.0 })
        for (const float phase : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (rate) + (phase > 0.5f ? " linear" : " zero"));
            setPlain (processor, "phase", phase);
            processor.prepareToPlay (rate, 512);

            juce::AudioBuffer<float> buffer (4, 512);

            for (int block = 0; block < 20; ++block)
            {
                fillNoise (buffer, random, 0.3f);
                ASSERT_EQ (processCounted (buffer), 0);
                ASSERT_TRUE (allFinite (buffer, 2)) << "block " << block;
            }
        }
}

TEST_F (ProcessorRobustness, TheHostBypassAllocatesNothingInEitherPhaseMode)
{
    // In and out of the host's bypass every few blocks, also with a block longer than prepared.
    switchOnEveryBand (processor);

    for (const float phase : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (phase > 0.5f ? "linear phase" : "zero latency");
        setPlain (processor, "phase", phase);
        processor.prepareToPlay (48000, 256);

        for (int block = 0; block < 60; ++block)
        {
            juce::AudioBuffer<float> buffer (4, block == 30 ? 1000 : 256);
            fillNoise (buffer, random, 0.3f);

            ScopedAllocationCount count;

            if ((block / 7) % 2 == 1)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            ASSERT_EQ (count.allocations(), 0) << "block " << block;
            ASSERT_TRUE (allFinite (buffer, 2)) << "block " << block;
        }
    }
}

TEST_F (ProcessorRobustness, EveryParameterSweptThroughItsRange)
{
    switchOnEveryBand (processor);
    processor.prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (4, 256);

    const auto& parameters = processor.getParameters();

    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = parameters[index];
        const float original = parameter->getValue();
        SCOPED_TRACE (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID().toStdString());

        for (const float value : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, 0.0f })
        {
            parameter->setValueNotifyingHost (value);
            fillNoise (buffer, random, 0.1f);
            ASSERT_EQ (processCounted (buffer), 0) << value;
            ASSERT_TRUE (allFinite (buffer, 2)) << value;
        }

        parameter->setValueNotifyingHost (original);
    }
}

TEST_F (ProcessorRobustness, RandomAutomationWhileAudioRuns)
{
    processor.prepareToPlay (44100, 512);
    juce::AudioBuffer<float> buffer (4, 512);
    const auto& parameters = processor.getParameters();

    int checkedBlocks = 0, nonFinite = 0, calmBlocks = 0;
    long allocations = 0;

    for (int block = 0; block < 3000; ++block)
    {
        // A host automating many lanes at once, each to anywhere in its range.
        for (int n = 0; n < 25; ++n)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        // Keep the phase mode mostly still so that both paths run for stretches.
        if (block % 250 == 0)
            setPlain (processor, "phase", (float) ((block / 250) % 2));

        fillNoise (buffer, random, 0.1f);
        allocations += processCounted (buffer);

        // Judge the output only after a stretch of settings a float can carry.
        calmBlocks = worstCaseBoostDb (processor) < 600.0f ? calmBlocks + 1 : 0;

        if (calmBlocks > 8)
        {
            ++checkedBlocks;
            nonFinite += allFinite (buffer, 2) ? 0 : 1;
        }

        if (block % 100 == 0)
            processor.reportPendingLatency();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (nonFinite, 0);
    EXPECT_GT (checkedBlocks, 300);

    // Back to a sane setting, the output is clean again.
    processor.setCurrentProgram (0);
    setPlain (processor, "phase", 0.0f);

    for (int block = 0; block < 50; ++block)
    {
        fillNoise (buffer, random, 0.1f);
        processCounted (buffer);
    }

    EXPECT_TRUE (allFinite (buffer, 2));
}

TEST_F (ProcessorRobustness, NonFiniteInputDoesNotPoisonTheEngine)
{
    switchOnEveryBand (processor);
    processor.prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (4, 256);

    fillNoise (buffer, random, 0.1f);
    buffer.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 99, std::numeric_limits<float>::infinity());
    buffer.setSample (2, 5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (processCounted (buffer), 0);

    for (int block = 0; block < 20; ++block)
    {
        fillNoise (buffer, random, 0.1f);
        processCounted (buffer);
    }

    EXPECT_TRUE (allFinite (buffer, 2));
}
