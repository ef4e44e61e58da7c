#include "kit/ScaledEditor.h"

#include "kit/Palette.h"
#include "kit/SharedGfx.h"
#include "kit/ThemeFile.h"

#include "common/LeadingInteger.h"

namespace vek::vek_default
{
juce::File windowSizeFile (const juce::String& productName)
{
    return kitSettingsFolder().getChildFile (juce::File::createLegalFileName ("window_" + productName + ".txt"));
}

int readStoredWindowWidth (const juce::File& file)
{
    if (! file.existsAsFile())
        return ScaledEditor::designWidth;

    const auto width = vek::leadingInteger (file.loadFileAsString().trim());
    if (width < ScaledEditor::minimumWidth || width > ScaledEditor::maximumWidth)
        return ScaledEditor::designWidth;
    return (int) width;
}

void repaintRecursively (juce::Component* component)
{
    if (component == nullptr)
        return;

    component->repaint();
    for (auto* child : component->getChildren())
        repaintRecursively (child);
}

ScaledEditor::ScaledEditor (juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), productName (processor.getName())
{
    if (const auto light = readStoredLightTheme())
        isLightTheme.exchange (*light);

    applyThemeColours (lookAndFeel);
    setLookAndFeel (&lookAndFeel);
}

ScaledEditor::~ScaledEditor()
{
    stopTimer();
    savePendingWidth();

    // Children may still be told about the change; lookAndFeel must not be in use when it goes.
    setLookAndFeel (nullptr);
}

bool ScaledEditor::ownsItsWindow() const
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

juce::AffineTransform contentTransform (int width, int height)
{
    // Scaled to the width; when the window is lower than the design's proportions (a window
    // manager chose its size), scaled to the height instead and centred.
    auto scale = (float) width / (float) ScaledEditor::designWidth;
    auto x = 0.0f, y = 0.0f;
    if ((float) ScaledEditor::designHeight * scale > (float) height + 1.0f)
    {
        scale = (float) height / (float) ScaledEditor::designHeight;
        x = std::floor (((float) width - (float) ScaledEditor::designWidth * scale) * 0.5f);
    }
    else if ((float) height - (float) ScaledEditor::designHeight * scale > 1.0f)
    {
        y = std::floor (((float) height - (float) ScaledEditor::designHeight * scale) * 0.5f);
    }
    return juce::AffineTransform::scale (scale).translated (x, y);
}

juce::File ScaledEditor::getWindowSizeFile() const
{
    return windowSizeFile (productName);
}

void ScaledEditor::setContent (juce::Component* newContent)
{
    content = newContent;
    if (content != nullptr)
        addAndMakeVisible (content);

    setResizable (true, true);
    if (ownsItsWindow())
    {
        // The standalone program's window belongs to the desktop's window manager, and many of
        // them (tiling ones, kiosk ones) impose a size. A fixed aspect ratio or size limits would
        // then make the window and the manager resize each other for ever, leaving the program
        // unable to handle anything else: take whatever size comes and letterbox the content.
        setResizeLimits (1, 1, 1 << 14, 1 << 14);
    }
    else
    {
        setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
        if (auto* constrainer = getConstrainer())
            constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    }

    const auto width = readStoredWindowWidth (getWindowSizeFile());
    const auto height = (int) std::nearbyint ((float) width * (float) designHeight / (float) designWidth);
    setSize (width, height);

    sizeRestored = true;
    startTimer (timerIntervalMs);
}

void ScaledEditor::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette().background);
}

void ScaledEditor::resized()
{
    if (content == nullptr)
        return;

    content->setBounds (0, 0, designWidth, designHeight);
    content->setTransform (contentTransform (getWidth(), getHeight()));

    if (sizeRestored)
    {
        sizeDirty = true;
        saveCountdown = saveDelayTicks;
    }
}

void ScaledEditor::timerCallback()
{
    tick();

    if (sizeDirty && saveCountdown > 0 && --saveCountdown == 0)
    {
        writeWidth();
        sizeDirty = false;
    }
}

void ScaledEditor::savePendingWidth()
{
    if (! sizeDirty)
        return;

    writeWidth();
    sizeDirty = false;
    saveCountdown = 0;
}

void ScaledEditor::writeWidth()
{
    // The standalone's window takes any size it is given, but the file is shared with every editor,
    // which opens only inside the limits: save the nearest width it can open at.
    const auto width = juce::jlimit (minimumWidth, maximumWidth, getWidth());
    getWindowSizeFile().replaceWithText (juce::String (width), false, false, "\r\n");
}
} // namespace vek::vek_default
