/*
 * Exercises presets end to end through real FerrinProcessor instances: the keep list, the 23
 * factory presets, stepping, and loading, saving and listing user files. Most tests set parameters
 * or write a small preset file, let the processor's presetManager act, then compare plain values,
 * or the notifications a host would receive. Listeners are attached only after the starting state
 * is in place, so their records hold just the action under test. Tests that touch files use the
 * PresetFiles fixture, which redirects HOME first; the plain tests work in memory. Stepping starts
 * from currentPresetName alone, so tests assign that field directly to choose a starting point.
 */
#include "processor/FerrinProcessor.h"
#include "processor/PresetManager.h"
#include "processor/UserPresetFiles.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
// getValue() returns the normalised 0 to 1 value; the parameter's own range turns it back into the
// units the tests are written in, such as Hz or dB.
float plainValue (const juce::RangedAudioParameter& p)
{
    return p.getNormalisableRange().convertFrom0to1 (p.getValue());
}

juce::RangedAudioParameter& param (FerrinProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// The tolerance is relative above 1 and absolute below it: an expected 20000 Hz may be off by 2,
// an expected 0.1 by 0.0001. This absorbs the float error of the round trip through the normalised
// value.
void expectPlain (FerrinProcessor& processor, const char* id, float expected)
{
    EXPECT_NEAR (plainValue (param (processor, id)), expected, 1.0e-4f * std::max (1.0f, std::abs (expected))) << id;
}

/** Every parameter set to a random normalised value, as a host would, between the steps of the
    switches and choices too. */
void setEveryParameterAtRandom (FerrinProcessor& processor, juce::Random& random)
{
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}

// Records gestures and value changes of every parameter, in order.
struct ParameterEvents : juce::AudioProcessorParameter::Listener
{
    explicit ParameterEvents (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterEvents() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { log.add ("v" + juce::String (index)); }

    void parameterGestureChanged (int index, bool starting) override
    {
        log.add ((starting ? "b" : "e") + juce::String (index));
        if (starting)
            ++gesturesPerParameter[index];
    }

    juce::AudioProcessor& processor;
    juce::StringArray log;
    // Counts gesture starts only. Reading an index that was never touched through operator[]
    // inserts and returns 0, which lets tests compare untouched parameters without a lookup first.
    std::map<int, int> gesturesPerParameter;
};

// Points HOME at a fresh folder so the presets folder is a temporary one.
class PresetFiles : public ::testing::Test
{
protected:
    // Has to run before anything asks for presetsFolder(), because that call creates the folder
    // under whatever HOME is at that moment.
    void SetUp() override
    {
        tempHome = std::make_unique<ScopedTempHome>();
        home = tempHome->folder();
    }

    void TearDown() override { tempHome.reset(); }

    // The name carries its own extension and the body is inserted as raw XML, so tests can write
    // entries that a save would not. Passing another root produces a well-formed file that is not
    // a preset. An existing file of the same name is replaced.
    juce::File writePreset (const juce::String& name, const juce::String& body,
                            const juce::String& root = "VEKPRESET")
    {
        auto file = presetsFolder().getChildFile (name);
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root
                              + " product=\"VEK-FERRIN\" ferrin=\"2\">" + body + "</" + root + ">\n");
        return file;
    }

    std::unique_ptr<ScopedTempHome> tempHome;
    juce::File home;
};
} // namespace

TEST (PresetManager, StartsWithDefaultAndTheProcessorsKeepList)
{
    FerrinProcessor processor;
    auto& manager = processor.presetManager;

    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    EXPECT_EQ (manager.getNumFactoryPresets(), 23);
    EXPECT_EQ (manager.parameters, &processor.parameters);
    // Four globals followed by one solo per band: 4 + 24 = 28. Band n therefore sits at index n +
    // 3, which puts b1_solo at 4 and b24_solo at 27.
    ASSERT_EQ (manager.keptIds.size(), 28);
    EXPECT_EQ (manager.keptIds[0], "output");
    EXPECT_EQ (manager.keptIds[3], "lpres");
    EXPECT_EQ (manager.keptIds[4], "b1_solo");
    EXPECT_EQ (manager.keptIds[27], "b24_solo");
    EXPECT_EQ (manager.getFactoryPresetName (22), "Beat Pocket (Sidechain)");
    // Valid indices run from 0 to 22; one past the end and a negative index both give an empty
    // name instead of failing.
    EXPECT_EQ (manager.getFactoryPresetName (23), "");
    EXPECT_EQ (manager.getFactoryPresetName (-1), "");
}

