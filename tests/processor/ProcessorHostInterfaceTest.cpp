/*
 * Exercises the processor through the interface a host uses, and reads back the engine, preset
 * manager and instance registry behind it to see what each call did. HostListener plays the host:
 * once added, it notes the latency or program in force at a notification, so a test can compare
 * how often the host was told and with what value. A latency change during playback takes two
 * steps: a processed block leaves a report pending, and the processor's timer or
 * reportPendingLatency() then delivers it. The layout helpers feed the bus and prepare tests, and
 * loadOwnState() passes a state from one processor to another. Tests that add a listener remove it
 * before either object is destroyed.
 */
#include "ProcessorTestSupport.h"

#include "processor/FactoryPresets.h"
#include "processor/InstanceRegistry.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ferrin::testing;

namespace
{
/** Records what the processor tells its host. */
struct HostListener : juce::AudioProcessorListener
{
    // Pure virtual in the base class, so it has to be here for the struct to be instantiated;
    // parameter changes play no part in these checks.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    // The value is read from the processor inside the callback, so the lists hold what a host
    // would get if it asked at that very moment. One notification can carry both flags, hence two
    // independent tests.
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            latencyReports.push_back (p->getLatencySamples());

        if (details.programChanged)
            programReports.push_back (p->getCurrentProgram());
    }

    // One entry for each notification with the latency flag set, even if the value repeats, so the
    // size counts reports as well as recording them.
    std::vector<int> latencyReports;
    std::vector<int> programReports;
};

// Describes the main pair only. That is enough for a direct call of isBusesLayoutSupported(), but
// calls that go through the framework also need an entry for the sidechain.
juce::AudioProcessor::BusesLayout makeLayout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

/** The layout as the framework passes it: one entry per bus, the sidechain included. */
juce::AudioProcessor::BusesLayout makeFullLayout (juce::AudioChannelSet in, juce::AudioChannelSet out,
                                                  juce::AudioChannelSet sidechain = juce::AudioChannelSet::disabled())
{
    auto layout = makeLayout (in, out);
    layout.inputBuses.add (sidechain);
    return layout;
}
} // namespace

