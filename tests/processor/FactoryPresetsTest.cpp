/*
 * Checks the factory presets at three levels: the table of id and value pairs, the builder that
 * turns band specifications into such pairs, and the result of applying each preset to a live
 * processor. Pair order is part of what is tested, so exact comparisons walk the lists, while
 * lookups by id go through a map. Values are in plain units such as Hz, dB and choice indices, and
 * are converted from the normalised form when read back from a parameter.
 */
#include "processor/FactoryPresets.h"
#include "processor/FerrinProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
using Pairs = std::vector<std::pair<juce::String, float>>;

// Returns a reference into the given vector, so callers keep the vector in a local variable while
// they use the result. An unknown name records a failure and falls back to the first preset, which
// lets the test go on but needs a vector that is not empty.
const FactoryPreset& presetNamed (const std::vector<FactoryPreset>& presets, const char* name)
{
    for (const auto& p : presets)
        if (p.name == name)
            return p;

    ADD_FAILURE() << "no preset " << name;
    return presets.front();
}

// A repeated id keeps its last value and takes one entry, so a map smaller than its source list
// reveals duplicates.
std::map<juce::String, float> asMap (const Pairs& pairs)
{
    std::map<juce::String, float> map;
    for (const auto& [id, v] : pairs)
        map[id] = v;
    return map;
}

void expectPairs (const Pairs& actual, const Pairs& expected)
{
    // A size mismatch leaves this helper before the loop can index past the end of the shorter
    // list. It does not end the calling test.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("pair " + std::to_string (i));
        EXPECT_EQ (actual[i].first, expected[i].first);
        EXPECT_FLOAT_EQ (actual[i].second, expected[i].second);
    }
}

float plainValue (const juce::RangedAudioParameter& p)
{
    return p.getNormalisableRange().convertFrom0to1 (p.getValue());
}

// The default is stored normalised, and converting it back can land slightly off a legal step, so
// it is snapped before being used as an expected value.
float defaultPlain (const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (p.getDefaultValue()));
}

// Log ranges round-trip through the normalised value in single precision.
void expectPlain (const juce::RangedAudioParameter& p, float expected)
{
    // The tolerance grows with the value but not below 1.0e-4: an expected 11000 allows 1.1, an
    // expected 0 allows 0.0001.
    EXPECT_NEAR (plainValue (p), expected, 1.0e-4f * std::max (1.0f, std::abs (expected)))
        << p.getParameterID();
}

// Appended to a band prefix such as "b5_". A band has either all of these ids or none.
const char* const dynamicsSuffixes[] { "dyn", "drng", "dthr", "dauto", "datk", "drel" };
} // namespace

TEST (FactoryPresets, TwentyThreeNamesInTableOrder)
{
    const char* const names[] {
        "Default", "Vocal Starter", "Rap Clarity", "Pop Air", "Warm R&B", "Podcast Voice", "De-Mud",
        "Harsh Tamer", "Radio Voice", "Telephone", "Male - Deep Voice", "Male - Rap / Trap",
        "Male - Reggaeton", "Male - R&B Smooth", "Female - Pop Bright", "Female - R&B Silk",
        "Female - Breathy Air", "Female - Belt Control", "Backing Vocals (M/S)", "Choir / Group",
        "Ad-libs Lo-Fi Phone", "De-Esser (Dynamic)", "Beat Pocket (Sidechain)",
    };

    const auto presets = makeFactoryPresets();
    // Stops the test on a wrong count, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ (presets.size(), std::size (names));
    ASSERT_EQ ((int) presets.size(), numFactoryPresets);

    // Position matters as well as spelling, because presets are applied by their index.
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].name, names[i]) << "index " << i;
}

