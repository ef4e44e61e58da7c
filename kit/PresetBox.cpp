#include "kit/PresetBox.h"

#include "kit/IconButton.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

namespace vek::vek_default
{
PresetBox::PresetBox()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PresetBox::mouseEnter (const juce::MouseEvent&) { repaint(); }
void PresetBox::mouseExit (const juce::MouseEvent&) { repaint(); }

void PresetBox::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void PresetBox::setName (const juce::String& newName)
{
    if (newName == presetName)
        return;

    presetName = newName;
    repaint();
}

void PresetBox::paint (juce::Graphics& g)
{
    drawControlFrame (g, *this, true);

    const auto& p = currentPalette();
    const juce::Rectangle<float> textArea (12.5f, 0.5f, juce::jmax ((float) getWidth() - 25.0f, 0.0f),
                                           juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    g.setFont (kitFont (12.0f, 0));

    g.setColour (p.textDim);
    g.drawText (label, textArea, juce::Justification::centredLeft, true);

    // The name starts after the fixed label column and stops 16 pixels short of the arrow's side.
    const auto nameX = 12.5f + labelWidth;
    const auto nameWidth = juce::jmax (juce::jmax (textArea.getWidth() + 12.5f - nameX, 0.0f) - 16.0f, 0.0f);
    g.setColour (p.text);
    g.drawText (presetName, juce::Rectangle<float> (nameX, 0.5f, nameWidth, textArea.getHeight()),
                juce::Justification::centredLeft, true);

    // The down arrow "\u25be" is not in Poppins, so it is drawn as the glyph would sit: a small
    // triangle at the right end of the text area, centred vertically.
    const auto arrowRight = textArea.getRight() - 1.0f;
    const auto arrowMiddle = textArea.getCentreY() + 0.5f;
    juce::Path arrow;
    arrow.addTriangle (arrowRight - 7.0f, arrowMiddle - 2.0f, arrowRight, arrowMiddle - 2.0f, arrowRight - 3.5f,
                       arrowMiddle + 2.0f);
    g.setColour (p.textDim);
    g.fillPath (arrow);
}
} // namespace vek::vek_default