TEST (ProcessorHostInterface, NewInstanceDescribesItself)
{
    FerrinProcessor processor;

    EXPECT_EQ (processor.getName(), "VEK-FERRIN");
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.countActiveBands(), 0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_GT (processor.instanceId, 0);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");
    // Kept parameters do not tie the processor to a program: the case table further down changes
    // "output" on program 2 and still expects program 2.
    EXPECT_EQ (processor.presetManager.keptIds.size(), 28);
    EXPECT_EQ (processor.presetManager.keptIds[0], "output");
    EXPECT_EQ (processor.presetManager.keptIds[27], "b24_solo");

    // Engine prepared at construction: 48 kHz, stereo, 1024.
    EXPECT_EQ (processor.engine.getSampleRate(), 48000.0);
    EXPECT_EQ (processor.engine.getNumChannels(), 2);
    EXPECT_EQ (processor.engine.getMaxBlockSize(), 1024);

    // Asserted, not just expected: getBus() returns null for an index that does not exist, and the
    // lines below dereference its result.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // The sidechain starts switched off but has a stereo default, which is the layout it takes
    // when it is enabled without naming another.
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (ProcessorHostInterface, ProgramsAreTheFactoryPresets)
{
    FerrinProcessor processor;
    // A separately built list supplies the expected names. Program numbers are indices into it:
    // program 5 is presets[5], and program 22, the last of 23, is presets.back().
    const auto presets = makeFactoryPresets();

    ASSERT_EQ (processor.getNumPrograms(), 23);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (22), presets.back().name);
    // An index just below or just past the list gives an empty name and is not clamped to the
    // nearest program.
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (23), "");

    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), presets[5].name);
    EXPECT_GT (processor.countActiveBands(), 0);
    // The current program follows the factory preset in use, so that the host can choose
    // "Default" (program 0) again afterwards.
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    // Factory names are fixed: the rename is accepted silently and has no effect.
    processor.changeProgramName (5, "Renamed");
    EXPECT_EQ (processor.getProgramName (5), presets[5].name);

    // Both calls must be ignored. Clamping would show up here, since 23 would land on program 22
    // and -1 on program 0, while the name has to stay that of program 5.
    processor.setCurrentProgram (23);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), presets[5].name);

    // The active band count falls from above zero to zero, which proves that program 0 was really
    // applied and not merely reported.
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.countActiveBands(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

namespace
{
/** Loads a state of band 6 alone, on no factory preset unless named after one. */
void loadOwnState (FerrinProcessor& processor, const juce::String& presetName = "My take")
{
    // A second processor writes the state, so the one under test sees nothing but
    // setStateInformation() and none of the edits that led to the state.
    FerrinProcessor other;
    setBandPlain (other, 5, "on", 1.0f);
    // Sets the name without applying the preset. With "Pop Air" the state therefore carries the
    // name of program 3 but default values plus band 6, and the expected answer is still 3.
    other.presetManager.setCurrentPresetName (presetName);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
}
} // namespace

TEST (ProcessorHostInterface, TheCurrentProgramIsAFactoryPresetOnlyWhileItIsUnchanged)
{
    // The VST3 wrapper applies the program a host chooses only when it differs from the current
    // one: on anything but an unchanged factory preset the answer must match no program (-1), or
    // choosing that program would do nothing.
    struct Case
    {
        const char* name;
        std::function<void (FerrinProcessor&)> action;
        // Index into the program list, or -1 where no program may match.
        int expected;
    };

    // Each action runs on a fresh processor and leaves it in the situation its name describes.
    // Note the undo of program 7: it expects -1 and not 0, although the processor started out on
    // "Default". A kept parameter such as "output" is the one kind of edit that leaves the program
    // in place.
    const Case cases[] = {
        { "a new instance", [] (FerrinProcessor&) {}, 0 },
        { "a program", [] (FerrinProcessor& p) { p.setCurrentProgram (7); }, 7 },
        { "an edit on \"Default\"", [] (FerrinProcessor& p) { setBandPlain (p, 0, "on", 1.0f); }, -1 },
        { "an edit on a program", [] (FerrinProcessor& p) { p.setCurrentProgram (3); setBandPlain (p, 2, "gain", 5.0f); }, -1 },
        { "an undo of a program",
          [] (FerrinProcessor& p) { p.historyClock = [] { return 1000.0; }; p.setCurrentProgram (7); p.undo(); }, -1 },
        { "an undo back onto a program",
          [] (FerrinProcessor& p)
          {
              double now = 1000.0;
              // The clock refers to a local of this lambda, while the processor lives on until the
              // end of the loop body. It has to be reset before the lambda returns, or a later
              // history step would read a dead variable.
              p.historyClock = [&now] { return now; };
              p.setCurrentProgram (4);
              // Time moves on between the program and the edit. The single undo that follows takes
              // back only the gain and so lands on program 4 again.
              now = 2000.0;
              setParameterNotifyingHost (*p.parameters.getParameter ("b3_gain"), 5.0f);
              p.undo();
              p.historyClock = nullptr;
          },
          4 },
        { "a kept parameter changed on a program", [] (FerrinProcessor& p) { p.setCurrentProgram (2); setPlain (p, "output", 4.0f); }, 2 },
        { "a preset file", [] (FerrinProcessor& p)
          {
              // The file is deleted when this object goes out of scope, so writing and loading
              // both have to happen inside the lambda.
              const juce::TemporaryFile file (".vekp");
              juce::XmlElement preset ("VEKPRESET");
              auto* value = preset.createNewChildElement ("P");
              value->setAttribute ("id", "b4_on");
              value->setAttribute ("v", 1.0);
              // A fatal assertion leaves only the function it stands in. Here that is the lambda,
              // so the loop below still goes on to compare the program.
              ASSERT_TRUE (preset.writeTo (file.getFile()));
              ASSERT_TRUE (p.presetManager.loadPresetFile (file.getFile()));
          },
          -1 },
        // A VST3 host sets its program display from the answer right after restoring a project,
        // and the wrapper applies that answer when it differs from the next one: until anything
        // changes, an index of the list, the program the state was made from or "Default".
        { "a state of its own", [] (FerrinProcessor& p) { loadOwnState (p); }, 0 },
        { "a state made from a program and changed since", [] (FerrinProcessor& p) { loadOwnState (p, "Pop Air"); }, 3 },
        { "an edit after a state of its own", [] (FerrinProcessor& p) { loadOwnState (p); setBandPlain (p, 7, "on", 1.0f); }, -1 },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case keeps undo history, preset name and parameter values from
        // leaking into the next one.
        FerrinProcessor processor;
        c.action (processor);
        EXPECT_EQ (processor.getCurrentProgram(), c.expected) << c.name;
    }
}

TEST (ProcessorHostInterface, TheHostHearsOfAProgramChosenInTheEditor)
{
    FerrinProcessor processor;
    HostListener host;
    processor.addListener (&host);

    double now = 1000.0;
    // The test sets the time itself, so that the preset, the edit and the later program choice lie
    // 1000 apart however fast the machine runs.
    processor.historyClock = [&now] { return now; };

    // The editor's preset menu or arrows, then an edit, which is on no program and cannot be
    // shown, and its undo, which lands on the program again.
    processor.presetManager.applyFactoryPreset (6);
    now = 2000.0;
    setParameterNotifyingHost (*processor.parameters.getParameter ("b1_gain"), 3.0f);
    processor.undo();

    // A host choosing a program knows what it chose.
    now = 3000.0;
    processor.setCurrentProgram (3);

    // The listener is declared after the processor and is therefore destroyed first; it must be
    // taken off the list before that happens.
    processor.removeListener (&host);
    processor.historyClock = nullptr;
    // The first 6 comes from the preset chosen in the editor and the second from the undo back
    // onto it. The edit in between (-1) and the host's own choice of program 3 add nothing.
    EXPECT_EQ (host.programReports, (std::vector<int> { 6, 6 }));
}

TEST (ProcessorHostInterface, ReportedLatencyFollowsModeResolutionAndRate)
{
    struct Case
    {
        double rate;
        int phase;
        int resolution;
        int latency;
    };

    // With phase 1 the rows fit 256 plus a length that starts at 1024 and doubles with each
    // resolution step: at 48 kHz resolution 0 gives 256 + 1024 = 1280 and resolution 2 gives 256 +
    // 4096 = 4352. The length also doubles at 96 kHz and again at 192 kHz, but stops at 8192, so
    // 192 kHz with resolution 2 stays at 8448. With phase 0 the latency is 0 whatever the rest
    // says.
    const Case cases[] = {
        { 44100, 1, 2, 4352 },  { 48000, 1, 2, 4352 },  { 96000, 1, 2, 8448 },  { 192000, 1, 2, 8448 },
        { 96000, 1, 0, 2304 },  { 48000, 1, 0, 1280 },  { 48000, 1, 1, 2304 },  { 48000, 1, 3, 8448 },
        { 176400, 1, 3, 8448 }, { 44100, 1, 0, 1280 },  { 192000, 1, 0, 4352 }, { 44100, 0, 2, 0 },
        { 48000, 0, 3, 0 },     { 96000, 0, 2, 0 },     { 192000, 0, 0, 0 },
    };

    FerrinProcessor processor;
    HostListener host;
    processor.addListener (&host);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, phase " + juce::String (c.phase) + ", resolution "
                      + juce::String (c.resolution));
        setPlain (processor, "phase", (float) c.phase);
        setPlain (processor, "lpres", (float) c.resolution);
        // Cleared after the parameters are set, so that the count below covers prepareToPlay()
        // alone.
        host.latencyReports.clear();
        // Rows depend on their predecessor. The first goes from 0 to 4352 and expects one report;
        // the second stays at 4352 and expects none.
        const int before = processor.getLatencySamples();

        processor.prepareToPlay (c.rate, 512);

        EXPECT_EQ (processor.getLatencySamples(), c.latency);
        // The figure given to the host and the engine's own must agree, or the host would
        // compensate for the wrong delay.
        EXPECT_EQ (processor.engine.getLatencySamples(), c.latency);
        // The host hears of it only when it changed.
        EXPECT_EQ (host.latencyReports.size(), before == c.latency ? 0u : 1u);
    }

    processor.removeListener (&host);
}