TEST (PresetManager, IsKeptComparesExactly)
{
    FerrinProcessor processor;
    // The false cases cover different letter case, a band beyond 24, a trailing space, and
    // ordinary parameters including the globals scale and autogain, which presets do set.
    const std::pair<const char*, bool> cases[] {
        { "output", true }, { "ms", true }, { "phase", true }, { "lpres", true }, { "b1_solo", true },
        { "b24_solo", true }, { "OUTPUT", false }, { "b25_solo", false }, { "b1_solo ", false },
        { "b1_on", false }, { "scale", false }, { "autogain", false }, { "", false },
    };

    for (const auto& [id, kept] : cases)
        EXPECT_EQ (processor.presetManager.isKept (id), kept) << id;

    // The answer comes from the current contents of keptIds, so an emptied list keeps nothing.
    processor.presetManager.keptIds.clear();
    EXPECT_FALSE (processor.presetManager.isKept ("output"));
}

TEST (PresetManager, SetParameterNotifyingHostIsOneGestureWithTheSnappedValue)
{
    struct Case
    {
        const char* id;
        float plain;
        float expected;
    };

    // Values are snapped to the parameter's step and clamped to its range: a gain of 3.14 becomes
    // 3.1, 40 becomes 18, a type of 2.6 becomes choice 3. An attack of 7.07 passes unchanged, and
    // infinity ends at the upper limit like any other value that is too large.
    const Case cases[] {
        { "b1_gain", 3.14f, 3.1f },    { "b1_gain", 40.0f, 18.0f },   { "b1_gain", -40.0f, -18.0f },
        { "b1_freq", 1000.0f, 1000.0f }, { "b1_freq", 5.0f, 20.0f },  { "b1_freq", 1.0e6f, 20000.0f },
        { "b1_q", 0.05f, 0.1f },       { "b1_datk", 7.07f, 7.07f },   { "b1_type", 2.6f, 3.0f },
        { "b1_slope", 9.0f, 7.0f },    { "b1_on", 0.7f, 1.0f },       { "b1_on", 0.2f, 0.0f },
        { "scale", 150.4f, 150.0f },   { "b1_dthr", -30.04f, -30.0f }, { "output", -0.06f, -0.1f },
        { "b1_freq", INFINITY, 20000.0f },
    };

    FerrinProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.plain));
        auto& p = param (processor, c.id);
        const auto index = juce::String (p.getParameterIndex());

        // Created afresh for each case so the log starts empty, and the comparison below also
        // proves that no other parameter was notified.
        ParameterEvents events (processor);
        setParameterNotifyingHost (p, c.plain);

        EXPECT_EQ (events.log.joinIntoString (" "), "b" + index + " v" + index + " e" + index);
        expectPlain (processor, c.id, c.expected);
    }
}

TEST (PresetManager, NotANumberLeavesTheParameterAlone)
{
    FerrinProcessor processor;
    setParameterNotifyingHost (param (processor, "b2_gain"), 4.0f);

    // Attached after the 4 dB edit, so an empty log means that the NaN call opened no gesture at
    // all, not merely that the value survived.
    ParameterEvents events (processor);
    setParameterNotifyingHost (param (processor, "b2_gain"), std::nanf (""));

    EXPECT_TRUE (events.log.isEmpty());
    expectPlain (processor, "b2_gain", 4.0f);
}

