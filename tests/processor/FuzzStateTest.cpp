/*
 * Loads seeded random and damaged input into one long-lived processor per test, so each load
 * starts from whatever the earlier rounds left behind. Mutator makes the input, as memory blobs in
 * the first test and as a preset file on disk in the second. Before each load the test parses the
 * same input itself to predict acceptance and takes an Observable of the processor. Afterwards it
 * checks the outcome against that prediction and that record. The order of parse, record, load and
 * compare therefore matters, and the fixed seeds let a failing round number be reached again.
 */
#include "processor/FerrinProcessor.h"
#include "ProcessorTestSupport.h"
#include "processor/SafeXml.h"
#include "processor/UserPresetFiles.h"

#include "support/ScopedTempHome.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Random and mutated state blobs and preset files. Nothing may crash, hang or leak (the
// sanitizer build runs these too), a rejected input must change nothing, and an accepted one
// must leave every parameter at a finite, in-range value.

namespace
{
using ferrin::testing::sameSetting;

using ferrin::testing::Observable;

// getValue() is the normalised value, so 0 to 1 is the right range whatever a parameter's plain
// range is. The isfinite test is needed because NaN compares false with both limits and would slip
// past them.
bool allValuesSane (const FerrinProcessor& processor)
{
    for (const auto* p : processor.getParameters())
    {
        const float v = p->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return false;
    }
    return true;
}

/** Byte-level and text-level mutations of a seed. */
class Mutator
{
public:
    // All choices draw from this one engine, so adding, removing or reordering a draw changes
    // every later input of the run. The standard fixes the output of mt19937 but not that of
    // uniform_int_distribution, so another standard library may turn the same seed into other
    // inputs.
    explicit Mutator (uint32_t seed) : random (seed) {}

    // Gives 0 to n - 1, so n must be at least 1: an empty range is undefined behaviour. Callers
    // either check size > 0 first or pass size + 1.
    int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }

    juce::MemoryBlock randomBytes (int maxSize)
    {
        // maxSize itself is a possible size and so is 0. The block starts uninitialised, and the
        // loop fills it so that the input depends on the seed alone.
        juce::MemoryBlock block ((size_t) below (maxSize + 1));
        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) below (256);

