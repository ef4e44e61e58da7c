// What the plug-in does to the sound, through the host: a flat default and a factory preset.

#include "host/HostFixture.h"
#include "host/SignalAnalysis.h"

#include "engine/FilterDesign.h"
#include "support/ProgramSwitchRace.h"
#include "support/TestBands.h"


using namespace hosttest;
using ferrin::testing::makeBand;

namespace
{

/** A real voice (the ALSA test recordings) in both channels, else noise. */
juce::AudioBuffer<float> voiceSignal (int channels)
{
    juce::AudioBuffer<float> voice;
    double rate = 0;

    // The callers play these samples at their own rate, so the file's rate is dropped.
    if (readAudioFile (juce::File ("/usr/share/sounds/alsa/Front_Center.wav"), voice, rate))
    {
        juce::AudioBuffer<float> out (channels, voice.getNumSamples());
        // Channel 0 of the file feeds each output channel, so a mono recording serves mono and
        // stereo layouts alike.
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, 0, voice, 0, 0, voice.getNumSamples());
        return out;
    }

    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (7);
    juce::AudioBuffer<float> noise (channels, 48000);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}

} // namespace

class HostSound : public HostFixture {};

TEST_F (HostSound, DefaultInstanceIsABitExactNull)
{
    struct Case { double rate; int block; int channels; };
    // The mono case has to stay last: it changes the layout and nothing in the loop changes it
    // back, so a stereo case after it would run on a mono instance.
    const Case cases[] = { { 48000, 512, 2 }, { 44100, 1000, 2 }, { 96000, 64, 2 }, { 48000, 256, 1 } };

    for (auto& c : cases)
    {
        if (c.channels == 1)
            ASSERT_TRUE (host->setLayout (TestHost::makeLayout (juce::AudioChannelSet::mono())));

        host->prepare (c.rate, c.block);
        const auto input = voiceSignal (c.channels);
        const auto output = host->process (input);

        // Samples are matched index by index, so a delay would count as differences just as a
        // change of level would.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (countDifferences (input.getReadPointer (ch), output.getReadPointer (ch), input.getNumSamples()), 0)
                << c.rate << " Hz, block " << c.block << ", channel " << ch;
    }
}

TEST_F (HostSound, HostBypassIsANullToo)
{
    host->prepare (48000, 512);
    // A program that filters is loaded first; with the flat default the test would pass even if
    // the bypass did nothing.
    host->selectProgram (1);
    host->plugin().getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto input = voiceSignal (2);
    const auto output = host->process (input);
    EXPECT_EQ (countDifferences (input.getReadPointer (0), output.getReadPointer (0), input.getNumSamples()), 0);
}