TEST (FactoryPresets, BandCountsAndAutoGain)
{
    struct Case
    {
        const char* name;
        int bands;
        bool autoGain;
    };

    const Case cases[] {
        { "Default", 0, false },          { "Vocal Starter", 6, true },       { "Rap Clarity", 5, true },
        { "Pop Air", 4, true },           { "Warm R&B", 6, true },            { "Podcast Voice", 5, true },
        { "De-Mud", 3, true },            { "Harsh Tamer", 3, false },        { "Radio Voice", 5, true },
        { "Telephone", 3, true },         { "Male - Deep Voice", 6, true },   { "Male - Rap / Trap", 6, true },
        { "Male - Reggaeton", 6, true },  { "Male - R&B Smooth", 6, true },   { "Female - Pop Bright", 6, true },
        { "Female - R&B Silk", 5, true }, { "Female - Breathy Air", 4, true }, { "Female - Belt Control", 5, true },
        { "Backing Vocals (M/S)", 4, true }, { "Choir / Group", 4, true },    { "Ad-libs Lo-Fi Phone", 3, true },
        { "De-Esser (Dynamic)", 1, false }, { "Beat Pocket (Sidechain)", 2, true },
    };

    const auto presets = makeFactoryPresets();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& preset = presetNamed (presets, c.name);
        const auto values = asMap (preset.values);

        // Guards the calls to back() below, which need at least one pair.
        ASSERT_FALSE (preset.values.empty());
        // Auto gain is written by each preset, even when it is off, and as the last pair after the
        // bands.
        EXPECT_EQ (preset.values.back().first, "autogain");
        EXPECT_FLOAT_EQ (preset.values.back().second, c.autoGain ? 1.0f : 0.0f);
        EXPECT_EQ (values.size(), preset.values.size()) << "an id appears twice";

        // Bands are numbered from 1 without gaps. "Pop Air" with 4 bands must have b1_on to b4_on
        // once each and no such id for bands 5 to 24.
        for (int band = 1; band <= 24; ++band)
            EXPECT_EQ (values.count ("b" + juce::String (band) + "_on"), band <= c.bands ? 1u : 0u) << band;
    }
}

TEST (FactoryPresets, VocalStarterPairsInOrder)
{
    const auto presets = makeFactoryPresets();
    // A static band takes 7 pairs and a dynamic one 13. Band 5 is the dynamic one here, so the
    // list has 5 * 7 + 13 + 1 = 49 pairs with auto gain at the end.
    expectPairs (presetNamed (presets, "Vocal Starter").values, {
        { "b1_on", 1 }, { "b1_type", 3 }, { "b1_freq", 80 }, { "b1_gain", 0 }, { "b1_q", 0.71f }, { "b1_slope", 3 }, { "b1_st", 0 },
        { "b2_on", 1 }, { "b2_type", 0 }, { "b2_freq", 250 }, { "b2_gain", -3.5f }, { "b2_q", 1.0f }, { "b2_slope", 1 }, { "b2_st", 0 },
        { "b3_on", 1 }, { "b3_type", 0 }, { "b3_freq", 520 }, { "b3_gain", -2.2f }, { "b3_q", 1.2f }, { "b3_slope", 1 }, { "b3_st", 0 },
        { "b4_on", 1 }, { "b4_type", 0 }, { "b4_freq", 3200 }, { "b4_gain", 3.6f }, { "b4_q", 1.1f }, { "b4_slope", 1 }, { "b4_st", 0 },
        { "b5_on", 1 }, { "b5_type", 0 }, { "b5_freq", 6800 }, { "b5_gain", 0 }, { "b5_q", 3.0f }, { "b5_slope", 1 }, { "b5_st", 0 },
        { "b5_dyn", 1 }, { "b5_drng", -4 }, { "b5_dthr", -30 }, { "b5_dauto", 1 }, { "b5_datk", 5 }, { "b5_drel", 80 },
        { "b6_on", 1 }, { "b6_type", 2 }, { "b6_freq", 11000 }, { "b6_gain", 3.0f }, { "b6_q", 0.71f }, { "b6_slope", 1 }, { "b6_st", 0 },
        { "autogain", 1 },
    });
}

TEST (FactoryPresets, SingleBandAndDefaultPairs)
{
    const auto presets = makeFactoryPresets();

    // The default preset lists no bands at all. Applying it relies on parameters without a pair
    // going back to their defaults.
    expectPairs (presets.front().values, { { "autogain", 0 } });

    expectPairs (presetNamed (presets, "De-Esser (Dynamic)").values, {
        { "b1_on", 1 }, { "b1_type", 2 }, { "b1_freq", 7000 }, { "b1_gain", 0 }, { "b1_q", 0.71f }, { "b1_slope", 1 }, { "b1_st", 0 },
        { "b1_dyn", 1 }, { "b1_drng", -6 }, { "b1_dthr", -34 }, { "b1_dauto", 0 }, { "b1_datk", 1 }, { "b1_drel", 60 },
        { "autogain", 0 },
    });
}