TEST (PresetManager, FactoryPresetSetsEveryParameterOutsideTheKeepListOnce)
{
    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    // Start from a preset other than Default, before listening, so that the change to preset 0 is
    // a real one and its gestures are the only ones counted.
    manager.applyFactoryPreset (1);

    ParameterEvents events (processor);
    manager.applyFactoryPreset (0);

    // Each of the 362 straight to its final value: "autogain" is not first reset to its default
    // and then set by the preset, so the host never records a value that belongs to no preset.
    int total = 0;
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        const int expected = manager.isKept (id) ? 0 : 1;
        EXPECT_EQ (events.gesturesPerParameter[p->getParameterIndex()], expected) << id;
        total += events.gesturesPerParameter[p->getParameterIndex()];
    }
    // Each of the 24 bands has 15 parameters besides its solo, which makes 360; autogain and scale
    // are the two globals outside the keep list.
    EXPECT_EQ (total, 362);

    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    for (int band = 1; band <= 24; ++band)
        expectPlain (processor, ("b" + juce::String (band) + "_on").toRawUTF8(), 0.0f);
}

TEST (PresetManager, AFactoryPresetHandsTheHostOnlyItsOwnValues)
{
    // Every value the host (and the audio thread) is told on the way is the preset's own: no
    // parameter passes through its default on the way to a value of the preset.
    FerrinProcessor processor;
    auto& manager = processor.presetManager;

    // The first number is the preset to start from, the second the one whose notifications are
    // examined.
    for (const auto& [from, to] : { std::pair { 1, 2 }, std::pair { 2, 21 }, std::pair { 22, 1 } })
    {
        manager.applyFactoryPreset (from);

        // Declared inside the loop, so each pair begins with an empty record. It stores normalised
        // values, the form in which listeners receive them.
        struct ValueLog : juce::AudioProcessorParameter::Listener
        {
            void parameterValueChanged (int index, float value) override { values[index].push_back (value); }
            void parameterGestureChanged (int, bool) override {}
            std::map<int, std::vector<float>> values;
        } log;

        for (auto* p : processor.getParameters())
            p->addListener (&log);

        manager.applyFactoryPreset (to);

        // The log goes out of scope at the end of this pass while the processor lives on, so the
        // parameters must let go of it here.
        for (auto* p : processor.getParameters())
            p->removeListener (&log);

        // Each recorded value must equal the value the parameter ended with. A detour through a
        // default would leave an extra entry that differs from the final one.
        for (const auto& [index, values] : log.values)
            for (const float value : values)
                EXPECT_EQ (value, processor.getParameters()[index]->getValue())
                    << manager.getFactoryPresetName (to) << ": "
                    << dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID();
    }
}

TEST (PresetManager, EveryFactoryPresetSetsExactlyTheNormalisedValuesOfItsPlainValues)
{
    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    juce::Random random (3);

    for (int index = 0; index < manager.getNumFactoryPresets(); ++index)
    {
        // Random values beforehand make leftovers visible: a parameter that the preset forgets to
        // reset would almost surely not be at its default.
        setEveryParameterAtRandom (processor, random);
        manager.applyFactoryPreset (index);

        std::map<juce::String, float> expected;
        // Builds the expected state in two layers: defaults for parameters outside the keep list,
        // then the preset's own entries over them. A factory preset thus defines the whole sound
        // even though it lists only what departs from the defaults.
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (! manager.isKept (ranged->getParameterID()))
                expected[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getDefaultValue());
        }
        for (const auto& [id, value] : manager.factoryPresets[(size_t) index].values)
            expected[id] = value;

        for (const auto& [id, plain] : expected)
        {
            auto& parameter = param (processor, id.toRawUTF8());
            // Compared without tolerance, in normalised form, so both sides must have gone through
            // the same snapping and conversion.
            EXPECT_EQ (parameter.getValue(), parameter.convertTo0to1 (plain)) << manager.getFactoryPresetName (index) << " " << id;
        }
    }
}

