#include "processor/FerrinProcessor.h"

#include "processor/FactoryPresets.h"
#include "processor/InstanceNames.h"
#include "processor/InstanceRegistry.h"
#include "processor/StateConversion.h"

#include <cmath>

namespace
{
constexpr double initialSampleRate = 48000.0;
constexpr int initialChannels = 2;
constexpr int initialBlockSize = 1024;
constexpr int minimumBlockSize = 16;

// How often the message thread looks for a latency the audio thread found changed.
constexpr int latencyPollMs = 10;

/** Nearest index of a choice value, kept inside the choice list; halves go to the even
    neighbour, as roundToInt does. A garbage value (NaN) becomes the first entry. */
int32_t choiceIndex (float value, int numChoices) noexcept
{
    // Written as a negated comparison because every comparison with NaN is false: NaN and negative
    // values both end here.
    if (! (value >= 0.0f))
        return 0;

    // The cap at 1000 comes before rounding, since a huge float would not fit an int. With 8
    // choices, 2.5 becomes 2, 3.5 becomes 4 and 50 becomes 7.
    return (int32_t) juce::jmin (juce::roundToInt (juce::jmin (value, 1000.0f)), numChoices - 1);
}

// Relaxed loads are enough because each value is read on its own and no other data depends on it.
// NaN counts as off.
bool isOn (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed) > 0.5f;
}

float plain (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}
} // namespace

//==============================================================================
FerrinProcessor::FerrinProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      Vst3BlockGuard (static_cast<juce::AudioProcessor&> (*this)),
      parameters (*this, nullptr, juce::Identifier (ferrinStateType), createParameterLayout()),
      presetManager (parameters, makeFactoryPresets())
{
    takeParameterPointers();
    configurePresetManager();

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    watchParameterGroups (true);

    engine.prepare (initialSampleRate, initialChannels, initialBlockSize);
    hostBypass.prepare (initialSampleRate, initialBlockSize);

    instanceId = registerInstance (instanceRegistry(), &engine, [this] { return getInstanceDisplayName(); });
    startTimer (latencyPollMs);
}

FerrinProcessor::~FerrinProcessor()
{
    // First step of the teardown, so no other instance can reach the engine or ask for the name
    // while the rest is being dismantled.
    unregisterInstance (instanceRegistry(), instanceId);
    stopTimer();

    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    watchParameterGroups (false);
}

// Attaches or detaches the change marks with one shared walk over the ids, so whatever was added
// in the constructor is removed in the destructor.
void FerrinProcessor::watchParameterGroups (bool watch)
{
    for (int group = 0; group <= globalGroup; ++group)
    {
        changeMarks[(size_t) group].marks = &changedGroups;
        // Group 3 gets bit value 8. The mask is 32 bits wide, so globalGroup must stay below 32.
        changeMarks[(size_t) group].bit = 1u << group;
    }

    const auto follow = [&] (const juce::String& id, int group)
    {
        if (watch)
            parameters.addParameterListener (id, &changeMarks[(size_t) group]);
        else
            parameters.removeParameterListener (id, &changeMarks[(size_t) group]);
    };

    // A band parameter whose suffix is absent from this list would never mark its band, and
    // processBlock would keep using its old value.
    for (int b = 0; b < numParameterBands; ++b)
        for (const auto* suffix : bandParameterSuffixes)
            follow (bandParameterId (b, suffix), b);

    for (const auto* id : globalParameterIds)
        follow (id, globalGroup);
}

// Caches the raw value pointers so the audio thread never looks up an id string. The suffix order
// defines the index k, so it has to agree with the bandParam constants used in readBand; the
// global ids and globalParam constants are tied in the same way.
void FerrinProcessor::takeParameterPointers()
{
    for (int b = 0; b < numParameterBands; ++b)
        for (int k = 0; k < numBandParameters; ++k)
        {
            bandParameterValues[b][k] = parameters.getRawParameterValue (bandParameterId (b, bandParameterSuffixes[(size_t) k]));
            jassert (bandParameterValues[b][k] != nullptr);
        }

    for (int g = 0; g < numGlobalParameters; ++g)
    {
        globalParameterValues[g] = parameters.getRawParameterValue (globalParameterIds[(size_t) g]);
        jassert (globalParameterValues[g] != nullptr);
    }
}

