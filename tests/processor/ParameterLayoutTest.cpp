/*
 * Pins down a fixed set of 390 audio parameters: their order, ids, names, defaults, ranges and
 * texts, and how they react to values from a host, a saved state or a typed entry. The fixture
 * tests share one processor and reach its parameters by list position or by id. Most checks travel
 * between the two forms a value has, the normalised 0 to 1 a host sees and the plain one in hertz,
 * decibels or choice index. Because the processor is shared, a test that moves a parameter must
 * put it back before it ends. The free formatting functions are tested without a processor.
 */
#include "processor/FerrinProcessor.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace
{
// U+2212, the sign that value texts carry instead of the ASCII hyphen. Building it from its code
// point keeps it independent of the source file's encoding.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

// The three families of parameter the tests tell apart. The family decides whether a test compares
// a range, a number of choices or exact steps.
enum class Kind
{
    toggle,
    choice,
    number
};

/** One processor for the whole suite: the layout is fixed, so nothing here changes it for long. */
class ParameterLayoutTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the parameter values outlive the single
    // test and carry over into the next one.
    static void SetUpTestSuite() { processor = std::make_unique<FerrinProcessor>(); }
    // Destroys the processor when the suite ends instead of leaving it to the destruction of
    // statics at program exit.
    static void TearDownTestSuite() { processor.reset(); }

    // Looks a parameter up by its position, which is what the order tests are about. The
    // processor's list holds base class pointers, so the cast is needed to reach the id, range and
    // conversion functions.
    static juce::RangedAudioParameter& at (int index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
        EXPECT_NE (parameter, nullptr) << "index " << index;
        return *parameter;
    }

    // Looks a parameter up by id through the processor's parameter state, so a test using it does
    // not depend on the layout order.
    static juce::RangedAudioParameter& byId (const juce::String& id)
    {
        auto* parameter = processor->parameters.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    static std::unique_ptr<FerrinProcessor> processor;
};

std::unique_ptr<FerrinProcessor> ParameterLayoutTest::processor;

// Finds the family from the dynamic type. What is neither a switch nor a choice has to be a float
// parameter; anything else records a failure, yet the function still returns number because EXPECT
// does not stop the caller.
Kind kindOf (juce::AudioProcessorParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return Kind::toggle;

    if (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr)
        return Kind::choice;

    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&parameter), nullptr);
    return Kind::number;
}

// The default is kept normalised, so it is converted through the parameter's range. That lets the
// tables state 60 Hz or -30 dB directly.
float defaultPlain (juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}
} // namespace

// The order is a contract of its own: 24 bands of 16 parameters fill positions 0 to 383, and six
// global ones follow at 384 to 389, which makes 390.
TEST_F (ParameterLayoutTest, HoldsAllParametersInLayoutOrder)
{
    const auto& list = processor->getParameters();
    // ASSERT ends the test here on a wrong count, before the fixed positions below are used as
    // indices.
    ASSERT_EQ (list.size(), 390);
    EXPECT_EQ (at (0).getParameterID(), "b1_on");
    EXPECT_EQ (at (383).getParameterID(), "b24_dsc");
    EXPECT_EQ (at (389).getParameterID(), "scale");

    // Band and parameter numbers count from zero here while ids count bands from one. Band index
    // 23 with parameter 15 lands on 16 * 23 + 15 = 383, which is b24_dsc.
    for (int b = 0; b < 24; ++b)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (at (16 * b + k).getParameterID(), bandParameterId (b, bandParameterSuffixes[(size_t) k]));

    const char* globals[] = { "autogain", "ms", "output", "phase", "lpres", "scale" };

    for (int g = 0; g < 6; ++g)
        EXPECT_EQ (at (384 + g).getParameterID(), globals[g]);
}

TEST_F (ParameterLayoutTest, IdsAreUniqueWithoutLeadingZeros)
{
    std::set<juce::String> ids;

    for (auto* parameter : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        // The second member of insert's result is false when the id is already in the set, so a
        // duplicate is reported at its second appearance.
        EXPECT_TRUE (ids.insert (id).second) << id;
        // A padded number such as b01 or b09 would start with b0; ids have to use the bare band
        // number.
        EXPECT_FALSE (id.startsWith ("b0")) << id;
    }

    EXPECT_EQ (bandParameterId (8, "on"), "b9_on");
    EXPECT_EQ (bandParameterId (10, "on"), "b11_on");
    EXPECT_EQ (bandParameterId (23, "dsc"), "b24_dsc");
}