        // Half of them carry the magic, so that the length and text checks get exercised too.
        if (block.getSize() >= 4 && below (2) == 0)
            std::memcpy (block.getData(), "VC2!", 4);
        return block;
    }

    // Works on a copy, since the seeds are used again in later rounds. The 1 to 8 edits build on
    // each other, so a blob can be truncated and then grow again.
    juce::MemoryBlock mutateBytes (const juce::MemoryBlock& seed)
    {
        juce::MemoryBlock block (seed);
        const int edits = 1 + below (8);

        for (int e = 0; e < edits; ++e)
        {
            // Read afresh for each edit because the one before may have changed it, even to 0.
            // That is why most cases test the size before they pick an index.
            const int size = (int) block.getSize();
            switch (below (7))
            {
                case 0: if (size > 0) block[(size_t) below (size)] = (char) below (256); break;
                case 1: if (size > 0) block[(size_t) below (size)] ^= (char) (1 << below (8)); break;
                case 2: block.setSize ((size_t) below (size + 1)); break;                         // truncate
                case 3: { const char byte = (char) below (256); block.insert (&byte, 1, (size_t) below (size + 1)); break; }
                // The section may reach past the end, in which case the block is simply cut off at
                // the start position.
                case 4: if (size > 0) block.removeSection ((size_t) below (size), (size_t) (1 + below (16))); break;
                case 5:                                                                              // length field
                    if (size >= 8)
                    {
                        // The unsigned subtraction can wrap: a block of 8 bytes gives 8 - 9 =
                        // 0xffffffff.
                        const uint32_t lengths[] = { 0u, 1u, (uint32_t) size, (uint32_t) size - 9u, 0x7fffffffu, 0x80000000u,
                                                     0xffffffffu, (uint32_t) below (1 << 20) };
                        const auto length = lengths[below (8)];
                        // Stores the length lowest byte first in bytes 4 to 7, whatever the
                        // machine's byte order: 0x80000000 becomes 00 00 00 80.
                        for (int b = 0; b < 4; ++b)
                            block[(size_t) (4 + b)] = (char) (length >> (8 * b));
                    }
                    break;
                default:                                                                             // duplicate a chunk
                    if (size > 0)
                    {
                        // start is at most size - 1, so the chunk has at least one byte and never
                        // runs past the end. With size 10 and start 7 it is at most 3 bytes long.
                        const int start = below (size), length = juce::jmin (size - start, 1 + below (64));
                        // The chunk is copied out first because insert may move the block's memory
                        // while it grows.
                        juce::MemoryBlock chunk (block.begin() + start, (size_t) length);
                        block.insert (chunk.getData(), chunk.getSize(), (size_t) below (size + 1));
                    }
                    break;
            }
        }
        return block;
    }

    // Edits whole characters rather than bytes, so the damage lands in the XML and its values and
    // not in the encoding.
    juce::String mutateText (const juce::String& seed)
    {
        static const char* const tokens[] = {
            "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "1e-45", "", "abc", "0x10", "2147483648", "-0",
            "99999999999999999999999", " ", "&amp;", "&#0;", "<", ">", "\"", "'", "PARAM", "VEKFERRIN", "vekferrin",
            "format", "version", "1.4.0", "2.0.0", "b1_st", "b9_on", "phase", "id", "value", "ferrin", "P", "v",
            "<PARAM id=\"b3_gain\" value=\"nan\"/>", "<PARAM/>", "<PARAM id=\"\" value=\"1\"/>", "<![CDATA[x]]>",
            "<!-- c -->", "<?pi x?>", "<!DOCTYPE a [<!ENTITY x \"&x;\">]>", "&x;", "<!ENTITY y \"z\">", "\xc3\xa9", "\xe2\x82\xac", "<P id=\"output\" v=\"12\"/>",
        };

        auto text = seed;
        const int edits = 1 + below (6);
        for (int e = 0; e < edits; ++e)
        {
            const int length = text.length();
            const int start = below (length + 1);
            // Limits the replaced part to what is left of the text: with length 20 and start 15 it
            // is 0 to 5 characters. At start == length it is 0, and the token is appended.
            const int count = below (juce::jmin (12, length - start) + 1);
            const auto token = juce::String::fromUTF8 (tokens[below ((int) std::size (tokens))]);

            switch (below (3))
            {
                case 0: text = text.replaceSection (start, count, token); break;
                case 1: text = text.replaceSection (start, 0, token); break;
                default:
                {
                    // Replace a quoted attribute value, the likeliest text to be damaged in real files.
                    const int quote = text.indexOfChar (start, '"');
                    // Without an opening or a closing quote, close is -1 and the test below skips
                    // the edit. The first quote found may also be a closing one, and then the text
                    // between two attributes is replaced instead of a value.
                    const int close = quote >= 0 ? text.indexOfChar (quote + 1, '"') : -1;
                    if (close > quote)
                        text = text.replaceSection (quote + 1, close - quote - 1, token);
                    break;
                }
            }
        }
        return text;
    }

    std::mt19937 random;
};

/** Whether the processor should take the blob, decided with the framework's own reader. */
bool isAcceptable (const juce::MemoryBlock& blob)
{
    // Only the root tag decides, in any case, so a document with damaged parameters still counts
    // as acceptable and its values are judged after the load.
    const auto xml = readStoredXmlBlock (blob.getData(), (int) blob.getSize());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("VEKFERRIN");
}

/** Gives the processor some history and names again, so a rejected load has something to keep. */
void makeHistory (FerrinProcessor& processor, double& now, int round)
{
    // 500 ms is well beyond the 120 ms within which gestures join the step before them, so the
    // edit below makes its own step.
    now += 500.0;
    // Runs from -18 (round 0) to 18 (round 36) and then starts over.
    setParameterNotifyingHost (*processor.parameters.getParameter ("b1_gain"), (float) (round % 37) - 18.0f);
    if (round % 3 == 0)
        processor.toggleCompareSlot();
    processor.setInstanceName ("Fuzz " + juce::String (round % 5));
}
} // namespace

