#include "editor/FerrinEditor.h"

#include "kit/Palette.h"
#include "processor/FerrinProcessor.h"

namespace
{
constexpr juce::uint32 editorAccentFirst = 0xffff4fc4;  // pink
constexpr juce::uint32 editorAccentSecond = 0xff4fb8ff; // blue
} // namespace

FerrinEditor::FerrinEditor (FerrinProcessor& ferrinProcessor)
    : vek::vek_default::ScaledEditor (ferrinProcessor)
{
    // The accents are process-wide; every editor sets the same pair before anything paints.
    auto& accents = vek::accentColours();
    accents.first = juce::Colour (editorAccentFirst);
    accents.second = juce::Colour (editorAccentSecond);
    vek::vek_default::applyThemeColours (lookAndFeel);

    content = std::make_unique<FerrinContent> (ferrinProcessor, [this] { refreshTheme(); });
    setContent (content.get());
}

FerrinEditor::~FerrinEditor()
{
    // No tick may run into a half-destroyed content, and a fresh resize must not be lost.
    stopTimer();
    savePendingWidth();

    if (ScaledEditor::content != nullptr)
    {
        removeChildComponent (ScaledEditor::content);
        ScaledEditor::content = nullptr;
    }

    content.reset();
}

void FerrinEditor::tick()
{
    content->timerTick();
}

void FerrinEditor::refreshTheme()
{
    vek::vek_default::applyThemeColours (lookAndFeel);
    sendLookAndFeelChange();
    repaint();

    if (ScaledEditor::content != nullptr)
        vek::vek_default::repaintRecursively (ScaledEditor::content);
}
