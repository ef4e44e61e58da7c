/*
 * Checks how the processor's state is written to a binary block and read back, through the same
 * two calls a host uses. The tests get a block by saving an instance or by wrapping hand-written
 * XML, load it into an instance that may already hold other settings, and then compare plain
 * values, snapshots or an Observable taken before and after. A load is expected either to replace
 * parameters, names and history together or to leave the instance as it was. Each test makes its
 * own processors, so the tests need no order among themselves.
 */
#include "processor/FerrinProcessor.h"
#include "processor/SafeXml.h"
#include "ProcessorTestSupport.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using ferrin::testing::paramsXml;
using ferrin::testing::runOnSmallStack;
using ferrin::testing::rawStateBlob;
using ferrin::testing::sameSetting;
using ferrin::testing::stateBlob;

juce::MemoryBlock saveState (FerrinProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void loadState (FerrinProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Reads the value in the parameter's own units, such as 3210 for a frequency, not the host's 0 to
// 1. The id has to exist, because the parameter tree returns a null pointer for an unknown one.
float plain (FerrinProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Takes the host's route to change a value, so the change counts as an edit and leaves an undo
// step; LoadingPushesNoUndoStep depends on that.
void setPlain (FerrinProcessor& processor, const char* id, float value)
{
    setParameterNotifyingHost (*processor.parameters.getParameter (id), value);
}

// Works from the normalised default the parameter reports: back to plain units, then onto a legal
// step. The conversion can cost the last digits of a float, so results are compared with a
// tolerance.
float defaultPlain (FerrinProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    const auto& range = p->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (p->getDefaultValue()));
}

using ferrin::testing::Observable;

/** Every parameter set to a random normalised value, as a host (or a validator) would. */
void setEveryParameterAtRandom (FerrinProcessor& processor, juce::Random& random)
{
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}

/** Each parameter's normalised value is exactly the one of the plain value its "PARAM" child in
    the blob holds; the blob must list every parameter. */
::testing::AssertionResult holdsExactlyTheStoredValues (FerrinProcessor& processor, const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return ::testing::AssertionFailure() << "no state";

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto* child = xml->getChildByAttribute ("id", ranged->getParameterID());
        if (child == nullptr)
            return ::testing::AssertionFailure() << ranged->getParameterID() << " is not stored";

        const auto stored = (float) child->getDoubleAttribute ("value");
        // The comparison is exact, because a tolerance would hide a value that drifts a little
        // with each save and load.
        if (ranged->getValue() != ranged->convertTo0to1 (stored))
            return ::testing::AssertionFailure() << ranged->getParameterID() << " holds " << ranged->getValue()
                                                 << " for the stored " << stored << ", not " << ranged->convertTo0to1 (stored);
    }

    return ::testing::AssertionSuccess();
}

/** A processor with edits, names and a history of every kind. */
void makeBusy (FerrinProcessor& processor)
{
    double now = 1000.0;
    // The lambda refers to the local variable, so the history sees time move only when this
    // function moves it: the edits fall at 1000, 1500 and 2000, whatever the speed of the machine.
    processor.historyClock = [&now] { return now; };
    processor.presetManager.applyFactoryPreset (6);
    now += 500.0;
    setPlain (processor, "b2_gain", 7.0f);
    now += 500.0;
    setPlain (processor, "b3_on", 1.0f);
    processor.toggleCompareSlot();
    processor.undo();
    processor.setInstanceName ("Busy");
    // The clock still refers to a local variable, so it has to be taken out before the function
    // returns; a later edit would read a variable that no longer exists.
    processor.historyClock = nullptr;
}
} // namespace

// The block is four bytes of magic, a 32-bit little-endian length, the XML text and one zero byte,
// so the text is 4 + 4 + 1 = 9 bytes shorter than the block.
TEST (State, BlobLayoutOfANewInstance)
{
    FerrinProcessor processor;
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    const auto size = blob.getSize();

    // Has to end the test when it fails: size is unsigned, so size - 9 would wrap round to a huge
    // number in the lines below.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VEKFERRIN ")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.0.0");
    EXPECT_EQ (xml->getStringAttribute ("format"), "2");
    // A missing attribute also reads as an empty string, so its presence is checked separately.
    EXPECT_TRUE (xml->hasAttribute ("iname"));
    EXPECT_EQ (xml->getStringAttribute ("iname"), "");

    int params = 0;
    for (auto* child : xml->getChildIterator())
        params += child->hasTagName ("PARAM") && child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
    // A state lists the kept parameters too, which is why this is more than the 362 entries of a
    // preset file. Adding a parameter changes this count.
    EXPECT_EQ (params, 390);

    // Saving changes nothing in the instance.
    EXPECT_FALSE (processor.parameters.state.hasProperty ("preset"));
    EXPECT_FALSE (processor.parameters.state.hasProperty ("format"));
}

