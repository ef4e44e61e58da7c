#include "editor/InstanceFeeds.h"

#include "editor/SpectrumAnalyser.h"
#include "engine/Engine.h"

#include <algorithm>

namespace
{

constexpr double minPullIntervalMs = 20.0;

/** The registry owns feeds without knowing the editor's types; this is what the editor keeps. */
struct FeedAnalyser : InstanceFeed
{
    SpectrumAnalyser analyser;
};

} // namespace

std::vector<InstanceInfo> listOtherInstances (InstanceRegistry& registry, int32_t ownId)
{
    const juce::ScopedLock sl (registry.lock);

    std::vector<InstanceInfo> list;
    list.reserve (registry.entries.size());

    for (const auto& entry : registry.entries)
        if (entry.id != ownId)
            list.push_back ({ entry.id, entry.nameCallback ? entry.nameCallback() : juce::String ("VEK-FERRIN") });

    return list;
}

SpectrumAnalyser* subscribeInstanceFeed (InstanceRegistry& registry, int32_t sourceId, double& sampleRateOut)
{
    const juce::ScopedLock sl (registry.lock);

    const auto entry = std::find_if (registry.entries.begin(), registry.entries.end(),
                                     [sourceId] (const InstanceEntry& e) { return e.id == sourceId; });

    if (entry == registry.entries.end() || entry->engine == nullptr)
        return nullptr;

    auto& slot = registry.feeds[sourceId];
    auto* feed = dynamic_cast<FeedAnalyser*> (slot.get());

    if (feed == nullptr)
    {
        auto created = std::make_unique<FeedAnalyser>();
        feed = created.get();
        slot = std::move (created);
    }

    // One pull per source per 20 ms keeps a source that several editors (or one editor several
    // times per tick) look at at one analysed frame per tick. A source never pulled counts as 0.
    const double now = juce::Time::getMillisecondCounterHiRes();
    auto& lastPull = registry.lastPullMs[sourceId];

    if (now - lastPull > minPullIntervalMs)
    {
        feed->analyser.pull (entry->engine->instanceFeedFifo);
        lastPull = now;
    }

    sampleRateOut = entry->engine->getSampleRate();
    return &feed->analyser;
}