// Compares literal expectations with the layout: the whole first band, a few later bands at chosen
// positions, and the six globals. The other bands are covered by comparison with the first one in
// the next test.
TEST_F (ParameterLayoutTest, SampledParametersHaveTheirNameKindDefaultRangeAndVersion)
{
    struct Sample
    {
        int index;
        const char* id;
        const char* name;
        Kind kind;
        // In plain units: 0 or 1 for a switch, the index for a choice, and hertz, decibels,
        // milliseconds or percent for a number.
        float defaultValue;
        float start, end, interval; // numbers only
        int numChoices;             // choices only
        // The version hint the parameter was declared with. Within one band it changes from 1 to 2
        // at the stereo parameter, so it has to be checked per parameter and not per band.
        int version;
    };

    // Positions follow 16 * band + parameter with both counted from zero, so b9_freq is 16 * 8 + 2
    // = 130 and b24_freq is 16 * 23 + 2 = 370. An interval of 0 marks a range that does not snap.
    const Sample samples[] = {
        { 0, "b1_on", "Band 1 On", Kind::toggle, 0.0f, 0, 0, 0, 0, 1 },
        { 1, "b1_type", "Band 1 Type", Kind::choice, 0.0f, 0, 0, 0, 8, 1 },
        { 2, "b1_freq", "Band 1 Freq", Kind::number, 60.0f, 20.0f, 20000.0f, 0.0f, 0, 1 },
        { 3, "b1_gain", "Band 1 Gain", Kind::number, 0.0f, -18.0f, 18.0f, 0.1f, 0, 1 },
        { 4, "b1_q", "Band 1 Q", Kind::number, 1.0f, 0.1f, 18.0f, 0.0f, 0, 1 },
        { 5, "b1_slope", "Band 1 Slope", Kind::choice, 1.0f, 0, 0, 0, 8, 1 },
        { 6, "b1_dyn", "Band 1 Dynamic", Kind::toggle, 0.0f, 0, 0, 0, 0, 1 },
        { 7, "b1_solo", "Band 1 Solo", Kind::toggle, 0.0f, 0, 0, 0, 0, 1 },
        { 8, "b1_byp", "Band 1 Bypass", Kind::toggle, 0.0f, 0, 0, 0, 0, 1 },
        { 9, "b1_st", "Band 1 Stereo", Kind::choice, 0.0f, 0, 0, 0, 5, 2 },
        { 10, "b1_dthr", "Band 1 Threshold", Kind::number, -30.0f, -60.0f, 0.0f, 0.1f, 0, 2 },
        { 11, "b1_drng", "Band 1 Range", Kind::number, 0.0f, -18.0f, 18.0f, 0.1f, 0, 2 },
        { 12, "b1_datk", "Band 1 Attack", Kind::number, 5.0f, 0.5f, 100.0f, 0.0f, 0, 2 },
        { 13, "b1_drel", "Band 1 Release", Kind::number, 80.0f, 10.0f, 1000.0f, 0.0f, 0, 2 },
        { 14, "b1_dauto", "Band 1 Auto Threshold", Kind::toggle, 1.0f, 0, 0, 0, 0, 2 },
        { 15, "b1_dsc", "Band 1 External Sidechain", Kind::toggle, 0.0f, 0, 0, 0, 0, 2 },
        { 128, "b9_on", "Band 9 On", Kind::toggle, 0.0f, 0, 0, 0, 0, 1 },
        { 130, "b9_freq", "Band 9 Freq", Kind::number, 50.0f, 20.0f, 20000.0f, 0.0f, 0, 1 },
        { 160, "b11_on", "Band 11 On", Kind::toggle, 0.0f, 0, 0, 0, 0, 1 },
        { 114, "b8_freq", "Band 8 Freq", Kind::number, 14000.0f, 20.0f, 20000.0f, 0.0f, 0, 1 },
        { 370, "b24_freq", "Band 24 Freq", Kind::number, 15000.0f, 20.0f, 20000.0f, 0.0f, 0, 1 },
        { 383, "b24_dsc", "Band 24 External Sidechain", Kind::toggle, 0.0f, 0, 0, 0, 0, 2 },
        { 384, "autogain", "Auto Gain", Kind::toggle, 0.0f, 0, 0, 0, 0, 1 },
        { 385, "ms", "M/S", Kind::choice, 0.0f, 0, 0, 0, 3, 1 },
        { 386, "output", "Output", Kind::number, 0.0f, -18.0f, 18.0f, 0.1f, 0, 1 },
        { 387, "phase", "Phase Mode", Kind::choice, 0.0f, 0, 0, 0, 2, 2 },
        { 388, "lpres", "Linear Phase Resolution", Kind::choice, 2.0f, 0, 0, 0, 4, 2 },
        { 389, "scale", "Gain Scale", Kind::number, 100.0f, 0.0f, 200.0f, 1.0f, 0, 2 },
    };

    for (const auto& s : samples)
    {
        // Adds the id to each failure message inside the loop body, since the checks themselves do
        // not name the parameter.
        SCOPED_TRACE (s.id);
        auto& parameter = at (s.index);
        EXPECT_EQ (parameter.getParameterID(), s.id);
        EXPECT_EQ (parameter.getName (100), s.name);
        EXPECT_EQ (parameter.getVersionHint(), s.version);
        // Has to be an ASSERT: the reference cast to a choice further down throws on another type.
        // A mismatch therefore ends the whole test, not only this row.
        ASSERT_EQ (kindOf (parameter), s.kind);
        // The tolerance is a thousandth of the default but at least 0.001, so 14000 Hz may be off
        // by 14 and a default of 0 by 0.001. The frequencies get a tighter check in their own
        // test.
        EXPECT_NEAR (defaultPlain (parameter), s.defaultValue, 1.0e-3f * std::max (1.0f, std::abs (s.defaultValue)));
        EXPECT_TRUE (parameter.isAutomatable());

        if (s.kind == Kind::number)
        {
            const auto& range = parameter.getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, s.start);
            EXPECT_FLOAT_EQ (range.end, s.end);
            EXPECT_FLOAT_EQ (range.interval, s.interval);
        }

        if (s.kind == Kind::choice)
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter).choices.size(), s.numChoices);
    }
}

// Takes band 1 as the model and derives from it what bands 2 to 24 must look like, so a parameter
// added to or changed in one band alone shows up.
TEST_F (ParameterLayoutTest, BandsDifferOnlyInNumberAndDefaultFrequency)
{
    for (int b = 1; b < 24; ++b)
        for (int k = 0; k < 16; ++k)
        {
            auto& first = at (k);
            auto& other = at (16 * b + k);
            // Keeps the part of the model's id from the underscore on, underscore included: b1_on
            // gives _on, which becomes b9_on for b = 8.
            const auto expectedId = "b" + juce::String (b + 1) + first.getParameterID().fromFirstOccurrenceOf ("_", true, false);
            // Here the matched text is dropped, so Band 1 Freq leaves the suffix with its leading
            // space and gives Band 9 Freq.
            const auto expectedName = "Band " + juce::String (b + 1) + first.getName (100).fromFirstOccurrenceOf ("Band 1", false, false);
            EXPECT_EQ (other.getParameterID(), expectedId);
            EXPECT_EQ (other.getName (100), expectedName);
            EXPECT_EQ (kindOf (other), kindOf (first));
            EXPECT_EQ (other.getVersionHint(), first.getVersionHint());
            EXPECT_EQ (other.getNumSteps(), first.getNumSteps());
            EXPECT_FLOAT_EQ (other.getNormalisableRange().start, first.getNormalisableRange().start);
            EXPECT_FLOAT_EQ (other.getNormalisableRange().end, first.getNormalisableRange().end);

            // The default frequency is the one property that differs from band to band;
            // DefaultBandFrequencies checks it. Comparing normalised defaults is enough, as the
            // range ends were just found equal.
            if (k != bandParamFreq)
                EXPECT_FLOAT_EQ (other.getDefaultValue(), first.getDefaultValue()) << expectedId;
        }
}