TEST (PresetManager, IndexOutOfRangeChangesNothing)
{
    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    manager.applyFactoryPreset (7);
    // An edit made on top of the preset. If a bad index reapplied the current preset or fell back
    // to Default, this switch would not stay on.
    setParameterNotifyingHost (param (processor, "b9_on"), 1.0f);

    for (int index : { -1, 23, 1000 })
    {
        ParameterEvents events (processor);
        manager.applyFactoryPreset (index);
        EXPECT_TRUE (events.log.isEmpty()) << index;
        EXPECT_EQ (manager.getCurrentPresetName(), "Harsh Tamer");
        expectPlain (processor, "b9_on", 1.0f);
    }
}

TEST (PresetManager, UnknownIdsInAPresetAreSkipped)
{
    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    // The unknown ids go in front of the real entries, so code that stopped at the first one would
    // miss the values checked below. Bands count from 1, which makes b0_on unknown.
    manager.factoryPresets[2].values.insert (manager.factoryPresets[2].values.begin(), { "b0_on", 1.0f });
    manager.factoryPresets[2].values.insert (manager.factoryPresets[2].values.begin(), { "nonsense", 3.0f });

    manager.applyFactoryPreset (2);
    EXPECT_EQ (manager.getCurrentPresetName(), "Rap Clarity");
    expectPlain (processor, "b1_freq", 100.0f);
    expectPlain (processor, "autogain", 1.0f);
}

TEST_F (PresetFiles, SteppingThroughFactoryPresets)
{
    struct Case
    {
        const char* from;
        int delta;
        const char* to;
    };

    // The list wraps at both ends, and a name that is not in it leads to Default in either
    // direction.
    const Case cases[] {
        { "Beat Pocket (Sidechain)", +1, "Default" },
        { "Default", -1, "Beat Pocket (Sidechain)" },
        { "Default", +1, "Vocal Starter" },
        { "Telephone", -1, "Radio Voice" },
        { "Telephone", +1, "Male - Deep Voice" },
        { "Gone Away", +1, "Default" },
        { "Gone Away", -1, "Default" },
        { "default", +1, "Default" },   // names compare exactly
    };

    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    // With no user files the last factory preset is directly followed by Default; a stray file
    // would change where the wrap lands.
    ASSERT_TRUE (listUserPresets().isEmpty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.delta));
        manager.currentPresetName = c.from;
        manager.stepPreset (c.delta);
        EXPECT_EQ (manager.getCurrentPresetName(), c.to);
    }
}

TEST_F (PresetFiles, SteppingContinuesIntoUserFiles)
{
    writePreset ("A.vekp", "<P id=\"b1_on\" v=\"1.0\"/><P id=\"b1_gain\" v=\"4.0\"/>");
    writePreset ("B.vekp", "<P id=\"b1_on\" v=\"1.0\"/><P id=\"b1_gain\" v=\"-5.0\"/>");

    struct Case
    {
        const char* from;
        int delta;
        const char* to;
        float b1Gain;   // what the step left in band 1
    };

    // User files follow the factory presets, so A is entry 23 and B entry 24, and the wrap now
    // happens after B. The gains differ between A, B and the factory presets, which shows that a
    // step really loads its target and doesn't just change the name.
    const Case cases[] {
        { "Beat Pocket (Sidechain)", +1, "A", 4.0f },
        { "A", +1, "B", -5.0f },
        { "B", +1, "Default", 0.0f },
        { "Default", -1, "B", -5.0f },
        { "B", -1, "A", 4.0f },
        { "A", -1, "Beat Pocket (Sidechain)", 0.0f },
        { "Gone Away", -1, "Default", 0.0f },
    };

    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    ASSERT_EQ (listUserPresets().size(), 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.delta));
        manager.currentPresetName = c.from;
        manager.stepPreset (c.delta);
        EXPECT_EQ (manager.getCurrentPresetName(), c.to);
        expectPlain (processor, "b1_gain", c.b1Gain);
    }

    manager.currentPresetName = "B";
    // 23 factory presets come first, so the second user file has index 23 + 1 = 24. An unknown
    // name gives -1.
    EXPECT_EQ (manager.findCurrentPresetIndex (listUserPresets()), 24);
    manager.currentPresetName = "Gone Away";
    EXPECT_EQ (manager.findCurrentPresetIndex (listUserPresets()), -1);
}

