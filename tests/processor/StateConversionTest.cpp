#include <gtest/gtest.h>

#include "processor/StateConversion.h"

namespace
{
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
    return juce::ValueTree::fromXml (*tree.createXml());
}
} // namespace

TEST (StateConversion, LeadingIntegerReadsLikeTheOldVersionParser)
{
    const struct { const char* text; int expected; } cases[] = {
        { "2", 2 }, { "  2.0.0", 2 }, { "+3", 3 }, { "-1", -1 }, { "10abc", 10 }, { "abc", 0 }, { "", 0 },
        { " - 4", 0 }, { "99999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999", std::numeric_limits<int>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (leadingInteger (c.text), c.expected) << '"' << c.text << '"';
}

TEST (StateConversion, IndicesRoundHalfToEven)
{
    const struct { double value; int expected; } cases[] = {
        { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 2.51, 3 }, { -0.5, 0 }, { 0.49, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { std::numeric_limits<double>::infinity(), 0 }, { 1.0e30, 1000000000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (toIndex (c.value), c.expected) << c.value;
}

TEST (StateConversion, LegacyStateMarkers)
{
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
    const struct { int type; int oldSlope; int newSlope; } cases[] = {
        { 3, 0, 1 }, { 3, 1, 3 }, { 3, 2, 5 }, { 3, 3, 5 }, { 4, -1, 1 }, { 4, 1, 3 }, { 4, 7, 5 },
        { 0, 2, 1 }, { 1, 0, 1 }, { 5, 3, 1 }, { 6, 2, 1 }, { 7, 1, 1 },
    };
    for (const auto& c : cases)
    {
        auto tree = throughXml (makeState ({}, { { "b2_type", (float) c.type }, { "b2_slope", (float) c.oldSlope } }));
        migrateLegacyState (tree);
        EXPECT_EQ (toIndex (getStateParamValue (tree, "b2_slope", -1.0f)), c.newSlope) << "type " << c.type << " slope " << c.oldSlope;
    }
}

TEST (StateConversion, DynamicBandsMoveTheirGainIntoTheRange)
{
    auto tree = throughXml (makeState ({ { "version", "1.2.0" } },
                                       { { "b1_type", 0.0f }, { "b1_dyn", 1.0f }, { "b1_gain", -6.0f },
                                         { "b2_type", 3.0f }, { "b2_dyn", 1.0f }, { "b2_gain", 4.0f },
                                         { "b3_type", 7.0f }, { "b3_dyn", 0.0f }, { "b3_gain", 2.0f } }));
    migrateLegacyState (tree);

    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_gain", 99.0f), 0.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_drng", 99.0f), -6.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_dauto", 99.0f), 1.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_datk", 99.0f), 3.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b1_drel", 99.0f), 60.0f);

    // A cut cannot follow the detector: its switch and gain stay as they were.
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b2_dyn", 99.0f), 1.0f);
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b2_gain", 99.0f), 4.0f);
    EXPECT_FALSE (findStateParam (tree, "b2_drng").isValid());

    // Not dynamic: untouched.
    EXPECT_FLOAT_EQ (getStateParamValue (tree, "b3_gain", 99.0f), 2.0f);
    EXPECT_FALSE (findStateParam (tree, "b3_drng").isValid());
}

TEST (StateConversion, OldMidSideModeBecomesThePlacementOfTheOldBands)
{
    const struct { float oldMs; int placement; } cases[] = { { 0.0f, 0 }, { 1.0f, 3 }, { 2.0f, 4 }, { 5.0f, 0 } };
    for (const auto& c : cases)
    {
        auto tree = throughXml (makeState ({}, { { "ms", c.oldMs } }));
        migrateLegacyState (tree);
        for (int band = 1; band <= 8; ++band)
            EXPECT_EQ (toIndex (getStateParamValue (tree, "b" + juce::String (band) + "_st", -1.0f)), c.placement);
        for (int band = 9; band <= 24; ++band)
            EXPECT_FLOAT_EQ (getStateParamValue (tree, "b" + juce::String (band) + "_on", -1.0f), 0.0f);
        EXPECT_FLOAT_EQ (getStateParamValue (tree, "ms", -1.0f), 0.0f);
        // Every new child goes after the existing ones, and the tree stays loadable.
        EXPECT_TRUE (tree.getChild (0).getProperty ("id") == "ms");
    }
}

TEST (StateConversion, StateParamAccessors)
{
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
    EXPECT_FLOAT_EQ ((float) (double) tree.getChild (1).getProperty ("value"), 9.0f);

    const int before = tree.getNumChildren();
    setStateParamValue (tree, "b5_on", 1.0f);
    ASSERT_EQ (tree.getNumChildren(), before + 1);
    EXPECT_EQ (tree.getChild (before).getProperty ("id").toString(), "b5_on");
}