void FerrinProcessor::configurePresetManager()
{
    // What the user sets for the session, not for the sound: presets never touch these.
    presetManager.keptIds = { "output", "ms", "phase", "lpres" };

    for (int b = 0; b < numParameterBands; ++b)
        presetManager.keptIds.add (bandParameterId (b, "solo"));

    // The preset name is read by hosts saving on their own thread: guard it with the history.
    presetManager.currentNameLock = &historyLock;

    // A preset plays only once it is whole, and the host's program display follows one chosen
    // in the editor.
    presetManager.parameterBatch = &parameterBatch;
    presetManager.onPresetApplied = [this] { showProgramToHost(); };

    // Preset files carry their format, and files of the older layout are converted once loaded.
    presetManager.onSave = [] (juce::XmlElement& preset) { stampPresetFormat (preset); };
    presetManager.onLoad = [this] (const juce::XmlElement& preset) { convertLoadedPreset (*this, preset); };
}

//==============================================================================
const juce::String FerrinProcessor::getName() const
{
    return ferrinProductName;
}

// Works from the requested settings alone, so prepareToPlay can report a latency before any block
// has run. Without linear phase the answer is 0.
int FerrinProcessor::latencyForSnapshot (const ferrin::EngineSnapshot& snapshot, double sampleRate) noexcept
{
    if (! snapshot.global.linearPhase)
        return 0;

    return ferrin::Engine::latencyFor (sampleRate, snapshot.global.linearPhaseResolution);
}

void FerrinProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int channels = getMainBusNumOutputChannels();

    engine.prepare (sampleRate, juce::jmax (channels, 1), juce::jmax (maximumExpectedSamplesPerBlock, minimumBlockSize));
    hostBypass.prepare (sampleRate, juce::jmax (maximumExpectedSamplesPerBlock, minimumBlockSize));

    const auto snapshot = makeEngineParameters();
    engine.setParameters (snapshot);

    // Not a real-time call: the first block plays through a kernel for these settings, also
    // when the host switches into linear phase right away.
    engine.designKernelNow();

    // setLatencySamples tells the host only when the value changed.
    setLatencySamples (latencyForSnapshot (snapshot, engine.getSampleRate()));
}

void FerrinProcessor::releaseResources() {}

void FerrinProcessor::reset()
{
    engine.clearSignal();
    hostBypass.reset();
}

void FerrinProcessor::timerCallback()
{
    reportPendingLatency();
}

