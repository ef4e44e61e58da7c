#pragma once

#include "processor/FerrinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace juce
{
// JUCE's own message pump step (defined in juce_events); lets a test deliver queued async
// updates without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ferrin::testing
{

/** Two settings alike: applying a snapshot leaves parameters within 1e-7 of it untouched, and
    plain values pass through float range conversions. */
inline ::testing::AssertionResult sameSetting (const ParameterSnapshot& a, const ParameterSnapshot& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (! (std::abs (a[i] - b[i]) <= 1.0e-6f))
            return ::testing::AssertionFailure() << "parameter " << i << ": " << a[i] << " and " << b[i];
    return ::testing::AssertionSuccess();
}

/** Everything a state load may change, to compare before and after. */
struct Observable
{
    explicit Observable (FerrinProcessor& p)
        : values (p.captureParameterSnapshot()),
          preset (p.presetManager.getCurrentPresetName()),
          instanceName (p.getInstanceName()),
          undoSteps (p.getUndoStepCount()),
          redoSteps (p.getRedoStepCount()),
          activeSlot (p.getActiveCompareSlot()),
          slotA (p.isCompareSlotFilled (0)),
          slotB (p.isCompareSlotFilled (1))
    {
    }

    bool operator== (const Observable& o) const
    {
        return values == o.values && preset == o.preset && instanceName == o.instanceName && undoSteps == o.undoSteps
            && redoSteps == o.redoSteps && activeSlot == o.activeSlot && slotA == o.slotA && slotB == o.slotB;
    }

    ParameterSnapshot values;
    juce::String preset, instanceName;
    int undoSteps, redoSteps, activeSlot;
    bool slotA, slotB;
};

/** Delivers every message already queued on this (the message) thread. */
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Delivers messages, timer callbacks included, until done() holds or the time is up; says
    whether done() held. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages();
        juce::Thread::sleep (1);
    }
    return true;
}

/** Sets a parameter from a plain value, as a host or the editor would. */
inline void setPlain (FerrinProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float getPlain (FerrinProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline void setBandPlain (FerrinProcessor& processor, int band, const char* suffix, float plainValue)
{
    setPlain (processor, bandParameterId (band, suffix), plainValue);
}

/** Fills a buffer with reproducible white noise of the given peak level. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int c = 0; c < juce::jmin (numChannels, buffer.getNumChannels()); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0)
{
    double sum = 0.0;
    const int n = buffer.getNumSamples() - start;

    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

/** Runs work on a thread of its own with a small stack, as some hosts load states, and waits for it. */
inline void runOnSmallStack (size_t stackBytes, std::function<void()> work)
{
    struct Runner final : juce::Thread
    {
        Runner (size_t bytes, std::function<void()> w) : juce::Thread ("small stack", bytes), job (std::move (w)) {}
        void run() override { job(); }
        std::function<void()> job;
    };

    Runner runner (stackBytes, std::move (work));
    runner.startThread();
    while (runner.isThreadRunning())
        juce::Thread::sleep (1);
}

/** Text of an element with an empty element nested depth levels below it. */
inline juce::String nestedElements (int depth)
{
    juce::String text;
    text.preallocateBytes ((size_t) depth * 7 + 8);
    for (int i = 0; i < depth; ++i)
        text << "<n>";
    for (int i = 0; i < depth; ++i)
        text << "</n>";
    return text;
}

/** Runs one block through the processor with an empty MIDI buffer. */
inline void process (FerrinProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

} // namespace ferrin::testing
