#include "ProcessorTestSupport.h"

#include "engine/KernelBuilder.h"
#include "support/AllocationCounter.h"
#include "support/ProgramSwitchRace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ferrin::testing;

namespace
{
// The sidechain is the second input bus. Passing disabled() keeps that bus in the layout but gives
// it no channels, so the same helper serves the cases with and without a sidechain.
juce::AudioProcessor::BusesLayout stereoWithSidechain (const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

// The phase comes from the absolute sample index start + i, so consecutive blocks join without a
// jump if the caller advances start by the block length. It is computed in double and only the
// result is narrowed to float.
void fillSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, double rate, float amplitude, int64_t start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (channel, i,
                          amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (start + i) / rate));
}

/** Lets the kernel builder, which wakes every 25 ms, deliver its first kernel. */
void feedSilenceWhileTheBuilderWorks (FerrinProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> silence (2, blockSize);

    // Twelve rounds of 25 ms give the builder about 300 ms. Blocks keep running meanwhile, so the
    // processor is called both before and after a kernel turns up.
    for (int i = 0; i < 12; ++i)
    {
        // Processing happens in place, so the buffer holds the last output and has to be silenced
        // again each round.
        silence.clear();
        process (processor, silence);
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }
}

/** Waits until the kernel builder has delivered its first kernel, before which the linear-phase
    path is silent; up to 20 s, for a busy machine. */
bool waitForTheFirstKernel (const FerrinProcessor& processor)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (processor.engine.getBuilder().getGeneration() == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

// Compares magnitudes, so a negative peak counts too. The strict comparison keeps the first of
// equal peaks, and an empty signal gives 0.
int peakPosition (const std::vector<float>& signal)
{
    int best = 0;

    for (int i = 1; i < (int) signal.size(); ++i)
        if (std::abs (signal[(size_t) i]) > std::abs (signal[(size_t) best]))
            best = i;

    return best;
}
} // namespace

TEST (ProcessorBlockProcessing, DefaultInstanceIsABitExactNull)
{
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        // Main and sidechain channels together: the second case has 2 + 2 = 4.
        int bufferChannels;
        int blockSize;
    };

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.inputBuses.add (juce::AudioChannelSet::disabled());
    mono.outputBuses.add (juce::AudioChannelSet::mono());

    const Case cases[] = {
        { "stereo", stereoWithSidechain (juce::AudioChannelSet::disabled()), 2, 512 },
        { "stereo with sidechain", stereoWithSidechain (juce::AudioChannelSet::stereo()), 4, 333 },
        { "mono", mono, 1, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FerrinProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (c.layout));
        processor.prepareToPlay (48000, c.blockSize);

        // The fixed seed gives the same noise on each run, so a failing block number can be
        // reproduced.
        juce::Random random (42);
        juce::AudioBuffer<float> buffer (c.bufferChannels, c.blockSize);

        for (int block = 0; block < 200; ++block)
        {
            fillNoise (buffer, random, 0.8f);
            const juce::AudioBuffer<float> input (buffer);
            process (processor, buffer);

            // Only the main channels are compared, at most two; whatever the sidechain channels
            // hold afterwards is not checked. The comparison is exact, with no tolerance for
            // rounding.
            for (int ch = 0; ch < juce::jmin (2, c.bufferChannels); ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block << " channel " << ch;
        }
    }
}

TEST (ProcessorBlockProcessing, SnapshotMirrorsTheParameters)
{
    FerrinProcessor processor;
    // One band well inside the list is changed and band 0 is left alone, so a value written to the
    // wrong band would show up in the checks on band 0 below.
    const int b = 6;
    setBandPlain (processor, b, "on", 1.0f);
    setBandPlain (processor, b, "type", 7.0f);
    setBandPlain (processor, b, "freq", 3210.0f);
    setBandPlain (processor, b, "gain", -4.5f);
    setBandPlain (processor, b, "q", 2.5f);
    setBandPlain (processor, b, "slope", 6.0f);
    setBandPlain (processor, b, "dyn", 1.0f);
    setBandPlain (processor, b, "solo", 1.0f);
    setBandPlain (processor, b, "st", 4.0f);
    setBandPlain (processor, b, "dthr", -42.0f);
    setBandPlain (processor, b, "drng", 7.5f);
    setBandPlain (processor, b, "datk", 12.0f);
    setBandPlain (processor, b, "drel", 345.0f);
    setBandPlain (processor, b, "dauto", 0.0f);
    setBandPlain (processor, b, "dsc", 1.0f);
    setPlain (processor, "autogain", 1.0f);
    setPlain (processor, "ms", 2.0f);
    setPlain (processor, "output", -3.3f);
    setPlain (processor, "phase", 1.0f);
    setPlain (processor, "lpres", 0.0f);
    // A percentage: 150 must reach the engine as the factor 1.5.
    setPlain (processor, "scale", 150.0f);

    const auto snapshot = processor.makeEngineParameters();
    const auto& band = snapshot.bands[b];

    EXPECT_TRUE (band.active);
    EXPECT_EQ (band.type, 7);
    EXPECT_NEAR (band.frequencyHz, 3210.0f, 0.01f);
    EXPECT_NEAR (band.gainDb, -4.5f, 1.0e-4f);
    EXPECT_NEAR (band.q, 2.5f, 1.0e-4f);
    EXPECT_EQ (band.slopeIndex, 6);
    EXPECT_TRUE (band.dynamic);
    EXPECT_TRUE (band.solo);
    EXPECT_EQ (band.placement, 4);
    EXPECT_NEAR (band.thresholdDb, -42.0f, 1.0e-4f);
    EXPECT_NEAR (band.rangeDb, 7.5f, 1.0e-4f);
    EXPECT_NEAR (band.attackMs, 12.0f, 1.0e-3f);
    EXPECT_NEAR (band.releaseMs, 345.0f, 0.01f);
    EXPECT_FALSE (band.autoThreshold);
    EXPECT_TRUE (band.externalSidechain);

    EXPECT_TRUE (snapshot.global.autoGain);
    EXPECT_EQ (snapshot.global.midSideMode, 2);
    EXPECT_NEAR (snapshot.global.outputDb, -3.3f, 1.0e-4f);
    EXPECT_FLOAT_EQ (snapshot.global.gainScale, 1.5f);
    EXPECT_TRUE (snapshot.global.linearPhase);
    EXPECT_EQ (snapshot.global.linearPhaseResolution, 0);

    // Untouched bands carry the parameter defaults, not the record's own (q 1.0, not 0.71).
    const auto& other = snapshot.bands[0];
    EXPECT_FALSE (other.active);
    EXPECT_FLOAT_EQ (other.q, 1.0f);
    EXPECT_FLOAT_EQ (other.frequencyHz, 60.0f);
    EXPECT_TRUE (other.autoThreshold);

    // The lower end: 0 percent must give a factor of exactly 0. The snapshot taken above is a
    // copy, so a new one has to be made to see this change.
    setPlain (processor, "scale", 0.0f);
    EXPECT_FLOAT_EQ (processor.makeEngineParameters().global.gainScale, 0.0f);
}

