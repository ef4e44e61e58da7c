#include "editor/InstanceFeeds.h"

#include "editor/SpectrumAnalyser.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// A registry of its own, so the process-wide one (and other tests' instances) stay out of it.
struct Feeds : ::testing::Test
{
    InstanceRegistry registry;
    ferrin::Engine engineA, engineB;

    void SetUp() override
    {
        engineA.prepare (48000.0, 2, 512);
        engineB.prepare (44100.0, 2, 512);
    }

    void TearDown() override
    {
        // Feeds go before the engines they read.
        for (auto& e : std::vector<InstanceEntry> (registry.entries))
            unregisterInstance (registry, e.id);
    }

    static void feedBlocks (ferrin::Engine& engine, int blocks)
    {
        for (int i = 0; i < blocks * ferrin::AnalyserFifo::blockSize; ++i)
        {
            const float s = (float) std::sin (0.05 * i);
            engine.instanceFeedFifo.stage (s, s);
        }
    }

    static void waitPastPullInterval() { std::this_thread::sleep_for (std::chrono::milliseconds (25)); }
};

TEST_F (Feeds, ListLeavesOutTheOwnInstanceInRegistrationOrder)
{
    const int a = registerInstance (registry, &engineA, [] { return juce::String ("Lead vox"); });
    EXPECT_TRUE (listOtherInstances (registry, a).empty());

    const int b = registerInstance (registry, &engineB, {});
    const int c = registerInstance (registry, &engineB, [] { return juce::String ("Backing"); });

    struct Case { int ownId; std::vector<std::pair<int, juce::String>> expected; };
    const Case cases[] = {
        { a, { { b, "VEK-FERRIN" }, { c, "Backing" } } },   // no name callback: the product name
        { b, { { a, "Lead vox" }, { c, "Backing" } } },
        { c, { { a, "Lead vox" }, { b, "VEK-FERRIN" } } },
        { 99, { { a, "Lead vox" }, { b, "VEK-FERRIN" }, { c, "Backing" } } },
    };

    for (const auto& t : cases)
    {
        const auto list = listOtherInstances (registry, t.ownId);
        ASSERT_EQ (list.size(), t.expected.size()) << t.ownId;
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ (list[i].id, t.expected[i].first);
            EXPECT_EQ (list[i].name, t.expected[i].second);
        }
    }
}

TEST_F (Feeds, NameCallbackMayEnterTheRegistryAgain)
{
    // A display name built from the display number looks the registry up while the list holds its lock.
    int id = 0;
    id = registerInstance (registry, &engineA, [this, &id] { return "VEK-FERRIN " + juce::String (findDisplayNumber (registry, id)); });
    const int own = registerInstance (registry, &engineB, {});

    const auto list = listOtherInstances (registry, own);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, "VEK-FERRIN 1");
}

TEST_F (Feeds, PullsAtMostEvery20Milliseconds)
{
    const int a = registerInstance (registry, &engineA, {});
    double rate = 0.0;

    feedBlocks (engineA, 4);
    auto* first = subscribeInstanceFeed (registry, a, rate);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_TRUE (first->hasReceivedData());
    EXPECT_EQ (engineA.instanceFeedFifo.getNumReady(), 0);

    // Asked again at once (another editor, or compare and match in the same tick): no pull.
    feedBlocks (engineA, 4);
    EXPECT_EQ (subscribeInstanceFeed (registry, a, rate), first);
    EXPECT_EQ (engineA.instanceFeedFifo.getNumReady(), 4 * ferrin::AnalyserFifo::blockSize);

    waitPastPullInterval();
    EXPECT_EQ (subscribeInstanceFeed (registry, a, rate), first);
    EXPECT_EQ (engineA.instanceFeedFifo.getNumReady(), 0);
}

TEST_F (Feeds, SubscribersOfOneSourceShareItsAnalyser)
{
    const int a = registerInstance (registry, &engineA, {});
    const int b = registerInstance (registry, &engineB, {});
    double rateSeenByFirst = 0.0, rateSeenBySecond = 0.0, rateOfB = 0.0;

    auto* first = subscribeInstanceFeed (registry, a, rateSeenByFirst);
    auto* second = subscribeInstanceFeed (registry, a, rateSeenBySecond);
    auto* ofB = subscribeInstanceFeed (registry, b, rateOfB);

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_NE (first, ofB);
    EXPECT_EQ (rateSeenBySecond, 48000.0);
    EXPECT_EQ (rateOfB, 44100.0);   // each source's own rate
    EXPECT_EQ (registry.feeds.size(), 2u);

    // Learning is shared: one panel starting it starts it for every panel linked to that source.
    first->resetLearning();
    EXPECT_TRUE (second->learning);

    // The feed analyser keeps its default speed and follows its source's audio.
    EXPECT_EQ (first->speed, 1);
    EXPECT_FALSE (first->frozen);
}

TEST_F (Feeds, ClosedInstanceGivesNullAndLeavesTheRateAlone)
{
    const int a = registerInstance (registry, &engineA, {});
    double rate = 0.0;
    ASSERT_NE (subscribeInstanceFeed (registry, a, rate), nullptr);
    ASSERT_EQ (registry.feeds.count (a), 1u);

    unregisterInstance (registry, a);
    EXPECT_EQ (registry.feeds.count (a), 0u);   // its analyser went with it

    rate = 12345.0;
    EXPECT_EQ (subscribeInstanceFeed (registry, a, rate), nullptr);
    EXPECT_EQ (rate, 12345.0);
    EXPECT_EQ (subscribeInstanceFeed (registry, 777, rate), nullptr);
    EXPECT_EQ (rate, 12345.0);
    EXPECT_TRUE (registry.feeds.empty());   // no feed made for an unknown id
}

} // namespace
