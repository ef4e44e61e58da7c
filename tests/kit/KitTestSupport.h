/*
 * Gives the kit tests what they share: a built mouse event, a processor with a small parameter
 * tree, and helpers for painting into an image and finding what was drawn there. A test creates
 * the processor, binds a control to its state, and then either sends the control an event or
 * paints it into a blank image. Image checks need the same background colour for filling and for
 * measuring, since drawn pixels are recognised by their distance from it.
 */
#pragma once

#include "kit/Palette.h"
#include "support/PixelSearch.h"
#include "support/ScopedLookState.h"
#include "support/ScopedTempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kittest
{
// Every test starts without theme or window files, away from the user's own Documents folder.
using ::ScopedTempHome;
using ::ScopedLookState;

// Positions are relative to the component. The press point defaults to the origin, so a release at
// { 50, 10 } without an explicit press point is reported as dragged; pass downAt equal to position
// for a still click.
inline juce::MouseEvent mouseUpAt (juce::Component& component, juce::Point<float> position,
                                   juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                                   juce::Point<float> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    // Press and release share one timestamp, so the event has a press duration of zero, and the
    // click count is 1.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, buttons,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, downAt, now, 1, downAt != position);
}

// A processor with a small parameter tree, enough to host the kit's editor frame and selector.
class TestProcessor : public juce::AudioProcessor
{
public:
    // The state registers the parameters with this processor while it is being built, which is why
    // the layout comes from a static function that needs no finished object.
    explicit TestProcessor (juce::String processorName = "KITTEST")
        : name (std::move (processorName)), state (*this, nullptr, "KITTEST", makeLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "phase", 1 }, "Phase",
                                                                  juce::StringArray { "Zero Latency", "Linear Phase" }, 0));
        // Starts at index 1, so a fresh processor has this choice in the middle, at a normalised
        // value of 0.5.
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "speed", 1 }, "Speed",
                                                                  juce::StringArray { "Slow", "Medium", "Fast" }, 1));
        // The default of 4 lies at (4 + 18) / 36 = 0.611 of the range. No step is given, so values
        // in between are kept.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (-18.0f, 18.0f), 4.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "power", 1 }, "Power", false));
        return layout;
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Nothing is saved or restored through the processor, so tests have to read and write the
    // parameters directly.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::String name;
    juce::AudioProcessorValueTreeState state;
};

using pixeltest::colourDistance;

// Bounding box of every pixel that differs from `background` by more than `threshold`.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int threshold = 40)
{
    // The comparison is strict: with threshold 0 any difference counts, with 40 a distance of
    // exactly 40 does not. Without a match the result is an empty rectangle, which callers check
    // before using its position.
    return pixeltest::boundsWhere (image, image.getBounds(),
                                   [&] (juce::Colour c) { return colourDistance (c, background) > threshold; });
}

inline juce::Image blankImage (int w, int h, juce::Colour fill)
{
    // The image is created without being cleared, so the fill on the next line is what gives its
    // pixels a defined value.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), fill);
    return image;
}
} // namespace kittest