// processBlock re-reads only the groups of parameters (a band, the globals) that changed since
// the last block: every single change, by any route, must still reach the engine with the next block.
TEST (ProcessorBlockProcessing, EveryChangeReachesTheEngineWithTheNextBlock)
{
    // Compares field by field with exact inequality, since both snapshots derive from the same
    // parameter values and no rounding may separate them. Returning an AssertionResult lets the
    // failure message name the band. A setting added to the snapshot has to be added here as well,
    // or a missed update of it goes unnoticed.
    const auto sameSettings = [] (const ferrin::EngineSnapshot& a, const ferrin::EngineSnapshot& b) -> ::testing::AssertionResult
    {
        for (int i = 0; i < ferrin::numBands; ++i)
        {
            const auto& x = a.bands[i];
            const auto& y = b.bands[i];

            if (x.active != y.active || x.type != y.type || x.frequencyHz != y.frequencyHz || x.gainDb != y.gainDb
                || x.q != y.q || x.slopeIndex != y.slopeIndex || x.placement != y.placement || x.dynamic != y.dynamic
                || x.solo != y.solo || x.thresholdDb != y.thresholdDb || x.rangeDb != y.rangeDb || x.attackMs != y.attackMs
                || x.releaseMs != y.releaseMs || x.autoThreshold != y.autoThreshold || x.externalSidechain != y.externalSidechain)
                return ::testing::AssertionFailure() << "band " << i << " differs";
        }

        const auto& x = a.global;
        const auto& y = b.global;

        if (x.autoGain != y.autoGain || x.midSideMode != y.midSideMode || x.outputDb != y.outputDb
            || x.gainScale != y.gainScale || x.linearPhase != y.linearPhase || x.linearPhaseResolution != y.linearPhaseResolution)
            return ::testing::AssertionFailure() << "globals differ";

        return ::testing::AssertionSuccess();
    };

    FerrinProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // This first block lets the engine take in the starting values, so that each later block has
    // just one change to pick up.
    process (processor, block);

    // Each parameter in turn, as the host or the editor sets it.
    for (auto* parameter : processor.getParameters())
    {
        const float normalised = parameter->getValue();
        // Jumps to the other side of the middle, by at least 0.3: 0.5 becomes 0.2 and 0.0 becomes
        // 0.8. On/off parameters therefore flip as well. Earlier changes are not undone, so each
        // parameter is tested on top of those before it.
        parameter->setValueNotifyingHost (normalised < 0.5f ? 0.8f : 0.2f);
        block.clear();
        process (processor, block);
        // The left side is what the engine got with the last block, the right side is built anew
        // from the current parameters. A group that was not read again would keep its old value on
        // the left and differ.
        ASSERT_TRUE (sameSettings (processor.engine.getCurrentSnapshot(), processor.makeEngineParameters()))
            << parameter->getName (64);
    }

    // A whole state loaded between two blocks.
    FerrinProcessor other;
    setBandPlain (other, 11, "on", 1.0f);
    setBandPlain (other, 11, "freq", 777.0f);
    setBandPlain (other, 23, "gain", 5.5f);
    setPlain (other, "output", -7.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    // The state replaces many values at once, in several bands and the globals, with no block in
    // between to pick them up one at a time.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    block.clear();
    process (processor, block);
    EXPECT_TRUE (sameSettings (processor.engine.getCurrentSnapshot(), processor.makeEngineParameters()));
    // The comparison above would also hold if the state had not been loaded at all, as both sides
    // would then keep the old values. The 777 Hz from the other instance shows that it arrived.
    EXPECT_FLOAT_EQ (processor.engine.getCurrentSnapshot().bands[11].frequencyHz, 777.0f);
}

TEST (ProcessorBlockProcessing, BypassFoldsIntoActive)
{
    // All four combinations of on and bypass: only on without bypass counts as active. Both
    // parameters are written in each round, so the shared processor carries nothing over from the
    // previous row.
    const std::tuple<float, float, bool> cases[] = { { 1, 0, true }, { 1, 1, false }, { 0, 0, false }, { 0, 1, false } };

    FerrinProcessor processor;

    for (const auto& [on, bypass, active] : cases)
    {
        setBandPlain (processor, 3, "on", on);
        setBandPlain (processor, 3, "byp", bypass);
        EXPECT_EQ (processor.makeEngineParameters().bands[3].active, active) << on << " " << bypass;
    }
}

TEST (ProcessorBlockProcessing, ChoiceValuesRoundHalfToEvenAndStayInTheirLists)
{
    struct Case
    {
        float raw;
        int type;        // 8 choices
        int midSide;     // 3 choices
    };

    // A tie goes to the even neighbour: 2.5 gives 2, where rounding halves upwards would give 3.
    // 3.5 gives 4, a valid type but past the end of the three mid/side choices, so there it is
    // held at the last index, 2. Values below the list end at 0, values above it at the last
    // entry, and NaN, which has no nearest integer, at 0.
    const Case cases[] = { { 2.5f, 2, 2 }, { 3.5f, 4, 2 }, { 1.4f, 1, 1 }, { 0.5f, 0, 0 },
                           { -3.0f, 0, 0 }, { 99.0f, 7, 2 }, { std::numeric_limits<float>::quiet_NaN(), 0, 0 } };

    FerrinProcessor processor;

    for (const auto& c : cases)
    {
        // Only a direct write can leave a choice between two integers.
        processor.bandParameterValues[0][bandParamType]->store (c.raw);
        processor.parameters.getRawParameterValue ("ms")->store (c.raw);
        const auto snapshot = processor.makeEngineParameters();
        EXPECT_EQ (snapshot.bands[0].type, c.type) << c.raw;
        EXPECT_EQ (snapshot.global.midSideMode, c.midSide) << c.raw;
    }
}

TEST (ProcessorBlockProcessing, EmptyBlocksLeaveEverythingAlone)
{
    FerrinProcessor processor;
    processor.prepareToPlay (48000, 256);
    // Set after prepareToPlay on purpose: from here on only a processed block could carry the new
    // mode to the engine.
    setPlain (processor, "phase", 1.0f);

    // Both kinds of empty buffer are tried: channels without samples, and samples without
    // channels.
    juce::AudioBuffer<float> noSamples (2, 0);
    process (processor, noSamples);
    juce::AudioBuffer<float> noChannels (0, 256);
    process (processor, noChannels);

    // No block was processed, so the engine never saw the new phase mode.
    EXPECT_FALSE (processor.isLatencyReportPending());
    EXPECT_EQ (processor.engine.getLatencySamples(), 0);
    EXPECT_FALSE (processor.engine.getCurrentSnapshot().global.linearPhase);
}

TEST (ProcessorBlockProcessing, EngineChannelsLimitTheProcessedChannels)
{
    FerrinProcessor processor;
    processor.prepareToPlay (48000, 512);
    setBandPlain (processor, 0, "on", 1.0f);
    setBandPlain (processor, 0, "type", 2.0f);
    setBandPlain (processor, 0, "freq", 1000.0f);
    setBandPlain (processor, 0, "gain", 12.0f);

    // An engine left at one channel by someone else: the second channel passes untouched.
    processor.engine.prepare (48000, 1, 512);

    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int block = 0; block < 8; ++block)
    {
        fillNoise (buffer, random, 0.25f);
        // Taken before processing, as the reference for both the untouched channel and the level
        // of the processed one.
        const juce::AudioBuffer<float> input (buffer);
        process (processor, buffer);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));

        // The first three blocks, 1536 samples or 32 ms, are left for the band to settle. After
        // that the 12 dB boost, a factor of about 4 at its strongest, has to raise the RMS of the
        // noise to more than double, which is about 6 dB.
        if (block > 2)
            EXPECT_GT (rms (buffer, 0), 2.0 * rms (input, 0));
    }
}