TEST (Fuzz, StateBlobs)
{
    constexpr int iterations = 100000;

    FerrinProcessor processor;
    double now = 1000.0;
    processor.historyClock = [&now] { return now; };

    // Seeds: a full state, an old one, small and odd ones.
    FerrinProcessor source;
    // The source is separate from the processor under test, which starts the run with its own
    // initial settings.
    source.presetManager.applyFactoryPreset (11);
    source.setInstanceName ("Seed");
    juce::MemoryBlock full;
    source.getStateInformation (full);
    const auto fullText = juce::AudioProcessor::getXmlFromBinary (full.getData(), (int) full.getSize())
                              ->toString (juce::XmlElement::TextFormat().singleLine());

    const juce::String smallTexts[] {
        "<VEKFERRIN preset=\"A\" format=\"2\" iname=\"x\"><PARAM id=\"b1_gain\" value=\"3.5\"/><PARAM id=\"b2_on\" value=\"1\"/></VEKFERRIN>",
        "<VEKFERRIN version=\"1.4.0\" ms=\"1\"><PARAM id=\"ms\" value=\"1\"/><PARAM id=\"b1_type\" value=\"3\"/>"
            "<PARAM id=\"b1_slope\" value=\"2\"/><PARAM id=\"b2_dyn\" value=\"1\"/><PARAM id=\"b2_gain\" value=\"-6\"/></VEKFERRIN>",
        "<vekferrin><PARAM id=\"future\" value=\"1\"/><OTHER><PARAM id=\"b1_on\" value=\"1\"/></OTHER></vekferrin>",
        "<VEKFERRIN/>",
    };

    juce::MemoryBlock seeds[std::size (smallTexts)];
    for (size_t i = 0; i < std::size (smallTexts); ++i)
        seeds[i] = ferrin::testing::rawStateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + smallTexts[i]);

    Mutator mutate (12345u);
    // Kept for the whole run, so it still holds an earlier round's settings when it loads, and a
    // value missing from the saved state would show as a difference.
    FerrinProcessor other;
    int accepted = 0, rejected = 0;

    for (int round = 0; round < iterations; ++round)
    {
        juce::MemoryBlock blob;
        // Out of 100 rounds about 30 get random bytes, 25 a byte-damaged small seed, 42 a
        // text-damaged small one, 2 the damaged full text and 1 the damaged full blob.
        const int kind = mutate.below (100);

        if (kind < 30)
            blob = mutate.randomBytes (64);
        else if (kind < 55)
            blob = mutate.mutateBytes (seeds[mutate.below ((int) std::size (seeds))]);
        else if (kind < 97)
            blob = ferrin::testing::rawStateBlob (mutate.mutateText (smallTexts[mutate.below ((int) std::size (smallTexts))]));
        else if (kind < 99)
            blob = ferrin::testing::rawStateBlob (mutate.mutateText (fullText));
        else
            blob = mutate.mutateBytes (full);

        const bool acceptable = isAcceptable (blob);
        const Observable before (processor);

        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        if (! acceptable)
        {
            ++rejected;
            ASSERT_TRUE (Observable (processor) == before) << "round " << round;
            // Skips makeHistory, so the history and names from the last accepted round must
            // survive any run of rejected loads.
            continue;
        }

        ++accepted;
        ASSERT_TRUE (allValuesSane (processor)) << "round " << round;
        // These two checks have something to catch because makeHistory left an undo step, and in
        // some rounds the other slot active, before this load.
        ASSERT_FALSE (processor.canUndo());
        ASSERT_EQ (processor.getActiveCompareSlot(), 0);

        // What was loaded saves and loads back unchanged.
        if (round % 50 == 0)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto values = processor.captureParameterSnapshot();
            other.setStateInformation (saved.getData(), (int) saved.getSize());
            ASSERT_TRUE (sameSetting (other.captureParameterSnapshot(), values)) << "round " << round;
        }

        makeHistory (processor, now, round);
    }

    // Both sides must have been exercised for the run to mean anything.
    EXPECT_GT (accepted, iterations / 10);
    EXPECT_GT (rejected, iterations / 10);
    // now is declared after the processor and so destroyed before it; the clock that refers to it
    // is removed first.
    processor.historyClock = nullptr;
}

