// The plug-in's state through a real VST3 host: saved from one instance, restored into another.

#include "host/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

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