TEST (ProcessorHostInterface, PhaseSwitchDuringPlaybackReachesTheHostAsynchronously)
{
    FerrinProcessor processor;
    HostListener host;
    processor.addListener (&host);
    processor.prepareToPlay (48000, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    process (processor, buffer);
    // Flushes whatever construction and preparation may have queued, so that the checks below
    // start from a settled latency of 0.
    pumpMessages();
    ASSERT_EQ (processor.getLatencySamples(), 0);

    setPlain (processor, "phase", 1.0f);
    process (processor, buffer);

    // The audio thread only asks; the report comes from the message thread, by the processor's
    // own timer, with nobody else calling anything. (The generous wait is for loaded machines.)
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.isLatencyReportPending());
    // Another block while the report is still pending must not lead to a second one; the size
    // check below expects exactly 1.
    process (processor, buffer);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! host.latencyReports.empty(); }, 2000));
    EXPECT_FALSE (processor.isLatencyReportPending());
    EXPECT_EQ (processor.getLatencySamples(), 4352);
    // Asserted because back() on an empty vector is undefined.
    ASSERT_EQ (host.latencyReports.size(), 1u);
    EXPECT_EQ (host.latencyReports.back(), 4352);

    setPlain (processor, "lpres", 3.0f);
    process (processor, buffer);
    // Delivers the pending report at once, without waiting for the timer. Resolution 3 at 48 kHz
    // gives 256 + 8192 = 8448.
    processor.reportPendingLatency();
    EXPECT_EQ (processor.getLatencySamples(), 8448);

    setPlain (processor, "phase", 0.0f);
    process (processor, buffer);
    processor.reportPendingLatency();
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // Three in total since the listener was added: 4352, 8448 and 0.
    EXPECT_EQ (host.latencyReports.size(), 3u);

    // In zero latency the resolution does not matter: nothing to report.
    setPlain (processor, "lpres", 0.0f);
    process (processor, buffer);
    EXPECT_FALSE (processor.isLatencyReportPending());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.removeListener (&host);
}