TEST (State, RoundTripIntoAnotherInstance)
{
    FerrinProcessor source;
    source.presetManager.applyFactoryPreset (9);
    setPlain (source, "b20_on", 1.0f);
    setPlain (source, "b20_freq", 3210.0f);
    // Presets leave phase and output alone, but a state carries them like the other parameters.
    setPlain (source, "phase", 1.0f);
    setPlain (source, "output", -3.5f);
    source.setInstanceName ("Lead Vox");

    FerrinProcessor target;
    makeBusy (target);
    loadState (target, saveState (source));

    EXPECT_TRUE (sameSetting (target.captureParameterSnapshot(), source.captureParameterSnapshot()));
    EXPECT_EQ (target.presetManager.getCurrentPresetName(), source.presetManager.getCurrentPresetName());
    EXPECT_EQ (target.getInstanceName(), "Lead Vox");
    EXPECT_FALSE (target.canUndo());
    EXPECT_FALSE (target.canRedo());
    EXPECT_FALSE (target.isCompareSlotFilled (0));
    EXPECT_FALSE (target.isCompareSlotFilled (1));
    EXPECT_EQ (target.getActiveCompareSlot(), 0);

    // And the engine gets the loaded values with the next block.
    EXPECT_FLOAT_EQ (target.makeEngineParameters().bands[19].frequencyHz, 3210.0f);
}

// One target goes through the whole table without being reset, and each comparison is against the
// same first Observable. A block that changes something can therefore make the rows after it fail
// as well, so the first failure is the one to look at.
TEST (State, RejectedBlobsChangeNothing)
{
    FerrinProcessor source;
    setPlain (source, "b1_gain", -9.0f);
    const auto good = saveState (source);

    // Copies the good block and overwrites bytes 4 to 7, lowest byte first: 0x7fffffff, for
    // instance, is stored as ff ff ff 7f. The true length would be good.getSize() - 9.
    auto withLength = [&] (uint32_t length)
    {
        auto blob = good;
        auto* bytes = static_cast<uint8_t*> (blob.getData());
        bytes[4] = (uint8_t) length; bytes[5] = (uint8_t) (length >> 8);
        bytes[6] = (uint8_t) (length >> 16); bytes[7] = (uint8_t) (length >> 24);
        return blob;
    };

    auto withMagic = [&] (const char* magic)
    {
        auto blob = good;
        std::memcpy (blob.getData(), magic, 4);
        return blob;
    };

    // Damaged headers come first, then content that has to be refused although the header is in
    // order. The row with the top bit set keeps the true length in the lower 31 bits, so code that
    // masked the bit off would wrongly accept it; read as a signed number it is negative.
    const struct { const char* name; juce::MemoryBlock blob; } cases[] = {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "other magic", withMagic ("VC1!") },
        { "magic in other case", withMagic ("vc2!") },
        { "length 0", withLength (0) },
        { "length with the top bit set", withLength (0x80000000u | (uint32_t) (good.getSize() - 9)) },
        { "length -1", withLength (0xffffffffu) },
        { "text that is no XML", rawStateBlob ("not xml at 1") },
        { "another product's root", stateBlob ("<OTHERPLUGIN preset=\"X\">" + paramsXml ({ { "b1_gain", "3" } }) + "</OTHERPLUGIN>") },
        { "root with a longer name", stateBlob ("<VEKFERRIN2 format=\"2\"/>") },
        // The framework's reader would hang on the first and recurse on the second.
        { "processing instruction inside",
          rawStateBlob ("<?xml version=\"1.0\"?> <VEKFERRIN format=\"2\"><?x?>text<PARAM id=\"b1_gain\" value=\"1\"/></VEKFERRIN>") },
        { "recursive entity", rawStateBlob ("<!DOCTYPE VEKFERRIN [<!ENTITY x \"&x;&x;\">]><VEKFERRIN preset=\"&x;\"/>") },
        { "plain XML without the block", [] {
              juce::MemoryBlock b;
              // Twelve is the length of the text without its terminating zero, so this block has
              // neither a header nor an end byte.
              b.append ("<VEKFERRIN/>", 12);
              return b;
          }() },
    };

    FerrinProcessor target;
    makeBusy (target);
    const Observable before (target);

    for (const auto& c : cases)
    {
        loadState (target, c.blob);
        EXPECT_TRUE (Observable (target) == before) << c.name;
    }

    target.setStateInformation (nullptr, 0);
    target.setStateInformation (good.getData(), -5);
    EXPECT_TRUE (Observable (target) == before);

    // A length field larger than the data: the bytes present are read.
    loadState (target, withLength (0x7fffffffu));
    EXPECT_FLOAT_EQ (plain (target, "b1_gain"), -9.0f);
    EXPECT_FALSE (target.canUndo());
}

