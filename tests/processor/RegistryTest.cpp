/*
 * Exercises the bookkeeping that gives plugin instances an id, a display number and a shown name.
 * The first tests drive a local InstanceRegistry through registerInstance and unregisterInstance,
 * so ids and numbers start from a known state. Tests that build FerrinProcessor objects go through
 * the shared registry from instanceRegistry(), which other tests in the same process also use, so
 * they compare against ids and numbers read at run time. The name tests call the naming functions
 * directly, then repeat the rules on a live processor.
 */
#include "processor/FerrinProcessor.h"
#include "processor/InstanceNames.h"
#include "processor/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Keeps the order of the entries, so one comparison checks both who is registered and in which
// order.
std::vector<int32_t> registeredIds (InstanceRegistry& registry)
{
    std::vector<int32_t> ids;
    for (const auto& e : registry.entries)
        ids.push_back (e.id);
    return ids;
}

// Records its own destruction, standing in for an editor's feed analyser.
struct TrackedFeed : InstanceFeed
{
    // Holds a reference and not a copy, so the test can still read the result once the feed itself
    // is gone.
    explicit TrackedFeed (bool& destroyedFlag) : destroyed (destroyedFlag) {}
    ~TrackedFeed() override { destroyed = true; }
    bool& destroyed;
};

juce::AudioProcessor::TrackProperties trackNamed (const juce::String& name)
{
    juce::AudioProcessor::TrackProperties properties;
    properties.name = name;
    return properties;
}
} // namespace

TEST (Registry, FreshRegistryStartsAtIdOneAndNumberOne)
{
    InstanceRegistry registry;
    EXPECT_EQ (registry.nextId, 0);

    // The bookkeeping needs no engine, so the registry tests pass null. The counter is 0 before
    // this call and the id is 1, which means it is advanced before it is handed out.
    const auto id = registerInstance (registry, nullptr, [] { return juce::String ("x"); });

    EXPECT_EQ (id, 1);
    ASSERT_EQ (registry.entries.size(), 1u);
    EXPECT_EQ (registry.entries[0].displayNumber, 1);
    EXPECT_EQ (findDisplayNumber (registry, id), 1);
    EXPECT_EQ (registry.entries[0].nameCallback(), "x");
}

// Runs a script on one registry. With ids 1, 2 and 3 present, removing 2 leaves numbers 1 and 3 in
// use, so the next instance gets id 4 but number 2. Once id 1 has left, id 5 takes number 1, and
// id 6 takes 4 because 1 to 3 are in use again.
TEST (Registry, IdsAreNeverReusedDisplayNumbersAre)
{
    struct Step
    {
        int32_t unregisterId;          // 0: register a new instance instead
        int32_t expectedId;            // of the new registration
        int32_t expectedNumber;        // of the new registration
        // Ids left after the step, oldest first.
        std::vector<int32_t> expectedOrder;
    };

    const std::vector<Step> steps {
        { 0, 1, 1, { 1 } },
        { 0, 2, 2, { 1, 2 } },
        { 0, 3, 3, { 1, 2, 3 } },
        { 2, 0, 0, { 1, 3 } },
        { 0, 4, 2, { 1, 3, 4 } },       // the freed number 2 comes back, the id does not
        { 1, 0, 0, { 3, 4 } },
        { 0, 5, 1, { 3, 4, 5 } },
        { 0, 6, 4, { 3, 4, 5, 6 } },
        { 99, 0, 0, { 3, 4, 5, 6 } },   // an unknown id changes nothing
        { 6, 0, 0, { 3, 4, 5 } },
        { 6, 0, 0, { 3, 4, 5 } },       // leaving twice is harmless
        { 0, 7, 4, { 3, 4, 5, 7 } },
    };

    // Shared by all steps, so each one depends on what the earlier ones left behind and their
    // order matters.
    InstanceRegistry registry;

    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        SCOPED_TRACE ("step " + std::to_string (i));

        if (step.unregisterId != 0)
        {
            unregisterInstance (registry, step.unregisterId);
            // Number 0 means not registered; it is the answer for an id that has just left and for
            // one that never existed.
            EXPECT_EQ (findDisplayNumber (registry, step.unregisterId), 0);
        }
        else
        {
            const auto id = registerInstance (registry, nullptr, {});
            EXPECT_EQ (id, step.expectedId);
            EXPECT_EQ (findDisplayNumber (registry, id), step.expectedNumber);
        }

        // Checked after removals too, since taking an entry out must not reorder the others.
        EXPECT_EQ (registeredIds (registry), step.expectedOrder);
    }
}