TEST (Fuzz, PresetFiles)
{
    constexpr int iterations = 10000;
    // Declared before the processor, so it is set up before the presets folder is looked up and is
    // destroyed last.
    ScopedTempHome home;

    FerrinProcessor processor;
    double now = 1000.0;
    processor.historyClock = [&now] { return now; };

    processor.presetManager.applyFactoryPreset (14);
    // Must succeed, because the first seed text is read back from the file it writes.
    ASSERT_TRUE (saveUserPreset (processor.presetManager, "Seed"));
    const auto folder = presetsFolder();
    const juce::String seedTexts[] {
        folder.getChildFile ("Seed.vekp").loadFileAsString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VEKPRESET product=\"VEK-FERRIN\">\r\n  <P id=\"b1_type\" v=\"3.0\"/>\r\n"
            "  <P id=\"b1_slope\" v=\"2.0\"/>\r\n  <P id=\"b2_dyn\" v=\"1.0\"/>\r\n  <P id=\"b2_gain\" v=\"-6.0\"/>\r\n</VEKPRESET>\r\n",
        "<VEKPRESET ferrin=\"2\"><P id=\"b3_on\" v=\"1\"/><p id=\"b3_freq\" v=\"440\"/><P id=\"phase\" v=\"1\"/></VEKPRESET>",
    };

    // The keep-list is never touched by a preset, whatever the file says.
    // ("ms" is kept too, but converting an old preset switches it off by design.)
    const char* const keptIds[] = { "output", "phase", "lpres", "b1_solo", "b24_solo" };
    // b24_solo is not set here, so it is watched at the value it already has.
    for (const char* id : { "output", "phase", "lpres", "b1_solo" })
        setParameterNotifyingHost (*processor.parameters.getParameter (id), 1.0f);

    Mutator mutate (777u);
    const auto file = folder.getChildFile ("Fuzz.vekp");
    int accepted = 0;

    for (int round = 0; round < iterations; ++round)
    {
        const auto& seed = seedTexts[mutate.below ((int) std::size (seedTexts))];
        // One round in four damages raw bytes, which can also break the UTF-8 encoding; the others
        // damage the text.
        if (mutate.below (4) == 0)
        {
            const auto bytes = mutate.mutateBytes (juce::MemoryBlock (seed.toRawUTF8(), seed.getNumBytesAsUTF8()));
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }
        else
        {
            file.replaceWithText (mutate.mutateText (seed));
        }

        const auto parsed = parseStoredXmlFile (file);
        const bool acceptable = parsed != nullptr && parsed->getTagName().equalsIgnoreCase ("VEKPRESET");

        std::vector<float> kept;
        // Read again each round and before the load, so the later comparison covers this load
        // alone. It can be exact because a kept parameter should not be written at all.
        for (const char* id : keptIds)
            kept.push_back (processor.parameters.getParameter (id)->getValue());

        // Moves past the joining window, so this load cannot merge into the step of the previous
        // one.
        now += 500.0;
        const Observable before (processor);
        const bool loaded = processor.presetManager.loadPresetFile (file);

        // Checks both directions: a readable preset must load, and anything else must be reported
        // as refused.
        ASSERT_EQ (loaded, acceptable) << "round " << round;
        if (! loaded)
        {
            ASSERT_TRUE (Observable (processor) == before) << "round " << round;
            continue;
        }

        ++accepted;
        ASSERT_EQ (processor.presetManager.getCurrentPresetName(), "Fuzz");
        ASSERT_TRUE (allValuesSane (processor)) << "round " << round;
        for (size_t k = 0; k < std::size (keptIds); ++k)
            ASSERT_EQ (processor.parameters.getParameter (keptIds[k])->getValue(), kept[k]) << keptIds[k];

        // A whole preset load is at most one undo step.
        ASSERT_LE (processor.getUndoStepCount(), juce::jmin (before.undoSteps + 1, 100));
    }

    EXPECT_GT (accepted, iterations / 10);
    processor.historyClock = nullptr;
}