// The limit is tested from both sides: maxStoredXmlDepth levels still load and one more is
// refused. The much deeper texts show that the refusal itself does not use up the stack.
TEST (State, DeeplyNestedStatesAreRefusedEvenOnASmallStack)
{
    // Depth counts the root: the product's own states nest two levels.
    const struct { int depth; bool loads; } cases[] = {
        { 2, true }, { 40, true }, { maxStoredXmlDepth, true }, { maxStoredXmlDepth + 1, false },
        { 2000, false }, { 5000, false }, { 50000, false },
    };

    FerrinProcessor target;
    setPlain (target, "b1_gain", -9.0f);

    // 256 * 1024 is 262144 bytes, about five for each of 50000 levels, so a reader that calls
    // itself once per level would run out of stack long before it could report an error.
    runOnSmallStack (256 * 1024, [&]
    {
        for (const auto& c : cases)
        {
            // A gain value beside the nested junk shows whether the state was taken.
            const auto text = "<VEKFERRIN format=\"2\"><PARAM id=\"b1_gain\" value=\"4\"/>"
                              + ferrin::testing::nestedElements (c.depth - 1) + "</VEKFERRIN>";
            // Set again in each round, since a state that loaded leaves 4 behind and a wrongly
            // accepted one could then not be told from a refused one.
            setPlain (target, "b1_gain", -9.0f);
            target.pushUndoSnapshot();
            const Observable before (target);

            loadState (target, rawStateBlob (text));

            if (c.loads)
                EXPECT_FLOAT_EQ (plain (target, "b1_gain"), 4.0f) << c.depth;
            else
                EXPECT_TRUE (Observable (target) == before) << c.depth;
        }
    });
}

TEST (State, RootTagIsComparedIgnoringCase)
{
    for (const char* tag : { "vekferrin", "VekFerrin", "VEKFERRIN" })
    {
        SCOPED_TRACE (tag);
        FerrinProcessor processor;
        loadState (processor, stateBlob (juce::String ("<") + tag + " format=\"2\" preset=\"Cased\">"
                                      + paramsXml ({ { "b1_gain", "4.5" } }) + "</" + tag + ">"));
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Cased");
        EXPECT_FLOAT_EQ (plain (processor, "b1_gain"), 4.5f);

        // The next save writes the tree under its own spelling.
        const auto saved = saveState (processor);
        EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->getTagName(), "VEKFERRIN");
    }
}

TEST (State, MissingPartsComeBackAtTheirDefaults)
{
    FerrinProcessor processor;
    makeBusy (processor);
    // Moves the frequency of all 24 bands, so that a value the load fails to reset shows up below.
    // The temporary string lives until the end of the call, which keeps its raw pointer valid.
    for (int band = 1; band <= 24; ++band)
        setPlain (processor, ("b" + juce::String (band) + "_freq").toRawUTF8(), 5000.0f);
    setPlain (processor, "scale", 150.0f);

    loadState (processor, stateBlob ("<VEKFERRIN format=\"2\">" + paramsXml ({ { "b1_gain", "5" }, { "b4_on", "1" } }) + "</VEKFERRIN>"));

    EXPECT_FLOAT_EQ (plain (processor, "b1_gain"), 5.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b4_on"), 1.0f);
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        if (id != "b1_gain" && id != "b4_on")
        {
            const float expected = defaultPlain (processor, id);
            // The allowance grows with the value: 0.00001 for a default of 0, but 0.01 for one of
            // 1000.
            EXPECT_NEAR (plain (processor, id.toRawUTF8()), expected, 1.0e-5f * std::max (1.0f, std::abs (expected))) << id;
        }
    }

    // Missing root properties: "Default" and an empty instance name.
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");
    EXPECT_EQ (processor.getInstanceName(), "");
}

