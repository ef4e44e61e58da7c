#pragma once

#include "processor/InstanceRegistry.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class SpectrumAnalyser;

/** Another running instance as the menus and labels show it. */
struct InstanceInfo
{
    int32_t id = 0;
    juce::String name;   // display name at the time of the call
};

/** Every registered instance but ownId, in registration order. Message thread. */
std::vector<InstanceInfo> listOtherInstances (InstanceRegistry& registry, int32_t ownId);

/** The analyser that follows instance sourceId's audio, pulled from its feed at most every 20 ms
    however many editors ask, with that instance's sample rate written to sampleRateOut. nullptr
    (sampleRateOut untouched) when no such instance is registered: it was closed. Use the pointer
    at once on the message thread and never keep it: the analyser goes when its source does. */
SpectrumAnalyser* subscribeInstanceFeed (InstanceRegistry& registry, int32_t sourceId, double& sampleRateOut);