TEST (ProcessorBlockProcessing, SidechainReachesTheEngineOnlyWhenEnabled)
{
    struct Case
    {
        const char* what;
        juce::AudioChannelSet sidechain;
        int bufferChannels;
        bool linearPhase;
        bool ducks;
    };

    // A disabled bus's channels (left in the buffer here) never reach the detector; linear phase
    // delays the sidechain with the audio, a mono one in both of its delay lines.
    const Case cases[] = {
        { "disabled", juce::AudioChannelSet::disabled(), 4, false, false },
        { "mono", juce::AudioChannelSet::mono(), 3, false, true },
        { "stereo", juce::AudioChannelSet::stereo(), 4, false, true },
        { "disabled, linear phase", juce::AudioChannelSet::disabled(), 4, true, false },
        { "mono, linear phase", juce::AudioChannelSet::mono(), 3, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FerrinProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (stereoWithSidechain (c.sidechain)));
        setPlain (processor, "phase", c.linearPhase ? 1.0f : 0.0f);
        processor.prepareToPlay (48000, 480);

        if (c.linearPhase)
            ASSERT_TRUE (waitForTheFirstKernel (processor)) << "no kernel arrived";

        // A band that cuts 1 kHz when its detector, listening to the sidechain, is loud.
        setBandPlain (processor, 0, "on", 1.0f);
        setBandPlain (processor, 0, "freq", 1000.0f);
        setBandPlain (processor, 0, "dyn", 1.0f);
        setBandPlain (processor, 0, "dsc", 1.0f);
        setBandPlain (processor, 0, "dauto", 0.0f);
        setBandPlain (processor, 0, "dthr", -40.0f);
        setBandPlain (processor, 0, "drng", -18.0f);
        setBandPlain (processor, 0, "datk", 0.5f);

        juce::AudioBuffer<float> buffer (c.bufferChannels, 480);
        double inputRms = 0.0;
        double outputRms[2] = {};

        for (int block = 0; block < 100; ++block)
        {
            buffer.clear();
            fillSine (buffer, 0, 1000.0, 48000.0, 0.001f, block * 480);
            fillSine (buffer, 1, 1000.0, 48000.0, 0.001f, block * 480);

            for (int ch = 2; ch < c.bufferChannels; ++ch)
                fillSine (buffer, ch, 1000.0, 48000.0, 0.5f, block * 480);

            inputRms = rms (buffer, 0);
            process (processor, buffer);
            outputRms[0] = rms (buffer, 0);
            outputRms[1] = rms (buffer, 1);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const double changeDb = 20.0 * std::log10 (outputRms[ch] / inputRms);

            if (c.ducks)
                EXPECT_LT (changeDb, -6.0) << "channel " << ch;
            else
                EXPECT_NEAR (changeDb, 0.0, 0.1) << "channel " << ch;
        }
    }
}

