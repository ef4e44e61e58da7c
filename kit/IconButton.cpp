/*
 * Draws the framed icon buttons of the header and turns a mouse release into a click. No hover
 * state is stored: entering and leaving only ask for a repaint, and the frame looks up the mouse
 * position while painting. The icon is built from paths around the component's centre at a fixed
 * size, so a larger button gets more space, not a larger icon.
 */
#include "kit/IconButton.h"

#include "kit/Palette.h"

namespace vek::vek_default
{
void drawControlFrame (juce::Graphics& g, juce::Component& component, bool hoverOutline)
{
    const auto& p = currentPalette();
    // Half a pixel in on each side, so the 1 px outline is not cut off by the component's bounds.
    const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax ((float) component.getWidth() - 1.0f, 0.0f),
                                        juce::jmax ((float) component.getHeight() - 1.0f, 0.0f));
    g.setColour (p.control);
    g.fillRoundedRectangle (frame, 9.0f);

    const auto hover = hoverOutline && component.isMouseOver (false);
    g.setColour (hover ? accentColours().first.withAlpha ((juce::uint8) 0xb2) : p.border);
    g.drawRoundedRectangle (frame, 9.0f, 1.0f);
}

IconButton::IconButton (int iconKind) : kind (iconKind)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void IconButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void IconButton::mouseExit (const juce::MouseEvent&) { repaint(); }

void IconButton::mouseUp (const juce::MouseEvent& event)
{
    const auto at = event.getPosition();
    // JUCE sends the release to the component that was pressed, even when the mouse has left it,
    // so dragging off the button cancels the click. The callback may be unset and is tested before
    // the call.
    const auto inside = at.x >= 0 && at.x < getWidth() && at.y >= 0 && at.y < getHeight();
    if (inside && onClick)
        onClick();
}

void IconButton::paint (juce::Graphics& g)
{
    drawControlFrame (g, *this, true);

    const auto cx = (float) getWidth() / 2.0f;
    const auto cy = (float) getHeight() / 2.0f;
    g.setColour (juce::Colour (isLightTheme.load (std::memory_order_relaxed) ? 0xff3b4458 : 0xffc9d1df));

    if (kind == arrowLeft || kind == arrowRight)
    {
        // The sign turns the chevron: at -2.5 the ends lie right of the centre and the tip left of
        // it.
        const auto o = kind == arrowLeft ? -2.5f : 2.5f;
        juce::Path chevron;
        chevron.startNewSubPath (cx - o, cy - 5.0f);
        chevron.lineTo (cx + o, cy);
        chevron.lineTo (cx - o, cy + 5.0f);
        g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        return;
    }

    if (kind == cog)
    {
        // Counts tips and gaps together: even steps are tips at radius 8, odd ones gaps at 6.2,
        // which makes eight teeth.
        constexpr int teeth = 16;
        juce::Path gear;
        for (int i = 0; i < teeth; ++i)
        {
            const auto t = (float) i * juce::MathConstants<float>::twoPi / (float) teeth;
            const auto r = i % 2 == 0 ? 8.0f : 6.2f;
            // Two points, 0.17 rad either side of the step's angle, give every tip and gap a flat
            // edge; the slopes between them form the flanks.
            for (const auto a : { t - 0.17f, t + 0.17f })
            {
                const juce::Point<float> point (cx + r * std::sin (a), cy - r * std::cos (a));
                // True only for the very first point, which opens the outline; the others extend
                // it.
                if (i == 0 && a < t)
                    gear.startNewSubPath (point);
                else
                    gear.lineTo (point);
            }
        }
        gear.closeSubPath();
        gear.addEllipse (cx - 2.8f, cy - 2.8f, 5.6f, 5.6f);
        // With even-odd filling, the circle inside the outline becomes a hole instead of being
        // filled over.
        gear.setUsingNonZeroWinding (false);
        g.fillPath (gear);
    }
}
} // namespace vek::vek_default
