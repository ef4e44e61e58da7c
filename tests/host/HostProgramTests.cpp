// The factory presets as the host's program list.

#include "host/HostFixture.h"

using namespace hosttest;

namespace
{

// Checks that the host's program list is the factory presets and that choosing a program really
// changes the plug-in. The position of a name in this table is its program number, so the order
// counts. The tests select a program through the host and then read the result from the plug-in's
// saved state, in real units, or as normalised parameter values.
const char* const factoryNames[] = {
    "Default", "Vocal Starter", "Rap Clarity", "Pop Air", "Warm R&B", "Podcast Voice", "De-Mud", "Harsh Tamer",
    "Radio Voice", "Telephone", "Male - Deep Voice", "Male - Rap / Trap", "Male - Reggaeton", "Male - R&B Smooth",
    "Female - Pop Bright", "Female - R&B Silk", "Female - Breathy Air", "Female - Belt Control",
    "Backing Vocals (M/S)", "Choir / Group", "Ad-libs Lo-Fi Phone", "De-Esser (Dynamic)", "Beat Pocket (Sidechain)"
};

// One value as the state stores it: hertz, decibels or milliseconds, 0 or 1 for switches, and the
// index for choices.
struct Expected
{
    const char* id;
    float value;
};

// Lists only the values worth checking for a program, not the whole preset.
struct ProgramCase
{
    int program;
    std::vector<Expected> values;
};

} // namespace

class HostPrograms : public HostFixture {};

TEST_F (HostPrograms, FactoryPresetsAreThePrograms)
{
    ASSERT_EQ (host->numPrograms(), 23);

    for (int i = 0; i < 23; ++i)
        EXPECT_EQ (host->programName (i), factoryNames[i]) << i;

    // A new instance starts on "Default" without any program having been selected.
    EXPECT_EQ (host->plugin().getCurrentProgram(), 0);
}

TEST_F (HostPrograms, SelectingAProgramAppliesItsPreset)
{
    // Choices are given by index: in program 1, type 3 is "Low Cut" and slope 3 is "24 dB/oct"; in
    // program 18, stereo 3 and 4 are "Mid" and "Side".
    const ProgramCase cases[] = {
        { 1, { { "b1_on", 1 }, { "b1_type", 3 }, { "b1_freq", 80 }, { "b1_gain", 0 }, { "b1_q", 0.71f }, { "b1_slope", 3 },
               { "b2_type", 0 }, { "b2_freq", 250 }, { "b2_gain", -3.5f }, { "b3_gain", -2.2f }, { "b3_q", 1.2f },
               { "b4_freq", 3200 }, { "b4_gain", 3.6f }, { "b5_dyn", 1 }, { "b5_drng", -4 }, { "b5_dthr", -30 },
               { "b5_dauto", 1 }, { "b5_q", 3 }, { "b6_type", 2 }, { "b6_freq", 11000 }, { "b6_gain", 3 },
               { "b6_dyn", 0 }, { "b7_on", 0 }, { "autogain", 1 } } },
        { 7, { { "b1_on", 1 }, { "b1_freq", 2800 }, { "b1_dyn", 1 }, { "b2_drng", -3.5f }, { "b3_freq", 7000 },
               { "b4_on", 0 }, { "autogain", 0 } } },
        { 9, { { "b1_slope", 5 }, { "b1_freq", 400 }, { "b2_type", 4 }, { "b2_freq", 3400 }, { "b3_gain", 4 } } },
        { 10, { { "b1_slope", 2 } } },
        { 11, { { "b1_slope", 4 } } },
        { 16, { { "b3_type", 7 }, { "b4_freq", 15000 } } },
        { 17, { { "b2_dauto", 0 }, { "b2_dthr", -22 }, { "b3_dauto", 1 } } },
        { 18, { { "b2_st", 0 }, { "b3_st", 3 }, { "b4_st", 4 } } },
        { 21, { { "b1_type", 2 }, { "b1_slope", 1 }, { "b1_dyn", 1 }, { "b1_drng", -6 }, { "b1_dthr", -34 },
                { "b1_dauto", 0 }, { "b1_datk", 1 }, { "b1_drel", 60 }, { "b2_on", 0 }, { "autogain", 0 } } },
        { 22, { { "b2_dyn", 1 }, { "b2_dthr", -36 }, { "b2_datk", 10 }, { "b2_drel", 150 }, { "b2_dsc", 0 } } },
    };

    // The programs are applied one after another to the same instance, so each must also undo the
    // one before: program 7 has to turn off the auto gain that program 1 turned on.
    for (auto& c : cases)
    {
        host->selectProgram (c.program);

        // The tolerance grows with the value, as a float is coarser for large numbers: 15000 Hz
        // may be off by 0.016, a gain by about 0.001.
        for (auto& e : c.values)
            EXPECT_NEAR (stateValue (e.id), e.value, 1.0e-3f + 1.0e-6f * std::abs (e.value)) << factoryNames[c.program] << ": " << e.id;

        if (auto xml = host->getPluginStateXml())
            EXPECT_EQ (xml->getStringAttribute ("preset"), factoryNames[c.program]);
    }
}

