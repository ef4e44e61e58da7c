/*
 * Checks how settings stored in an old layout are turned into current ones, at two levels. The
 * first tests call the conversion functions directly on small value trees: number parsing, index
 * rounding, the decision whether a tree is legacy, and the in-place migration. The later tests
 * drive a whole FerrinProcessor and read the live parameters back afterwards. One table,
 * conversionCases, feeds two of them, once as a state blob through setStateInformation and once as
 * a preset file through the preset manager, so both routes must give the same results. They differ
 * in where the old mid/side mode comes from: a state carries its own "ms", while a preset takes
 * the mode the instance held before the load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/FerrinProcessor.h"
#include "processor/StateConversion.h"

#include "support/ScopedTempHome.h"
#include "support/StateBlobs.h"

namespace
{
// Children are appended in list order and repeated ids are kept, so a test can build duplicates
// and rely on child positions.
juce::ValueTree makeState (std::initializer_list<std::pair<const char*, juce::var>> rootProperties,
                           std::initializer_list<std::pair<const char*, float>> params)
{
    juce::ValueTree tree ("VEKFERRIN");
    for (const auto& [name, value] : rootProperties)
        tree.setProperty (name, value, nullptr);
    for (const auto& [id, value] : params)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

// States arrive from XML, where every attribute is text.
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    // The XmlElement is a temporary that lives until the end of this full expression, long enough
    // for fromXml to read it. The result is a separate tree, so migrating it leaves the source
    // alone, and a number such as format 2 comes back as the text "2".
    return juce::ValueTree::fromXml (*tree.createXml());
}
} // namespace

TEST (StateConversion, StoredNumbersReadWithExponentsOfAnyLength)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Several exponents sit just past 32-bit limits. 4294967297 is 2^32 + 1, which would wrap to 1
    // and read as 10 instead of infinity; 2147483648 and -2147483649 would wrap to the opposite
    // sign. A zero mantissa stays 0 whatever the exponent. Huge exponents can also cancel against
    // the digits: a 1 in the 45th decimal place times 1e46 is 10, and 60 digits times 1e-59 is
    // about 1.23. Clamping the exponent too early, or scaling in one overflowing step, would break
    // such rows.
    const struct { const char* text; double expected; } cases[] = {
        { "3.5", 3.5 }, { " -12", -12.0 }, { "1e3", 1000.0 }, { "2.5E-2", 0.025 }, { "1e00000000000002", 100.0 },
        { "abc", 0.0 }, { "", 0.0 }, { "7x", 7.0 }, { "1e99999", inf }, { "1e999999999999", inf },
        { "-4e999999999999", -inf }, { "1e-999999999999", 0.0 }, { "0e999999999999", 0.0 }, { "1e5e999999999999", 1.0e5 },
        { "0e999", 0.0 }, { "0.0e400", 0.0 }, { "1e400", inf }, { "1e-400", 0.0 }, { "1e4294967297", inf },
        { "-1e2147483648", -inf }, { "1e-2147483649", 0.0 }, { "1.5e308", 1.5e308 }, { "-inf", -inf },
        { "0.000000000000000000000000000000000000000000001e46", 10.0 },
        { "123456789012345678901234567890123456789012345678901234567890e-59", 1.2345678901234568 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseStoredNumber (c.text), c.expected) << '"' << c.text << '"';

    // NaN compares unequal to itself, so it cannot be a row of the table, which uses EXPECT_EQ.
    EXPECT_TRUE (std::isnan (parseStoredNumber ("nan")));
    // 1e300 lies far beyond the largest float, about 3.4e38, and must become infinity of the same
    // sign.
    EXPECT_EQ (toFloatSaturating (1.0e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ (toFloatSaturating (-1.0e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ (toFloatSaturating (2.5), 2.5f);
}

TEST (StateConversion, IndicesRoundHalfToEven)
{
    // Ties go to the even neighbour, so 0.5 gives 0 while 1.5 and 2.5 both give 2; 2.51 is no tie
    // and gives 3. NaN and infinity fall back to 0, but a finite value too large for an int is
    // capped, 1e30 becoming 1000000000.
    const struct { double value; int expected; } cases[] = {
        { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 2.51, 3 }, { -0.5, 0 }, { 0.49, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { std::numeric_limits<double>::infinity(), 0 }, { 1.0e30, 1000000000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (toIndex (c.value), c.expected) << c.value;
}

TEST (StateConversion, LegacyStateMarkers)
{
    // One sign of the newer layout is enough to make a state non-legacy: format 2, a version
    // number from 2 up, or the presence of a marker parameter. The marker's value does not count,
    // since "phase" at 0 already decides it. With no sign at all, or a version without a number,
    // the state is legacy.
    const struct
    {
        const char* name;
        juce::ValueTree tree;
        bool legacy;
    } cases[] = {
        { "no markers at all", makeState ({}, {}), true },
        { "old version, no format", makeState ({ { "version", "1.4.0" } }, { { "b1_gain", 3.0f } }), true },
        { "format 2", makeState ({ { "version", "1.4.0" }, { "format", 2 } }, {}), false },
        { "format 1 but version 2", makeState ({ { "version", "2.0.0" }, { "format", 1 } }, {}), false },
        { "version without a dot judged whole", makeState ({ { "version", "3" } }, {}), false },
        { "version text without a number", makeState ({ { "version", "beta" } }, {}), true },
        { "has phase", makeState ({}, { { "phase", 0.0f } }), false },
        { "has lpres", makeState ({}, { { "lpres", 0.0f } }), false },
        { "has scale", makeState ({}, { { "scale", 100.0f } }), false },
        { "has b9_on", makeState ({}, { { "b9_on", 0.0f } }), false },
        { "has b1_st", makeState ({}, { { "b1_st", 0.0f } }), false },
        { "marker ids compare case-sensitively", makeState ({}, { { "PHASE", 0.0f }, { "B1_ST", 0.0f } }), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isLegacyState (throughXml (c.tree)), c.legacy) << c.name;
}

TEST (StateConversion, SlopesOfOldBandsMapOntoTheNewTable)
{
    // Only types 3 and 4 keep a choice of slope: 0 becomes 1, 1 becomes 3, and 2 and 3 both become
    // 5. Indices outside the old range act like the nearest end, so -1 gives 1 and 7 gives 5. The
    // other types get 1 whatever was stored.
    const struct { int type; int oldSlope; int newSlope; } cases[] = {
        { 3, 0, 1 }, { 3, 1, 3 }, { 3, 2, 5 }, { 3, 3, 5 }, { 4, -1, 1 }, { 4, 1, 3 }, { 4, 7, 5 },
        { 0, 2, 1 }, { 1, 0, 1 }, { 5, 3, 1 }, { 6, 2, 1 }, { 7, 1, 1 },
    };
    for (const auto& c : cases)
    {
        // migrateLegacyState edits the tree it is given, so a new one is built for each row.
        auto tree = throughXml (makeState ({}, { { "b2_type", (float) c.type }, { "b2_slope", (float) c.oldSlope } }));
        migrateLegacyState (tree);
        EXPECT_EQ (toIndex (getStateParamValue (tree, "b2_slope", -1.0f)), c.newSlope) << "type " << c.type << " slope " << c.oldSlope;
    }
}

TEST (StateConversion, DynamicBandsMoveTheirGainIntoTheRange)
{
    // Three bands cover the branches: band 1 is dynamic with a type that can follow the detector,
    // band 2 is dynamic but a cut, and band 3 could follow but has its switch off.
    auto tree = throughXml (makeState ({ { "version", "1.2.0" } },
                                       { { "b1_type", 0.0f }, { "b1_dyn", 1.0f }, { "b1_gain", -6.0f },
                                         { "b2_type", 3.0f }, { "b2_dyn", 1.0f }, { "b2_gain", 4.0f },
                                         { "b3_type", 7.0f }, { "b3_dyn", 0.0f }, { "b3_gain", 2.0f } }));
    migrateLegacyState (tree);

    // The fallback 99 matches none of the expected values, so a parameter the migration failed to
    // write cannot pass by accident. For band 1 the gain of -6 moves to b1_drng and leaves 0
    // behind.
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_gain", 99.0f), 0.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_drng", 99.0f), -6.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_dauto", 99.0f), 1.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_datk", 99.0f), 3.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_drel", 99.0f), 60.0f);

    // A cut cannot follow the detector: its switch and gain stay as they were.
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b2_dyn", 99.0f), 1.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b2_gain", 99.0f), 4.0f);
    // Looks for the child itself, because a value read through the accessor could not tell a
    // missing parameter from one written with the fallback.
    EXPECT_FALSE (findStateParam (tree, "b2_drng").isValid());

    // Not dynamic: untouched.
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b3_gain", 99.0f), 2.0f);
    EXPECT_FALSE (findStateParam (tree, "b3_drng").isValid());
}

TEST (StateConversion, OldMidSideModeBecomesThePlacementOfTheOldBands)
{
    // Modes 1 and 2 become placements 3 and 4; 0 and the unknown mode 5 become 0. The placement is
    // written to bands 1 to 8 only, while bands 9 to 24 are switched off.
    const struct { float oldMs; int placement; } cases[] = { { 0.0f, 0 }, { 1.0f, 3 }, { 2.0f, 4 }, { 5.0f, 0 } };
    for (const auto& c : cases)
    {
        auto tree = throughXml (makeState ({}, { { "ms", c.oldMs } }));
        migrateLegacyState (tree);
        for (int band = 1; band <= 8; ++band)
            EXPECT_EQ (toIndex (getStateParamValue (tree, "b" + juce::String (band) + "_st", -1.0f)), c.placement);
        for (int band = 9; band <= 24; ++band)
            EXPECT_FLOAT_EQ (getStateParamValue (tree, "b" + juce::String (band) + "_on", -1.0f), 0.0f);
        // Once its meaning has moved into the bands, "ms" itself must read 0.
        EXPECT_FLOAT_EQ (getStateParamValue (tree, "ms", -1.0f), 0.0f);
        // Every new child goes after the existing ones, and the tree stays loadable.
        EXPECT_TRUE (tree.getChild (0).getProperty ("id") == "ms");
    }
}

TEST (StateConversion, StateParamAccessors)
{
    // The duplicate id is deliberate: it shows which of two matches the accessors read and write.
    auto tree = throughXml (makeState ({}, { { "b1_gain", 3.5f }, { "b1_gain", 9.0f } }));
    juce::ValueTree noValue ("PARAM");
    noValue.setProperty ("id", "b1_q", nullptr);
    tree.appendChild (noValue, nullptr);
    tree.appendChild (juce::ValueTree ("OTHER").setProperty ("id", "b1_freq", nullptr), nullptr);

    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_gain", 0.0f), 3.5f);   // first match wins
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_q", 7.0f), 0.0f);      // child without a value
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_freq", 7.0f), 7.0f);   // only PARAM children count
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "B1_GAIN", 7.0f), 7.0f);   // ids are case-sensitive

    setStateParamValue (tree, "b1_gain", -2.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_gain", 0.0f), -2.0f);
    // The second b1_gain keeps its 9, so a write touches the first match only. The value is text
    // after the XML trip, hence the conversion through double.
    EXPECT_FLOAT_EQ ((float) (double) tree.getChild (1).getProperty ("value"), 9.0f);

    // The tree now has four children: two b1_gain, the PARAM without a value and the OTHER.
    // Setting an unknown id must append a fifth, at index 4, rather than insert it among them.
    const int before = tree.getNumChildren();
    setStateParamValue (tree, "b5_on", 1.0f);
    ASSERT_EQ (tree.getNumChildren(), before + 1);
    EXPECT_EQ (tree.getChild (before).getProperty ("id").toString(), "b5_on");
}

//==============================================================================
// The same old settings, arriving once as a state and once as a preset file.

namespace
{
using Values = std::vector<std::pair<juce::String, float>>;

// Reads the plain value, not the normalised 0 to 1 one. The id must exist, because the pointer is
// dereferenced unchecked.
float livePlain (FerrinProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Takes a plain value such as -50 and, like livePlain, needs an id the processor knows.
void setLive (FerrinProcessor& processor, const juce::String& id, float value)
{
    setParameterNotifyingHost (*processor.parameters.getParameter (id), value);
}

juce::String bandParam (int band, const char* suffix)
{
    return "b" + juce::String (band) + "_" + suffix;
}

// The default attributes give a version below 2 and no format, so the blob counts as legacy unless
// the values include a marker id such as "scale" or "b1_st". Attributes and ids go into the XML
// unescaped.
juce::MemoryBlock oldStateBlob (const Values& values, const juce::String& rootAttributes = "version=\"1.4.0\"")
{
    return ferrin::testing::stateBlob ("<VEKFERRIN " + rootAttributes + ">" + ferrin::testing::paramsXml (values) + "</VEKFERRIN>");
}

// Presets use P elements with "id" and "v" where states use PARAM with "value". Without a "ferrin"
// attribute the file counts as old. The name is fixed, so a later call in the same folder replaces
// the earlier file, and the loaded preset is called "Old".
juce::File oldPresetFile (const juce::File& folder, const Values& values, const juce::String& rootAttributes = {})
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VEKPRESET product=\"VEK-FERRIN\" " + rootAttributes + ">";
    for (const auto& [id, value] : values)
        text << "<P id=\"" << id << "\" v=\"" << juce::String (value) << "\"/>";
    text << "</VEKPRESET>";

    auto file = folder.getChildFile ("Old.vekp");
    file.replaceWithText (text);
    return file;
}

struct ConversionCase
{
    const char* name;
    float oldMidSide;     // a state's own "ms"; for a preset the instance's mode before the load
    Values oldValues;     // band values as the old layout stored them
    // May name parameters that oldValues lacks, which the conversion or the load must then supply.
    Values expected;
};

// Rows expecting a drng of 0 matter most for presets: that test sets drng to 9 on all bands
// beforehand, so 0 proves that the old value was cleared and not merely never set.
const ConversionCase conversionCases[] {
    { "low cut slopes", 0.0f,
      { { "b1_type", 3 }, { "b1_slope", 0 }, { "b2_type", 3 }, { "b2_slope", 1 }, { "b3_type", 3 }, { "b3_slope", 2 }, { "b4_type", 3 }, { "b4_slope", 3 } },
      { { "b1_slope", 1 }, { "b2_slope", 3 }, { "b3_slope", 5 }, { "b4_slope", 5 } } },
    { "high cut slopes", 0.0f,
      { { "b5_type", 4 }, { "b5_slope", 0 }, { "b6_type", 4 }, { "b6_slope", 1 }, { "b7_type", 4 }, { "b7_slope", 2 }, { "b8_type", 4 }, { "b8_slope", 3 } },
      { { "b5_slope", 1 }, { "b6_slope", 3 }, { "b7_slope", 5 }, { "b8_slope", 5 } } },
    { "other types get 12 dB/oct", 0.0f,
      { { "b1_type", 0 }, { "b1_slope", 2 }, { "b2_type", 5 }, { "b2_slope", 3 }, { "b3_type", 7 }, { "b3_slope", 0 } },
      { { "b1_slope", 1 }, { "b2_slope", 1 }, { "b3_slope", 1 } } },
    { "dynamic bell", 0.0f,
      { { "b1_on", 1 }, { "b1_type", 0 }, { "b1_dyn", 1 }, { "b1_gain", -6 } },
      { { "b1_on", 1 }, { "b1_dyn", 1 }, { "b1_gain", 0 }, { "b1_drng", -6 }, { "b1_dauto", 1 }, { "b1_datk", 3 }, { "b1_drel", 60 } } },
    { "dynamic shelves and tilt", 0.0f,
      { { "b2_type", 1 }, { "b2_dyn", 1 }, { "b2_gain", 4 }, { "b3_type", 2 }, { "b3_dyn", 1 }, { "b3_gain", -2.5f },
        { "b4_type", 7 }, { "b4_dyn", 1 }, { "b4_gain", 3 } },
      { { "b2_gain", 0 }, { "b2_drng", 4 }, { "b3_gain", 0 }, { "b3_drng", -2.5f }, { "b4_gain", 0 }, { "b4_drng", 3 } } },
    { "dynamic switch on a cut does nothing", 0.0f,
      { { "b1_type", 3 }, { "b1_dyn", 1 }, { "b1_gain", 5 }, { "b2_type", 6 }, { "b2_dyn", 1 }, { "b2_gain", -4 } },
      { { "b1_dyn", 1 }, { "b1_gain", 5 }, { "b1_drng", 0 }, { "b2_dyn", 1 }, { "b2_gain", -4 }, { "b2_drng", 0 } } },
    { "static bell keeps its gain", 0.0f,
      { { "b6_type", 0 }, { "b6_dyn", 0 }, { "b6_gain", 7 } },
      { { "b6_gain", 7 }, { "b6_drng", 0 } } },
    { "old mid mode", 1.0f, {},
      { { "b1_st", 3 }, { "b4_st", 3 }, { "b8_st", 3 }, { "b9_st", 0 }, { "ms", 0 } } },
    { "old side mode", 2.0f, {},
      { { "b1_st", 4 }, { "b8_st", 4 }, { "ms", 0 } } },
    { "old stereo mode", 0.0f, {},
      { { "b1_st", 0 }, { "b8_st", 0 }, { "ms", 0 } } },
};

// What every conversion does besides the case's own values.
void expectCommonConversion (FerrinProcessor& processor)
{
    // Proves most in the preset test, where all 24 bands are switched on before the load.
    for (int band = 9; band <= 24; ++band)
        EXPECT_FLOAT_EQ (livePlain (processor, bandParam (band, "on")), 0.0f) << band;
    EXPECT_FLOAT_EQ (livePlain (processor, "ms"), 0.0f);
}

class ConversionHome : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each TEST_F, so the home exists before the test body
    // runs and is shared by the cases looped over inside it.
    ScopedTempHome home;
};
} // namespace

TEST (StateConversion, OldStatesAreConverted)
{
    for (const auto& c : conversionCases)
    {
        SCOPED_TRACE (c.name);
        FerrinProcessor processor;
        auto values = c.oldValues;
        // Added to a copy, because the table is shared with the preset test, where the same number
        // is set on the live instance instead.
        values.push_back ({ "ms", c.oldMidSide });

        const auto blob = oldStateBlob (values);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        // Values are read right after the call, without pumping messages, so the load must have
        // taken effect by the time it returns. The tolerance allows for rounding in the float
        // range conversions.
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (livePlain (processor, id), value, 1.0e-4f) << id;
        expectCommonConversion (processor);
    }
}

TEST_F (ConversionHome, OldPresetFilesAreConverted)
{
    for (const auto& c : conversionCases)
    {
        SCOPED_TRACE (c.name);
        FerrinProcessor processor;

        // What the instance held before: the dynamics of the old bands must not survive, kept
        // parameters and the newer bands' other values must.
        setLive (processor, "ms", c.oldMidSide);
        // In a state, "phase" or "lpres" would mark it as new. Here they are only live values and
        // the file does not contain them, so they must not stop the conversion.
        setLive (processor, "phase", 1.0f);
        setLive (processor, "lpres", 3.0f);
        setLive (processor, "output", -4.0f);
        setLive (processor, "b3_solo", 1.0f);
        // These values are chosen to differ from what the conversion leaves on bands 1 to 8: -50
        // against -30 for dthr, 0 against 1 for dauto, 1 against 0 for dsc.
        for (int band = 1; band <= 24; ++band)
        {
            setLive (processor, bandParam (band, "on"), 1.0f);
            setLive (processor, bandParam (band, "dthr"), -50.0f);
            setLive (processor, bandParam (band, "drng"), 9.0f);
            setLive (processor, bandParam (band, "dauto"), 0.0f);
            setLive (processor, bandParam (band, "dsc"), 1.0f);
        }

        const auto file = oldPresetFile (presetsFolder(), c.oldValues);
        ASSERT_TRUE (processor.presetManager.loadPresetFile (file));
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Old");

        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (livePlain (processor, id), value, 1.0e-4f) << id;
        expectCommonConversion (processor);

        // Applies to all eight old bands, including those the file never mentions and those that
        // are not dynamic.
        for (int band = 1; band <= 8; ++band)
        {
            EXPECT_FLOAT_EQ (livePlain (processor, bandParam (band, "dthr")), -30.0f);
            EXPECT_FLOAT_EQ (livePlain (processor, bandParam (band, "dsc")), 0.0f);
            EXPECT_FLOAT_EQ (livePlain (processor, bandParam (band, "dauto")), 1.0f);
        }
        // Bands 9 and up are only switched off; their other values stay as they were before the
        // load.
        EXPECT_FLOAT_EQ (livePlain (processor, "b9_dthr"), -50.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "b24_dauto"), 0.0f);

        EXPECT_FLOAT_EQ (livePlain (processor, "phase"), 1.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "lpres"), 3.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "output"), -4.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "b3_solo"), 1.0f);
    }
}

TEST (StateConversion, WhichStatesAreConverted)
{
    // A low cut with the old slope index 0 reads 12 dB/oct (1) converted, 6 dB/oct (0) as it is.
    const Values cut { { "b1_type", 3 }, { "b1_slope", 0 }, { "b12_on", 1 } };

    // The version limit lies at 2, so "1.9.9" still converts and "2" does not. The last two rows
    // show that a marker parameter outweighs an old version number.
    const struct { const char* rootAttributes; Values extra; bool converted; } cases[] = {
        { "version=\"1.4.0\"", {}, true },
        { "", {}, true },
        { "version=\"1.4.0\" format=\"2\"", {}, false },
        { "version=\"2.0.0\" format=\"1\"", {}, false },
        { "version=\"1.9.9\" format=\"1\"", {}, true },
        { "version=\"1\"", {}, true },
        { "version=\"2\"", {}, false },
        { "version=\"1.4.0\"", { { "b1_st", 0 } }, false },
        { "version=\"1.4.0\"", { { "scale", 100 } }, false },
    };

    for (const auto& c : cases)
    {
        // Names only the first extra value, and the emptiness test guards that access.
        SCOPED_TRACE (juce::String (c.rootAttributes) + (c.extra.empty() ? "" : " + " + c.extra[0].first));
        auto values = cut;
        values.insert (values.end(), c.extra.begin(), c.extra.end());

        FerrinProcessor processor;
        const auto blob = oldStateBlob (values, c.rootAttributes);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_FLOAT_EQ (livePlain (processor, "b1_slope"), c.converted ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "b12_on"), c.converted ? 0.0f : 1.0f);
    }
}

TEST_F (ConversionHome, WhichPresetFilesAreConverted)
{
    // The attribute is judged as a number with the limit at 2. "10" must therefore count as new
    // although it sorts before "2" as text, and a leading space does no harm. Missing, empty or
    // non-numeric values count as old.
    const struct { const char* rootAttributes; bool converted; } cases[] = {
        { "", true },
        { "ferrin=\"1\"", true },
        { "ferrin=\"0\"", true },
        { "ferrin=\"abc\"", true },
        { "ferrin=\"\"", true },
        { "Ferrin=\"2\"", true },     // the attribute name is exact
        { "ferrin=\"2\"", false },
        { "ferrin=\" 2\"", false },
        { "ferrin=\"3\"", false },
        { "ferrin=\"10\"", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rootAttributes);
        FerrinProcessor processor;
        // Mode 1 must turn into placement 3 on band 1 if the file is converted, and stay in "ms"
        // if it is not. The file lists neither "ms" nor "b12_on", so an unconverted load leaves
        // both at 1.
        setLive (processor, "ms", 1.0f);
        setLive (processor, "b12_on", 1.0f);

        const auto file = oldPresetFile (presetsFolder(), { { "b1_type", 3 }, { "b1_slope", 0 } }, c.rootAttributes);
        ASSERT_TRUE (processor.presetManager.loadPresetFile (file));

        EXPECT_FLOAT_EQ (livePlain (processor, "b1_slope"), c.converted ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "b1_st"), c.converted ? 3.0f : 0.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "ms"), c.converted ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ (livePlain (processor, "b12_on"), c.converted ? 0.0f : 1.0f);
    }
}

TEST_F (ConversionHome, AConvertedPresetLoadIsOneUndoStep)
{
    FerrinProcessor processor;
    double now = 5000.0;
    // The lambda holds a reference to the local now, so the test moves the processor's history
    // clock simply by changing that variable.
    processor.historyClock = [&now] { return now; };

    setLive (processor, "b12_on", 1.0f);
    // Puts time between the single edit and the load, so that the two do not carry the same time
    // in the history.
    now += 1000.0;
    const auto before = processor.captureParameterSnapshot();
    const int steps = processor.getUndoStepCount();

    ASSERT_TRUE (processor.presetManager.loadPresetFile (oldPresetFile (presetsFolder(), { { "b1_type", 0 }, { "b1_dyn", 1 }, { "b1_gain", -6 } })));
    // The load changes many parameters at once, among them b1_gain, b1_drng and b12_on, yet it
    // must add exactly one step.
    EXPECT_EQ (processor.getUndoStepCount(), steps + 1);

    // That one undo must also bring back what the conversion changed beyond the file's contents,
    // such as band 12 being switched off.
    processor.undo();
    const auto after = processor.captureParameterSnapshot();
    // Sizes must agree before the loop indexes both snapshots.
    ASSERT_EQ (after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR (after[i], before[i], 1.0e-6f) << i;
    // Locals are destroyed in reverse order, so now goes before the processor; clearing the clock
    // keeps the processor from reading it after that.
    processor.historyClock = nullptr;
}