TEST (ProcessorBlockProcessing, SwitchToLinearPhaseTakesEffectInTheNextBlock)
{
    FerrinProcessor processor;
    processor.prepareToPlay (48000, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    buffer.setSample (1, 10, 1.0f);
    process (processor, buffer);
    // In the default mode the impulse leaves at the position where it went in, unchanged. This is
    // the contrast for the second block.
    EXPECT_EQ (buffer.getSample (0, 10), 1.0f);

    // The mode changes between two blocks without another prepareToPlay, as when a user switches
    // it during playback.
    setPlain (processor, "phase", 1.0f);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    buffer.setSample (1, 10, 1.0f);
    process (processor, buffer);

    // The linear-phase path delays by thousands of samples: nothing of the impulse yet.
    EXPECT_LT (buffer.getMagnitude (0, 512), 1.0e-3f);
    // Near silence alone does not tell why the impulse is missing; this confirms that the engine
    // took the new mode with this very block.
    EXPECT_TRUE (processor.engine.getCurrentSnapshot().global.linearPhase);
}

TEST (ProcessorBlockProcessing, ReportedLatencyIsTheMeasuredDelay)
{
    struct Case
    {
        double rate;
        int resolution;
        bool withBand;
    };

    const Case cases[] = { { 48000, 2, false }, { 48000, 2, true }, { 96000, 0, true }, { 44100, 3, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, resolution " + juce::String (c.resolution));
        FerrinProcessor processor;
        // Phase mode and resolution are set before prepareToPlay, because the latency is read
        // right after it, before any block has run.
        setPlain (processor, "phase", 1.0f);
        setPlain (processor, "lpres", (float) c.resolution);

        if (c.withBand)
        {
            setBandPlain (processor, 0, "on", 1.0f);
            setBandPlain (processor, 0, "freq", 2000.0f);
            setBandPlain (processor, 0, "gain", 6.0f);
        }

        constexpr int blockSize = 256;
        processor.prepareToPlay (c.rate, blockSize);
        const int latency = processor.getLatencySamples();
        // With a latency of 0 the test would measure nothing of the linear-phase path, so it stops
        // here.
        ASSERT_GT (latency, 0);

        // The kernel must be in place before the impulse is sent. Silence is used so that nothing
        // but the impulse can show up in the recording.
        feedSilenceWhileTheBuilderWorks (processor, blockSize);

        std::vector<float> output;
        juce::AudioBuffer<float> buffer (2, blockSize);

        // Records at least 4096 samples past the reported latency, so a delay that is somewhat
        // longer than reported is still found instead of falling off the end.
        for (int block = 0; block * blockSize < latency + 4096; ++block)
        {
            buffer.clear();

            if (block == 0)
            {
                // The impulse is the first sample of the recording, so the index of the peak in
                // the output is the delay itself, with no offset to subtract.
                buffer.setSample (0, 0, 1.0f);
                buffer.setSample (1, 0, 1.0f);
            }

            process (processor, buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        // With a band on, the impulse comes out spread over many samples. A linear-phase response
        // is symmetric about its centre, so its largest sample still marks the delay.
        EXPECT_EQ (peakPosition (output), latency);
    }
}

TEST (ProcessorBlockProcessing, ARatePreparedAgainSoundsLikeAFreshInstanceAtThatRate)
{
    // Hosts re-prepare with another rate (a project at 44.1 kHz opened in a 48 kHz session);
    // nothing designed for the old rate may survive, in either phase mode.
    for (const float phase : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (phase == 0.0f ? "zero latency" : "linear phase");
        auto configure = [phase] (FerrinProcessor& p)
        {
            setBandPlain (p, 1, "on", 1.0f);
            setBandPlain (p, 1, "type", 0.0f);
            setBandPlain (p, 1, "freq", 3000.0f);
            setBandPlain (p, 1, "gain", 9.0f);
            setBandPlain (p, 1, "q", 2.0f);
            setPlain (p, "phase", phase);
        };

        FerrinProcessor reprepared, fresh;
        // Only this instance is configured directly. The other gets the same settings from its
        // saved state, after it has already been prepared at the old rate.
        configure (fresh);

        // The settings arrive as a restored state, the way a host reopens a project.
        constexpr int block = 512;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> warmUp (2, block);
        reprepared.prepareToPlay (44100.0, block);
        juce::MemoryBlock state;
        fresh.getStateInformation (state);
        reprepared.setStateInformation (state.getData(), (int) state.getSize());
        // Forty blocks of noise, close to half a second at 44.1 kHz, make the old-rate filters and
        // their histories really run before the rate changes.
        for (int i = 0; i < 40; ++i)
        {
            juce::Random random (i);
            fillNoise (warmUp, random, 0.5f);
            reprepared.processBlock (warmUp, midi);
        }

        reprepared.prepareToPlay (48000.0, block);
        fresh.prepareToPlay (48000.0, block);

        // Linear phase: give both builders time to deliver their first kernel.
        float worst = 0.0f;
        for (int i = 0; i < 200; ++i)
        {
            // Once, before the first compared pair: both instances were just prepared, so one
            // pause serves both builders.
            if (phase > 0.0f && i == 0)
                juce::Thread::sleep (300);

            juce::Random random (1000 + i);
            juce::AudioBuffer<float> a (2, block), b (2, block);
            fillNoise (a, random, 0.5f);
            b.makeCopyOf (a);
            reprepared.processBlock (a, midi);
            fresh.processBlock (b, midi);
            // The first 100 blocks, a little over a second, run but are not compared, so that
            // start-up differences can die away. A filter still designed for 44.1 kHz would differ
            // for good and be caught in the remaining 100.
            if (i >= 100)
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < block; ++s)
                        worst = std::max (worst, std::abs (a.getSample (c, s) - b.getSample (c, s)));
        }
        EXPECT_LT (worst, 1.0e-4f);
    }
}

namespace
{
// Parameter suffixes with plain values, written in list order by makeCutCaseProcessor. The names
// are bare pointers, so they must be string literals or otherwise outlive the setup.
struct BandSetup
{
    int band;
    std::vector<std::pair<const char*, float>> values;
};

// The sidechainBus flag decides both the bus layout of the processor and whether the test signal
// has four channels or two. The phase mode has its own flag, which is applied after the globals
// and so wins over a "phase" entry among them.
struct CutCase
{
    const char* what;
    bool linearPhase;
    bool sidechainBus;
    std::vector<std::pair<const char*, float>> globals;
    std::vector<BandSetup> bands;
};

/** A dynamic bell with a manual threshold, on a placement, optionally keyed by the sidechain. */
BandSetup dynamicBell (int band, float freq, float placement, float release, bool sidechain = false, bool autoThreshold = false)
{
    return { band, { { "on", 1.0f }, { "type", 0.0f }, { "freq", freq }, { "gain", 2.0f }, { "q", 1.5f }, { "dyn", 1.0f },
                     { "st", placement }, { "dthr", -36.0f }, { "drng", -9.0f }, { "datk", 3.0f }, { "drel", release },
                     { "dauto", autoThreshold ? 1.0f : 0.0f }, { "dsc", sidechain ? 1.0f : 0.0f } } };
}

// Sets none of the dynamics parameters, which stay at their defaults. The last four arguments are
// all floats, so swapped values would compile without complaint: type, frequency, gain, placement.
BandSetup staticBand (int band, float type, float freq, float gain, float placement)
{
    return { band, { { "on", 1.0f }, { "type", type }, { "freq", freq }, { "gain", gain }, { "q", 0.9f }, { "st", placement } } };
}

/** Main input: tones at the bands' frequencies in bursts, different on the two sides so that mid,
    side, left and right all carry their own level changes; sidechain: its own bursts. */
juce::AudioBuffer<float> cutTestSignal (int channels, int length)
{
    // Needs two channels or four. Anything above two makes the loop write both channel 2 and
    // channel 3, so three would run past the end of the buffer.
    juce::AudioBuffer<float> x (channels, length);
    juce::Random random (19);

    for (int n = 0; n < length; ++n)
    {
        const double t = n / 48000.0;
        // The two bursts have different periods, so they drift against each other: at sample 4000,
        // 4000 / 3700 is 1, so A is down at 0.02, while 4000 / 5300 is 0, so B is still up at 0.5.
        // Neither length is a multiple of the 512-sample reference block, so level jumps fall
        // inside blocks.
        const float envelopeA = (n / 3700) % 2 == 0 ? 0.6f : 0.02f;
        const float envelopeB = (n / 5300) % 3 == 0 ? 0.5f : 0.03f;
        const float a = (float) std::sin (juce::MathConstants<double>::twoPi * 700.0 * t);
        const float b = (float) std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t + 0.3);
        const float c = (float) std::sin (juce::MathConstants<double>::twoPi * 6000.0 * t + 1.1);
        const float noise = 0.01f * (2.0f * random.nextFloat() - 1.0f);
        x.setSample (0, n, envelopeA * a + envelopeB * b + 0.2f * c + noise);
        // The envelopes are swapped and the second tone is inverted compared with the left side.
        // When A is loud, the 700 Hz tone is strong on the left and the 2500 Hz tone on the right,
        // so neither mid nor side cancels out.
        x.setSample (1, n, envelopeB * a - envelopeA * b + 0.15f * c * envelopeA + noise);

        if (channels > 2)
        {
            const float key = (n / 2900) % 2 == 0 ? 0.7f : 0.001f;
            x.setSample (2, n, key * (float) std::sin (juce::MathConstants<double>::twoPi * 300.0 * t));
            x.setSample (3, n, key * (2.0f * random.nextFloat() - 1.0f));
        }
    }

    return x;
}

/** A fresh processor with the case's settings, prepared for blocks of 512 and, in linear phase,
    with its first kernel delivered before any audio, so that every render starts alike. */
std::unique_ptr<FerrinProcessor> makeCutCaseProcessor (const CutCase& c)
{
    auto processor = std::make_unique<FerrinProcessor>();

    // EXPECT rather than ASSERT, because the fatal assertions of GoogleTest only work in functions
    // that return void. The layout has to be chosen before the processor is prepared.
    if (c.sidechainBus)
        EXPECT_TRUE (processor->setBusesLayout (stereoWithSidechain (juce::AudioChannelSet::stereo())));

    for (const auto& [id, value] : c.globals)
        setPlain (*processor, id, value);

    setPlain (*processor, "phase", c.linearPhase ? 1.0f : 0.0f);

    for (const auto& band : c.bands)
        for (const auto& [suffix, value] : band.values)
            setBandPlain (*processor, band.band, suffix, value);

    // Prepared twice: the second time the engine starts in the phase mode of these settings, so
    // the first block has no mode switch to make and the builder nothing new to design.
    processor->prepareToPlay (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    if (c.linearPhase)
    {
        const auto& builder = processor->engine.getBuilder();
        // No generation counted from zero equals -1, so the first pass always records the current
        // one and starts the timer there.
        int seen = -1;
        auto stableSince = std::chrono::steady_clock::now();
        const auto deadline = stableSince + std::chrono::seconds (5);

        // Waits for a generation above 0 that has not changed for more than 150 ms, six wake-ups
        // of the builder. Stopping at the first kernel could let a second one arrive in the middle
        // of a render, at a moment that depends on the clock and not on the sample position. The
        // five-second deadline keeps a builder that never delivers from hanging the test.
        while (std::chrono::steady_clock::now() < deadline)
        {
            const int generation = builder.getGeneration();

            if (generation != seen)
            {
                seen = generation;
                stableSince = std::chrono::steady_clock::now();
            }
            else if (generation > 0 && std::chrono::steady_clock::now() - stableSince > std::chrono::milliseconds (150))
            {
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        EXPECT_GT (builder.getGeneration(), 0) << "no kernel arrived";
    }

    return processor;
}

/** The whole signal through a fresh processor in host blocks of the given sizes (cycled). */
juce::AudioBuffer<float> renderInBlocks (const CutCase& c, const juce::AudioBuffer<float>& input, const std::vector<int>& sizes)
{
    auto processor = makeCutCaseProcessor (c);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < output.getNumSamples();)
    {
        // The last block is cut to what is left: 36000 samples in blocks of 512 make 70 full ones
        // and one of 160. The list must not be empty, and its sizes must be positive, or the loop
        // would not advance.
        const int n = std::min (sizes[next++ % sizes.size()], output.getNumSamples() - start);
        // This buffer only refers to a stretch of output's memory, so processing it writes the
        // result straight into place. The caller's input stays untouched for the next render.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor->processBlock (block, midi);
        start += n;
    }

    return output;
}
} // namespace

TEST (ProcessorBlockProcessing, TheOutputDoesNotDependOnHowTheHostCutsTheAudio)
{
    // Dynamic bands on every placement, a sidechain-keyed band, auto threshold, mid/side mode,
    // in both phase modes, with the parameters held still: any cut of the same audio sounds the same.
    const CutCase cases[] = {
        { "zero latency, dynamic bands on stereo, left, right, mid and side", false, false, { { "autogain", 1.0f } },
          { dynamicBell (0, 700.0f, 0.0f, 120.0f), dynamicBell (1, 2500.0f, 1.0f, 60.0f), dynamicBell (2, 700.0f, 2.0f, 300.0f),
            dynamicBell (3, 2500.0f, 3.0f, 200.0f, false, true), dynamicBell (4, 6000.0f, 4.0f, 40.0f),
            staticBand (5, 1.0f, 150.0f, 3.0f, 0.0f), staticBand (6, 3.0f, 40.0f, 0.0f, 0.0f) } },
        { "zero latency, mid/side mode MID, sidechain-keyed band", false, true, { { "ms", 1.0f }, { "output", -2.0f } },
          { dynamicBell (0, 700.0f, 0.0f, 150.0f, true), dynamicBell (1, 6000.0f, 4.0f, 80.0f), dynamicBell (2, 2500.0f, 2.0f, 100.0f, false, true) } },
        { "linear phase, dynamic bands on mid, side and right beside static ones", true, false, { { "lpres", 0.0f } },
          { dynamicBell (0, 700.0f, 3.0f, 120.0f), dynamicBell (1, 2500.0f, 4.0f, 60.0f), dynamicBell (2, 6000.0f, 2.0f, 200.0f, false, true),
            staticBand (3, 0.0f, 1200.0f, 4.0f, 1.0f), staticBand (4, 2.0f, 8000.0f, -3.0f, 0.0f) } },
        { "linear phase, sidechain-keyed band", true, true, { { "lpres", 0.0f }, { "autogain", 1.0f } },
          { dynamicBell (0, 700.0f, 0.0f, 150.0f, true), dynamicBell (1, 2500.0f, 1.0f, 90.0f, true), staticBand (2, 0.0f, 4000.0f, 2.0f, 0.0f) } },
    };

    std::vector<int> randomSizes;
    juce::Random random (4242);
    // nextInt (700) gives 0 to 699, so the sizes run from 1 to 700 and never reach 0. Four hundred
    // of them average about 140,000 samples, far more than the signal needs. The list is made
    // once, so all cases are cut alike.
    for (int i = 0; i < 400; ++i)
        randomSizes.push_back (1 + random.nextInt (700));

    struct Cut { const char* name; std::vector<int> sizes; };
    // Besides single samples and odd sizes that do not divide 512, the list goes beyond the 512
    // samples announced in prepareToPlay: 4096 throughout, and up to 700 in the random cut. Those
    // larger blocks have to give the same audio too.
    const Cut cuts[] = { { "1", { 1 } }, { "32", { 32 } }, { "33", { 33 } }, { "37", { 37 } }, { "64", { 64 } },
                         { "100", { 100 } }, { "441", { 441 } }, { "4096", { 4096 } }, { "random 1 to 700", randomSizes } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = cutTestSignal (c.sidechainBus ? 4 : 2, 36000);
        // The reference uses the prepared block size and a processor of its own, as do the renders
        // compared with it.
        const auto reference = renderInBlocks (c, input, { 512 });

        for (const auto& cut : cuts)
        {
            const auto output = renderInBlocks (c, input, cut.sizes);
            float worst = 0.0f;
            int worstAt = -1;

            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < input.getNumSamples(); ++n)
                {
                    const float difference = std::abs (output.getSample (ch, n) - reference.getSample (ch, n));

                    // The strict comparison keeps the first place where the largest difference
                    // occurs, the left channel being searched first. That need not be where the
                    // outputs begin to part.
                    if (difference > worst)
                    {
                        worst = difference;
                        worstAt = n;
                    }
                }

            // Exactly zero, not a small tolerance: even a rounding difference would mean that
            // block borders influence the arithmetic. As an EXPECT it lets the remaining cuts run,
            // so a failure shows which sizes are affected.
            EXPECT_EQ (worst, 0.0f) << "blocks of " << cut.name << ": largest difference " << worst << " at sample " << worstAt;
        }
    }
}

//==============================================================================
namespace
{
/** Waits until the kernel builder has delivered a kernel and then stayed quiet for a while. */
void waitForSettledKernel (FerrinProcessor& processor, int blockSize)
{
    const auto& builder = processor.engine.getBuilder();
    juce::AudioBuffer<float> silence (2, blockSize);
    int seen = -1;
    auto stableSince = std::chrono::steady_clock::now();
    const auto deadline = stableSince + std::chrono::seconds (10);

    while (std::chrono::steady_clock::now() < deadline)
    {
        silence.clear();
        process (processor, silence);

        if (const int generation = builder.getGeneration(); generation != seen)
        {
            seen = generation;
            stableSince = std::chrono::steady_clock::now();
        }
        else if (generation > 0 && std::chrono::steady_clock::now() - stableSince > std::chrono::milliseconds (150))
        {
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ADD_FAILURE() << "no kernel arrived";
}

/** Peak of the processor's output over a number of blocks, fed a sine (or silence at amplitude 0). */
float peakOfBlocks (FerrinProcessor& processor, int blockSize, int numBlocks, double frequency, float amplitude, int64_t& position)
{
    juce::AudioBuffer<float> block (2, blockSize);
    float peak = 0.0f;

    for (int i = 0; i < numBlocks; ++i)
    {
        fillSine (block, 0, frequency, 48000.0, amplitude, position);
        block.copyFrom (1, 0, block, 0, 0, blockSize);
        position += blockSize;
        process (processor, block);
        peak = juce::jmax (peak, block.getMagnitude (0, blockSize));
    }

    return peak;
}
} // namespace

TEST (ProcessorBlockProcessing, AResetClearsEverythingInFlightAndKeepsTheSettings)
{
    // A host stops the transport or jumps (VST3 setProcessing (false) arrives as reset()): the tail
    // of what played before must not come out after it, in either path.
    struct Case
    {
        const char* name;
        bool linearPhase;
    };

    for (const auto& c : { Case { "zero latency", false }, Case { "linear phase", true } })
    {
        SCOPED_TRACE (c.name);
        FerrinProcessor processor;
        constexpr int blockSize = 512;

        // A narrow boost rings for a while after its input stops.
        setBandPlain (processor, 0, "on", 1.0f);
        setBandPlain (processor, 0, "freq", 1000.0f);
        setBandPlain (processor, 0, "gain", 12.0f);
        setBandPlain (processor, 0, "q", 18.0f);
        setPlain (processor, "phase", c.linearPhase ? 1.0f : 0.0f);
        processor.prepareToPlay (48000.0, blockSize);

        if (c.linearPhase)
            waitForSettledKernel (processor, blockSize);

        int64_t position = 0;
        const float playing = peakOfBlocks (processor, blockSize, 40, 1000.0, 0.25f, position);
        ASSERT_GT (playing, 0.25f);

        {
            ScopedAllocationCount count;
            processor.reset();
            EXPECT_EQ (count.allocations(), 0);
        }

        EXPECT_EQ (peakOfBlocks (processor, blockSize, 20, 1000.0, 0.0f, position), 0.0f)
            << "audio from before the reset came out after it";

        // The boost and, in linear phase, its kernel are still there.
        peakOfBlocks (processor, blockSize, 20, 1000.0, 0.25f, position);
        EXPECT_NEAR (peakOfBlocks (processor, blockSize, 20, 1000.0, 0.25f, position), playing, 0.02f * playing);
    }
}

TEST (ProcessorBlockProcessing, APresetSwitchRacingTheAudioThreadPlaysOnlyThePresets)
{
    // The host (or the editor) switches between two presets that both cut 25 Hz deeply while the
    // audio thread keeps running blocks. No block may play anything but the two presets: neither
    // the defaults a factory preset starts from (band 1 off: the tone at full level) nor a mix.
    // The audio thread runs unpaced, so on a faulty processor many blocks land inside a switch.
    constexpr double rate = 48000.0;
    constexpr double frequency = 25.0;
    const float amplitude = juce::Decibels::decibelsToGain (-9.0f);
    constexpr int switches = 60;

    for (const int blockSize : { 32, 64, 128 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        FerrinProcessor processor;
        processor.prepareToPlay (rate, blockSize);

        // Each preset's own level once it has settled: the loudest one sets the limit.
        float presetPeak = 0.0f;
        int64_t position = 0;

        for (const int program : { 1, 2 })
        {
            processor.setCurrentProgram (program);
            peakOfBlocks (processor, blockSize, 4 * 48000 / blockSize, frequency, amplitude, position);
            presetPeak = juce::jmax (presetPeak, peakOfBlocks (processor, blockSize, 2 * 48000 / blockSize, frequency, amplitude, position));
        }

        ASSERT_LT (presetPeak, 0.05f * amplitude) << "the presets no longer cut 25 Hz";

        // The filters glide from one preset to the other, which passes 5 dB above either (the same
        // as when the user changes the band); the defaults leak at the tone's full level, 40 dB
        // above. Each switch gets long enough for the coefficient glide to settle.
        int64_t at = position;
        const auto result = ferrin::testing::raceProgramSwitches (
            [&] { return peakOfBlocks (processor, blockSize, 1, frequency, amplitude, at); },
            [&] (int program) { processor.setCurrentProgram (program); },
            switches, 48000 / 20 / blockSize + 4, 4.0f * presetPeak);
        const int leaks = result.leaks;
        const float loudest = result.loudest;

        EXPECT_EQ (leaks, 0) << leaks << " of " << switches << " switches played a block louder than both presets, up to "
                             << juce::Decibels::gainToDecibels (loudest / amplitude) << " dB re input; the presets "
                             << juce::Decibels::gainToDecibels (presetPeak / amplitude) << " dB";
        RecordProperty ("loudest_db_re_input_" + std::to_string (blockSize),
                        juce::String (juce::Decibels::gainToDecibels (loudest / amplitude), 1).toStdString());
    }
}

//==============================================================================
// Linear phase rendered offline: the host goes as fast as it can, so nothing may depend on when
// the kernel builder's thread gets round to a design.
namespace
{
constexpr double offlineRate = 48000.0;
constexpr int offlineBlock = 512;

/** What happens during one offline render: a band-gain step, or a switch into linear phase,
    made at the start of a given host block (-1: none). */
struct OfflineScript
{
    int resolution = 2;
    bool startInLinearPhase = true;
    int gainStepBlock = -1;
    int linearPhaseBlock = -1;
    bool impulse = false;     // a unit impulse at sample 0 instead of the sine
    int numBlocks = 160;
};

/** One render in offline mode, the host's blocks back to back: band 1 a +6 dB bell at 1 kHz
    (+12 dB from the step on), a 1 kHz sine at 0.1 in. */
std::vector<float> renderOffline (const OfflineScript& script, int* latency = nullptr)
{
    FerrinProcessor processor;
    setPlain (processor, "autogain", 0.0f);
    setPlain (processor, "phase", script.startInLinearPhase ? 1.0f : 0.0f);
    setPlain (processor, "lpres", (float) script.resolution);
    setBandPlain (processor, 0, "on", 1.0f);
    setBandPlain (processor, 0, "type", 0.0f);
    setBandPlain (processor, 0, "freq", script.impulse ? 8000.0f : 1000.0f);
    setBandPlain (processor, 0, "gain", 6.0f);
    setBandPlain (processor, 0, "q", 1.0f);

    processor.setNonRealtime (true);
    processor.prepareToPlay (offlineRate, offlineBlock);

    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, offlineBlock);

    for (int block = 0; block < script.numBlocks; ++block)
    {
        if (block == script.gainStepBlock)
            setBandPlain (processor, 0, "gain", 12.0f);

        if (block == script.linearPhaseBlock)
            setPlain (processor, "phase", 1.0f);

        buffer.clear();

        if (script.impulse)
        {
            if (block == 0)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, 0, 1.0f);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
                fillSine (buffer, c, 1000.0, offlineRate, 0.1f, (int64_t) block * offlineBlock);
        }

        process (processor, buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + offlineBlock);
    }

    if (latency != nullptr)
        *latency = ferrin::Engine::latencyFor (offlineRate, script.resolution);

    return output;
}

int firstAbove (const std::vector<float>& signal, float level, int from = 0)
{
    for (int i = from; i < (int) signal.size(); ++i)
        if (std::abs (signal[(size_t) i]) > level)
            return i;

    return -1;
}

int longestRunBelow (const std::vector<float>& signal, float level, int from)
{
    int longest = 0, run = 0;

    for (int i = from; i < (int) signal.size(); ++i)
    {
        run = std::abs (signal[(size_t) i]) < level ? run + 1 : 0;
        longest = std::max (longest, run);
    }

    return longest;
}
} // namespace

TEST (ProcessorBlockProcessing, AnOfflineLinearPhaseRenderSoundsFromTheLatencyAndIsTheSameEveryRun)
{
    for (int resolution = 0; resolution < 4; ++resolution)
    {
        SCOPED_TRACE ("resolution " + std::to_string (resolution));

        OfflineScript script;
        script.resolution = resolution;
        script.impulse = true;
        script.numBlocks = 40;

        int latency = 0;
        const auto first = renderOffline (script, &latency);
        const int onset = firstAbove (first, 1.0e-3f);
        EXPECT_NEAR (onset, latency, 32);

        for (int run = 1; run < 5; ++run)
            ASSERT_EQ (renderOffline (script), first) << "run " << run << " differs from the first";
    }
}

TEST (ProcessorBlockProcessing, AnOfflineGainStepLandsAtItsBlockOnEveryRun)
{
    for (int resolution = 0; resolution < 4; ++resolution)
    {
        SCOPED_TRACE ("resolution " + std::to_string (resolution));

        constexpr int stepBlock = 50;
        constexpr int stepAt = stepBlock * offlineBlock;
        constexpr int crossfade = 1024;

        OfflineScript steady;
        steady.resolution = resolution;
        OfflineScript stepped = steady;
        stepped.gainStepBlock = stepBlock;
        OfflineScript boosted = steady;
        boosted.gainStepBlock = 0;

        int latency = 0;
        const auto without = renderOffline (steady, &latency);
        const auto with = renderOffline (stepped);
        const auto alwaysBoosted = renderOffline (boosted);

        // The kernel takes over within the block after the change (the convolver takes it in at
        // a 256-sample boundary and plays it from the next; the crossfade's first sample is still
        // all the old kernel's)...
        int firstDifference = -1;

        for (size_t i = 0; i < with.size() && firstDifference < 0; ++i)
            if (with[i] != without[i])
                firstDifference = (int) i;

        EXPECT_GE (firstDifference, stepAt);
        EXPECT_LE (firstDifference, stepAt + offlineBlock + 1);

        // ... and after the latency and the crossfade the output is the boosted one.
        float worst = 0.0f;

        for (size_t i = (size_t) (stepAt + latency + crossfade + offlineBlock); i < with.size(); ++i)
            worst = std::max (worst, std::abs (with[i] - alwaysBoosted[i]));

        EXPECT_LT (worst, 1.0e-4f);

        for (int run = 1; run < 5; ++run)
            ASSERT_EQ (renderOffline (stepped), with) << "run " << run << " differs from the first";
    }
}

TEST (ProcessorBlockProcessing, AnOfflineSwitchIntoLinearPhaseLeavesAGapOfAtMostTheLatency)
{
    for (int resolution = 0; resolution < 4; ++resolution)
    {
        SCOPED_TRACE ("resolution " + std::to_string (resolution));

        OfflineScript script;
        script.resolution = resolution;
        script.startInLinearPhase = false;
        script.linearPhaseBlock = 20;

        int latency = 0;
        const auto output = renderOffline (script, &latency);
        const int switchAt = script.linearPhaseBlock * offlineBlock;

        // Zero latency sounds up to the switch, linear phase from the latency on.
        EXPECT_LT (longestRunBelow (std::vector<float> (output.begin(), output.begin() + switchAt), 0.01f, offlineBlock), 64);
        EXPECT_LE (longestRunBelow (output, 0.01f, switchAt), latency + offlineBlock);
        EXPECT_LT (longestRunBelow (output, 0.01f, switchAt + latency + offlineBlock), 64);
    }
}

namespace
{
/** Peak of a stretch, in dB against the 0.1 input sine. */
double peakDb (const std::vector<float>& x, size_t from, size_t length)
{
    float peak = 0.0f;

    for (size_t i = from; i < from + length && i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));

    return 20.0 * std::log10 (std::max (peak, 1.0e-9f) / 0.1);
}
} // namespace

TEST (ProcessorBlockProcessing, InRealTimeLinearPhaseNeverWaitsAndPlaysAKernelAsSoonAsItIsThere)
{
    // Paced by the clock, a block never waits for the builder: with the builder held off, a gain
    // change keeps the kernel that plays; once the builder is back, its kernel takes over within
    // two convolver blocks of its arrival.
    constexpr int blockSize = 256;
    FerrinProcessor processor;
    setPlain (processor, "autogain", 0.0f);
    setPlain (processor, "phase", 1.0f);
    setPlain (processor, "lpres", 0.0f);
    setBandPlain (processor, 0, "on", 1.0f);
    setBandPlain (processor, 0, "freq", 1000.0f);
    setBandPlain (processor, 0, "gain", 6.0f);
    processor.prepareToPlay (offlineRate, blockSize);

    auto& builder = processor.engine.getBuilder();
    builder.stopThread (2000);
    const int generation = builder.getGeneration();

    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;

    const auto play = [&]
    {
        for (int c = 0; c < 2; ++c)
            fillSine (buffer, c, 1000.0, offlineRate, 0.1f, (int64_t) block * blockSize);

        process (processor, buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        ++block;
    };

    // The kernel made by prepare plays from the first block.
    for (int i = 0; i < 40; ++i)
        play();

    EXPECT_NEAR (peakDb (output, output.size() - 4800, 4800), 6.0, 0.1);

    setBandPlain (processor, 0, "gain", 12.0f);

    for (int i = 0; i < 40; ++i)
        play();

    EXPECT_EQ (builder.getGeneration(), generation) << "a real-time block designed a kernel itself";
    EXPECT_NEAR (peakDb (output, output.size() - 4800, 4800), 6.0, 0.1);

    // The builder back, blocks paced roughly as a sound card would; however busy the machine, the
    // kernel plays from the second convolver boundary after it was announced.
    builder.startThread (juce::Thread::Priority::low);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (builder.getGeneration() == generation && std::chrono::steady_clock::now() < deadline)
    {
        play();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ASSERT_GT (builder.getGeneration(), generation) << "the builder never delivered";
    const size_t announcedBy = output.size();

    for (int i = 0; i < 40; ++i)
        play();

    const size_t playing = announcedBy + 2 * (size_t) ferrin::PartitionedConvolver::blockSize + 1024;
    EXPECT_NEAR (peakDb (output, playing, 4800), 12.0, 0.1);
}

TEST (ProcessorBlockProcessing, PrepareLeavesAKernelReadyInEitherProcessMode)
{
    // Also when the host switches into linear phase in the first block: prepare is no real-time
    // call, so the kernel is made there. The builder thread is held off to show it is not needed.
    struct Case { bool offline; bool preparedInLinearPhase; };
    const Case cases[] = { { false, true }, { false, false }, { true, true }, { true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.offline ? "offline" : "real time") + (c.preparedInLinearPhase ? ", prepared in linear phase" : ", switched after prepare"));
        FerrinProcessor processor;
        setPlain (processor, "autogain", 0.0f);
        setPlain (processor, "phase", c.preparedInLinearPhase ? 1.0f : 0.0f);
        setPlain (processor, "lpres", 2.0f);
        setBandPlain (processor, 0, "on", 1.0f);
        setBandPlain (processor, 0, "freq", 8000.0f);
        setBandPlain (processor, 0, "gain", 6.0f);
        processor.setNonRealtime (c.offline);
        processor.prepareToPlay (offlineRate, offlineBlock);
        processor.engine.getBuilder().stopThread (2000);
        setPlain (processor, "phase", 1.0f);

        std::vector<float> output;
        juce::AudioBuffer<float> buffer (2, offlineBlock);

        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            if (block == 0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, 0, 1.0f);

            process (processor, buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + offlineBlock);
        }

        EXPECT_NEAR (firstAbove (output, 1.0e-3f), ferrin::Engine::latencyFor (offlineRate, 2), 32);
    }
}