// Clearing the flag before reading the latency means a change arriving in between raises it again
// and is handled by the next poll instead of being lost.
void FerrinProcessor::reportPendingLatency()
{
    if (! latencyReportWanted.exchange (false))
        return;

    const int latency = engine.getLatencySamples();

    // The latency may have returned to the reported value since the flag was raised; then there is
    // nothing to tell.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

bool FerrinProcessor::isLatencyReportPending() const noexcept
{
    return latencyReportWanted.load();
}

//==============================================================================
void FerrinProcessor::readBand (int b, ferrin::BandSettings& band) const noexcept
{
    const auto& values = bandParameterValues[b];

    // Two switches decide: a band that is on but bypassed is passed to the engine as inactive.
    band.active = isOn (values[bandParamOn]) && ! isOn (values[bandParamBypass]);
    // The second argument is the number of choices, so 8 limits the index to 0 to 7. It must match
    // the length of the parameter's list.
    band.type = choiceIndex (plain (values[bandParamType]), 8);
    band.frequencyHz = plain (values[bandParamFreq]);
    band.gainDb = plain (values[bandParamGain]);
    band.q = plain (values[bandParamQ]);
    band.slopeIndex = choiceIndex (plain (values[bandParamSlope]), 8);
    band.placement = choiceIndex (plain (values[bandParamPlacement]), 5);
    band.dynamic = isOn (values[bandParamDynamic]);
    band.solo = isOn (values[bandParamSolo]);
    band.thresholdDb = plain (values[bandParamThreshold]);
    band.rangeDb = plain (values[bandParamRange]);
    band.attackMs = plain (values[bandParamAttack]);
    band.releaseMs = plain (values[bandParamRelease]);
    band.autoThreshold = isOn (values[bandParamAutoThreshold]);
    band.externalSidechain = isOn (values[bandParamSidechain]);
}

void FerrinProcessor::readGlobals (ferrin::GlobalSettings& global) const noexcept
{
    global.autoGain = isOn (globalParameterValues[globalParamAutoGain]);
    global.midSideMode = choiceIndex (plain (globalParameterValues[globalParamMidSide]), 3);
    global.outputDb = plain (globalParameterValues[globalParamOutput]);
    // The parameter is a percentage: 100 becomes 1.0 and 50 becomes 0.5.
    global.gainScale = plain (globalParameterValues[globalParamScale]) / 100.0f;
    global.linearPhase = isOn (globalParameterValues[globalParamPhase]);
    global.linearPhaseResolution = choiceIndex (plain (globalParameterValues[globalParamResolution]), 4);
}

// Reads every group regardless of marks. Each value is loaded separately, so a change made during
// the read may appear in part of the snapshot.
ferrin::EngineSnapshot FerrinProcessor::makeEngineParameters() const noexcept
{
    ferrin::EngineSnapshot snapshot;

    for (int b = 0; b < numParameterBands; ++b)
        readBand (b, snapshot.bands[b]);

    readGlobals (snapshot.global);
    return snapshot;
}

void FerrinProcessor::updateBlockSnapshot() noexcept
{
    // While a whole setting is being written (a preset, an undo step, a state) the block keeps
    // the last one: the marks stay set, and the first block after it reads everything it changed.
    uint32_t ticket = 0;

    if (! parameterBatch.beginRead (ticket))
        return;

    // Taking the marks before reading: a change that lands meanwhile marks its group again and
    // is read by the next block at the latest, as when every value was read every block.
    const uint32_t changed = changedGroups.exchange (0, std::memory_order_acq_rel);

    if (changed == 0)
        return;

    auto next = blockSnapshot;

    for (int b = 0; b < numParameterBands; ++b)
        if ((changed & (1u << b)) != 0)
            readBand (b, next.bands[b]);

    if ((changed & (1u << globalGroup)) != 0)
        readGlobals (next.global);

    // A batch that began while we read may have handed us part of its setting: drop the lot.
    if (! parameterBatch.endRead (ticket))
    {
        changedGroups.fetch_or (changed, std::memory_order_acq_rel);
        return;
    }

    blockSnapshot = next;
}

void FerrinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();

    // Hosts may hand over fewer channels than the layout promises: never index past the buffer.
    for (int channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), bufferChannels); ++channel)
        buffer.clear (channel, 0, numSamples);

    const int mainChannels = juce::jmin (getMainBusNumOutputChannels(), bufferChannels, ferrin::Engine::maxChannels);

    if (mainChannels <= 0 || numSamples <= 0)
        return;

    // A host that breaks its promised block size gets its block in parts the bypass delay holds.
    if (numSamples > hostBypass.getLongestBlock())
    {
        for (int start = 0; start < numSamples; start += hostBypass.getLongestBlock())
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), bufferChannels, start,
                                           juce::jmin (hostBypass.getLongestBlock(), numSamples - start));
            processBlock (part, midi);
        }

        return;
    }

    hostBypass.keepInput (buffer, juce::jmin (mainChannels, engine.getNumChannels()), numSamples);

    updateBlockSnapshot();
    engine.setParameters (blockSnapshot);

    const float* sidechain[ferrin::Engine::maxChannels] = { nullptr, nullptr };
    int sidechainCount = 0;

    if (getBusCount (true) >= 2)
    {
        if (auto* bus = getBus (true, 1); bus != nullptr && bus->isEnabled())
        {
            const int offset = getChannelIndexInProcessBlockBuffer (true, 1, 0);
            const int available = juce::jmax (0, bufferChannels - offset);
            sidechainCount = juce::jmin (bus->getNumberOfChannels(), available, ferrin::Engine::maxChannels);

            for (int i = 0; i < sidechainCount; ++i)
                sidechain[i] = buffer.getReadPointer (offset + i);
        }
    }

    const int channels = juce::jmin (mainChannels, engine.getNumChannels());

    if (channels > 0)
    {
        float* main[ferrin::Engine::maxChannels] = { nullptr, nullptr };

        for (int i = 0; i < channels; ++i)
            main[i] = buffer.getWritePointer (i);

        engine.syncPhaseMode();

        // Rendering offline, a block gets the kernel its settings need before it is processed,
        // so that every change lands at its block and every render comes out the same.
        if (isNonRealtime() && engine.getCurrentSnapshot().global.linearPhase)
            engine.designKernelNow();

        engine.setSidechain (sidechainCount > 0 ? sidechain : nullptr, sidechainCount);

        if (engine.getCurrentSnapshot().global.linearPhase)
            engine.processLinearPhase (main, channels, numSamples);
        else
            engine.processZeroLatency (main, channels, numSamples);

        engine.publishMeters();

        // The pointers belong to this block only.
        engine.setSidechain (nullptr, 0);
    }

    // Asked again with every block until the message thread has told the host.
    if (engine.getLatencySamples() != getLatencySamples())
        latencyReportWanted.store (true);

    hostBypass.mix (buffer, juce::jmin (mainChannels, engine.getNumChannels()), numSamples, processingBypassed,
                    getLatencySamples());
}

void FerrinProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Processing goes on while bypassed, so that leaving the bypass fades into a warm signal.
    const juce::ScopedValueSetter<bool> bypassing (processingBypassed, true);
    processBlock (buffer, midi);
}