TEST_F (ParameterLayoutTest, ShortTitlesAreDistinctAndSayWhatTheyAre)
{
    // A VST3 host's short title is the name cut to 8 characters; control surfaces and narrow
    // displays show nothing else, so no two may read alike.
    struct Case
    {
        const char* id;
        const char* shortTitle;
    };

    const Case cases[] = {
        { "b1_on", "B1 On" },       { "b1_freq", "B1 Freq" },   { "b9_slope", "B9 Slp" },   { "b10_gain", "B10 Gain" },
        { "b10_q", "B10 Q" },       { "b12_st", "B12 Ster" },   { "b24_dauto", "B24 AThr" }, { "b24_dsc", "B24 SC" },
        { "autogain", "AutoGain" }, { "ms", "M/S" },            { "output", "Output" },     { "phase", "Phase" },
        { "lpres", "LP Res" },      { "scale", "Scale" }
    };

    // The short form is not always a plain cut: Band 24 Auto Threshold becomes B24 AThr, keeping
    // the band number and a recognisable tag within eight characters.
    for (const auto& c : cases)
        EXPECT_EQ (byId (c.id).getName (8), juce::String (c.shortTitle)) << c.id;

    std::set<juce::String> titles;

    // The table above only samples the wording. This loop holds the rule for the whole layout: at
    // most eight characters, and no title used twice.
    for (auto* parameter : processor->getParameters())
    {
        const auto title = parameter->getName (8);
        EXPECT_LE (title.length(), 8) << title;
        EXPECT_TRUE (titles.insert (title).second) << "\"" << title << "\" is taken twice";
    }

    // The full names stay as they were.
    EXPECT_EQ (byId ("b10_gain").getName (128), "Band 10 Gain");
    // A limit of 128 is longer than these names, so asking for them must not bring out the short
    // form.
    EXPECT_EQ (byId ("b24_dsc").getName (128), "Band 24 External Sidechain");
    EXPECT_EQ (byId ("lpres").getName (128), "Linear Phase Resolution");
}

TEST_F (ParameterLayoutTest, DefaultBandFrequencies)
{
    // The first eight are individual values. The last sixteen rise from 50 to 15000 by a constant
    // ratio, 300 to the power 1/15 or about 1.4627, so 50 is followed by 73.13 and then 106.97.
    const float expected[] = { 60, 150, 400, 1000, 2500, 5000, 9000, 14000,
                               50.00f, 73.13f, 106.97f, 156.46f, 228.84f, 334.72f, 489.57f, 716.08f,
                               1047.37f, 1531.94f, 2240.70f, 3277.37f, 4793.66f, 7011.46f, 10255.33f, 15000.00f };

    for (int b = 0; b < 24; ++b)
    {
        // The table is rounded to two decimals, which accounts for up to 0.005 of this tolerance.
        EXPECT_NEAR (defaultBandFrequency (b), expected[b], 0.006f) << "band " << b + 1;
        // The same value read from the parameter has passed through the normalised form and back,
        // so it gets a slightly wider tolerance.
        EXPECT_NEAR (defaultPlain (at (16 * b + bandParamFreq)), expected[b], 0.01f) << "band " << b + 1;
    }
}

// On a logarithmic range, equal normalised distances multiply the plain value by equal factors, so
// the middle is the geometric mean of the ends and not their average.
TEST_F (ParameterLayoutTest, LogarithmicRangesMapGeometrically)
{
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
        float tolerance;
    };

    // The middle of 20 to 20000 is the square root of 400000, or 632.46. For Q it is the root of
    // 0.1 * 18, or 1.342, and for attack the root of 0.5 * 100, or 7.07.
    const Case cases[] = {
        { "b1_freq", 0.5f, 632.46f, 0.01f }, { "b1_freq", 0.0f, 20.0f, 1.0e-4f }, { "b1_freq", 1.0f, 20000.0f, 0.05f },
        { "b1_q", 0.5f, 1.342f, 0.001f },    { "b1_datk", 0.5f, 7.07f, 0.005f }, { "b1_drel", 0.5f, 100.0f, 0.01f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (byId (c.id).convertFrom0to1 (c.normalised), c.plain, c.tolerance) << c.id;

    // The inverse direction: ln (1000 / 20) / ln (20000 / 20) = 3.912 / 6.908 = 0.5663.
    EXPECT_NEAR (byId ("b1_freq").convertTo0to1 (1000.0f), 0.5663f, 1.0e-4f);

    const auto range = makeLogRange (20.0f, 20000.0f);
    // A quarter of the way is the start times the quarter power of the ratio of the ends: 20 *
    // 5.623, about 112.5 Hz.
    EXPECT_NEAR (range.convertFrom0to1 (0.25f), 20.0f * std::pow (1000.0f, 0.25f), 1.0e-3f);
}

TEST_F (ParameterLayoutTest, OnlyLinearRangesSnap)
{
    struct Case
    {
        const char* id;
        float set;
        float expected;
    };

    // The logarithmic parameters must keep the value they are given. The linear ones go to the
    // nearest step: 1.234 dB to 1.2, -5.06 to -5.1, and 37.4 percent to 37.
    const Case cases[] = {
        { "b1_freq", 1234.567f, 1234.567f }, { "b1_q", 0.777f, 0.777f },   { "b1_datk", 3.333f, 3.333f },
        { "b1_drel", 123.45f, 123.45f },     { "b1_gain", 1.234f, 1.2f },  { "b1_drng", -5.06f, -5.1f },
        { "b1_dthr", -29.97f, -30.0f },      { "output", 3.46f, 3.5f },    { "scale", 37.4f, 37.0f },
    };

    for (const auto& c : cases)
    {
        auto& parameter = byId (c.id);
        const float before = parameter.getValue();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (c.set));
        // Relative tolerance, small enough to tell the cases apart: at 1.2 dB it is 0.0012, while
        // an unsnapped 1.234 would be off by 0.034.
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), c.expected, 1.0e-3f * std::abs (c.expected)) << c.id;
        // The raw value is a separate copy in plain units held by the parameter state. It must
        // show the same snapped number as the parameter.
        EXPECT_NEAR (processor->parameters.getRawParameterValue (c.id)->load(), c.expected, 1.0e-3f * std::abs (c.expected));
        // Runs even after a failed check, because EXPECT lets the loop go on, so the shared
        // processor gets its old value back.
        parameter.setValueNotifyingHost (before);
    }
}