// Three outcomes are kept apart: nan gives the default, a text without a number reads as 0, and a
// number outside the range ends at the nearest limit. 1e39 fits a double but not a float, whose
// largest value is about 3.4e38, and it still has to end at the upper limit of 18.
TEST (State, ValuesThatAreNoNumbersLoadAsDefaultsAndOutOfRangeOnesClamp)
{
    FerrinProcessor processor;
    loadState (processor, stateBlob ("<VEKFERRIN format=\"2\">"
                                  + paramsXml ({ { "b1_gain", "nan" }, { "b1_freq", "-inf" }, { "b1_q", "1e39" },
                                                 { "b2_gain", "abc" }, { "b2_type", "99" }, { "b2_freq", "-40" },
                                                 { "b4_gain", "1e999999999999" }, { "b4_q", "-2e-99999999999" } })
                                  // The parameter tree also reads values from children of other types.
                                  + "<OTHER id=\"b3_gain\" value=\"nan\"/>"
                                  + "</VEKFERRIN>"));

    EXPECT_FLOAT_EQ (plain (processor, "b1_gain"), defaultPlain (processor, "b1_gain"));
    EXPECT_FLOAT_EQ (plain (processor, "b1_freq"), 20.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b1_q"), 18.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b2_gain"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b2_type"), 7.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b2_freq"), 20.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b3_gain"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b4_gain"), 18.0f);
    EXPECT_FLOAT_EQ (plain (processor, "b4_q"), 0.1f);

    for (auto* p : processor.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()) && p->getValue() >= 0.0f && p->getValue() <= 1.0f);
}

// Some of these exponents do not fit 32 bits. 4294967297 is 2 to the power of 32 plus 1, so cut to
// 32 bits it would be 1, and the text would read as 10 instead of clamping to 18.
TEST (State, StoredValuesWithLongExponentsReadAsTheirNumbers)
{
    // The same text in a state and in a preset file: zero stays zero, huge clamps, tiny is zero.
    const std::pair<const char*, float> cases[] = {
        { "0e999", 0.0f },          { "0.0e400", 0.0f },          { "-0e99999999999", 0.0f },
        { "1e4294967297", 18.0f },  { "-1e2147483648", -18.0f },  { "1e-2147483649", 0.0f },
        { "25e-1", 2.5f },          { "0.000000000000000000000000000000000000000000001e46", 10.0f },
    };

    for (const auto& [text, gain] : cases)
    {
        FerrinProcessor processor;
        // -9 is none of the expected gains, so a load that does nothing cannot pass. It is set
        // again before the preset part for the same reason.
        setPlain (processor, "b1_gain", -9.0f);
        loadState (processor, stateBlob ("<VEKFERRIN format=\"2\">" + paramsXml ({ { "b1_gain", text } }) + "</VEKFERRIN>"));
        EXPECT_FLOAT_EQ (plain (processor, "b1_gain"), gain) << "state " << text;

        setPlain (processor, "b1_gain", -9.0f);
        juce::TemporaryFile preset (".vekp");
        preset.getFile().replaceWithText ("<VEKPRESET product=\"VEK-FERRIN\" ferrin=\"2\"><P id=\"b1_gain\" v=\""
                                          + juce::String (text) + "\"/></VEKPRESET>");
        EXPECT_TRUE (processor.presetManager.loadPresetFile (preset.getFile()));
        EXPECT_FLOAT_EQ (plain (processor, "b1_gain"), gain) << "preset " << text;
    }
}

// Parameters, attributes and child elements this processor does not know have to come out again
// with the next save, so that a state with such extras loses nothing by passing through it.
TEST (State, UnknownParametersSurviveLoadAndSave)
{
    FerrinProcessor processor;
    loadState (processor, stateBlob ("<VEKFERRIN format=\"2\" extra=\"kept\">"
                                  + paramsXml ({ { "future_knob", "7.25" }, { "b1_gain", "2" } })
                                  + "<NOTES text=\"hello\"/></VEKFERRIN>"));

    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    const auto* unknown = xml->getChildByAttribute ("id", "future_knob");
    ASSERT_NE (unknown, nullptr);
    EXPECT_EQ (unknown->getStringAttribute ("value"), "7.25");
    EXPECT_NE (xml->getChildByName ("NOTES"), nullptr);
    EXPECT_EQ (xml->getStringAttribute ("extra"), "kept");
    EXPECT_EQ (xml->getStringAttribute ("format"), "2");
    EXPECT_FLOAT_EQ (plain (processor, "b1_gain"), 2.0f);
}

