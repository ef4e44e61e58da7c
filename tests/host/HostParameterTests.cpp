// The parameters as a VST3 host sees them: order, names, ids, defaults, value texts and snapping.

#include "host/HostFixture.h"

#include <cmath>
#include <limits>

using namespace hosttest;

namespace
{

// Compares the parameters the host sees with tables of expected ids, names and default texts. The
// tables are also the expected order: the parameters of bands 1 to 24 come first, then the global
// ones, and several tests walk the host's list by position along them. Value tests go both ways,
// from normalised value to text and from text to value, and the plug-in's saved state shows which
// real value was stored. The character here is the Unicode minus sign, which the plug-in's texts
// use instead of the ASCII hyphen.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

// One parameter that every band has. The suffix builds the id in the state and the name builds the
// title the host shows.
struct BandParameter
{
    const char* suffix;
    const char* name;
    const char* defaultText;   // null: checked separately (the frequencies)
};

// The row order is the parameter order inside a band, so moving a row shifts the expected
// positions. 16 rows for 24 bands make 384 parameters. The minus sign is written as its UTF-8
// bytes in a literal of its own, since the digits after it would otherwise be read as part of the
// last hex escape.
const BandParameter bandParameters[] = {
    { "on", "On", "Off" },
    { "type", "Type", "Bell" },
    { "freq", "Freq", nullptr },
    { "gain", "Gain", "0.0 dB" },
    { "q", "Q", "1.00" },
    { "slope", "Slope", "12 dB/oct" },
    { "dyn", "Dynamic", "Off" },
    { "solo", "Solo", "Off" },
    { "byp", "Bypass", "Off" },
    { "st", "Stereo", "Stereo" },
    { "dthr", "Threshold", "\xe2\x88\x92" "30.0 dB" },
    { "drng", "Range", "0.0 dB" },
    { "datk", "Attack", "5.0 ms" },
    { "drel", "Release", "80 ms" },
    { "dauto", "Auto Threshold", "On" },
    { "dsc", "External Sidechain", "Off" },
};

// A parameter that exists once; its id and name are used as they stand, without a band prefix.
struct GlobalParameter
{
    const char* id;
    const char* name;
    const char* defaultText;
};

// These six follow the 384 band parameters, at positions 384 to 389.
const GlobalParameter globalParameters[] = {
    { "autogain", "Auto Gain", "Off" },
    { "ms", "M/S", "OFF" },
    { "output", "Output", "0.0 dB" },
    { "phase", "Phase Mode", "Zero Latency" },
    { "lpres", "Linear Phase Resolution", "High" },
    { "scale", "Gain Scale", "100%" },
};

// Default frequencies of bands 1 to 24 and their value texts.
const float defaultFrequencies[24] = { 60.0f, 150.0f, 400.0f, 1000.0f, 2500.0f, 5000.0f, 9000.0f, 14000.0f,
                                       50.0f, 73.13f, 106.97f, 156.46f, 228.84f, 334.72f, 489.57f, 716.08f,
                                       1047.37f, 1531.94f, 2240.70f, 3277.37f, 4793.66f, 7011.46f, 10255.33f, 15000.0f };
// Below 1 kHz the texts are whole hertz (73.13 gives "73 Hz"), above it three digits in kilohertz
// (10255.33 gives "10.3 kHz"). The null entry makes the test skip the text of band 4, though its
// value is still checked.
const char* const defaultFrequencyTexts[24] = { "60 Hz", "150 Hz", "400 Hz", nullptr /* 1000 Hz: on the Hz/kHz edge */,
                                                "2.50 kHz", "5.00 kHz", "9.00 kHz", "14.0 kHz",
                                                "50 Hz", "73 Hz", "107 Hz", "156 Hz", "229 Hz", "335 Hz", "490 Hz", "716 Hz",
                                                "1.05 kHz", "1.53 kHz", "2.24 kHz", "3.28 kHz", "4.79 kHz", "7.01 kHz",
                                                "10.3 kHz", "15.0 kHz" };

juce::String bandName (int band, const char* name) { return "Band " + juce::String (band) + " " + name; }
// The band number is not padded: band 9 and "on" give "b9_on".
juce::String bandId (int band, const char* suffix) { return "b" + juce::String (band) + "_" + suffix; }

// Position of a value on a logarithmic range, 0 at the start and 1 at the end. 632.46 on 20 to
// 20000 gives log(31.623) / log(1000) = 0.5. The value and both ends must be above zero; a value
// outside the range gives a result outside 0 to 1.
float logNormalised (float value, float start, float end) { return std::log (value / start) / std::log (end / start); }

// All 390 ids in host order, so an index into this list is also a parameter position.
juce::StringArray expectedIds()
{
    juce::StringArray ids;

    for (int band = 1; band <= 24; ++band)
        for (auto& p : bandParameters)
            ids.add (bandId (band, p.suffix));

    for (auto& p : globalParameters)
        ids.add (p.id);

    return ids;
}

} // namespace