TEST_F (ParameterLayoutTest, TypedOutOfRangeValuesStayInRange)
{
    // The log ranges have no answer at or below zero; a typed value there must not become NaN.
    for (const char* id : { "b1_freq", "b1_q", "b1_datk", "b1_drel" })
    {
        auto& parameter = byId (id);

        // One text below the ranges, zero itself, one far above, and one that is no number at all.
        // NaN fails both comparisons in the check, so it cannot slip through as a value in range.
        for (const char* text : { "-5", "0", "1e9", "abc" })
        {
            const float normalised = parameter.getValueForText (text);
            EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << id << " " << text;
        }

        // A NaN that reaches the conversion directly gives the start of the range, 20 Hz for the
        // frequency.
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (std::numeric_limits<float>::quiet_NaN()),
                         parameter.getNormalisableRange().start)
            << id;
    }
}

TEST_F (ParameterLayoutTest, ValueTextsOfTheParameters)
{
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };

    // Plain values, with the index for choices. The attack and release rows show that the number
    // of decimals is chosen before rounding: 9.96 is still below ten and so reads 10.0 ms, while
    // an exact 10 reads 10 ms in the list of ends below.
    const Case byPlain[] = {
        { "b1_freq", 440.0f, "440 Hz" },     { "b1_freq", 2500.0f, "2.50 kHz" },    { "b1_freq", 12500.0f, "12.5 kHz" },
        { "b1_gain", 3.5f, "+3.5 dB" },      { "b1_gain", 0.0f, "0.0 dB" },         { "b1_drng", 12.0f, "+12.0 dB" },
        { "b1_dthr", -30.0f, "-30.0 dB" },   { "output", -18.0f, "-18.0 dB" },      { "b1_q", 1.0f, "1.00" },
        { "b1_q", 0.707f, "0.71" },          { "b1_datk", 5.0f, "5.0 ms" },         { "b1_datk", 9.96f, "10.0 ms" },
        { "b1_drel", 80.0f, "80 ms" },       { "b1_drel", 123.4f, "123 ms" },       { "scale", 100.0f, "100%" },
        { "scale", 37.0f, "37%" },           { "b1_type", 7.0f, "Tilt Shelf" },     { "b1_type", 6.0f, "Band Pass" },
        { "b1_slope", 0.0f, "6 dB/oct" },    { "b1_slope", 7.0f, "96 dB/oct" },     { "b1_slope", 4.0f, "36 dB/oct" },
        { "b1_st", 4.0f, "Side" },           { "b1_st", 3.0f, "Mid" },              { "ms", 2.0f, "SIDE" },
        { "phase", 1.0f, "Linear Phase" },   { "lpres", 3.0f, "Max" },              { "lpres", 0.0f, "Low" },
    };

    for (const auto& c : byPlain)
    {
        auto& parameter = byId (c.id);
        // The table is written with ASCII hyphens, which are replaced by the true minus sign that
        // the texts are expected to contain.
        const auto expected = juce::String (juce::CharPointer_UTF8 (c.text)).replace ("-", minus);
        EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (c.plain), 20), expected) << c.id << " " << c.plain;
    }

    // The ends of the ranges, given exactly as normalised values.
    const std::tuple<const char*, float, const char*> ends[] = {
        { "b1_datk", 0.0f, "0.5 ms" }, { "b1_drel", 0.0f, "10 ms" }, { "b1_drel", 1.0f, "1000 ms" },
        { "scale", 0.0f, "0%" },       { "scale", 1.0f, "200%" },    { "b1_freq", 0.0f, "20 Hz" },
    };

    for (const auto& [id, normalised, text] : ends)
        EXPECT_EQ (byId (id).getText (normalised, 20), text) << id << " " << normalised;

    // The wording for the two switch states is left open here; it only has to differ.
    auto& on = byId ("b1_on");
    EXPECT_NE (on.getText (0.0f, 20), on.getText (1.0f, 20));
}

TEST (ParameterLayoutTexts, FormatFrequency)
{
    // The form follows the unrounded frequency. 999.6 is below 1000, so it stays in hertz and
    // reads 1000 Hz; 9999 still gets two decimals and reads 10.00 kHz, while 10000 changes to one.
    const std::pair<float, const char*> cases[] = {
        { 440.0f, "440 Hz" },       { 999.4f, "999 Hz" },       { 999.6f, "1000 Hz" },      { 1000.0f, "1.00 kHz" },
        { 2500.0f, "2.50 kHz" },    { 9999.0f, "10.00 kHz" },   { 10000.0f, "10.0 kHz" },   { 12500.0f, "12.5 kHz" },
        { 20000.0f, "20.0 kHz" },   { 20.0f, "20 Hz" },
    };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatFrequency (hz), text) << hz;
}