TEST (FactoryPresets, SelectedValues)
{
    struct Case
    {
        const char* preset;
        const char* id;
        float value;
    };

    const Case cases[] {
        { "Female - Belt Control", "b2_dauto", 0 },  { "Female - Belt Control", "b2_dthr", -22 },
        { "Female - Belt Control", "b3_dauto", 1 },  { "Female - Belt Control", "b3_drng", -4 },
        { "Backing Vocals (M/S)", "b3_st", 3 },      { "Backing Vocals (M/S)", "b4_st", 4 },
        { "Warm R&B", "b1_slope", 1 },               { "Warm R&B", "b2_type", 1 },
        { "Male - Deep Voice", "b1_slope", 2 },      { "Male - Rap / Trap", "b1_slope", 4 },
        { "Telephone", "b1_slope", 5 },              { "Telephone", "b2_type", 4 },
        { "Female - Breathy Air", "b3_type", 7 },    { "Beat Pocket (Sidechain)", "b2_datk", 10 },
        { "Beat Pocket (Sidechain)", "b2_drel", 150 }, { "Beat Pocket (Sidechain)", "b2_dthr", -36 },
        { "Harsh Tamer", "b3_freq", 7000 },          { "Ad-libs Lo-Fi Phone", "b3_gain", 5 },
    };

    const auto presets = makeFactoryPresets();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " " + c.id);
        const auto values = asMap (presetNamed (presets, c.preset).values);
        // Checked first because at() throws on a missing id, which would hide which entry was
        // absent.
        ASSERT_EQ (values.count (c.id), 1u);
        EXPECT_FLOAT_EQ (values.at (c.id), c.value);
    }
}

TEST (FactoryPresets, WhatNoPresetWrites)
{
    const auto presets = makeFactoryPresets();
    // Settings outside the bands that a preset must leave out of its list. Being absent does not
    // mean being kept: "scale" is reset when a preset is applied, while "ms" and "output" keep
    // their values.
    const std::set<juce::String> globalsNeverWritten { "ms", "output", "phase", "lpres", "scale" };

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        const auto values = asMap (preset.values);

        for (const auto& [id, value] : preset.values)
        {
            // These band switches stay out of the presets for different effects on applying:
            // b1_solo survives, whereas b1_byp and b1_dsc go back to their defaults.
            EXPECT_FALSE (id.endsWith ("_solo") || id.endsWith ("_byp") || id.endsWith ("_dsc")) << id;
            EXPECT_EQ (globalsNeverWritten.count (id), 0u) << id;

            // One preset places bands other than at 0: its third and fourth bands use 3 and 4.
            if (id.endsWith ("_st") && preset.name != "Backing Vocals (M/S)")
                EXPECT_FLOAT_EQ (value, 0.0f) << id;
        }

        // Static bands carry no dynamics ids; dynamic ones carry all six.
        for (int band = 1; band <= 24; ++band)
        {
            const auto prefix = "b" + juce::String (band) + "_";
            // The "dyn" id marks a band as dynamic. A half-written set would leave the other
            // dynamics values at their defaults without notice.
            const bool dynamic = values.count (prefix + "dyn") != 0;
            for (const auto* suffix : dynamicsSuffixes)
                EXPECT_EQ (values.count (prefix + suffix), dynamic ? 1u : 0u) << prefix << suffix;
        }
    }
}

TEST (FactoryPresets, SlopeIndexOfDbPerOctave)
{
    // A slope between two steps takes the next steeper one: 7 gives the index of 12, and 30 gives
    // 4, the index of 36. Values below the range end at 0 and values above 96 at 7.
    const std::pair<int32_t, int> cases[] {
        { 0, 0 }, { 6, 0 }, { 7, 1 }, { 12, 1 }, { 18, 2 }, { 24, 3 }, { 30, 4 }, { 36, 4 },
        { 48, 5 }, { 72, 6 }, { 96, 7 }, { 97, 7 }, { 1000, 7 }, { -12, 0 },
    };

    for (const auto& [slope, index] : cases)
        EXPECT_EQ (slopeIndexForDbPerOctave (slope), index) << slope;
}