// Looks at the on switch alone, so a bypassed band is still counted.
int FerrinProcessor::countActiveBands() const noexcept
{
    int count = 0;

    for (const auto& band : bandParameterValues)
        if (isOn (band[bandParamOn]))
            ++count;

    return count;
}

//==============================================================================
double FerrinProcessor::getTailLengthSeconds() const { return 0.0; }
bool FerrinProcessor::acceptsMidi() const { return false; }
bool FerrinProcessor::producesMidi() const { return false; }

// createEditor lives with the editor (editor/CreateEditor.cpp).
bool FerrinProcessor::hasEditor() const { return true; }

//==============================================================================
int FerrinProcessor::getNumPrograms()
{
    return presetManager.getNumFactoryPresets();
}

namespace
{
// True while the host is choosing a program: it knows what it chose.
thread_local bool hostChoosingProgram = false;
} // namespace

int FerrinProcessor::findProgramInUse() const
{
    const int index = presetManager.findCurrentPresetIndex ({});

    if (! juce::isPositiveAndBelow (index, presetManager.getNumFactoryPresets()))
        return -1;

    return presetManager.isFactoryPresetInPlace (index) ? index : -1;
}

int FerrinProcessor::getCurrentProgram()
{
    // The VST3 wrapper applies a program the host chooses only when it differs from this answer.
    // So the answer is the factory preset the instance is on only while nothing has changed
    // since; after an edit, a preset file or an undo the instance is on no program, and -1 lets
    // every choice through, the last one chosen included.
    if (const int program = findProgramInUse(); program >= 0)
        return program;

    // A VST3 host sets its program display from this answer right after restoring a project,
    // and the wrapper then applies the program it got whenever it differs from this answer. So
    // until anything changes after a state load, the answer is the program the state was made
    // from, or "Default" for a state on none: an index of the list, which applies nothing over
    // the project. (Choosing that same program before anything else changes does nothing.)
    {
        const juce::ScopedLock lock (historyLock);

        if (programOfStateLoad >= 0)
        {
            if (captureParameterSnapshot() == settingsAtStateLoad)
                return programOfStateLoad;

            programOfStateLoad = -1;
            settingsAtStateLoad.clear();
        }
    }

    return -1;
}

void FerrinProcessor::setCurrentProgram (int index)
{
    const juce::ScopedValueSetter<bool> choosing (hostChoosingProgram, true);
    presetManager.applyFactoryPreset (index);
}

void FerrinProcessor::showProgramToHost()
{
    {
        // What was loaded is no longer what the instance is on.
        const juce::ScopedLock lock (historyLock);
        programOfStateLoad = -1;
        settingsAtStateLoad.clear();
    }

    // The wrapper can show only programs of the list, so a setting that is on none leaves the
    // display where it is (choosing that program again still applies it, see getCurrentProgram).
    if (hostChoosingProgram || findProgramInUse() < 0)
        return;

    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String FerrinProcessor::getProgramName (int index)
{
    return presetManager.getFactoryPresetName (index);
}

void FerrinProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::String FerrinProcessor::getInstanceDisplayName() const
{
    juce::String user, track;

    {
        const juce::ScopedLock lock (nameLock);
        user = instanceName;
        track = trackName;
    }

    // The registry lock is taken only after the name lock is released: another instance's
    // listing holds the registry lock while it asks for our name.
    return makeInstanceDisplayName (user, track, instanceRegistry(), instanceId);
}

juce::String FerrinProcessor::getInstanceName() const
{
    const juce::ScopedLock lock (nameLock);
    return instanceName;
}

void FerrinProcessor::setInstanceName (const juce::String& name)
{
    const juce::ScopedLock lock (nameLock);
    instanceName = name;
}

juce::String FerrinProcessor::getTrackName() const
{
    const juce::ScopedLock lock (nameLock);
    return trackName;
}

void FerrinProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // Worked out before taking the lock, so the lock covers only the assignment.
    const auto name = hostTrackName (properties);
    const juce::ScopedLock lock (nameLock);
    trackName = name;
}

//==============================================================================
bool FerrinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    // Processing happens in place without any channel conversion, so the main input and output
    // have to match.
    if (mainIn != mainOut)
        return false;

    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    // A layout without a sidechain bus is complete as it stands.
    if (layouts.inputBuses.size() < 2)
        return true;

    const auto sidechain = layouts.getChannelSet (true, 1);

    // The sidechain need not match the main bus: a mono one is accepted beside stereo, and so is a
    // disabled one.
    return sidechain.isDisabled() || sidechain == juce::AudioChannelSet::mono()
        || sidechain == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Entry point the JUCE plug-in wrappers call for each new instance; the caller owns the
    // returned object.
    return new FerrinProcessor();
}