TEST_F (HostPrograms, AProgramResetsEverythingButTheKeepList)
{
    // Output, phase mode and solo are the settings a program must keep. The three set after them
    // must go: band 9, the gain of band 2 and the gain scale.
    host->setFromText ("Output", "6");
    host->setFromText ("Phase Mode", "Linear Phase");
    host->setFromText ("Band 1 Solo", "On");
    host->setFromText ("Band 9 On", "On");
    host->setFromText ("Band 2 Gain", "9");
    host->setFromText ("Gain Scale", "150");

    host->selectProgram (2); // "Rap Clarity"

    EXPECT_EQ (stateValue ("output"), 6.0f);
    EXPECT_EQ (stateValue ("phase"), 1.0f);
    EXPECT_EQ (stateValue ("b1_solo"), 1.0f);
    EXPECT_EQ (stateValue ("b9_on"), 0.0f);
    // The preset's own -3 dB replaces the 9 dB set above.
    EXPECT_EQ (stateValue ("b2_gain"), -3.0f);
    EXPECT_EQ (stateValue ("scale"), 100.0f);
}

TEST_F (HostPrograms, DefaultCanBeChosenAfterAnotherProgram)
{
    // Hosts send "Default" as program 0; it must reset the instance like any other program.
    host->selectProgram (1);
    // Without this the later check for 0 would also pass if program 1 had never been applied.
    ASSERT_EQ (stateValue ("b1_on"), 1.0f);

    // The framework's VST3 wrapper applies a program only when it differs from getCurrentProgram(),
    // so a processor that always answers 0 never receives program 0.
    host->selectProgram (0);
    EXPECT_EQ (stateValue ("b1_on"), 0.0f) << "choosing \"Default\" in the host did nothing";
    // Program 1 turns auto gain on, so this covers a global parameter as well as a band.
    EXPECT_EQ (stateValue ("autogain"), 0.0f);

    if (auto xml = host->getPluginStateXml())
        EXPECT_EQ (xml->getStringAttribute ("preset"), "Default");
}

TEST_F (HostPrograms, PluginValuesFollowAProgram)
{
    host->selectProgram (1); // "Vocal Starter"
    EXPECT_FLOAT_EQ (host->getPluginNormalised ("Band 1 On"), 1.0f);
    EXPECT_NEAR (host->getPluginNormalised ("Band 1 Type"), 3.0f / 7.0f, 1.0e-6f);
    // -3.5 dB on the range of -18 to +18 dB is 14.5 / 36, about 0.403.
    EXPECT_NEAR (host->getPluginNormalised ("Band 2 Gain"), (18.0f - 3.5f) / 36.0f, 1.0e-5f);
    // 250 Hz on 20 to 20000 Hz is log(12.5) / log(1000), about 0.366.
    EXPECT_NEAR (host->getPluginNormalised ("Band 2 Freq"), std::log (250.0f / 20.0f) / std::log (1000.0f), 1.0e-5f);
    EXPECT_FLOAT_EQ (host->getPluginNormalised ("Auto Gain"), 1.0f);
}

TEST_F (HostPrograms, EveryChoiceOfAProgramApplies)
{
    // The framework's VST3 wrapper passes a program on only when it differs from the one the
    // plug-in says it is on; whatever the instance was on before, the choice must apply.
    const auto fresh = host->getPluginStateXml();
    ASSERT_NE (fresh, nullptr);

    // "Default" after an edit on "Default".
    host->setFromText ("Band 1 On", "On");
    ASSERT_EQ (stateValue ("b1_on"), 1.0f);
    host->selectProgram (0);
    EXPECT_EQ (stateValue ("b1_on"), 0.0f) << "choosing \"Default\" after an edit did nothing";

    // A project saved on a preset file of the user's: restoring it sets the host's program display
    // to an entry of the list and applies nothing over it; after an edit "Default" applies.
    auto own = std::make_unique<juce::XmlElement> (*fresh);
    own->setAttribute ("preset", "My take");
    for (auto* p : own->getChildWithTagNameIterator ("PARAM"))
        if (p->getStringAttribute ("id") == "b6_on")
            p->setAttribute ("value", 1.0);
    host->setPluginStateXml (*own);
    EXPECT_EQ (stateValue ("b6_on"), 1.0f) << "restoring the project applied a program over it";
    EXPECT_EQ (host->plugin().getCurrentProgram(), 0);
    host->setFromText ("Band 2 On", "On");
    host->selectProgram (0);
    EXPECT_EQ (stateValue ("b6_on"), 0.0f) << "choosing \"Default\" on a user preset did nothing";
    EXPECT_EQ (stateValue ("b2_on"), 0.0f);

    // The same program again after the host undid it, parameter by parameter.
    // What the plug-in holds (the host's own cache misses what a state load changed).
    std::vector<float> before;
    for (int i = 0; i < host->numParameters(); ++i)
        before.push_back (host->getPluginNormalised (host->parameter (i).getName (100)));

    host->selectProgram (7); // "Harsh Tamer"
    ASSERT_NEAR (stateValue ("b1_freq"), 2800.0f, 0.01f);

    for (int i = 0; i < host->numParameters(); ++i)
    {
        const auto name = host->parameter (i).getName (100);
        const float now = host->getPluginNormalised (name);

        if (std::isnan (before[(size_t) i]) || now == before[(size_t) i])
            continue; // unchanged, or the host's own program and bypass switches

        // On Linux the plug-in's writes reach its controller only with the next processed block,
        // so the controller still holds the value from before the program and would take the
        // old value for no change: it is told the present one first.
        host->setNormalised (name, now);
        host->setNormalised (name, before[(size_t) i]);
    }

    ASSERT_EQ (stateValue ("b1_on"), 0.0f) << "the host's undo did not reach the plug-in";
    host->selectProgram (7);
    EXPECT_NEAR (stateValue ("b1_freq"), 2800.0f, 0.01f) << "choosing the same program again after an undo did nothing";
    EXPECT_EQ (stateValue ("b1_on"), 1.0f);
}
