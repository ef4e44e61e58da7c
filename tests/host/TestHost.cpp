/*
 * Drives a plug-in bundle as a VST3 host would: it loads the bundle through JUCE's format class,
 * prepares it, feeds it audio in blocks, and writes parameters, programs and state. Processing
 * calls prepare the instance themselves when it is not prepared, with the last rate and block
 * size, and share one scratch buffer and one MIDI buffer. Parameters are found by the names
 * indexed at construction. State travels either as the host's whole blob or, unwrapped from it, as
 * the plug-in's own blob or XML. Asynchronous work in the plug-in only advances while a test pumps
 * messages.
 */
#include "host/TestHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

namespace juce
{
// JUCE's own single-message dispatch (Linux message loop); declared here because the modal-loop
// helpers are compiled out and tests must still let asynchronous updates run.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace hosttest
{

juce::File pluginBundleUnderTest()
{
    // An installed copy wins over the build's own bundle, so a stale install is what gets tested.
    // Only a directory counts as installed; a plain file of that name falls through to the build's
    // bundle.
    const juce::File installed (FERRIN_INSTALLED_VST3);

    if (installed.isDirectory())
        return installed;

    return juce::File (FERRIN_VST3_BUNDLE);
}

void pumpMessages (int milliseconds)
{
    // The condition never holds, so this always runs for the full time, even when the queue is
    // empty.
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! done())
    {
        // The condition is asked once more at the deadline, so done() can run twice in a row and
        // should have no side effects. With a timeout of 0 no message is dispatched at all. The
        // clock is read only between messages, so one slow callback can overrun the limit.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return done();

        // Passing true makes the dispatch return at once when nothing is pending; a blocking wait
        // could outlast the deadline. The 1 ms sleep keeps the idle loop from spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

//==============================================================================
std::unique_ptr<TestHost> TestHost::load (const juce::File& bundle, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no plug-in class found in " + bundle.getFullPathName();
        return {};
    }

    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);

    if (instance == nullptr)
    {
        // A message from the format is kept, as it says more than the general one.
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";

        return {};
    }

    return std::unique_ptr<TestHost> (new TestHost (std::move (instance), *found[0]));
}

std::unique_ptr<TestHost> TestHost::loadPluginUnderTest()
{
    juce::String error;
    auto host = load (pluginBundleUnderTest(), error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

TestHost::TestHost (std::unique_ptr<juce::AudioPluginInstance> pluginInstance, const juce::PluginDescription& description)
    : instance (std::move (pluginInstance)), pluginDescription (description)
{
    const auto& params = instance->getParameters();

    for (int i = 0; i < params.size(); ++i)
    {
        const auto name = params[i]->getName (256);

        // When two parameters share a name the first keeps it; the later one can be reached only
        // by index.
        if (! indexByName.contains (name))
            indexByName.set (name, i);
    }
}

TestHost::~TestHost()
{
    // Resources must be released while the instance still exists, and the messages pumped only
    // after it is gone.
    release();
    instance.reset();
    // Let the plug-in's pending messages die with it rather than reach a later test.
    pumpMessages (5);
}

//==============================================================================
void TestHost::prepare (double sampleRate, int newBlockSize)
{
    // Preparing again first releases the earlier preparation, so each prepareToPlay is matched by
    // one releaseResources.
    release();
    // Set before prepareToPlay because JUCE's VST3 host hands the processing mode over there; a
    // later change of offline needs another prepare.
    instance->setNonRealtime (offline);
    instance->prepareToPlay (sampleRate, newBlockSize);
    preparedRate = sampleRate;
    preparedBlockSize = newBlockSize;
    prepared = true;

    // JUCE processes in place, so one buffer must hold the larger of the two sides. Stereo main
    // plus stereo side-chain in and stereo out gives max(4, 2, 1) = 4 channels.
    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels(), 1);
    scratch.setSize (channels, newBlockSize);
    midi.ensureSize (256);
}

void TestHost::release()
{
    if (prepared)
        instance->releaseResources();

    prepared = false;
}

bool TestHost::setLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    // Remembered here because release() clears the flag. The layout is changed while released, and
    // preparing afterwards also resizes scratch for the new channel count. This happens even if
    // the layout was refused, so the instance ends up as ready as it was.
    const bool wasPrepared = prepared;
    release();

    const bool accepted = instance->setBusesLayout (layout);

    if (wasPrepared)
        prepare (preparedRate, preparedBlockSize);

    return accepted;
}

juce::AudioProcessor::BusesLayout TestHost::makeLayout (const juce::AudioChannelSet& main,
                                                        const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    // The order matters: process() takes input bus 1 as the side-chain.
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return layout;
}

//==============================================================================
void TestHost::processBlock (juce::AudioBuffer<float>& buffer)
{
    if (! prepared)
        prepare (preparedRate, preparedBlockSize);

    // The plug-in may leave events of its own in the buffer, which would come back as input in the
    // next block.
    midi.clear();
    instance->processBlock (buffer, midi);
}

void TestHost::processBlockBypassed (juce::AudioBuffer<float>& buffer)
{
    if (! prepared)
        prepare (preparedRate, preparedBlockSize);

    midi.clear();
    instance->processBlockBypassed (buffer, midi);
}

juce::AudioBuffer<float> TestHost::process (const juce::AudioBuffer<float>& input,
                                            const juce::AudioBuffer<float>* sidechain)
{
    if (! prepared)
        prepare (preparedRate, preparedBlockSize);

    const int mainIn = instance->getMainBusNumInputChannels();
    const int mainOut = instance->getMainBusNumOutputChannels();
    // A disabled side-chain bus counts as 0 channels, so a side-chain signal passed in is then
    // ignored.
    const int sidechainChannels = instance->getBusCount (true) > 1 && instance->getBus (true, 1)->isEnabled()
                                    ? instance->getBus (true, 1)->getNumberOfChannels() : 0;
    const int total = input.getNumSamples();

    juce::AudioBuffer<float> output (juce::jmax (mainOut, 1), total);
    output.clear();

    for (int start = 0; start < total; start += preparedBlockSize)
    {
        // The last block may be short: 1000 samples in blocks of 256 go as 256, 256, 256 and 232.
        const int n = juce::jmin (preparedBlockSize, total - start);
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), n);
        // The block refers to scratch's memory, which still holds the previous output. Clearing it
        // also leaves silence on every channel the caller supplies no signal for.
        block.clear();

