/*
 * Draws a push button by hand and reports its clicks through onClick. The mouse handlers for entry
 * and exit only ask for a repaint, and paint() then reads the hover state, so none is stored. The
 * enabled and lit flags are plain fields that paintWithHover() reads, so code that changes them
 * has to call repaint() itself.
 */
#include "editor/ActionButton.h"

#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

ActionButton::ActionButton (juce::String buttonText, int buttonKind) : text (std::move (buttonText)), kind (buttonKind)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ActionButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ActionButton::mouseExit (const juce::MouseEvent&) { repaint(); }

void ActionButton::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A release outside the button cancels the click. The test uses this class's own enabled flag,
    // not Component::isEnabled().
    if (enabled && p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight() && onClick)
        onClick();
}

void ActionButton::paint (juce::Graphics& g)
{
    paintWithHover (g, isMouseOver (false));
}

void ActionButton::paintWithHover (juce::Graphics& g, bool hover)
{
    const auto& palette = vek::currentPalette();
    const auto& accents = vek::accentColours();
    const bool light = vek::isLightTheme.load();

    // One less than the size: with the half-pixel offset a 24-pixel button gets a frame from 0.5
    // to 23.5, so the 1-pixel outline falls on whole pixels.
    const auto b = (float) juce::jmax (getWidth() - 1, 0);
    const auto d = (float) juce::jmax (getHeight() - 1, 0);
    const juce::Rectangle<float> frame (0.5f, 0.5f, b, d);
    const auto cx = b * 0.5f + 0.5f;
    const auto cy = d * 0.5f + 0.5f;

    if (lit)
    {
        g.setGradientFill (juce::ColourGradient (accents.first, 0.5f, 0.5f, accents.second, b + 0.5f, d + 0.5f, false));
        g.fillRoundedRectangle (frame, 8.0f);
    }
    else
    {
        g.setColour (palette.control);
        g.fillRoundedRectangle (frame, 8.0f);
        g.setColour (hover && enabled ? accents.first.withAlpha ((juce::uint8) 0xb2) : palette.border);
        g.drawRoundedRectangle (frame, 8.0f, 1.0f);
    }

    // A lit button keeps white ink even when disabled; otherwise disabling lowers the alpha to 89
    // of 255, about 35 percent.
    const auto ink = lit ? juce::Colour (0xffffffff)
                         : juce::Colour (light ? 0xff3b4458u : 0xffc9d1dfu).withAlpha ((juce::uint8) (enabled ? 255 : 89));
    g.setColour (ink);

    if (kind == undoKind || kind == redoKind)
    {
        // Redo is undo mirrored about the vertical centre line.
        const auto s = kind == undoKind ? 1.0f : -1.0f;
        juce::Path arc;
        arc.addCentredArc (cx, cy + 1.5f, 6.5f, 6.0f, 0.0f, s * -1.9f, s * 1.25f, true);
        g.strokePath (arc, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // The arrowhead sits where the arc begins: on the left for undo, on the right for redo.
        const auto start = arc.getPointAlongPath (0.0f);
        juce::Path head;
        head.addTriangle (start.x - 4.0f * s, start.y - 3.5f, start.x + 3.0f * s, start.y - 4.0f,
                          start.x - 0.5f * s, start.y + 3.2f);
        g.fillPath (head);
    }
    else if (kind == copyKind)
    {
        g.drawRoundedRectangle ({ cx - 6.0f, cy - 6.0f, 9.0f, 9.0f }, 2.0f, 1.5f);
        g.fillRoundedRectangle ({ cx - 2.0f, cy - 2.0f, 9.0f, 9.0f }, 2.0f);
    }
    else
    {
        vek::drawTrackedText (g, text, frame, vek::kitFont (10.0f, 2), 1.6f, juce::Justification::centred);
    }
}
