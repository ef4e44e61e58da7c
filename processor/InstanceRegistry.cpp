#include "processor/InstanceRegistry.h"

#include <algorithm>

InstanceRegistry& instanceRegistry()
{
    static InstanceRegistry registry;
    return registry;
}

int32_t registerInstance (InstanceRegistry& registry, ferrin::Engine* engine,
                          std::function<juce::String()> nameCallback)
{
    const juce::ScopedLock sl (registry.lock);

    // Smallest number from 1 up that no live entry holds, so "VEK-FERRIN 2" comes back once
    // its owner is gone.
    int32_t number = 1;
    for (bool taken = true; taken;)
    {
        taken = std::any_of (registry.entries.begin(), registry.entries.end(),
                             [number] (const InstanceEntry& e) { return e.displayNumber == number; });
        if (taken)
            ++number;
    }

    const int32_t id = ++registry.nextId;
    registry.entries.push_back ({ id, engine, std::move (nameCallback), number });
    return id;
}

void unregisterInstance (InstanceRegistry& registry, int32_t id)
{
    const juce::ScopedLock sl (registry.lock);

    auto& entries = registry.entries;
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [id] (const InstanceEntry& e) { return e.id == id; }),
                   entries.end());

    // The feed reads this instance's engine, which is about to go.
    registry.feeds.erase (id);
}

int32_t findDisplayNumber (InstanceRegistry& registry, int32_t id)
{
    const juce::ScopedLock sl (registry.lock);

    for (const auto& e : registry.entries)
        if (e.id == id)
            return e.displayNumber;

    return 0;
}