TEST_F (HostSound, VocalStarterShapesTheSoundAsItsBandsSay)
{
    constexpr double rate = 48000;
    host->prepare (rate, 512);
    host->selectProgram (1);

    // The static bands of the preset; band 5 is dynamic (0 dB down to its -4 dB range).
    const ferrin::BandSettings staticBands[] = {
        makeBand (ferrin::bandTypeLowCut, 80, 0, 0.71f, 3),
        makeBand (ferrin::bandTypeBell, 250, -3.5f, 1.0f, 1),
        makeBand (ferrin::bandTypeBell, 520, -2.2f, 1.2f, 1),
        makeBand (ferrin::bandTypeBell, 3200, 3.6f, 1.1f, 1),
        makeBand (ferrin::bandTypeHighShelf, 11000, 3.0f, 0.71f, 1),
    };
    const auto dynamicBand = makeBand (ferrin::bandTypeBell, 6800, 0, 3.0f, 1);

    // Bands in series multiply their magnitudes, so their decibels add up.
    auto staticDb = [&] (double f)
    {
        double db = 0;
        for (auto& b : staticBands)
            db += toDecibels (ferrin::bandMagnitude (b, rate, (float) f, b.gainDb));
        return db;
    };
    // The band's own gain is 0 dB, so -4 dB is passed separately to get its curve at full
    // reduction.
    auto dynamicFloorDb = [&] (double f) { return toDecibels (ferrin::bandMagnitude (dynamicBand, rate, (float) f, -4.0f)); };

    // Each frequency against a 1 kHz reference in the same signal: a flat gain (the auto gain) cancels.
    // Whole numbers of periods in the analysis window keep the two tones apart.
    constexpr double reference = 1000.0;
    const double frequencies[] = { 40, 80, 150, 250, 520, 2000, 3200, 5000, 9000, 11000, 16000 };
    // The second half of one second is analysed, which leaves the filters 0.5 s to settle. In its
    // 24000 samples, 40 Hz makes 20 periods and 1000 Hz makes 500.
    const int length = (int) rate, window = (int) rate / 2;
    constexpr double tolerance = 0.05; // dB

    for (const bool autoGain : { true, false })
    {
        host->setFromText ("Auto Gain", autoGain ? "On" : "Off");

        for (auto f : frequencies)
        {
            auto input = makeSine (2, length, f, rate, 0.1f);
            const auto ref = makeSine (2, length, reference, rate, 0.1f);
            for (int ch = 0; ch < 2; ++ch)
                input.addFrom (ch, 0, ref, ch, 0, length);

            const auto output = host->process (input);
            const float* tail = output.getReadPointer (0, length - window);
            const double levelDb = toDecibels (toneAmplitude (tail, window, f, rate) / 0.1);
            const double refDb = toDecibels (toneAmplitude (tail, window, reference, rate) / 0.1);

            // Auto gain puts the same unknown gain on both tones: levels of 5 and 2 dB leave 3 dB,
            // to be compared with the curve at f minus the curve at 1 kHz.
            const double expected = staticDb (f) - (autoGain ? staticDb (reference) : 0.0);
            const double measured = autoGain ? levelDb - refDb : levelDb;
            const double floor = dynamicFloorDb (f);

            // How far the dynamic band cuts depends on the signal, so a range is accepted: with a
            // floor of -1 dB, from 1.05 dB below the expected value to 0.05 dB above.
            EXPECT_LE (measured, expected + tolerance) << f << " Hz, auto gain " << autoGain;
            EXPECT_GE (measured, expected + floor - tolerance) << f << " Hz, auto gain " << autoGain;

            // The floor is negative where the dynamic band cuts, hence its absolute value to widen
            // the tolerance.
            if (! autoGain)
                EXPECT_NEAR (refDb, staticDb (reference), tolerance + std::abs (dynamicFloorDb (reference)));
        }
    }
}

TEST_F (HostSound, AStopClearsWhatWasPlaying)
{
    // Hosts call setProcessing (false) and (true) around a stop or a jump of the transport; what
    // comes out after it must start from silence, as after a deactivation, in both phase modes.
    struct Case
    {
        const char* name;
        const char* phase;
    };

    for (const auto& c : { Case { "zero latency", "Zero Latency" }, Case { "linear phase", "Linear Phase" } })
    {
        SCOPED_TRACE (c.name);
        host = TestHost::loadPluginUnderTest();
        ASSERT_NE (host, nullptr);

        host->setFromText ("Band 1 On", "On");
        host->setFromText ("Band 1 Freq", "1000");
        host->setFromText ("Band 1 Gain", "12");
        host->setFromText ("Band 1 Q", "18");
        host->setFromText ("Phase Mode", c.phase);
        host->setFromText ("Linear Phase Resolution", "High");
        host->prepare (48000, 512);

        // Linear phase: the kernel builder wakes every 25 ms.
        for (int i = 0; i < 20; ++i)
        {
            host->processSilence (1);
            juce::Thread::sleep (25);
        }

        juce::AudioBuffer<float> tone (2, 48000 / 5);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                tone.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));

        ASSERT_GT (host->process (tone).getMagnitude (0, 0, tone.getNumSamples()), 0.25f);

        host->setProcessing (false);
        host->setProcessing (true);

        juce::AudioBuffer<float> silence (2, 48000 / 5);
        silence.clear();
        const auto after = host->process (silence);
        int last = -1;
        for (int i = 0; i < after.getNumSamples(); ++i)
            if (after.getSample (0, i) != 0.0f)
                last = i;

        EXPECT_EQ (after.getMagnitude (0, 0, after.getNumSamples()), 0.0f)
            << "audio from before the stop came out after it: " << (last + 1) / 48.0 << " ms, peak "
            << after.getMagnitude (0, 0, after.getNumSamples());
    }
}