// The position is found by name alone and factory names are searched first. After the file at
// entry 23 is loaded, the name Telephone resolves to factory entry 9, so the next step goes to
// entry 10 instead of wrapping to Default.
TEST_F (PresetFiles, AUserFileWithAFactoryNameStepsFromTheFactoryPreset)
{
    writePreset ("Telephone.vekp", "<P id=\"b1_gain\" v=\"9.0\"/>");

    FerrinProcessor processor;
    auto& manager = processor.presetManager;

    manager.currentPresetName = "Default";
    manager.stepPreset (-1);                       // the only user file, the last entry
    EXPECT_EQ (manager.getCurrentPresetName(), "Telephone");
    expectPlain (processor, "b1_gain", 9.0f);
    EXPECT_EQ (manager.findCurrentPresetIndex (listUserPresets()), 9);

    manager.stepPreset (+1);                       // continues from factory "Telephone"
    EXPECT_EQ (manager.getCurrentPresetName(), "Male - Deep Voice");
    manager.currentPresetName = "Telephone";
    manager.stepPreset (-1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Radio Voice");
}

TEST_F (PresetFiles, KeepListSurvivesPresetsAndSteps)
{
    // Lists two kept parameters with values that differ from those set below, so the file itself
    // tries to overwrite them, alongside one ordinary parameter that should get through.
    writePreset ("Mine.vekp", "<P id=\"output\" v=\"-9.0\"/><P id=\"b2_solo\" v=\"0.0\"/><P id=\"b2_on\" v=\"1.0\"/>");

    FerrinProcessor processor;
    auto& manager = processor.presetManager;

    const std::pair<const char*, float> kept[] {
        { "output", 4.5f }, { "ms", 1 }, { "phase", 1 }, { "lpres", 3 }, { "b2_solo", 1 }, { "b17_solo", 1 },
    };
    for (const auto& [id, v] : kept)
        setParameterNotifyingHost (param (processor, id), v);

    // Covers each route in turn: a direct factory preset, a step between factory presets, a step
    // into the user file, and a wrap back to Default.
    manager.applyFactoryPreset (5);
    manager.stepPreset (-1);
    manager.currentPresetName = "Beat Pocket (Sidechain)";
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");
    // Proves the file was applied, so the kept values didn't survive merely because it was
    // ignored.
    expectPlain (processor, "b2_on", 1.0f);
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");

    for (const auto& [id, v] : kept)
        expectPlain (processor, id, v);
}

TEST_F (PresetFiles, LoadingAFileChangesOnlyWhatItLists)
{
    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    // Band 3 is not mentioned in the file. Unlike a factory preset, a file does not reset what it
    // leaves out, so both edits must remain.
    setParameterNotifyingHost (param (processor, "b3_on"), 1.0f);
    setParameterNotifyingHost (param (processor, "b3_gain"), 6.0f);

    const auto file = writePreset ("Take.2.vekp",
        "<P id=\"b1_on\" v=\"1.0\"/>"
        "<p id=\"b1_gain\" v=\"-7.26\"/>"          // tags in any case
        "<P id=\"b1_freq\"/>"                      // no value: 0, snapped into the range
        "<P v=\"1.0\"/>"                           // no id
        "<P id=\"b99_on\" v=\"1.0\"/>"             // no such parameter
        "<P id=\"output\" v=\"12.0\"/>"            // kept
        "<P id=\"b2_gain\" v=\"nan\"/>"            // not a number
        "<Other id=\"b4_on\" v=\"1.0\"/>");

    // Unusable entries are skipped one by one; they don't make the load fail.
    ASSERT_TRUE (manager.loadPresetFile (file));
    // Only the last extension is dropped, so a dot inside the preset's name is preserved.
    EXPECT_EQ (manager.getCurrentPresetName(), "Take.2");

    expectPlain (processor, "b1_on", 1.0f);
    expectPlain (processor, "b1_gain", -7.3f);
    expectPlain (processor, "b1_freq", 20.0f);
    expectPlain (processor, "output", 0.0f);
    expectPlain (processor, "b2_gain", 0.0f);
    expectPlain (processor, "b4_on", 0.0f);
    expectPlain (processor, "b3_on", 1.0f);
    expectPlain (processor, "b3_gain", 6.0f);
}

TEST_F (PresetFiles, ASavedPresetComesBackExactly)
{
    juce::Random random (8);
    FerrinProcessor source;
    setEveryParameterAtRandom (source, random);
    ASSERT_TRUE (saveUserPreset (source.presetManager, "Exact"));

    FerrinProcessor target;
    // The target gets different random values from the same sequence. As loading leaves unlisted
    // parameters alone, anything the save omitted would show up here as the target's own value.
    setEveryParameterAtRandom (target, random);
    ASSERT_TRUE (target.presetManager.loadPresetFile (presetsFolder().getChildFile ("Exact.vekp")));

    for (auto* p : target.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Exact equality of normalised values: the text written to the file has to carry enough
        // digits to restore the same float.
        if (! target.presetManager.isKept (ranged->getParameterID()))
            EXPECT_EQ (ranged->getValue(), source.getParameters()[p->getParameterIndex()]->getValue()) << ranged->getParameterID();
    }
}

TEST_F (PresetFiles, FilesThatAreNoPresetsChangeNothing)
{
    FerrinProcessor processor;
    auto& manager = processor.presetManager;
    manager.applyFactoryPreset (3);

    const auto folder = presetsFolder();
    auto malformed = folder.getChildFile ("Broken.vekp");
    malformed.replaceWithText ("<VEKPRESET><P id=\"b1_on\" v=\"0\"");
    auto empty = folder.getChildFile ("Empty.vekp");
    empty.create();

    // In order: a well-formed file with the wrong root, XML that breaks off, a file of zero
    // length, a path that doesn't exist, and an empty File.
    const juce::File files[] {
        writePreset ("Foreign.vekp", "<P id=\"b1_on\" v=\"0.0\"/>", "SOMETHINGELSE"),
        malformed,
        empty,
        folder.getChildFile ("Missing.vekp"),
        juce::File(),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFullPathName());
        ParameterEvents events (processor);
        EXPECT_FALSE (manager.loadPresetFile (file));
        EXPECT_TRUE (events.log.isEmpty());
        EXPECT_EQ (manager.getCurrentPresetName(), "Pop Air");
    }

    // The root tag is matched without regard to case, and this load also shows that the earlier
    // failures left the manager usable.
    EXPECT_TRUE (manager.loadPresetFile (writePreset ("lower.vekp", "<P id=\"b1_on\" v=\"0.0\"/>", "vekpreset")));
    EXPECT_EQ (manager.getCurrentPresetName(), "lower");
    expectPlain (processor, "b1_on", 0.0f);
}

