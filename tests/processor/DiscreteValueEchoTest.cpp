#include "processor/FerrinProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

// A host that writes a value between the steps of a switch or a choice is told the value the
// parameter took, through the same processor listeners the VST3 wrapper passes on to the host.

namespace
{
struct HostSide : juce::AudioProcessorListener
{
    explicit HostSide (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostSide() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<std::pair<int, float>> heard;
};

juce::AudioProcessorParameter& parameter (FerrinProcessor& processor, const char* id)
{
    return *processor.parameters.getParameter (id);
}
} // namespace

TEST (DiscreteValueEcho, InBetweenWritesOnTheMessageThreadAreAnsweredWithTheStep)
{
    struct Case
    {
        const char* id;
        float written;
        std::optional<float> answer;
    };

    const Case cases[] = {
        { "b1_on", 0.48f, 0.0f },          { "b3_dauto", 0.7f, 1.0f },   { "autogain", 0.5f, 1.0f },
        { "b1_type", 0.3f, 2.0f / 7.0f },  { "ms", 0.8f, 1.0f },         { "lpres", 1.4f, 1.0f },
        { "b1_on", 1.0f, std::nullopt },   { "b1_type", 4.0f / 7.0f, std::nullopt },   // already a step
        { "b1_gain", 0.4031f, std::nullopt }, { "b1_freq", 0.3f, std::nullopt },    // floats are left alone
    };

    FerrinProcessor processor;
    HostSide host (processor);

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        host.heard.clear();
        p.setValueNotifyingHost (c.written);
        ferrin::testing::pumpMessages();

        std::vector<std::pair<int, float>> expected { { p.getParameterIndex(), c.written } };
        if (c.answer)
            expected.push_back ({ p.getParameterIndex(), *c.answer });
        EXPECT_EQ (host.heard, expected) << c.id << " written " << c.written;
    }

    // The answer carries the value held when it is sent, not the one of the write it answers.
    host.heard.clear();
    parameter (processor, "b2_on").setValueNotifyingHost (0.3f);
    parameter (processor, "b2_on").setValueNotifyingHost (1.0f);
    ferrin::testing::pumpMessages();
    ASSERT_EQ (host.heard.size(), 3u);
    EXPECT_EQ (host.heard.back().second, 1.0f);
}

TEST (DiscreteValueEcho, WritesOffTheMessageThreadAreNotAnswered)
{
    // There they come from automation on the audio thread, which must not post messages.
    FerrinProcessor processor;
    HostSide host (processor);

    std::thread ([&] {
        parameter (processor, "b1_on").setValueNotifyingHost (0.7f);
        parameter (processor, "b1_type").setValueNotifyingHost (0.3f);
    }).join();
    ferrin::testing::pumpMessages();

    EXPECT_EQ (host.heard.size(), 2u);
    EXPECT_EQ (parameter (processor, "b1_on").getValue(), 1.0f);   // snapped all the same
    EXPECT_EQ (parameter (processor, "b1_type").getValue(), 2.0f / 7.0f);
}

TEST (DiscreteValueEcho, AnAnswerStillDueWhenTheProcessorGoesIsDropped)
{
    {
        FerrinProcessor processor;
        parameter (processor, "b1_on").setValueNotifyingHost (0.48f);
    }
    ferrin::testing::pumpMessages();
    SUCCEED();
}
