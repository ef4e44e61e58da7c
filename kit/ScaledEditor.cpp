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

    // The frame fills its whole area, so the window need not paint beneath it.
    setOpaque (true);
}

namespace
{
/** Closes the popup menus drawn in `look`: a menu window is a desktop window of its own, given the
    look of the editor it was opened from, and would outlive the editor (and draw in a freed look)
    until its next timer tick. A click anywhere outside an open menu closes it, so a menu in this
    editor's look is the only one open. */
void dismissMenusDrawnIn (const juce::LookAndFeel& look)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* window = desktop.getComponent (i); window != nullptr && &window->getLookAndFeel() == &look)
        {
            // Also takes the look off every menu window before hiding it.
            juce::PopupMenu::dismissAllActiveMenus();
            return;
        }
    }
}
} // namespace

ScaledEditor::~ScaledEditor()
{
    stopTimer();
    savePendingWidth();
    dismissMenusDrawnIn (lookAndFeel);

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
    // A scaled child is never left out of its parent's painting by the framework, so an opaque
    // content's whole pixels are left out here: each of its repaints would fill them again for nothing.
    if (content != nullptr && content->isOpaque() && content->isVisible())
    {
        const auto area = content->getBounds().toFloat().transformedBy (content->getTransform());
        const auto left = (int) std::ceil (area.getX()), top = (int) std::ceil (area.getY());
        const auto right = (int) std::floor (area.getRight()), bottom = (int) std::floor (area.getBottom());
        if (right > left && bottom > top)
            g.excludeClipRegion ({ left, top, right - left, bottom - top });
    }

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
