#pragma once

#include "host/TestHost.h"

#include <gtest/gtest.h>

namespace hosttest
{

/** A fresh instance of the VST3 under test, loaded through our own host, for every test. */
class HostFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = TestHost::loadPluginUnderTest();
        ASSERT_NE (host, nullptr);
    }

    void TearDown() override { host.reset(); }

    /** The plug-in's own "PARAM" value of an id in its state (NaN when missing). */
    float stateValue (const juce::String& id) const
    {
        if (auto xml = host->getPluginStateXml())
            for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
                if (p->getStringAttribute ("id") == id)
                    return (float) p->getDoubleAttribute ("value");

        return std::numeric_limits<float>::quiet_NaN();
    }

    std::unique_ptr<TestHost> host;
};

} // namespace hosttest