TEST (Registry, LeavingDestroysTheSourcesFeedOnly)
{
    InstanceRegistry registry;
    const auto first = registerInstance (registry, nullptr, {});
    const auto second = registerInstance (registry, nullptr, {});

    bool firstFeedGone = false, secondFeedGone = false;
    // The map owns the feeds through unique_ptr, so removing an entry is what destroys the feed
    // and sets its flag.
    registry.feeds[first] = std::make_unique<TrackedFeed> (firstFeedGone);
    registry.feeds[second] = std::make_unique<TrackedFeed> (secondFeedGone);
    registry.lastPullMs[first] = 123.0;

    unregisterInstance (registry, first);

    EXPECT_TRUE (firstFeedGone);
    EXPECT_FALSE (secondFeedGone);
    EXPECT_EQ (registry.feeds.count (first), 0u);
    EXPECT_EQ (registry.feeds.count (second), 1u);
    EXPECT_EQ (registry.lastPullMs.count (first), 1u); // harmless: ids are never reused
}

TEST (Registry, DestroyingTheRegistryFreesRemainingFeeds)
{
    bool feedGone = false;
    {
        // No unregisterInstance call here: the inner scope ends the registry while the flag is
        // still alive, so the feed can go only with the registry itself.
        InstanceRegistry registry;
        const auto id = registerInstance (registry, nullptr, {});
        registry.feeds[id] = std::make_unique<TrackedFeed> (feedGone);
    }
    EXPECT_TRUE (feedGone);
}

TEST (Registry, NameCallbackMayEnterTheLockAgain)
{
    // A listing holds the lock while it calls name callbacks that look the registry up again.
    InstanceRegistry registry;
    // Captured by reference because the callback is built before the id is known. It reads the
    // variable when called, by then 1.
    int32_t id = 0;
    id = registerInstance (registry, nullptr, [&registry, &id]
    {
        return makeInstanceDisplayName ({}, {}, registry, id);
    });

    // A juce::CriticalSection may be taken again by the thread that holds it. With a lock that
    // could not, the lookup inside the callback would hang here.
    const juce::ScopedLock sl (registry.lock);
    EXPECT_EQ (registry.entries[0].nameCallback(), "VEK-FERRIN 1");
}

TEST (Registry, ProcessorsRegisterAndLeaveTheProcessWideRegistry)
{
    auto& registry = instanceRegistry();
    EXPECT_EQ (&registry, &instanceRegistry());

    auto a = std::make_unique<FerrinProcessor>();
    auto b = std::make_unique<FerrinProcessor>();
    auto c = std::make_unique<FerrinProcessor>();

    // Ids follow each other because nothing else registers between the three constructions; the
    // starting value itself is not fixed.
    EXPECT_EQ (b->instanceId, a->instanceId + 1);
    EXPECT_EQ (c->instanceId, b->instanceId + 1);

    const auto numberB = findDisplayNumber (registry, b->instanceId);
    EXPECT_GT (numberB, 0);
    EXPECT_EQ (b->getInstanceDisplayName(), "VEK-FERRIN " + juce::String (numberB));

    for (auto* p : { a.get(), b.get(), c.get() })
    {
        const auto it = std::find_if (registry.entries.begin(), registry.entries.end(),
                                      [p] (const InstanceEntry& e) { return e.id == p->instanceId; });
        // Stops the test before the iterator is dereferenced if the processor is not listed.
        ASSERT_NE (it, registry.entries.end());
        EXPECT_EQ (it->engine, &p->engine);
        ASSERT_TRUE (it->nameCallback);
        EXPECT_EQ (it->nameCallback(), p->getInstanceDisplayName());
    }

    // Copied first, since b cannot be asked for its id after the reset.
    const auto idB = b->instanceId;
    b.reset();
    EXPECT_EQ (findDisplayNumber (registry, idB), 0);

    // a, b and c each took the lowest free number, so once b has left its number is the lowest gap
    // and d receives it.
    auto d = std::make_unique<FerrinProcessor>();
    EXPECT_EQ (d->instanceId, c->instanceId + 1);
    EXPECT_EQ (findDisplayNumber (registry, d->instanceId), numberB);

    // Registration order: a, c, d, with nothing registered in between.
    const auto ids = registeredIds (registry);
    const auto posA = std::find (ids.begin(), ids.end(), a->instanceId);
    ASSERT_NE (posA, ids.end());
    // A distance of 3 puts a, c and d at the very end of the list, and also makes the two reads
    // past posA valid.
    ASSERT_EQ (std::distance (posA, ids.end()), 3);
    EXPECT_EQ (*(posA + 1), c->instanceId);
    EXPECT_EQ (*(posA + 2), d->instanceId);
}