TEST (ProcessorHostInterface, DestroyingWithAQueuedLatencyReportIsSafe)
{
    HostListener host;

    {
        FerrinProcessor processor;
        processor.addListener (&host);
        processor.prepareToPlay (48000, 256);
        setPlain (processor, "phase", 1.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        process (processor, buffer);
        // The scenario depends on this: without a report outstanding, the destructor at the end of
        // the scope would have nothing to deal with.
        ASSERT_TRUE (processor.isLatencyReportPending());
        processor.removeListener (&host);
    }

    // Long enough for a few rounds of the processor's timer, had it outlived the processor.
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_TRUE (host.latencyReports.empty());
}

TEST (ProcessorHostInterface, BusLayoutRule)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // Varies the sidechain over a stereo main pair that is accepted by itself, so a refusal can
    // only come from the sidechain.
    auto withSidechain = [] (Set sidechain)
    {
        auto layout = makeLayout (Set::stereo(), Set::stereo());
        layout.inputBuses.add (sidechain);
        return layout;
    };

    // The rule behind the table: main input and output must be the same, and either mono or
    // stereo. The sidechain may be disabled, mono or stereo, and need not match the main pair.
    const Case cases[] = {
        { "mono/mono", makeLayout (Set::mono(), Set::mono()), true },
        { "stereo/stereo", makeLayout (Set::stereo(), Set::stereo()), true },
        { "mono/stereo", makeLayout (Set::mono(), Set::stereo()), false },
        { "stereo/mono", makeLayout (Set::stereo(), Set::mono()), false },
        { "5.1/5.1", makeLayout (Set::create5point1(), Set::create5point1()), false },
        { "no main buses", juce::AudioProcessor::BusesLayout(), false },
        { "disabled main buses", makeLayout (Set::disabled(), Set::disabled()), false },
        { "sidechain disabled", withSidechain (Set::disabled()), true },
        { "sidechain mono", withSidechain (Set::mono()), true },
        { "sidechain stereo", withSidechain (Set::stereo()), true },
        { "sidechain 5.1", withSidechain (Set::create5point1()), false },
    };

    FerrinProcessor processor;

    for (const auto& c : cases)
    {
        // The direct call has to cope with incomplete layouts too: some cases have no sidechain
        // entry, and "no main buses" has no entries at all.
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;

        // Through the framework, which first insists on one entry per bus.
        auto full = c.layout;

        // Completes the cases that hold only the main pair. Those from withSidechain() already
        // have two inputs, and the empty layout keeps none and so skips the framework check.
        if (full.inputBuses.size() == 1 && full.outputBuses.size() == 1)
            full.inputBuses.add (Set::disabled());

        if (full.inputBuses.size() == 2)
            EXPECT_EQ (processor.checkBusesLayoutSupported (full), c.accepted) << c.what;
    }

    // A refused layout leaves the current one in place.
    EXPECT_FALSE (processor.setBusesLayout (makeFullLayout (Set::mono(), Set::stereo())));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    // Main and sidechain are both mono here, so the input total is 1 + 1 = 2 while the main output
    // has one channel.
    EXPECT_TRUE (processor.setBusesLayout (makeFullLayout (Set::mono(), Set::mono(), Set::mono())));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
}

