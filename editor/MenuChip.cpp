/*
 * Draws a drop-down chip and turns a mouse release inside it into a call of `onClick`. Entering
 * and leaving only ask for a repaint; paint() then reads the hover state and hands it to
 * paintWithHover(), which draws everything from the public fields. Nothing here notices a change
 * to those fields, so whoever changes one must also call repaint().
 */
#include "editor/MenuChip.h"

#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

namespace
{
// `enabled` false draws the chip at 40 %: every colour's alpha scaled by k.
juce::Colour scaled (juce::Colour c, float k)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * k)));
}
} // namespace

MenuChip::MenuChip()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MenuChip::mouseEnter (const juce::MouseEvent&) { repaint(); }
void MenuChip::mouseExit (const juce::MouseEvent&) { repaint(); }

void MenuChip::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // JUCE sends the release to the component that took the press, even if the mouse has since
    // left it, so dragging off cancels the click. Calling an empty `onClick` would throw, hence
    // the last test.
    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight() && onClick)
        onClick();
}

void MenuChip::paint (juce::Graphics& g)
{
    paintWithHover (g, isMouseOver (false));
}

void MenuChip::paintWithHover (juce::Graphics& g, bool hover)
{
    const auto& palette = vek::currentPalette();
    const auto& accents = vek::accentColours();
    const auto k = enabled ? 1.0f : 0.4f;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The half-pixel inset puts the one-pixel outline on whole pixels; jmax stops a zero-sized
    // chip giving a negative size.
    const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    const auto ym = h * 0.5f;

    g.setOpacity (1.0f);
    g.setColour (scaled (palette.control, k));
    g.fillRoundedRectangle (frame, 8.0f);

    g.setColour (hover && enabled ? accents.first.withAlpha ((juce::uint8) 0xb2) : palette.border);
    g.drawRoundedRectangle (frame, 8.0f, 1.0f);

    auto labelStart = 9.5f;
    // A fully transparent `badgeColour`, the default, means no badge. The badge spans x 7.5 to
    // 23.5, so the label moves from 9.5 to 29.5.
    if (badgeColour.getAlpha() != 0)
    {
        const juce::Rectangle<float> badge (7.5f, ym - 8.0f, 16.0f, 16.0f);
        g.setColour (scaled (badgeColour, k));
        g.fillEllipse (badge);
        g.setColour (juce::Colour (0xff0b0f16));
        g.setFont (vek::kitFont (9.5f, 2));
        g.drawText (badgeText, badge, juce::Justification::centred, true);
        labelStart = 29.5f;
    }

    g.setColour (scaled (palette.text, k));
    // The label stops half a pixel before the arrow: at w = 100 without a badge it runs from 9.5
    // to 85.5 and the arrow starts at 86.
    vek::drawTrackedText (g, text, { labelStart, 0.5f, w - 0.5f - labelStart - 14.0f, juce::jmax (h - 1.0f, 0.0f) },
                          vek::kitFont (10.0f, 2), 1.3f, juce::Justification::centredLeft);

    juce::Path arrow;
    arrow.addTriangle (w - 14.0f, ym - 2.0f, w - 7.0f, ym - 2.0f, w - 10.5f, ym + 2.5f);
    g.setColour (scaled (palette.textDim, k));
    g.fillPath (arrow);
}