TEST (ParameterLayoutTexts, FormatDecibelsUsesATrueMinusSign)
{
    // The sign depends on the rounded number: -0.04 at one decimal and -0.049 at none both show a
    // zero without a sign. Positive values carry a plus.
    const std::tuple<float, int, juce::String> cases[] = {
        { 3.5f, 1, "+3.5 dB" },          { -2.2f, 1, minus + "2.2 dB" },  { 0.0f, 1, "0.0 dB" },
        { -0.04f, 1, "0.0 dB" },         { 0.04f, 1, "0.0 dB" },          { -18.0f, 1, minus + "18.0 dB" },
        { 18.0f, 1, "+18.0 dB" },        { -30.0f, 0, minus + "30 dB" },  { 6.25f, 2, "+6.25 dB" },
        { -0.049f, 0, "0 dB" },
    };

    for (const auto& [db, decimals, text] : cases)
        EXPECT_EQ (formatDecibels (db, decimals), text) << db << " " << decimals;

    // Checks for the ASCII hyphen itself, so a text mixing both signs would be caught too.
    EXPECT_FALSE (formatDecibels (-1.0f, 1).containsChar ('-'));
}

TEST (ParameterLayoutTexts, BandTypeDisplayNames)
{
    const char* names[] = { "BELL", "LOW SHELF", "HIGH SHELF", "LOW CUT", "HIGH CUT", "NOTCH", "BAND PASS", "TILT SHELF" };

    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (bandTypeDisplayName (t), names[t]);

    // An index outside 0 to 7 is held to the nearest end, giving the first or the last name.
    EXPECT_EQ (bandTypeDisplayName (-1), "BELL");
    EXPECT_EQ (bandTypeDisplayName (8), "TILT SHELF");
}

TEST_F (ParameterLayoutTest, SwitchesAndChoicesHoldOnlyTheirSteps)
{
    // What a host writes between the steps reads back as the step it means, and that step is
    // also the plain value the bands use and the state stores.
    struct Case
    {
        const char* id;
        float written;
        float step;   // plain value: 0 or 1 for a switch, a choice index
    };

    // For b1_on the NaN row expects 0 because the switch is resting at 0 when it arrives: such a
    // value is ignored, not converted.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The step is the written value times the highest index, rounded to nearest and held to the
    // ends. b1_type has 8 choices, so 0.3 * 7 = 2.1 gives 2 and 0.93 * 7 = 6.51 gives 7; 1.3 on
    // lpres ends at 3. A switch turns on from exactly 0.5.
    const Case cases[] = {
        { "b1_on", 0.48f, 0.0f },   { "b1_on", 0.5f, 1.0f },     { "b1_on", 0.51f, 1.0f },  { "b1_on", 0.0001f, 0.0f },
        { "b1_on", 0.9999f, 1.0f }, { "b1_on", -0.3f, 0.0f },    { "b1_on", 1.7f, 1.0f },   { "b1_on", nan, 0.0f },
        { "b2_dyn", 0.3f, 0.0f },   { "b3_solo", 0.7f, 1.0f },   { "b4_byp", 0.49f, 0.0f }, { "b5_dauto", 0.2f, 0.0f },
        { "b5_dauto", 0.6f, 1.0f }, { "b24_dsc", 0.93f, 1.0f },  { "autogain", 0.66f, 1.0f },
        { "b1_type", 0.3f, 2.0f },  { "b1_type", 0.93f, 7.0f },  { "b1_slope", 0.05f, 0.0f }, { "b1_st", 0.4f, 2.0f },
        { "ms", 0.3f, 1.0f },       { "ms", 0.8f, 2.0f },        { "phase", 0.7f, 1.0f },   { "lpres", 0.2f, 1.0f },
        { "lpres", 1.3f, 3.0f },
    };

    for (const auto& c : cases)
    {
        auto& parameter = byId (c.id);
        const float before = parameter.getValue();
        const int steps = parameter.getNumSteps();

        parameter.setValueNotifyingHost (c.written);
        // Compared without tolerance. With 8 steps, index 2 must read back as exactly 2 / 7, the
        // same float that the conversion gives below; a near miss would make an untouched
        // parameter look changed.
        EXPECT_EQ (parameter.getValue(), c.step / (float) (steps - 1)) << c.id << " written " << c.written;
        EXPECT_EQ (processor->parameters.getRawParameterValue (c.id)->load(), c.step) << c.id << " written " << c.written;
        EXPECT_EQ (parameter.getValue(), parameter.convertTo0to1 (c.step)) << c.id;

        parameter.setValueNotifyingHost (before);
    }
}

TEST_F (ParameterLayoutTest, LogarithmicValuesRoundTripExactly)
{
    // A state stores plain values and the host, undo and the compare slots normalised ones: each
    // must come back from the other exactly, or a restored instance differs from the saved one.
    juce::Random random (11);

    for (const char* id : { "b1_freq", "b1_q", "b1_datk", "b1_drel" })
    {
        auto& parameter = byId (id);
        const float before = parameter.getValue();
        const auto& range = parameter.getNormalisableRange();
        // Counts the misses so that a broken range reports one failure with a total instead of
        // thousands of messages.
        int wrong = 0;

        for (int i = 0; i < 20000; ++i)
        {
            // A value the host sets: its plain value is what a save stores.
            parameter.setValueNotifyingHost (random.nextFloat());
            // Read back from the parameter instead of reusing the random number, since the value
            // it actually holds is the one that has to survive.
            const float normalised = parameter.getValue();
            const float stored = processor->parameters.getRawParameterValue (id)->load();

            // Plays a save followed by a restore: the stored plain value is normalised and set
            // again. Afterwards the normalised value, the raw value and the direct conversion must
            // match bit for bit.
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (stored));
            wrong += parameter.getValue() != normalised
                  || processor->parameters.getRawParameterValue (id)->load() != stored
                  || parameter.convertFrom0to1 (normalised) != stored;

            // A plain value from a preset, a typed value or an old state: its normalised value is
            // what the parameter then holds.
            const float typed = range.start + (range.end - range.start) * random.nextFloat();
            // Starts from a plain value that need not be one the host route produces. It may move
            // on its way in, but the parameter must then hold exactly what the conversion
            // returned.
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (typed));
            wrong += parameter.getValue() != parameter.convertTo0to1 (typed);
        }

        EXPECT_EQ (wrong, 0) << id;
        parameter.setValueNotifyingHost (before);
    }
}