TEST (State, LoadingPushesNoUndoStep)
{
    FerrinProcessor source;
    setPlain (source, "b5_gain", 3.0f);

    FerrinProcessor target;
    loadState (target, saveState (source));
    EXPECT_FALSE (target.canUndo());

    // The first edit afterwards is an ordinary step back to the loaded setting.
    const auto loaded = target.captureParameterSnapshot();
    // This edit is the only step in the history, so the undo below has to land on the loaded gain
    // of 3, not on the setting from before the load.
    setPlain (target, "b5_gain", -1.0f);
    ASSERT_TRUE (target.canUndo());
    target.undo();
    EXPECT_TRUE (sameSetting (target.captureParameterSnapshot(), loaded));
}

TEST (State, InBetweenHostValuesComeBackExactlyAndSaveTheSameBytes)
{
    // A validator's round: random values everywhere (switches and choices between their steps),
    // save, other random values, restore. What comes back is exactly what was saved, in this
    // instance and in a new one, and saving again gives the same bytes.
    for (const int seed : { 1, 7, 99, 2024 })
    {
        SCOPED_TRACE (seed);
        // A fixed seed makes a failing round repeatable. The generator runs on between the calls,
        // so each scramble sets different values from the one before.
        juce::Random random (seed);

        FerrinProcessor processor;
        setEveryParameterAtRandom (processor, random);
        const auto saved = saveState (processor);
        const auto held = processor.captureParameterSnapshot();
        EXPECT_TRUE (holdsExactlyTheStoredValues (processor, saved));

        setEveryParameterAtRandom (processor, random);
        loadState (processor, saved);
        EXPECT_TRUE (holdsExactlyTheStoredValues (processor, saved));
        EXPECT_TRUE (processor.captureParameterSnapshot() == held);
        // Compared byte for byte, so neither the order of the children nor the spelling of the
        // numbers may change.
        EXPECT_TRUE (saveState (processor) == saved);

        FerrinProcessor other;
        setEveryParameterAtRandom (other, random);
        loadState (other, saved);
        EXPECT_TRUE (other.captureParameterSnapshot() == held);
        EXPECT_TRUE (saveState (other) == saved);
    }
}

TEST (State, InBetweenStoredValuesLoadAsTheValuesTheParametersHold)
{
    // A state written elsewhere (by hand, by another tool) may hold a switch at 0.48 or a choice
    // at 2.6. They load as their steps, and the next save says so.
    struct Case
    {
        const char* id;
        const char* stored;
        // The plain value expected after the load. A half goes up, so 0.5 turns a switch on; 2.6
        // becomes choice 3, a gain of 3.14159 ends on 3.1, and 0.7071 stays as it is.
        float held;
    };

    const Case cases[] = {
        { "b1_on", "0.48", 0.0f },   { "b2_on", "0.51", 1.0f },  { "b3_dyn", "0.5", 1.0f },   { "b4_byp", "0.0001", 0.0f },
        { "b5_dauto", "0.3", 0.0f }, { "b6_dsc", "0.97", 1.0f }, { "autogain", "0.6", 1.0f }, { "b1_type", "2.6", 3.0f },
        { "b2_st", "0.4", 0.0f },    { "ms", "1.4", 1.0f },      { "lpres", "0.7", 1.0f },    { "b1_gain", "3.14159", 3.1f },
        { "scale", "37.4", 37.0f },  { "b1_freq", "1000", 1000.0f }, { "b1_q", "0.7071", 0.7071f },
    };

    FerrinProcessor processor;
    setPlain (processor, "b2_on", 1.0f);   // already on: the load has nothing to change there

    juce::String params;
    for (const auto& c : cases)
        params << "<PARAM id=\"" << c.id << "\" value=\"" << c.stored << "\"/>";
    loadState (processor, stateBlob ("<VEKFERRIN format=\"2\">" + params + "</VEKFERRIN>"));

    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        // convertTo0to1 moves a number to a legal step before it normalises it, so the stored 0.48
        // of a switch compares as 0 here.
        EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 ((float) juce::String (c.stored).getDoubleValue())) << c.id;
        EXPECT_NEAR (plain (processor, c.id), c.held, 1.0e-4f * std::max (1.0f, c.held)) << c.id;
        // The saved text must follow the parameter, not the text that was loaded: b2_on was on
        // before the load, yet its stored 0.51 has to be written as 1.
        EXPECT_EQ ((float) xml->getChildByAttribute ("id", c.id)->getDoubleAttribute ("value"), plain (processor, c.id)) << c.id;
    }

    EXPECT_TRUE (holdsExactlyTheStoredValues (processor, saved));

    FerrinProcessor other;
    loadState (other, saved);
    EXPECT_TRUE (other.captureParameterSnapshot() == processor.captureParameterSnapshot());
    EXPECT_TRUE (saveState (other) == saved);
}