class HostParameters : public HostFixture {};

TEST_F (HostParameters, LayoutOrderNamesAndHostBypass)
{
    // 384 band parameters, 6 global ones and the host's bypass make 391. More are allowed because
    // a program parameter may come after them.
    ASSERT_GE (host->numParameters(), 391);

    // The index runs on through both loops. It has already moved on when a failure message is
    // built, hence the index - 1 there.
    int index = 0;
    for (int band = 1; band <= 24; ++band)
        for (auto& p : bandParameters)
            EXPECT_EQ (host->parameter (index++).getName (256), bandName (band, p.name)) << "position " << index - 1;

    for (auto& p : globalParameters)
        EXPECT_EQ (host->parameter (index++).getName (256), juce::String (p.name)) << "position " << index - 1;

    for (int i = 0; i < 390; ++i)
        EXPECT_TRUE (host->parameter (i).isAutomatable()) << host->parameter (i).getName (256);

    // The processor has no bypass of its own: the one the host sees comes right after ours.
    auto* bypass = host->plugin().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Compared by address, so the host's bypass must be the very parameter at position 390, not
    // just one of the same name.
    EXPECT_EQ (bypass, &host->parameter (390));
    EXPECT_EQ (bypass->getName (256), "Bypass");

    // Beyond that only the framework's program-change parameter may follow.
    for (int i = 391; i < host->numParameters(); ++i)
        EXPECT_EQ (host->parameter (i).getName (256), "Program");
}

TEST_F (HostParameters, VstIdsAreTheHashesOfIdsWithoutLeadingZeros)
{
    // Through VST3 the string ids only show as their hashes; a wrong id ("b09_on") changes the hash.
    const auto ids = expectedIds();

    for (int i = 0; i < ids.size(); ++i)
    {
        // The parameter id is only reachable through the hosted parameter type, so the cast has to
        // succeed before the comparison.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (&host->parameter (i));
        ASSERT_NE (p, nullptr);
        // Clearing the top bit keeps the id within the positive 32-bit range. "b1_on" hashes to
        // 92059663, which the mask leaves as it is.
        const auto hash = (juce::uint32) ids[i].hashCode() & 0x7fffffffu;
        EXPECT_EQ (p->getParameterID(), juce::String (hash)) << ids[i];
    }
}

TEST_F (HostParameters, StateHoldsEveryIdOnce)
{
    auto xml = host->getPluginStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VEKFERRIN");

    juce::StringArray ids;
    for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (p->getStringAttribute ("id"));

    // The framework writes the children in its own (sorted) order; the set of ids is what counts.
    auto expected = expectedIds();
    // Both lists are sorted the same way and duplicates stay in, so a missing, extra or repeated
    // id makes the joined texts differ.
    ids.sortNatural();
    expected.sortNatural();
    EXPECT_EQ (ids.joinIntoString (" "), expected.joinIntoString (" "));
    EXPECT_TRUE (ids.contains ("b9_on"));
    EXPECT_TRUE (ids.contains ("b11_on"));

    for (auto& id : ids)
        EXPECT_FALSE (id.startsWith ("b0")) << id;
}