TEST_F (ParameterLayoutTest, FloatsFollowAHostRampAsBefore)
{
    // Only switches and choices snap: a ramp on a frequency moves in steps as fine as the ramp's,
    // one on a gain in the gain's own 0.1 dB steps.
    auto& freq = byId ("b1_freq");
    auto& gain = byId ("b1_gain");
    const float freqBefore = freq.getValue(), gainBefore = gain.getValue();
    // Lies below the 0 to 1 range, so the first value of the ramp counts as a new one.
    float lastFreq = -1.0f;
    int distinctFreqs = 0;

    for (int i = 0; i <= 4096; ++i)
    {
        // 4096 is a power of two, so each point of the ramp is exact as a float and the steps are
        // all equal.
        const float x = (float) i / 4096.0f;

        freq.setValueNotifyingHost (x);
        EXPECT_NEAR (freq.getValue(), x, 1.0e-6f);
        // Together with the count of changes this shows a ramp that never goes back and never
        // stands still.
        EXPECT_GE (freq.getValue(), lastFreq);
        distinctFreqs += freq.getValue() != lastFreq;
        lastFreq = freq.getValue();

        gain.setValueNotifyingHost (x);
        const float db = processor->parameters.getRawParameterValue ("b1_gain")->load();
        // Snapping to 0.1 dB may move the value by half a step, 0.05; the rest allows for float
        // rounding. The first step of the ramp asks for about -17.991 dB and stays at -18.
        EXPECT_NEAR (db, x * 36.0f - 18.0f, 0.0501f) << x;
        // Ten times the gain has to be almost a whole number, which is what lying on the 0.1 dB
        // grid means.
        EXPECT_NEAR (db * 10.0f, std::round (db * 10.0f), 1.0e-3f) << x;
    }

    // Both ends of the loop are included, so 4096 steps make 4097 points, each with a value of its
    // own.
    EXPECT_EQ (distinctFreqs, 4097);
    freq.setValueNotifyingHost (freqBefore);
    gain.setValueNotifyingHost (gainBefore);
}

//==============================================================================
// Typed values: what a user types into a host's parameter field.

namespace
{
/** Half a step of the last digit a value text shows, in the parameter's plain unit. */
float textResolution (const juce::String& text)
{
    // Removes the unit from the end, then a sign or other leftovers, so that only digits and the
    // point remain to be counted.
    const auto number = text.trimCharactersAtEnd (" kHzdBms%").retainCharacters ("0123456789.");
    const int decimals = number.containsChar ('.') ? number.length() - number.indexOfChar ('.') - 1 : 0;
    const float scale = text.endsWith ("kHz") ? 1000.0f : 1.0f;
    return 0.5f * std::pow (10.0f, (float) -decimals) * scale;
}
} // namespace

TEST_F (ParameterLayoutTest, EveryParameterReadsBackItsOwnTexts)
{
    // Sends each parameter's own text back through its parser. A user who confirms the text in a
    // host's field without editing it must not move the value by more than the display rounds.
    for (auto* p : processor->getParameters())
    {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (p);
        SCOPED_TRACE (parameter.getParameterID());

        std::vector<float> values;
        // A hundred equal steps, which for switches and choices also include values lying between
        // their steps.
        for (int k = 0; k <= 100; ++k)
            values.push_back ((float) k / 100.0f);
        values.push_back (parameter.getDefaultValue());

        // The edges where a text changes its form.
        if (parameter.getParameterID().endsWith ("_freq"))
            for (const float hz : { 999.4f, 999.6f, 1000.0f, 9994.0f, 9996.0f, 10000.0f, 19999.0f })
                values.push_back (parameter.convertTo0to1 (hz));
        // Attack and release drop their decimal at ten milliseconds; the values lie on both sides
        // of that change and on it.
        if (parameter.getParameterID().endsWith ("_datk") || parameter.getParameterID().endsWith ("_drel"))
            for (const float ms : { 9.94f, 9.96f, 10.0f, 10.4f })
                values.push_back (parameter.convertTo0to1 (ms));

        for (const float v : values)
        {
            const auto text = parameter.getText (v, 100);
            // Converting back also snaps, so for a switch or choice this is the step the text
            // names and not the raw position.
            const float shown = parameter.convertFrom0to1 (v);
            const float read = parameter.convertFrom0to1 (parameter.getValueForText (text));

            // A number loses digits in its text and gets that allowance, plus a little for float
            // error. A switch or choice text names one step, so it must return exactly.
            if (kindOf (parameter) == Kind::number)
                EXPECT_NEAR (read, shown, textResolution (text) * 1.001f + 1.0e-5f * std::abs (shown))
                    << "\"" << text << "\"";
            else
                EXPECT_EQ (read, shown) << "\"" << text << "\"";
        }
    }
}