        for (int ch = 0; ch < juce::jmin (mainIn, input.getNumChannels()); ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        // Side-chain channels follow the main ones in the block: with stereo main, side-chain
        // channel 0 lands on channel 2. The side-chain must be at least as long as the input.
        if (sidechain != nullptr)
            for (int ch = 0; ch < juce::jmin (sidechainChannels, sidechain->getNumChannels()); ++ch)
                block.copyFrom (mainIn + ch, 0, *sidechain, ch, start, n);

        midi.clear();
        instance->processBlock (block, midi);

        for (int ch = 0; ch < mainOut; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

void TestHost::processSilence (int numBlocks)
{
    for (int i = 0; i < numBlocks; ++i)
    {
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), preparedBlockSize);
        // Needed on every round, since the block before has left its output in the same memory.
        block.clear();
        processBlock (block);
    }
}

void TestHost::setProcessing (bool processing)
{
    // JUCE's VST3 host hands out the plug-in's component as its platform data.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (instance->getPlatformSpecificData());
    Steinberg::Vst::IAudioProcessor* audioProcessor = nullptr;

    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &audioProcessor) != Steinberg::kResultOk
        || audioProcessor == nullptr)
    {
        ADD_FAILURE() << "the plug-in has no VST3 audio processor";
        return;
    }

    audioProcessor->setProcessing (processing ? 1 : 0);
    // A successful queryInterface adds a reference, which is given back here.
    audioProcessor->release();
}

//==============================================================================
int TestHost::numParameters() const
{
    return instance->getParameters().size();
}

juce::AudioProcessorParameter& TestHost::parameter (int index) const
{
    auto* p = instance->getParameters()[index];
    jassert (p != nullptr);
    return *p;
}

juce::AudioProcessorParameter* TestHost::findParameter (const juce::String& name) const
{
    // HashMap returns a default value for an unknown key, here index 0, so without this check a
    // misspelt name would quietly give the first parameter.
    if (! indexByName.contains (name))
        return nullptr;

    return instance->getParameters()[indexByName[name]];
}