TEST_F (HostParameters, DefaultsAndTheirTexts)
{
    // Follows the table order without checking names, so it depends on the layout that the order
    // test covers.
    int index = 0;

    for (int band = 1; band <= 24; ++band)
    {
        for (auto& spec : bandParameters)
        {
            auto& p = host->parameter (index++);

            if (spec.defaultText != nullptr)
                EXPECT_EQ (p.getText (p.getDefaultValue(), 256), juce::String::fromUTF8 (spec.defaultText)) << p.getName (256);
        }

        auto& freq = host->parameterNamed (bandName (band, "Freq"));
        // The default is compared on the logarithmic 20 Hz to 20 kHz range: band 1 at 60 Hz is
        // log(3) / log(1000), about 0.159.
        EXPECT_NEAR (freq.getDefaultValue(), logNormalised (defaultFrequencies[band - 1], 20.0f, 20000.0f), 2.0e-5f) << band;

        if (auto* text = defaultFrequencyTexts[band - 1])
            EXPECT_EQ (freq.getText (freq.getDefaultValue(), 256), text) << band;

        // The state holds hertz, not the normalised value. A missing id reads as NaN, which fails
        // the comparison.
        EXPECT_NEAR (stateValue (bandId (band, "freq")), defaultFrequencies[band - 1], 0.01f) << band;
    }

    for (auto& spec : globalParameters)
    {
        auto& p = host->parameter (index++);
        EXPECT_EQ (p.getText (p.getDefaultValue(), 256), spec.defaultText) << spec.id;
    }

    // A new instance holds its defaults and is flat.
    for (int band = 1; band <= 24; ++band)
        EXPECT_EQ (stateValue (bandId (band, "on")), 0.0f) << band;
}

// The text is a String and not a literal because the negative ones are put together with the minus
// character at run time.
struct TextCase
{
    const char* name;
    float normalised;
    juce::String text;
};

TEST_F (HostParameters, ValueTexts)
{
    // Linear ranges are turned into positions by hand: gain runs from -18 to +18 dB, so +3.5 dB is
    // 21.5 / 36. On logarithmic ranges 0.5 is the geometric middle, such as the root of 0.1 * 18 =
    // 1.342 for Q. Some rows sit at a change of format: 999.4 Hz must stay in hertz, and 9.96 ms
    // must round to "10.0 ms" with its decimal.
    const TextCase cases[] = {
        { "Band 1 Freq", 0.0f, "20 Hz" },
        { "Band 1 Freq", 0.5f, "632 Hz" },                             // geometric middle, 632.46 Hz
        { "Band 7 Freq", logNormalised (440.0f, 20, 20000), "440 Hz" },
        { "Band 7 Freq", logNormalised (999.4f, 20, 20000), "999 Hz" },
        { "Band 7 Freq", logNormalised (2500.0f, 20, 20000), "2.50 kHz" },
        { "Band 7 Freq", logNormalised (9990.0f, 20, 20000), "9.99 kHz" },
        { "Band 7 Freq", logNormalised (12500.0f, 20, 20000), "12.5 kHz" },
        { "Band 1 Freq", 1.0f, "20.0 kHz" },
        { "Band 3 Gain", 0.0f, minus + "18.0 dB" },
        { "Band 3 Gain", 1.0f, "+18.0 dB" },
        { "Band 3 Gain", 0.5f, "0.0 dB" },
        { "Band 3 Gain", (3.5f + 18.0f) / 36.0f, "+3.5 dB" },
        { "Band 3 Gain", (18.0f - 2.2f) / 36.0f, minus + "2.2 dB" },
        { "Output", 0.0f, minus + "18.0 dB" },
        { "Band 2 Range", 1.0f, "+18.0 dB" },
        { "Band 2 Threshold", 0.0f, minus + "60.0 dB" },
        { "Band 2 Threshold", 1.0f, "0.0 dB" },
        { "Band 4 Q", 0.0f, "0.10" },
        { "Band 4 Q", 0.5f, "1.34" },                                   // 1.342
        { "Band 4 Q", 1.0f, "18.00" },
        { "Band 5 Attack", 0.0f, "0.5 ms" },
        { "Band 5 Attack", 0.5f, "7.1 ms" },                            // 7.07 ms
        { "Band 5 Attack", logNormalised (9.96f, 0.5f, 100.0f), "10.0 ms" },
        { "Band 5 Attack", 1.0f, "100 ms" },
        { "Band 5 Release", 0.0f, "10 ms" },
        { "Band 5 Release", 0.5f, "100 ms" },
        { "Band 5 Release", 1.0f, "1000 ms" },
        { "Gain Scale", 0.0f, "0%" },
        { "Gain Scale", 0.75f, "150%" },
        { "Gain Scale", 1.0f, "200%" },
        { "Band 6 On", 1.0f, "On" },
        { "Band 6 Dynamic", 1.0f, "On" },
        { "Band 6 Auto Threshold", 0.0f, "Off" },
    };

    for (auto& c : cases)
    {
        auto& p = host->parameterNamed (c.name);
        EXPECT_EQ (p.getText (c.normalised, 256), c.text) << c.name << " at " << c.normalised;
    }
}

