#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ferrin
{
class Engine;
}

/** Whatever an editor keeps per watched source instance (its feed analyser). The registry only
    owns these objects and destroys them when their source leaves, so processor code never needs
    the editor's types: the editor derives its analyser (or a holder of it) from this class and
    casts back when it reads the map. */
class InstanceFeed
{
public:
    virtual ~InstanceFeed() = default;
};

/** One running instance as the other instances see it. */
struct InstanceEntry
{
    int32_t id = 0;                              // 1, 2, 3 ... in registration order; never reused
    ferrin::Engine* engine = nullptr;            // read by other editors for its feed FIFO and rate
    std::function<juce::String()> nameCallback;  // the instance's current display name
    int32_t displayNumber = 0;                   // lowest number free when it registered
};

/** The instances of one process. Every field is guarded by lock; all users are on the message
    thread, and the lock is re-entrant because a name callback may look up the registry again
    while a listing holds it. */
struct InstanceRegistry
{
    juce::CriticalSection lock;
    std::vector<InstanceEntry> entries;                      // registration order
    std::map<int32_t, std::unique_ptr<InstanceFeed>> feeds;  // per source id, made on first use
    std::map<int32_t, double> lastPullMs;                    // per source id, last feed pull
    int32_t nextId = 0;                                      // last id handed out
};

/** The process-wide registry, created on first use and destroyed when the program ends or the
    module is unloaded. */
InstanceRegistry& instanceRegistry();

/** Adds an instance; returns its id. The entry takes the smallest display number from 1 up that
    no registered entry holds. */
int32_t registerInstance (InstanceRegistry& registry, ferrin::Engine* engine,
                          std::function<juce::String()> nameCallback);

/** Removes the instance's entry and destroys the feed kept for it. An unknown id changes nothing. */
void unregisterInstance (InstanceRegistry& registry, int32_t id);

/** The display number of the registered instance with that id; 0 when there is none. */
int32_t findDisplayNumber (InstanceRegistry& registry, int32_t id);
