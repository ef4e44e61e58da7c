// The kernel builder thread: what triggers a new kernel, what rebuilds its storage, which paths it
// loads, that it leaves the convolver alone outside linear phase, and that it stops promptly.

#include "EngineTestSupport.h"

using namespace ferrin;
using namespace ferrin::testing;

namespace
{
    constexpr double rate = 48000.0;

    /** Keeps publishing blocks for a while, so that the builder sees the latest snapshot. */
    void keepPlaying (EngineRig& rig, int milliseconds)
    {
        // The budget is wall-clock time, not audio time: each pass plays 256 samples (5.3 ms of
        // audio at 48 kHz) and sleeps about 2 ms, which gives the builder thread time to wake
        // between blocks.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (std::chrono::steady_clock::now() < end)
        {
            rig.runSilence (256.0 / rate);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    // Returns without waiting for a kernel, so a test that needs one calls waitForKernel (0)
    // itself. Snapshot edits made on the returned rig reach the builder only once further blocks
    // are played.
    std::unique_ptr<EngineRig> linearPhaseRig (int resolution = 2)
    {
        auto rig = std::make_unique<EngineRig> (rate, 2, 256);
        rig->snapshot.global.linearPhase = true;
        rig->snapshot.global.linearPhaseResolution = resolution;
        rig->snapshot.bands[0] = makeBand (bandTypeBell, 1000.0f, 6.0f);
        rig->runSilence (0.01);
        return rig;
    }
}

TEST (EngineBuilder, GainMovesBelow002DbKeepTheKernelLargerOnesReplaceIt)
{
    auto rig = linearPhaseRig();
    ASSERT_TRUE (rig->waitForKernel (0));
    // Lets the builder settle before the generation is read, so that a later change of the count
    // can only come from the gain edits.
    keepPlaying (*rig, 100);
    const int generation = rig->engine->getBuilder().getGeneration();

    rig->snapshot.bands[0].gainDb = 6.01f;
    keepPlaying (*rig, 200); // eight builder wakes
    EXPECT_EQ (rig->engine->getBuilder().getGeneration(), generation);

    // 0.05 dB from the 6 dB the kernel was designed with and 0.04 dB from the previous setting, so
    // it passes the 0.02 dB limit measured from either.
    rig->snapshot.bands[0].gainDb = 6.05f;
    EXPECT_TRUE (rig->waitForKernel (generation));
}

TEST (EngineBuilder, AResolutionChangeRebuildsTheStorage)
{
    auto rig = linearPhaseRig (2);
    ASSERT_TRUE (rig->waitForKernel (0));
    const auto& builder = rig->engine->getBuilder();
    EXPECT_EQ (builder.getKernelLength(), 8192);
    const int rebuilds = builder.getStorageRebuilds();
    const int generation = builder.getGeneration();

    rig->snapshot.global.linearPhaseResolution = 3;
    ASSERT_TRUE (rig->waitForKernel (generation));
    EXPECT_EQ (builder.getKernelLength(), 16384);
    EXPECT_EQ (builder.getStorageRebuilds(), rebuilds + 1);
    // Half the kernel plus 256 samples: 8192 + 256 = 8448.
    EXPECT_EQ (rig->engine->getLatencySamples(), 16384 / 2 + 256);

    const int current = rig->engine->getConvolver().currentSlot.load();
    // The slot is -1 until a kernel is in place, so it must be checked before it serves as an
    // index. The 64 partitions expected below are 16384 / 256.
    ASSERT_GE (current, 0);
    EXPECT_EQ (rig->engine->getConvolver().getSlot (current).numPartitions, 64);
}

// A band on mid or side mixes the channels, so each input feeds both outputs. With a mid gain of 2
// (about +6 dB), L' = (L + R) / 2 * 2 + (L - R) / 2 = 1.5 L + 0.5 R, which needs the cross paths.
// Stereo and left bands keep the channels apart, unless the global mode puts a stereo band on the
// mid.
TEST (EngineBuilder, MidOrSideBandsLoadAllFourPaths)
{
    struct Case { const char* name; int32_t placement; int midSideMode; bool fourPaths; };
    const Case cases[] = {
        { "stereo band", placementStereo, 0, false },
        { "left band", placementLeft, 0, false },
        { "mid band", placementMid, 0, true },
        { "side band", placementSide, 0, true },
        { "stereo band in mid mode", placementStereo, 1, true },
    };

    for (const auto& c : cases)
    {
        auto rig = linearPhaseRig();
        rig->snapshot.bands[0].placement = c.placement;
        rig->snapshot.global.midSideMode = c.midSideMode;
        ASSERT_TRUE (rig->waitForKernel (0)) << c.name;

        EXPECT_EQ (rig->engine->getBuilder().lastKernelUsedFourPaths(), c.fourPaths) << c.name;
        const auto& convolver = rig->engine->getConvolver();
        // The builder's flag and the slot being played are checked separately, since the flag
        // alone would not show what the convolver was given.
        EXPECT_EQ (convolver.getSlot (convolver.currentSlot.load()).trueStereo, c.fourPaths) << c.name;
    }
}

TEST (EngineBuilder, WhileLinearPhaseIsOffTheConvolverIsNeverTouched)
{
    EngineRig rig (rate, 2, 256);
    rig.snapshot.bands[0] = makeBand (bandTypeBell, 1000.0f, 6.0f);

    // Ten rounds of 30 ms span about twelve builder wakes, and each gain step of 1 dB is far over
    // the redesign limit.
    for (int i = 0; i < 10; ++i)
    {
        rig.snapshot.bands[0].gainDb = (float) i; // plenty of reasons to design, were it on
        keepPlaying (rig, 30);
    }

    const auto& convolver = rig.engine->getConvolver();
    EXPECT_EQ (rig.engine->getBuilder().getGeneration(), 0);
    EXPECT_EQ (convolver.currentSlot.load(), -1);
    EXPECT_EQ (convolver.pendingSlot.load(), -1);
    EXPECT_EQ (convolver.getSlot (0).numPartitions, 0);

    // Switched on, the first design comes promptly.
    rig.snapshot.global.linearPhase = true;
    // Also shows that the zero count above came from the switch and not from a builder that never
    // ran.
    EXPECT_TRUE (rig.waitForKernel (0));
}

TEST (EngineBuilder, PrepareAndDestructionStopTheBuilderWithin2000Ms)
{
    auto rig = linearPhaseRig (3);
    ASSERT_TRUE (rig->engine->getBuilder().isThreadRunning());

    // Keep the builder busy with full designs at Max (every band changing) while stopping it.
    for (int b = 0; b < numBands; ++b)
        rig->snapshot.bands[(size_t) b] = makeBand (bandTypeBell, 100.0f + 300.0f * (float) b, 3.0f);

    for (int round = 0; round < 3; ++round)
    {
        // Half a dB on every band exceeds the 0.02 dB limit, so each round calls for a new design;
        // the 40 ms that follow are longer than one 25 ms wake.
        for (auto& band : rig->snapshot.bands)
            band.gainDb += 0.5f;

        keepPlaying (*rig, 40);

        const auto start = std::chrono::steady_clock::now();
        // The rates run 48, 96, 48 kHz, so the first round prepares again at an unchanged rate and
        // the other two change it.
        rig->engine->prepare (round == 1 ? 96000.0 : rate, 2, 256);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
        EXPECT_LT (elapsed.count(), 2000);
        EXPECT_TRUE (rig->engine->getBuilder().isThreadRunning()) << "prepare restarts the builder";
        EXPECT_EQ (rig->engine->getBuilder().getStartPriority(), juce::Thread::Priority::low);
    }

    EXPECT_EQ (rig->engine->getBuilder().getThreadName(), juce::String ("VEK-FERRIN linear phase"));

    keepPlaying (*rig, 40);
    const auto start = std::chrono::steady_clock::now();
    // Destroys the rig and its engine, so the time measured includes stopping the builder thread.
    rig.reset();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    EXPECT_LT (elapsed.count(), 2000);
}

TEST (EngineBuilder, AfterARateChangeTheKernelIsDesignedForTheNewRate)
{
    auto rig = linearPhaseRig();
    // A narrow bell makes a wrong rate show: magnitudes designed for 48 kHz but played at 44.1 kHz
    // would centre it at 1000 * 44100 / 48000 = 919 Hz, leaving the 1 kHz tone well short of 6 dB.
    rig->snapshot.bands[0].q = 4.0f;
    ASSERT_TRUE (rig->waitForKernel (0));

    // Same resolution at another rate: new magnitudes, not the cached ones of the old rate.
    rig->engine->prepare (44100.0, 2, 256);
    // prepare was called on the engine directly, so the rig's own rate is set to match.
    rig->sampleRate = 44100.0;
    const int generation = rig->engine->getBuilder().getGeneration();
    rig->runSilence (0.01);
    ASSERT_TRUE (rig->waitForKernel (generation));

    const int length = 44100 + rig->engine->getLatencySamples();
    const auto x = sine (1000.0f, 0.1f, length, 44100.0);
    std::vector<std::vector<float>> audio { x, x };
    rig->process (audio);
    // Measures the last half second, 500 whole periods of the tone. It begins half a second after
    // the delayed onset, so the kernel's build-up is not included.
    const double gain = toneAmplitude (audio[0], length - 22050, 22050, 1000.0, 44100.0) / 0.1;
    EXPECT_NEAR (toDb (gain), 6.0, 0.05);
}