TEST_F (HostParameters, ChoiceTexts)
{
    struct ChoiceCase { const char* name; juce::StringArray choices; };
    const ChoiceCase cases[] = {
        { "Band 2 Type", { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Band Pass", "Tilt Shelf" } },
        { "Band 2 Slope", { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" } },
        { "Band 24 Stereo", { "Stereo", "Left", "Right", "Mid", "Side" } },
        { "M/S", { "OFF", "MID", "SIDE" } },
        { "Phase Mode", { "Zero Latency", "Linear Phase" } },
        { "Linear Phase Resolution", { "Low", "Medium", "High", "Max" } },
    };

    for (auto& c : cases)
    {
        auto& p = host->parameterNamed (c.name);
        // For a choice parameter the number of steps is the number of choices, so an added or
        // removed entry fails here even when the other texts still match.
        EXPECT_EQ (p.getNumSteps(), c.choices.size()) << c.name;

        // Choice i of n sits at i / (n - 1): "Notch" is entry 5 of 8, so 5 / 7. Each list has at
        // least two entries, which keeps the divisor above zero.
        for (int i = 0; i < c.choices.size(); ++i)
            EXPECT_EQ (p.getText ((float) i / (float) (c.choices.size() - 1), 256), c.choices[i]) << c.name;
    }
}

TEST_F (HostParameters, TypedValuesMapThroughTheRanges)
{
    // The framework's text-to-value of each class, through the plug-in's ranges.
    struct Case { const char* name; const char* text; float normalised; float tolerance; };
    // 1000 Hz lands at log(50) / log(1000) = 0.5663. Q and Attack get a wider tolerance because
    // their texts are rounded values of the range's middle.
    const Case cases[] = {
        { "Band 1 Freq", "1000", 0.5663f, 1.0e-4f },
        { "Band 1 Freq", "632.46", 0.5f, 1.0e-4f },
        { "Band 1 Q", "1.342", 0.5f, 1.0e-3f },
        { "Band 1 Attack", "7.07", 0.5f, 1.0e-3f },
        { "Band 1 Release", "100", 0.5f, 1.0e-5f },
        { "Band 1 Gain", "3.5", (3.5f + 18.0f) / 36.0f, 1.0e-5f },
        { "Gain Scale", "150", 0.75f, 1.0e-5f },
        { "Band 1 Type", "Notch", 5.0f / 7.0f, 1.0e-5f },
        { "Phase Mode", "Linear Phase", 1.0f, 1.0e-5f },
    };

    for (auto& c : cases)
        EXPECT_NEAR (host->parameterNamed (c.name).getValueForText (c.text), c.normalised, c.tolerance) << c.name << " " << c.text;
}

// What a user types into the host's field reaches the plug-in's string-to-value conversion: every
// text the plug-in shows reads back as itself, and the usual typed forms mean what they say.
TEST_F (HostParameters, TypedTextsThroughTheStringToValueCall)
{
    // The value a number text stands for, and half a step of its last digit ("10.0 kHz" read back
    // may show as "10.00 kHz": the same value, after the trip through a normalised float).
    const auto shownNumber = [] (const juce::String& text)
    {
        const auto number = text.replace (minus, "-").getDoubleValue();
        return text.endsWith ("kHz") ? number * 1000.0 : number;
    };
    const auto halfStep = [] (const juce::String& text)
    {
        const auto digits = text.upToFirstOccurrenceOf (" ", false, false).retainCharacters ("0123456789.");
        const int decimals = digits.containsChar ('.') ? digits.length() - digits.indexOfChar ('.') - 1 : 0;
        return 0.5 * std::pow (10.0, -decimals) * (text.endsWith ("kHz") ? 1000.0 : 1.0);
    };

    for (int i = 0; i < 390; ++i)
    {
        auto& p = host->parameter (i);
        for (int k = 0; k <= 20; ++k)
        {
            const auto text = p.getText ((float) k / 20.0f, 256);
            const auto readBack = p.getText (p.getValueForText (text), 256);
            if (readBack != text && text.containsAnyOf ("0123456789") && ! text.contains ("dB/oct"))
                EXPECT_NEAR (shownNumber (readBack), shownNumber (text), halfStep (text) * 1.001)
                    << p.getName (256) << ": " << text << " read back as " << readBack;
            else
                EXPECT_EQ (readBack, text) << p.getName (256);
        }
    }

    struct Case { const char* name; const char* text; float normalised; };
    const Case cases[] = {
        { "Band 1 Freq", "2.50 kHz", logNormalised (2500.0f, 20, 20000) },
        { "Band 1 Freq", "2.5k", logNormalised (2500.0f, 20, 20000) },
        { "Band 1 Freq", "2500 Hz", logNormalised (2500.0f, 20, 20000) },
        { "Band 1 Freq", "12.5 kHz", logNormalised (12500.0f, 20, 20000) },
        { "Band 1 Freq", "30k", 1.0f },
        { "Band 1 Gain", "\xe2\x88\x92" "6.0 dB", 12.0f / 36.0f },
        { "Band 1 Gain", "\xe2\x88\x92" "3.5 dB", 14.5f / 36.0f },
        { "Band 1 Gain", "-6 dB", 12.0f / 36.0f },
        { "Band 1 Gain", "-40", 0.0f },
        { "Band 1 Release", "0.5 s", logNormalised (500.0f, 10, 1000) },
        { "Band 1 Attack", "80 ms", logNormalised (80.0f, 0.5f, 100) },
        { "Gain Scale", "50 %", 0.25f },
        { "Band 1 Type", "low shelf", 1.0f / 7.0f },
        { "Band 1 Slope", "24", 3.0f / 7.0f },
        { "M/S", "side", 1.0f },
        { "Band 1 On", "on", 1.0f },
        { "Band 1 Dynamic", "OFF", 0.0f },
        { "Band 1 Freq", "2,5 kHz", logNormalised (2500.0f, 20, 20000) },
        { "Band 1 Freq", "1k2", logNormalised (1200.0f, 20, 20000) },
        { "Band 1 Freq", "12k5", logNormalised (12500.0f, 20, 20000) },
        { "Band 1 Freq", "1e-2147483649", 0.0f },
        { "Band 1 Gain", "1,5", 19.5f / 36.0f },
        { "Band 1 Gain", "-4,5 dB", 13.5f / 36.0f },
        { "Band 1 Gain", "1e4294967297", 1.0f },
        { "Band 1 Gain", "0e999", 0.5f },
        { "Band 1 Gain", "0.0e400", 0.5f },
    };

    for (auto& c : cases)
        EXPECT_NEAR (host->parameterNamed (c.name).getValueForText (juce::String::fromUTF8 (c.text)), c.normalised, 1.0e-4f)
            << c.name << " " << c.text;

    // A text without a value leaves the parameter where it is.
    host->setNormalised ("Band 2 Gain", 13.5f / 36.0f);
    host->setNormalised ("Band 2 Type", 5.0f / 7.0f);
    for (const char* text : { "", "abc", "dB", "5 xyz", "3..5", "2.5 kHz", "6 dB extra" })
    {
        EXPECT_NEAR (host->parameterNamed ("Band 2 Gain").getValueForText (text), 13.5f / 36.0f, 1.0e-5f) << text;
        EXPECT_NEAR (host->parameterNamed ("Band 2 Type").getValueForText (text), 5.0f / 7.0f, 1.0e-5f) << text;
    }
}

TEST_F (HostParameters, SteppedParametersSnapLogarithmicOnesDoNot)
{
    struct Case { const char* name; const char* id; float normalised; float stored; float tolerance; };
    // The linear parameters snap: 3.54 dB is stored as 3.5, -12.36 as -12.4, and 150.4% as 150.
    // Frequency, Q and release keep the value they were given, within the error of the trip
    // through a normalised float.
    const Case cases[] = {
        { "Band 1 Gain", "b1_gain", (3.54f + 18.0f) / 36.0f, 3.5f, 1.0e-4f },
        { "Band 1 Threshold", "b1_dthr", (60.0f - 12.36f) / 60.0f, -12.4f, 1.0e-4f },
        { "Output", "output", (18.0f - 4.26f) / 36.0f, -4.3f, 1.0e-4f },
        { "Gain Scale", "scale", 150.4f / 200.0f, 150.0f, 1.0e-4f },
        { "Band 1 Freq", "b1_freq", logNormalised (1234.5f, 20, 20000), 1234.5f, 0.05f },
        { "Band 1 Q", "b1_q", logNormalised (2.345f, 0.1f, 18.0f), 2.345f, 1.0e-3f },
        { "Band 1 Release", "b1_drel", logNormalised (123.4f, 10, 1000), 123.4f, 0.01f },
    };

    for (auto& c : cases)
    {
        // Set through the host but read from the plug-in's state, so the check sees the real value
        // after snapping.
        host->setNormalised (c.name, c.normalised);
        EXPECT_NEAR (stateValue (c.id), c.stored, c.tolerance) << c.name;
    }
}

TEST_F (HostParameters, NonFiniteValuesFromTheHostLeaveEveryParameterAsItWas)
{
    host->prepare (48000.0, 512);

    // Every parameter away from its default, so that a value falling back anywhere shows.
    juce::Random random (26);
    for (int i = 0; i < 390; ++i)
    {
        auto& p = host->parameter (i);
        p.beginChangeGesture();
        p.setValueNotifyingHost (random.nextFloat());
        p.endChangeGesture();
    }
    host->processSilence (2);
    pumpMessages (50);

    const auto stateValues = [this]
    {
        juce::StringArray values;
        if (auto xml = host->getPluginStateXml())
            for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
                values.add (p->getStringAttribute ("id") + "=" + p->getStringAttribute ("value"));
        return values;
    };

    const auto before = stateValues();
    ASSERT_EQ (before.size(), 390);

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        for (int i = 0; i < 390; ++i)
        {
            auto& p = host->parameter (i);
            p.beginChangeGesture();
            p.setValueNotifyingHost (bad);
            p.endChangeGesture();
        }

        // Through the processing call and through the controller.
        host->processSilence (2);
        pumpMessages (50);

        // The framework's controller clamps an infinity into 0 … 1 before the plug-in sees it, so
        // only NaN arrives as it was sent on both paths; nothing non-finite may be kept either way.
        const auto after = stateValues();
        ASSERT_EQ (after.size(), before.size());
        for (int i = 0; i < before.size(); ++i)
        {
            if (std::isnan (bad))
                EXPECT_EQ (after[i], before[i]);
            EXPECT_TRUE (std::isfinite (after[i].fromFirstOccurrenceOf ("=", false, false).getDoubleValue())
                         && ! after[i].containsIgnoreCase ("nan") && ! after[i].containsIgnoreCase ("inf"))
                << after[i];
        }

        for (int i = 0; i < 390; ++i)
        {
            auto& p = host->parameter (i);
            const auto text = p.getText (p.getValue(), 256).toLowerCase();
            EXPECT_FALSE (text.contains ("nan") || text.contains ("inf")) << p.getName (256) << ": " << text;
        }

        juce::AudioBuffer<float> noise (2, 4096);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < noise.getNumSamples(); ++n)
                noise.setSample (c, n, 0.1f * (2.0f * random.nextFloat() - 1.0f));
        const auto out = host->process (noise);
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int n = 0; n < out.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (out.getSample (c, n))) << bad;
    }
}
