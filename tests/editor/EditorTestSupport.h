#pragma once

#include "processor/FerrinProcessor.h"
#include "support/ScopedLookState.h"
#include "support/ScopedTempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <memory>

namespace juce
{
// JUCE's own message pump step (juce_events); delivers queued async messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
using ::ScopedLookState;

/** A fresh home (no theme, window or preset files of the user), the look restored afterwards, and
    one processor. Editor parts are built on `processor` by the test itself. */
class EditorFixture : public ::testing::Test
{
protected:
    ScopedTempHome home;
    ScopedLookState look;
    std::unique_ptr<FerrinProcessor> processorOwner = std::make_unique<FerrinProcessor>();
    FerrinProcessor& processor = *processorOwner;

    /** Sets a parameter from a plain value as one complete gesture (as the host would). */
    void setPlain (const juce::String& id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
        p->endChangeGesture();
    }

    float plain (const juce::String& id) const
    {
        auto* v = processor.parameters.getRawParameterValue (id);
        return v != nullptr ? v->load() : 0.0f;
    }
};

/** Paints a component (and its children) into an image of its own size at a scale. */
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt (component.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

/** Writes a picture into the build's picture folder; returns its file. */
inline juce::File savePicture (const juce::Image& image, const juce::String& name)
{
#ifdef FERRIN_PICTURE_DIR
    juce::File dir (FERRIN_PICTURE_DIR);
#else
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ferrin-pictures");
#endif
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

/** A mouse event on a component at a position, with buttons/modifiers and a click count. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    int clicks = 1, juce::Point<float> downAt = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, downAt, now, clicks, dragged);
}

/** Delivers every message already queued on this (the message) thread. */
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Counts whole-component repaints of one component (repaint() with no area) while attached.
    Component::repaint reaches an attached cached image first, with or without a window, so this
    works headless. The component owns the counter; detach() before painting it again. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attach (juce::Component& c)
    {
        auto* counter = new RepaintCounter (c);
        c.setCachedComponentImage (counter);
        return *counter;
    }
    void detach() { owner.setCachedComponentImage (nullptr); }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++wholeRepaints; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++partRepaints; return true; }
    void releaseResources() override {}

    int wholeRepaints = 0;
    int partRepaints = 0;

private:
    explicit RepaintCounter (juce::Component& c) : owner (c) {}
    juce::Component& owner;
};

/** Counts begin and end gestures per parameter index of a processor. */
class GestureCounter : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
        begins.assign ((size_t) processor.getParameters().size(), 0);
        ends = begins;
    }
    ~GestureCounter() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        if (index >= 0 && (size_t) index < begins.size())
            ++(starting ? begins : ends)[(size_t) index];
    }
    /** True when every parameter's gestures are closed. */
    bool allClosed() const { return begins == ends; }

    juce::AudioProcessor& processor;
    std::vector<int> begins, ends;
};
} // namespace editortest