TEST_F (HostSound, ProgramSwitchesDuringPlaybackPlayOnlyThePrograms)
{
    // The host switches between two programs that both cut 25 Hz deeply while its audio thread
    // keeps processing: no block may be louder than the programs themselves (a factory preset
    // that went through the defaults first let the tone through at full level). The audio thread
    // runs unpaced, so a faulty plug-in has many blocks inside every switch.
    const float amplitude = juce::Decibels::decibelsToGain (-9.0f);
    constexpr int switches = 60;

    for (const int blockSize : { 32, 64, 128 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        host = TestHost::loadPluginUnderTest();
        ASSERT_NE (host, nullptr);
        host->prepare (48000, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        int64_t position = 0;
        const auto playBlock = [&]
        {
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 25.0 * (double) (position + i) / 48000.0));
            position += blockSize;
            host->processBlock (block);
            return block.getMagnitude (0, 0, blockSize);
        };

        float programPeak = 0.0f;

        for (const int program : { 1, 2 })
        {
            host->selectProgram (program);
            for (int i = 0; i < 4 * 48000 / blockSize; ++i)
                playBlock();
            for (int i = 0; i < 2 * 48000 / blockSize; ++i)
                programPeak = juce::jmax (programPeak, playBlock());
        }

        ASSERT_LT (programPeak, 0.05f * amplitude) << "the programs no longer cut 25 Hz";

        // The filters glide from one program to the other, which passes 5 dB above either; the
        // defaults leak at the tone's full level, 40 dB above.
        const auto result = ferrin::testing::raceProgramSwitches (
            playBlock, [&] (int program) { host->selectProgram (program); },
            switches, 48000 / 20 / blockSize + 4, 4.0f * programPeak);
        const int leaks = result.leaks;
        const float loudest = result.loudest;

        EXPECT_EQ (leaks, 0) << leaks << " of " << switches << " switches played a block louder than both programs, up to "
                             << juce::Decibels::gainToDecibels (loudest / amplitude) << " dB re input; the programs "
                             << juce::Decibels::gainToDecibels (programPeak / amplitude) << " dB";
    }
}

TEST_F (HostSound, BlocksLongerThanAnnouncedAreProcessedWhole)
{
    // The host breaks the VST3 rule here: it announced 512 and sends more. The framework's wrapper
    // sizes its buffers from the announcement; nothing may be written past them, and the sound is
    // what the host would have got in announced blocks.
    host->prepare (48000, 512);
    host->selectProgram (1);
    auto inAnnouncedBlocks = TestHost::loadPluginUnderTest();
    ASSERT_NE (inAnnouncedBlocks, nullptr);
    inAnnouncedBlocks->prepare (48000, 512);
    inAnnouncedBlocks->selectProgram (1);

    juce::Random random (6);
    for (const int length : { 513, 4096, 8192, 65536 })
    {
        juce::AudioBuffer<float> input (2, length);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                input.setSample (c, n, 0.2f * (2.0f * random.nextFloat() - 1.0f));

        auto whole = input;
        host->processBlock (whole);
        const auto expected = inAnnouncedBlocks->process (input);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (countDifferences (whole.getReadPointer (c), expected.getReadPointer (c), length), 0)
                << length << " samples, channel " << c;
    }
}