juce::AudioProcessorParameter& TestHost::parameterNamed (const juce::String& name) const
{
    auto* p = findParameter (name);

    if (p == nullptr)
    {
        ADD_FAILURE() << "the plug-in has no parameter named \"" << name << "\"";
        // A reference must be returned, so the test carries on with the first parameter, already
        // marked as failed.
        return parameter (0);
    }

    return *p;
}

void TestHost::setNormalised (const juce::String& name, float normalisedValue)
{
    auto& p = parameterNamed (name);
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalisedValue);
    p.endChangeGesture();
}

float TestHost::getNormalised (const juce::String& name) const
{
    return parameterNamed (name).getValue();
}

void TestHost::setFromText (const juce::String& name, const juce::String& text)
{
    auto& p = parameterNamed (name);
    setNormalised (name, p.getValueForText (text));
}

float TestHost::getPluginNormalised (const juce::String& name) const
{
    // Reads the value from the plug-in's saved state instead of the host's view of it, so that a
    // test can compare the two. The result is NaN when nothing can be read, and NaN equals
    // nothing, so an equality check then fails.
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameterNamed (name));
    auto xml = getPluginStateXml();

    if (hosted == nullptr || xml == nullptr)
        return std::numeric_limits<float>::quiet_NaN();

    // JUCE's VST3 wrapper numbers a parameter by the hash of its string id, top bit cleared.
    for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = p->getStringAttribute ("id");

        // The cast comes before the mask, so a negative hash works too: -1 becomes 0xffffffff and
        // then 2147483647, compared as decimal text.
        if (juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu) != hosted->getParameterID())
            continue;

        const auto plain = p->getDoubleAttribute ("value");
        const int steps = hosted->getNumSteps();

        // The state holds a step's index: 2 on a choice of 8 steps gives 2 / 7. More than one step
        // is required to avoid dividing by zero, and 0x7fffffff is JUCE's step count for a
        // continuous parameter.
        if (hosted->isDiscrete() && steps > 1 && steps < 0x7fffffff)
            return (float) (plain / (steps - 1));

        // A continuous value is stored in plain units, so the parameter's own text conversion maps
        // it to 0..1.
        return hosted->getValueForText (juce::String (plain, 7));
    }

    return std::numeric_limits<float>::quiet_NaN();
}

juce::String TestHost::getText (const juce::String& name) const
{
    auto& p = parameterNamed (name);
    return p.getText (p.getValue(), 1024);
}

//==============================================================================
int TestHost::numPrograms() const
{
    return instance->getNumPrograms();
}

juce::String TestHost::programName (int index) const
{
    return instance->getProgramName (index);
}

void TestHost::selectProgram (int index)
{
    instance->setCurrentProgram (index);
}

//==============================================================================
juce::MemoryBlock TestHost::getState() const
{
    juce::MemoryBlock block;
    instance->getStateInformation (block);
    return block;
}

void TestHost::setState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), (int) state.getSize());
}

std::unique_ptr<juce::XmlElement> TestHost::getPluginStateXml() const
{
    // Undoes two wrappings: the host's blob is XML whose IComponent element holds the plug-in's
    // blob as text, and that blob is XML again. Failure at any layer gives null, so callers must
    // check.
    const auto hostState = getState();
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (head == nullptr)
        return {};

    auto* component = head->getChildByName ("IComponent");

    if (component == nullptr)
        return {};

    juce::MemoryBlock pluginBlob;

    if (! pluginBlob.fromBase64Encoding (component->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (pluginBlob.getData(), (int) pluginBlob.getSize());
}

void TestHost::setPluginStateBlob (const juce::MemoryBlock& pluginBlob)
{
    // The host's VST3 state: the component's (the plug-in's own) blob; the controller restores from it.
    juce::XmlElement head ("VST3PluginState");
    // JUCE's own base64 form, which starts with the size; fromBase64Encoding in getPluginStateXml
    // expects the same. The blob's content is not checked, so tests can send garbage this way.
    head.createNewChildElement ("IComponent")->addTextElement (pluginBlob.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    setState (hostState);
}

void TestHost::setPluginStateXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    setPluginStateBlob (blob);
}

} // namespace hosttest
