// The plug-in's state through a real VST3 host: saved from one instance, restored into another.

#include "host/TestHost.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace hosttest;

namespace
{
// This build's own bundle, not whichever copy was installed last.
std::unique_ptr<TestHost> loadBuiltPlugin()
{
    juce::String error;
    auto host = TestHost::load (juce::File (FERRIN_VST3_BUNDLE), error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

std::map<juce::String, juce::String> paramValues (const juce::XmlElement& state)
{
    std::map<juce::String, juce::String> values;
    for (auto* p : state.getChildWithTagNameIterator ("PARAM"))
        values[p->getStringAttribute ("id")] = p->getStringAttribute ("value");
    return values;
}
} // namespace

TEST (StateThroughHost, AnotherInstanceComesBackTheSame)
{
    auto first = loadBuiltPlugin();
    auto second = loadBuiltPlugin();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    // An instance name can only come from a state: give the first one through its own state.
    {
        auto xml = first->getPluginStateXml();
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("iname", "Lead Vox");
        first->setPluginStateXml (*xml);
    }

    first->selectProgram (8);
    first->setNormalised ("Band 12 On", 1.0f);
    first->setFromText ("Band 12 Freq", "4321");
    first->setNormalised ("Output", 0.3f);
    first->prepare (48000.0, 256);
    first->processSilence (2);

    second->prepare (48000.0, 256);
    second->setNormalised ("Band 3 On", 1.0f);
    second->processSilence (2);
    second->setState (first->getState());
    second->processSilence (2);

    const auto saved = first->getPluginStateXml();
    const auto restored = second->getPluginStateXml();
    ASSERT_TRUE (saved != nullptr && restored != nullptr);

    EXPECT_EQ (restored->getStringAttribute ("preset"), "Radio Voice");
    EXPECT_EQ (restored->getStringAttribute ("preset"), saved->getStringAttribute ("preset"));
    EXPECT_EQ (restored->getStringAttribute ("iname"), "Lead Vox");
    EXPECT_EQ (restored->getStringAttribute ("format"), "2");

    const auto savedValues = paramValues (*saved);
    EXPECT_EQ (savedValues.size(), 390u);
    EXPECT_EQ (paramValues (*restored), savedValues);

    // And the restored values are the ones that sound: the same signal comes out the same.
    juce::AudioBuffer<float> noise (2, 48000 / 4);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

    const auto fromFirst = first->process (noise);
    const auto fromSecond = second->process (noise);
    ASSERT_EQ (fromFirst.getNumSamples(), fromSecond.getNumSamples());

    float largestDifference = 0.0f, largestChange = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
        {
            largestDifference = juce::jmax (largestDifference, std::abs (fromFirst.getSample (channel, i) - fromSecond.getSample (channel, i)));
            largestChange = juce::jmax (largestChange, std::abs (fromFirst.getSample (channel, i) - noise.getSample (channel, i)));
        }
    EXPECT_LT (largestDifference, 1.0e-4f);   // -80 dB: only the coefficient glides differ in rounding
    EXPECT_GT (largestChange, 1.0e-3f);   // the preset does something, so the comparison means something
}

TEST (StateThroughHost, OldAndBrokenStates)
{
    auto host = loadBuiltPlugin();
    ASSERT_NE (host, nullptr);

    // An old state: a dynamic bell of the older layout, and the old global mid mode.
    const auto old = juce::parseXML ("<VEKFERRIN version=\"1.2.0\" preset=\"Old Song\">"
                                     "<PARAM id=\"b1_on\" value=\"1\"/><PARAM id=\"b1_dyn\" value=\"1\"/>"
                                     "<PARAM id=\"b1_gain\" value=\"-6\"/><PARAM id=\"ms\" value=\"1\"/></VEKFERRIN>");
    host->setPluginStateXml (*old);

    auto state = host->getPluginStateXml();
    ASSERT_NE (state, nullptr);
    auto values = paramValues (*state);
    EXPECT_EQ (state->getStringAttribute ("preset"), "Old Song");
    EXPECT_EQ (values["b1_gain"].getFloatValue(), 0.0f);
    EXPECT_EQ (values["b1_drng"].getFloatValue(), -6.0f);
    EXPECT_EQ (values["b1_st"].getFloatValue(), 3.0f);
    EXPECT_EQ (values["ms"].getFloatValue(), 0.0f);
    EXPECT_EQ (values.size(), 390u);

    // Garbage and another product's state leave it as it is.
    juce::MemoryBlock garbage;
    garbage.append ("VC2!\x05\x00\x00\x00<x<<", 13);
    host->setPluginStateBlob (garbage);
    host->setPluginStateXml (*juce::parseXML ("<SOMEOTHERPLUGIN preset=\"Other\"/>"));

    const auto after = host->getPluginStateXml();
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->getStringAttribute ("preset"), "Old Song");
    EXPECT_EQ (paramValues (*after), values);
}

namespace
{
/** What a plug-in validator walks: every automatable parameter but the host's bypass (the
    framework's program parameter included). */
std::vector<juce::AudioProcessorParameter*> validatedParameters (TestHost& host)
{
    std::vector<juce::AudioProcessorParameter*> list;
    for (auto* p : host.plugin().getParameters())
        if (p->isAutomatable() && p != host.plugin().getBypassParameter())
            list.push_back (p);
    return list;
}

/** The plug-in's own 390, as the host sees them. */
std::vector<juce::AudioProcessorParameter*> ownParameters (TestHost& host)
{
    std::vector<juce::AudioProcessorParameter*> list;
    for (int i = 0; i < 390; ++i)
        list.push_back (&host.parameter (i));
    return list;
}

std::vector<float> hostValues (const std::vector<juce::AudioProcessorParameter*>& list)
{
    std::vector<float> values;
    for (auto* p : list)
        values.push_back (p->getValue());
    return values;
}

bool isStepped (juce::AudioProcessorParameter& p)
{
    return p.isDiscrete() && p.getNumSteps() > 1 && p.getNumSteps() < 1000;
}

/** A switch or choice value that is exactly one of its steps. */
bool isAStep (juce::AudioProcessorParameter& p, float value)
{
    const float steps = (float) (p.getNumSteps() - 1);
    return value == (float) juce::roundToInt (value * steps) / steps;
}

/** The step a switch or choice value means, as the plug-in's parameter classes round it. */
int stepOf (juce::AudioProcessorParameter& p, float value)
{
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, value) * (float) (p.getNumSteps() - 1));
}