TEST (FactoryPresets, BuilderOrdersDynamicsAfterPlacement)
{
    FactoryBandSpec spec;
    spec.type = 1;
    spec.frequencyHz = 200.0f;
    spec.gainDb = 2.0f;
    spec.q = 0.5f;
    // Beyond the steepest step, so the builder has to limit it to index 7.
    spec.slopeDbPerOctave = 200;
    // Mode 2 switches dynamics on with the automatic threshold off, so the pairs below hold
    // "b2_dyn" 1 and "b2_dauto" 0.
    spec.dynamicsMode = 2;
    spec.rangeDb = 6.0f;
    spec.thresholdDb = -12.0f;
    spec.placement = 2;
    spec.attackMs = 3.0f;
    spec.releaseMs = 300.0f;

    // An untouched specification comes first, so the one under test becomes band 2 and its ids
    // must start with "b2_".
    const auto preset = makeFactoryPresetValues ("Test", { FactoryBandSpec {}, spec }, true);
    EXPECT_EQ (preset.name, "Test");

    const Pairs expectedBand2 {
        { "b2_on", 1 }, { "b2_type", 1 }, { "b2_freq", 200 }, { "b2_gain", 2 }, { "b2_q", 0.5f }, { "b2_slope", 7 },
        { "b2_st", 2 }, { "b2_dyn", 1 }, { "b2_drng", 6 }, { "b2_dthr", -12 }, { "b2_dauto", 0 }, { "b2_datk", 3 },
        { "b2_drel", 300 }, { "autogain", 1 },
    };
    // The untouched band is static and takes 7 pairs, so the total is 7 + 14 = 21. The check must
    // come before the slice, which would otherwise run past the end of a shorter list.
    ASSERT_EQ (preset.values.size(), 7 + expectedBand2.size());
    expectPairs (Pairs (preset.values.begin() + 7, preset.values.end()), expectedBand2);
}

// Each factory preset applied to a live processor: its pairs land, everything else outside the
// keep-list is back at its default, the keep-list is untouched.
TEST (FactoryPresets, EachPresetAppliesToTheProcessor)
{
    // One processor serves all presets, so each round also starts from whatever the previous
    // preset left behind.
    FerrinProcessor processor;
    auto& tree = processor.parameters;
    auto& manager = processor.presetManager;

    // Written before each preset and expected unchanged after it.
    const std::pair<const char*, float> keptValues[] {
        { "output", 5.3f }, { "ms", 2 }, { "phase", 1 }, { "lpres", 0 }, { "b1_solo", 1 }, { "b3_solo", 1 }, { "b24_solo", 1 },
    };
    // Leftovers that a preset must clear or overwrite. No preset goes beyond band 6, so b10 and
    // b24 have to return to their defaults each time, while b5_dyn is set by some presets and
    // reset by the others.
    const std::pair<const char*, float> strayValues[] {
        { "b1_dsc", 1 }, { "b1_byp", 1 }, { "b5_dyn", 1 }, { "b5_dthr", -12 }, { "b10_on", 1 }, { "b10_gain", 7 },
        { "b24_freq", 300 }, { "scale", 150 }, { "autogain", 1 },
    };

    for (size_t index = 0; index < manager.factoryPresets.size(); ++index)
    {
        const auto& preset = manager.factoryPresets[index];
        SCOPED_TRACE (preset.name);

        // Both lists are written again in each round, because the preset applied before has
        // already reset the stray values.
        for (const auto& [id, v] : keptValues)
            setParameterNotifyingHost (*tree.getParameter (id), v);
        for (const auto& [id, v] : strayValues)
            setParameterNotifyingHost (*tree.getParameter (id), v);

        manager.applyFactoryPreset ((int) index);
        EXPECT_EQ (manager.getCurrentPresetName(), preset.name);

        const auto values = asMap (preset.values);

        for (auto* p : processor.getParameters())
        {
            // The plain value needs the parameter's range, which the base class pointer does not
            // offer.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->getParameterID();

            // The manager decides what is kept. Those parameters have neither a preset value nor a
            // default to compare with, so the ones set above are checked separately after this
            // loop.
            if (manager.isKept (id))
                continue;

            const auto it = values.find (id);
            // After "Vocal Starter", b5_dthr must be -30 from its pair instead of the stray -12,
            // while b10_gain has no pair and must be back at its default instead of 7.
            expectPlain (*ranged, it != values.end() ? it->second : defaultPlain (*ranged));
        }

        for (const auto& [id, v] : keptValues)
            expectPlain (*tree.getParameter (id), v);
    }
}