// The instance name comes first, then the track name, then the numbered default. This overload
// takes the number directly, so no registry is involved.
TEST (RegistryNames, DisplayNameRules)
{
    struct Case
    {
        const char* instanceName;
        const char* trackName;
        int32_t number;
        const char* expected;
    };

    const Case cases[] {
        { "", "", 1, "VEK-FERRIN 1" },
        { "", "", 12, "VEK-FERRIN 12" },
        { "", "Lead Vox", 2, "Lead Vox" },
        { "Hook", "Lead Vox", 2, "Hook" },
        { "Hook", "", 3, "Hook" },
        { " ", "Lead Vox", 2, " " },       // stored names are shown as stored
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.instanceName) + "|" + c.trackName);
        EXPECT_EQ (makeInstanceDisplayName (c.instanceName, c.trackName, c.number), c.expected);
    }
}

TEST (RegistryNames, RegistryLookupOnlyWhenBothNamesAreEmpty)
{
    InstanceRegistry registry;
    // Only there to take number 1, so that the id under test gets number 2 and the two cannot be
    // confused.
    registerInstance (registry, nullptr, {});
    const auto id = registerInstance (registry, nullptr, {});

    EXPECT_EQ (makeInstanceDisplayName ({}, {}, registry, id), "VEK-FERRIN 2");
    EXPECT_EQ (makeInstanceDisplayName ({}, "Track", registry, id), "Track");
    // An id that is not registered has display number 0, and the default name shows it as such.
    EXPECT_EQ (makeInstanceDisplayName ({}, {}, registry, 77), "VEK-FERRIN 0");
}

// The limit is 24 characters. In the last row trimming leaves 23 digits, a space and more digits;
// the cut falls right after the space, which stays because nothing is trimmed a second time.
TEST (RegistryNames, TypedNamesAreTrimmedThenCut)
{
    struct Case
    {
        const char* typed;
        const char* stored;
    };

    const Case cases[] {
        { "", "" },
        { "   ", "" },
        { "  Lead  ", "Lead" },
        { "\tBacking\n", "Backing" },
        { "123456789012345678901234", "123456789012345678901234" },
        { "123456789012345678901234567890", "123456789012345678901234" },
        { "  12345678901234567890123 5678", "12345678901234567890123 " }, // cut after trimming
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_EQ (cleanInstanceName (c.typed), c.stored);
    }

    // Characters, not bytes.
    const auto accented = juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                                  "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                                  "\xc3\xa9\xc3\xa9");
    // The text is 26 accented letters of two bytes each. A cut at 24 bytes would leave only 12 of
    // them.
    EXPECT_EQ (cleanInstanceName (accented).length(), 24);
}

TEST (RegistryNames, ProcessorNamesFollowLive)
{
    FerrinProcessor processor;
    // Looked up, since the number depends on which instances are registered at this moment.
    const auto numbered = "VEK-FERRIN " + juce::String (findDisplayNumber (instanceRegistry(), processor.instanceId));

    struct Step
    {
        enum { setName, setTrack } what;
        const char* text;
        // Null stands for the numbered default, which is known only at run time.
        const char* expected;
    };

    const Step steps[] {
        { Step::setTrack, "", nullptr },          // nothing given: numbered default
        { Step::setTrack, "Lead Vox", "Lead Vox" },
        { Step::setName, "Hook", "Hook" },        // the user's name wins
        { Step::setTrack, "Chorus", "Hook" },
        { Step::setName, "", "Chorus" },          // empty name brings back the track name
        { Step::setTrack, "", nullptr },          // a host without a name clears the track name
        { Step::setName, "Ad-libs", "Ad-libs" },
        { Step::setName, "", nullptr },
    };

    EXPECT_EQ (processor.getInstanceName(), "");
    EXPECT_EQ (processor.getInstanceDisplayName(), numbered);

    // Names persist from step to step. "Chorus" arrives while "Hook" is shown, and clearing the
    // user's name then reveals it, so a track name is stored even while hidden.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.text);
        if (step.what == Step::setName)
        {
            processor.setInstanceName (step.text);
            EXPECT_EQ (processor.getInstanceName(), step.text);
        }
        else
        {
            processor.updateTrackProperties (trackNamed (step.text));
        }

        EXPECT_EQ (processor.getInstanceDisplayName(), step.expected != nullptr ? juce::String (step.expected) : numbered);
    }
}

TEST (RegistryNames, HostTrackName)
{
    EXPECT_EQ (hostTrackName (trackNamed ("Vox")), "Vox");
    // Properties without a name read as an empty string, which lets the numbered default apply.
    EXPECT_EQ (hostTrackName (juce::AudioProcessor::TrackProperties {}), "");
}
