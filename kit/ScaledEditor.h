#pragma once

#include "kit/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vek::vek_default
{
// The kit's plug-in editor base. It installs the kit look-and-feel, applies the stored theme, shows one
// content component laid out in a fixed 1100 x 700 design space scaled as a whole to the window width,
// keeps the aspect ratio and size limits, restores and saves the window width, and calls tick() every
// 33 ms.
class ScaledEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 700;
    static constexpr int minimumWidth = 660;
    static constexpr int minimumHeight = 420;
    static constexpr int maximumWidth = 1760;
    static constexpr int maximumHeight = 1120;
    static constexpr int timerIntervalMs = 33;
    static constexpr int saveDelayTicks = 30;

    explicit ScaledEditor (juce::AudioProcessor& processor);
    ~ScaledEditor() override;

    // Installs the content (not owned) and sizes the window from the saved width; call once, at the
    // end of the derived editor's constructor.
    void setContent (juce::Component* newContent);
    juce::Component* getContent() const noexcept { return content; }

    // Called every 33 ms on the message thread once the content is set.
    virtual void tick() {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The window-size file of this editor's product.
    juce::File getWindowSizeFile() const;

    // Writes the current width now if a resize is still waiting to be saved.
    void savePendingWidth();

    // True in the standalone program, whose window the desktop's window manager may size.
    bool ownsItsWindow() const;

protected:
    LookAndFeel lookAndFeel;
    juce::Component* content = nullptr;
    bool sizeRestored = false;
    bool sizeDirty = false;
    int saveCountdown = 0;

private:
    void writeWidth();

    juce::String productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};

// "window_" + product name + ".txt" in the kit settings folder. The name is made file-name safe.
juce::File windowSizeFile (const juce::String& productName);

// The stored window width: the leading integer of the file's trimmed text when it lies in 660..1760,
// else (or without a file) 1100.
int readStoredWindowWidth (const juce::File& file);

// The content's transform in a frame of this size: scaled to the width, or, in a frame lower than
// the design's proportions, to the height and centred.
juce::AffineTransform contentTransform (int width, int height);

// Repaints the component and, depth first, every descendant.
void repaintRecursively (juce::Component* component);
} // namespace vek::vek_default