/** A validator's restoration round: for each parameter in turn, a random value, the saved state
    back, and the value read again must be the one read before. Then the state read back must be
    the one the host set, byte for byte. */
void oneParameterAtATime (TestHost& host, juce::Random& random)
{
    const auto original = host.getState();

    for (auto* p : validatedParameters (host))
    {
        const float before = p->getValue();
        p->setValue (random.nextFloat());
        host.setState (original);

        if (isStepped (*p))
            EXPECT_EQ (p->getValue(), before) << p->getName (256) << " not restored";
        else
            EXPECT_NEAR (p->getValue(), before, 0.1f) << p->getName (256) << " not restored";
    }

    EXPECT_TRUE (host.getState() == original) << "the state read back differs from the one set";
}
} // namespace

TEST (StateThroughHost, ValidatorRestorationRoundsWithSeveralSeeds)
{
    for (const int seed : { 1, 2, 3 })
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);

        // From a new instance, as the validator runs it: every restore brings the defaults back.
        auto host = loadBuiltPlugin();
        ASSERT_NE (host, nullptr);
        ASSERT_EQ (validatedParameters (*host).size(), 391u);   // the 390 and the program
        oneParameterAtATime (*host, random);

        // From an instance whose switches and choices the host last wrote between their steps,
        // once the host has read the values back from a load of the instance's own state.
        const auto own = ownParameters (*host);
        for (auto* p : own)
            p->setValue (random.nextFloat());
        host->setState (host->getState());
        oneParameterAtATime (*host, random);

        // All at once: random values, save, other random values, restore. Each value means what
        // it meant when saved (a switch the host left at 0.48 comes back off), switches and choices
        // read exactly their stored steps, and a second restore reads exactly the same again.
        for (auto* p : own)
            p->setValue (random.nextFloat());
        const auto saved = host->getState();
        const auto atSave = hostValues (own);

        for (auto* p : own)
            p->setValue (random.nextFloat());
        host->setState (saved);
        const auto restored = hostValues (own);

        for (size_t i = 0; i < own.size(); ++i)
        {
            auto& p = *own[i];
            const auto name = p.getName (256);

            if (isStepped (p))
            {
                EXPECT_EQ (stepOf (p, restored[i]), stepOf (p, atSave[i])) << name;
                EXPECT_TRUE (isAStep (p, restored[i])) << name << " reads " << restored[i];
                EXPECT_EQ (restored[i], host->getPluginNormalised (name)) << name;
            }
            else
            {
                EXPECT_NEAR (restored[i], atSave[i], 0.1f) << name;
            }
        }

        EXPECT_TRUE (host->getState() == saved);

        for (auto* p : own)
            p->setValue (random.nextFloat());
        host->setState (saved);
        EXPECT_TRUE (hostValues (own) == restored);
        EXPECT_TRUE (host->getState() == saved);
    }
}

TEST (StateThroughHost, InBetweenWritesReadBackAsTheirStepsOnceTheHostRunsThePluginsMessages)
{
    // On Linux the VST3 wrapper only takes the host's thread as its message thread once an editor
    // is attached to the host's run loop; before that the plug-in answers nothing (see
    // DiscreteValueEcho), which is what the other host tests, without a display, see.
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    auto host = loadBuiltPlugin();
    ASSERT_NE (host, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (host->plugin().createEditor());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (500);

    struct Case
    {
        const char* name;
        float written;
        float readBack;
    };

    const Case cases[] = {
        { "Band 1 On", 0.48f, 0.0f },          { "Band 3 Auto Threshold", 0.51f, 1.0f },
        { "Band 2 Type", 0.3f, 2.0f / 7.0f },  { "M/S", 0.8f, 1.0f },
        { "Band 4 Freq", 0.3f, 0.3f },          // floats read back as written
    };

    for (const auto& c : cases)
    {
        auto& p = host->parameterNamed (c.name);
        p.setValue (c.written);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return p.getValue() == c.readBack; }, 2000))
            << c.name << " reads " << p.getValue();
    }

    editor.reset();
    pumpMessages (50);
}