TEST_F (PresetFiles, UserPresetsAreListedByNameIgnoringCase)
{
    // Written out of order, with a mix of cases: sorting by character code would put Beta and
    // Upper before alpha. The extension matches in any case but must be the last one, so
    // x.vekp.bak and the bare name vekp are left out.
    for (const auto* name : { "gamma.vekp", "Beta.vekp", "alpha.vekp", "Upper.VEKP", "notes.txt", "vekp", "x.vekp.bak" })
        writePreset (name, {});
    // A directory with the right extension must not be listed as a preset.
    presetsFolder().getChildFile ("Sub.vekp").createDirectory();

    juce::StringArray names;
    for (const auto& file : listUserPresets())
        names.add (file.getFileName());

    EXPECT_EQ (names.joinIntoString (","), "alpha.vekp,Beta.vekp,gamma.vekp,Upper.VEKP");
}

TEST_F (PresetFiles, PresetsFolderIsCreatedUnderDocuments)
{
    const auto expected = home.getChildFile ("Documents/KORVAL/VEK-FERRIN/Presets");
    // Must come before the first presetsFolder() call, since that call is what creates the folder.
    EXPECT_FALSE (expected.exists());
    EXPECT_EQ (presetsFolder(), expected);
    EXPECT_TRUE (expected.isDirectory());
}