TEST_F (ParameterLayoutTest, TypedFormsMeanWhatTheySay)
{
    struct Case
    {
        const char* id;
        const char* text;   // UTF-8
        // The value after limiting to the range and snapping: 0.05 for Q ends at 0.1, -6.04 dB at
        // -6, and 12.5 percent at 13.
        float plain;
    };

    // The literals with the minus sign are split because a hex escape would otherwise swallow a
    // following digit. The huge exponents lie past 32 bits: 4294967297 is 2^32 + 1 and would wrap
    // to 1, giving 10 dB instead of the limit of 18. Digits and exponent must be combined before
    // overflow or underflow is judged, so fifty digits with e-50 still mean 1.
    const Case cases[] = {
        // Frequencies: Hz by default, k for kHz; out of range clamps.
        { "b1_freq", "2500", 2500.0f },       { "b1_freq", "2500 Hz", 2500.0f },  { "b1_freq", "2500hz", 2500.0f },
        { "b1_freq", "2.5k", 2500.0f },       { "b1_freq", "2.5 kHz", 2500.0f },  { "b1_freq", "2.50 kHz", 2500.0f },
        { "b1_freq", "2.5K", 2500.0f },       { "b1_freq", "12.5 kHz", 12500.0f }, { "b1_freq", " 440 Hz ", 440.0f },
        { "b1_freq", "1e3", 1000.0f },        { "b1_freq", "5", 20.0f },          { "b1_freq", "30k", 20000.0f },
        { "b1_freq", "-5", 20.0f },           { "b24_freq", "0.05 kHz", 50.0f },
        // Decibels: ASCII minus, the true minus sign, with or without the unit; steps of 0.1 dB.
        { "b1_gain", "-6", -6.0f },           { "b1_gain", "\xe2\x88\x92" "6", -6.0f },
        { "b1_gain", "-6 dB", -6.0f },        { "b1_gain", "\xe2\x88\x92" "6.0 dB", -6.0f },
        { "b1_gain", "\xe2\x88\x92" "3.5 dB", -3.5f },  { "b1_gain", "+3.5 dB", 3.5f },
        { "b1_gain", "3.5dB", 3.5f },         { "b1_gain", ".5", 0.5f },          { "b1_gain", "-6.04", -6.0f },
        { "b1_gain", "-40", -18.0f },         { "b1_gain", "25 dB", 18.0f },      { "b1_drng", "\xe2\x88\x92" "12 dB", -12.0f },
        { "b1_dthr", "-24 dB", -24.0f },      { "b1_dthr", "\xe2\x88\x92" "60.0 dB", -60.0f }, { "b1_dthr", "+5", 0.0f },
        { "output", "\xe2\x88\x92" "1.5 dB", -1.5f },
        // Q: a plain number.
        { "b1_q", "1.40", 1.4f },             { "b1_q", "0.05", 0.1f },           { "b1_q", "20", 18.0f },
        // Times: milliseconds by default, seconds with s.
        { "b1_datk", "80 ms", 80.0f },        { "b1_datk", "5.0 ms", 5.0f },      { "b1_datk", "0.05 s", 50.0f },
        { "b1_datk", "0.5 s", 100.0f },       { "b1_drel", "80", 80.0f },         { "b1_drel", "80 ms", 80.0f },
        { "b1_drel", "0.5 s", 500.0f },       { "b1_drel", "1 s", 1000.0f },      { "b1_drel", "0.2 sec", 200.0f },
        { "b1_drel", "2 s", 1000.0f },
        // Percent, in whole steps.
        { "scale", "50 %", 50.0f },           { "scale", "50%", 50.0f },          { "scale", "50", 50.0f },
        { "scale", "250", 200.0f },           { "scale", "-5%", 0.0f },           { "scale", "49.6", 50.0f },
        // Choices in any letter case; slopes by their number too.
        { "b1_type", "notch", 5.0f },         { "b1_type", "LOW SHELF", 1.0f },   { "b1_type", "lowshelf", 1.0f },
        { "b1_type", "Tilt Shelf", 7.0f },    { "b1_slope", "24 dB/oct", 3.0f },  { "b1_slope", "24 db/oct", 3.0f },
        { "b1_slope", "24", 3.0f },           { "b1_slope", "96dB/oct", 7.0f },   { "b1_slope", "6 dB", 0.0f },
        { "b1_st", "mid", 3.0f },             { "b1_st", "SIDE", 4.0f },          { "b1_st", "left", 1.0f },
        { "ms", "mid", 1.0f },                { "ms", "Side", 2.0f },             { "ms", "off", 0.0f },
        { "phase", "linear phase", 1.0f },    { "phase", "ZERO LATENCY", 0.0f },  { "lpres", "max", 3.0f },
        { "lpres", "low", 0.0f },
        // Switches.
        { "b1_on", "on", 1.0f },              { "b1_on", "ON", 1.0f },            { "b1_on", "On", 1.0f },
        { "b1_on", "off", 0.0f },             { "b1_on", "yes", 1.0f },           { "b1_on", "1", 1.0f },
        { "b1_on", "0", 0.0f },               { "b1_dauto", "Off", 0.0f },        { "autogain", " on ", 1.0f },
        // A decimal comma when the text has no point; engineering notation for kilohertz.
        { "b1_freq", "2,5 kHz", 2500.0f },    { "b1_freq", "2,5k", 2500.0f },     { "b1_freq", "1k2", 1200.0f },
        { "b1_freq", "12k5", 12500.0f },      { "b1_freq", "1K25", 1250.0f },     { "b1_gain", "1,5", 1.5f },
        { "b1_gain", "-4,5 dB", -4.5f },      { "b1_q", "0,71", 0.71f },          { "b1_drel", "0,5 s", 500.0f },
        { "scale", "12,5 %", 13.0f },
        // Exponents of any length: zero stays zero, huge ends at the range's edge, tiny is zero.
        { "b1_gain", "1e4294967297", 18.0f }, { "b1_gain", "1e2147483648", 18.0f }, { "b1_gain", "0e999", 0.0f },
        { "b1_gain", "0.0e400", 0.0f },       { "b1_gain", "-1e400", -18.0f },    { "b1_gain", "1e-400", 0.0f },
        { "b1_gain", "5e-1 dB", 0.5f },       { "b1_gain", "1E1", 10.0f },        { "b1_freq", "1e-2147483649", 20.0f },
        { "b1_freq", "2.5e3 Hz", 2500.0f },   { "b1_freq", "1e99999999999999999999k", 20000.0f },
        { "b1_gain", "0.000000000000000000000000000000000000000000001e46", 10.0f },
        { "b1_gain", "100000000000000000000000000000000000000000000000000e-50", 1.0f },
        { "b1_datk", "2e1 ms", 20.0f },       { "scale", "1e2%", 100.0f },        { "b1_slope", "2.4e1", 3.0f },
    };

    for (const auto& c : cases)
    {
        auto& parameter = byId (c.id);
        // Decodes the bytes as UTF-8, so that the three bytes of the minus sign become one
        // character before parsing.
        const auto text = juce::String (juce::CharPointer_UTF8 (c.text));
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValueForText (text)), c.plain,
                     1.0e-4f * std::max (1.0f, std::abs (c.plain)))
            << c.id << " \"" << text << "\"";
    }
}