TEST (ProcessorHostInterface, PrepareClampsChannelsAndBlockSize)
{
    FerrinProcessor processor;

    // A block size of 8 is raised to the engine's minimum of 16, while the sample rate passes
    // through unchanged.
    processor.prepareToPlay (44100, 8);
    EXPECT_EQ (processor.engine.getMaxBlockSize(), 16);
    EXPECT_EQ (processor.engine.getNumChannels(), 2);
    EXPECT_EQ (processor.engine.getSampleRate(), 44100.0);

    // The engine's channel count follows the main bus, so the mono layout has to be in place
    // before the next prepareToPlay().
    ASSERT_TRUE (processor.setBusesLayout (makeFullLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    processor.prepareToPlay (96000, 4096);
    EXPECT_EQ (processor.engine.getNumChannels(), 1);
    EXPECT_EQ (processor.engine.getMaxBlockSize(), 4096);
}

TEST (ProcessorHostInterface, CountActiveBandsCountsOnOnly)
{
    FerrinProcessor processor;
    setBandPlain (processor, 0, "on", 1.0f);
    setBandPlain (processor, 5, "on", 1.0f);
    // Band index 5 is on and bypassed and still counts. Index 7 is bypassed but never switched on
    // and does not, which makes the total 2.
    setBandPlain (processor, 5, "byp", 1.0f);
    setBandPlain (processor, 7, "byp", 1.0f);
    EXPECT_EQ (processor.countActiveBands(), 2);
}

TEST (ProcessorHostInterface, InstanceNamesFollowTheUserAndTheHost)
{
    FerrinProcessor processor;
    // The fallback name, captured at run time because the test leaves open which number follows
    // the prefix.
    const auto numbered = processor.getInstanceDisplayName();
    EXPECT_TRUE (numbered.startsWith ("VEK-FERRIN ")) << numbered;

    juce::AudioProcessor::TrackProperties track;
    track.name = "Lead Vox";
    // The track name given by the host replaces the numbered fallback, as long as the user has set
    // no name.
    processor.updateTrackProperties (track);
    EXPECT_EQ (processor.getInstanceDisplayName(), "Lead Vox");

    // A name set by the user wins over the host's track name, which is still "Lead Vox" at this
    // point.
    processor.setInstanceName ("Double");
    EXPECT_EQ (processor.getInstanceDisplayName(), "Double");
    EXPECT_EQ (processor.getInstanceName(), "Double");

    // Both sources have to be emptied before the fallback returns. Clearing the user's name alone
    // would bring the track name back into play.
    processor.setInstanceName ({});
    processor.updateTrackProperties ({});
    EXPECT_EQ (processor.getInstanceDisplayName(), numbered);

    // The registry reaches the same name through the callback it was given.
    auto& registry = instanceRegistry();
    // Held for the whole walk, so no instance can join or leave while entries are read. The name
    // callback runs under the lock as well; juce::CriticalSection is re-entrant, so it may take
    // the same lock on this thread.
    const juce::ScopedLock lock (registry.lock);
    bool found = false;

    for (const auto& entry : registry.entries)
        if (entry.id == processor.instanceId)
        {
            found = true;
            // The entry points at the engine inside the processor instead of owning one, so it
            // must not outlive the processor.
            EXPECT_EQ (entry.engine, &processor.engine);
            EXPECT_EQ (entry.nameCallback(), numbered);
        }

    EXPECT_TRUE (found);
}

TEST (ProcessorHostInterface, DestroyedInstanceLeavesTheRegistry)
{
    // Kept outside the scope because the id is needed for the lookup after its processor is gone.
    int32_t id = 0;

    {
        FerrinProcessor processor;
        id = processor.instanceId;
        EXPECT_GT (findDisplayNumber (instanceRegistry(), id), 0);
    }

    // Display numbers start above 0, which leaves 0 to mean that the id is not registered.
    EXPECT_EQ (findDisplayNumber (instanceRegistry(), id), 0);
}

TEST (ProcessorHostInterface, StateRoundTripKeepsValuesAndNames)
{
    FerrinProcessor source;
    setBandPlain (source, 2, "on", 1.0f);
    setBandPlain (source, 2, "gain", -4.5f);
    setBandPlain (source, 2, "freq", 3210.0f);
    setPlain (source, "scale", 150.0f);
    source.setInstanceName ("Backing");
    source.presetManager.setCurrentPresetName ("My Preset");

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    // JUCE wraps the XML in a 4-byte marker, a 4-byte little-endian length and a closing zero
    // byte. Those 9 bytes are not part of the length field: a blob of 1009 bytes would state 1000.
    // Asserted first, since the next two lines read the header directly.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), blob.getSize() - 9);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VEKFERRIN");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "My Preset");
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.0.0");
    EXPECT_EQ (xml->getStringAttribute ("format"), "2");
    EXPECT_EQ (xml->getStringAttribute ("iname"), "Backing");
    // One child element per parameter, including those still at their defaults; the loop below
    // compares the same 390.
    EXPECT_EQ (xml->getNumChildElements(), 390);

    FerrinProcessor target;
    // Gives the target a value that the source does not have, so the comparison fails if loading
    // leaves existing values alone.
    setPlain (target, "output", 6.0f);
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    // Compares normalised values by position, which works because both processors create their
    // parameters in the same order.
    for (int i = 0; i < 390; ++i)
        EXPECT_FLOAT_EQ (target.getParameters()[i]->getValue(), source.getParameters()[i]->getValue()) << i;

    EXPECT_EQ (target.getInstanceName(), "Backing");
    EXPECT_EQ (target.presetManager.getCurrentPresetName(), "My Preset");
    // "scale" is a percentage and the engine takes a factor: 150 / 100 = 1.5. This shows that the
    // loaded value also reaches the engine parameters.
    EXPECT_FLOAT_EQ (target.makeEngineParameters().global.gainScale, 1.5f);
}

TEST (ProcessorHostInterface, StateLoadIgnoresForeignBlobsAndFillsMissingParameters)
{
    FerrinProcessor processor;
    // Two values away from their defaults serve as markers: a rejected blob must leave both alone,
    // while the partial state further down must reset both.
    setPlain (processor, "output", 6.0f);
    setBandPlain (processor, 0, "on", 1.0f);

    const auto load = [&processor] (const juce::XmlElement& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    };

    // Another product's state and broken blobs change nothing.
    load (juce::XmlElement ("OTHERPLUGIN"));
    const char junk[] = "VC2!\0\0\0\0garbage";
    // Eight bytes cover the marker and the length field and no text at all. The next call passes
    // the whole array, where the length field says 0 although other bytes follow.
    processor.setStateInformation (junk, 8);
    processor.setStateInformation (junk, (int) sizeof (junk));
    processor.setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (getPlain (processor, "output"), 6.0f);
    EXPECT_EQ (processor.countActiveBands(), 1);

    // A state with only some parameters: the rest come back at their defaults.
    juce::XmlElement partial ("vekferrin");
    // Marks the state as the current layout, so the value below is taken as it stands and not
    // converted.
    partial.setAttribute ("format", 2);
    partial.setAttribute ("version", "2.0.0");
    auto* param = partial.createNewChildElement ("PARAM");
    param->setAttribute ("id", "b4_gain");
    param->setAttribute ("value", 7.5);
    load (partial);

    // Missing parameters go to their defaults and do not keep what the processor had: "output"
    // drops from 6 to 0 and the first band is off again.
    EXPECT_FLOAT_EQ (getPlain (processor, "output"), 0.0f);
    EXPECT_EQ (processor.countActiveBands(), 0);
    // The value passes through the normalised 0 to 1 range on its way in, so it is compared with a
    // small tolerance.
    EXPECT_NEAR (getPlain (processor, "b4_gain"), 7.5f, 1.0e-4f);
    // The partial state names no preset, and the name falls back to "Default".
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    // The state was loaded under a lower-case tag, so the tag is matched regardless of case;
    // saving again writes the upper-case form.
    EXPECT_EQ (xml->getTagName(), "VEKFERRIN");
}

TEST (ProcessorHostInterface, StateOfTheOlderLayoutIsConvertedOnLoad)
{
    // Both blobs hold the same four parameters and differ only in the version and format
    // attributes, so any difference after loading comes from the conversion.
    const auto makeBlob = [] (bool current)
    {
        return stateBlob (juce::String ("<VEKFERRIN ") + (current ? "version=\"2.0.0\" format=\"2\">" : "version=\"1.4.0\">")
                          + paramsXml ({ { "b1_on", "1" }, { "b1_type", "3" }, { "b1_slope", "1" }, { "ms", "1" } })
                          + "</VEKFERRIN>");
    };

    FerrinProcessor processor;

    const auto old = makeBlob (false);
    processor.setStateInformation (old.getData(), (int) old.getSize());
    // Slope 1 in the older layout becomes 3 in the current one.
    EXPECT_EQ (getPlain (processor, "b1_slope"), 3.0f); // old 24 dB/oct cut
    EXPECT_EQ (getPlain (processor, "b1_st"), 3.0f);    // old global MID
    // The global setting has moved into the band's own "st", so it is cleared here and does not
    // apply twice.
    EXPECT_EQ (getPlain (processor, "ms"), 0.0f);

    const auto current = makeBlob (true);
    // Loaded into the same processor, so the converted values must be replaced: slope and "ms" are
    // taken literally, and "b1_st", which the blob does not mention, returns from 3 to its default
    // of 0.
    processor.setStateInformation (current.getData(), (int) current.getSize());
    EXPECT_EQ (getPlain (processor, "b1_slope"), 1.0f);
    EXPECT_EQ (getPlain (processor, "b1_st"), 0.0f);
    EXPECT_EQ (getPlain (processor, "ms"), 1.0f);
}