TEST_F (ParameterLayoutTest, TypedTextsWithoutAValueLeaveTheParameterAsItIs)
{
    // Each value differs from the parameter's default. A parser that fell back to the default, or
    // to zero for a switch that is on, would therefore be noticed.
    const std::pair<const char*, float> moved[] = {
        { "b2_freq", 3000.0f }, { "b2_gain", -4.5f }, { "b2_q", 2.0f },    { "b2_drel", 300.0f },
        { "scale", 120.0f },    { "b2_type", 5.0f },  { "b2_slope", 4.0f }, { "ms", 2.0f },
        { "b2_on", 1.0f },      { "b2_dauto", 0.0f },
    };

    for (const auto& [id, plain] : moved)
    {
        auto& parameter = byId (id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
        const float before = parameter.getValue();

        // Blanks, lone signs, a lone point and bare units hold no number. Bel is only the
        // beginning of a choice name and must not select it. The result has to be the current
        // normalised value, exactly.
        for (const char* text : { "", "   ", "abc", "dB", "\xe2\x88\x92", "-", "+", ".", "kHz", "Bel", "maybe" })
            EXPECT_EQ (parameter.getValueForText (juce::String (juce::CharPointer_UTF8 (text))), before)
                << id << " \"" << text << "\"";

        parameter.setValueNotifyingHost (parameter.getDefaultValue());
    }

    // A unit the parameter does not use, or text left over after the number and its unit.
    const std::pair<const char*, const char*> wrong[] = {
        { "b2_gain", "5 xyz" },    { "b2_gain", "3..5" },      { "b2_gain", "2.5 kHz" }, { "b2_gain", "6 dB extra" },
        { "b2_gain", "5e" },       { "b2_freq", "-6 dB" },     { "b2_freq", "2 ms" },    { "b2_freq", "1,5.0" },
        { "b2_freq", "1k2k" },     { "b2_drel", "500 us" },    { "b2_drel", "5 Hz" },    { "b2_q", "2 dB" },
        { "scale", "50 dB" },      { "scale", "50 %%" },       { "b2_slope", "12 xyz" }, { "b2_slope", "5" },
        { "b2_on", "1 xyz" },      { "b2_type", "notch 2" },
    };

    for (const auto& [id, text] : wrong)
    {
        auto& parameter = byId (id);
        // Converting 0.37 to plain and back gives a legal position that the texts do not mean:
        // b2_slope rests at index 3, while the 12 in 12 xyz would be index 1, so accepting just
        // the leading number would show.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (parameter.convertFrom0to1 (0.37f)));
        const float before = parameter.getValue();
        // The whole text must make sense. A slope of 5 is a proper number but names none of the
        // slopes, and is refused like a foreign unit.
        EXPECT_EQ (parameter.getValueForText (text), before) << id << " \"" << text << "\"";
        parameter.setValueNotifyingHost (parameter.getDefaultValue());
    }
}

TEST_F (ParameterLayoutTest, NonFiniteValuesLeaveEveryParameterAsItIs)
{
    juce::Random random (26);
    // Infinity is treated like NaN and ignored. It does not go to the end of the range, as a
    // finite value such as 1.7 does.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (auto* p : processor->getParameters())
    {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (p);
        // Moves the parameter to an arbitrary position first, so that keeping the value can mostly
        // be told from resetting it. The fixed seed repeats the same positions on each run.
        parameter.setValueNotifyingHost (random.nextFloat());
        const float before = parameter.getValue();
        const auto beforeText = parameter.getCurrentValueAsText();
        const float beforePlain = processor->parameters.getRawParameterValue (parameter.getParameterID())->load();

        for (const float value : bad)
        {
            parameter.setValueNotifyingHost (value);
            // NaN is unequal to itself, so this comparison would also fail if the bad value had
            // been stored.
            EXPECT_EQ (parameter.getValue(), before) << parameter.getParameterID() << " " << value;
            EXPECT_EQ (processor->parameters.getRawParameterValue (parameter.getParameterID())->load(), beforePlain)
                << parameter.getParameterID() << " " << value;
            // A host may also ask for the text of the value it sent.
            EXPECT_EQ (parameter.getText (value, 100), beforeText) << parameter.getParameterID() << " " << value;
        }

        // A plain NaN, set as presets and the editor set plain values.
        setParameterNotifyingHost (parameter, std::numeric_limits<float>::quiet_NaN());
        // Covers the plain route as well: the NaN goes through setParameterNotifyingHost, which
        // takes a plain value, instead of being written as a normalised one.
        EXPECT_EQ (parameter.getValue(), before) << parameter.getParameterID();

        // Leaves the shared processor at its defaults, since the random position must not leak
        // into another test.
        parameter.setValueNotifyingHost (parameter.getDefaultValue());
    }
}
