/*
 * Draws a toolbar pill and reports a release inside it through `onClick`. getIdealWidth() and
 * paintWithHover() measure the same pieces with the same fonts and constants, so a pill given its
 * ideal width has room for the whole group; change the two together. The public fields are read at
 * paint time and `isOn` is never changed here, so the owner sets it and calls repaint().
 */
#include "editor/PillButton.h"

#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

namespace
{
constexpr float textTracking = 2.4f;
constexpr float subTextTracking = 1.6f;
constexpr float subTextGap = 7.0f;
constexpr float dropdownWidth = 16.0f;
constexpr float sidePadding = 30.0f;

juce::Font textFont() { return vek::kitFont (11.0f, 2); }
juce::Font subTextFont() { return vek::kitFont (11.0f, 0); }

// The gap is part of the width, so a pill without a sub-label reserves no space for either.
float subTextWidth (const juce::String& subText)
{
    return subText.isEmpty() ? 0.0f : vek::measureTrackedText (subText, subTextFont(), subTextTracking) + subTextGap;
}
} // namespace

PillButton::PillButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PillButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void PillButton::mouseExit (const juce::MouseEvent&) { repaint(); }

void PillButton::mouseUp (const juce::MouseEvent& e)
{
    // A press that is dragged off the pill still ends here, so the position decides whether it
    // counts as a click.
    const auto p = e.getPosition();
    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight() && onClick)
        onClick();
}

float PillButton::getIdealWidth() const
{
    // The padding ends up as 15 pixels on each side: a 60 pixel caption with an arrow gives 60 +
    // 16 + 30 = 106, and paintWithHover() then starts the 76 pixel group at x = 15.
    return vek::measureTrackedText (text, textFont(), textTracking) + subTextWidth (subText)
           + (hasDropdown ? dropdownWidth : 0.0f) + sidePadding;
}

void PillButton::paint (juce::Graphics& g)
{
    paintWithHover (g, isMouseOver (false));
}

void PillButton::paintWithHover (juce::Graphics& g, bool hover)
{
    const auto& palette = vek::currentPalette();
    const auto& accents = vek::accentColours();
    const bool light = vek::isLightTheme.load();

    // An inset of 1.5 on each side keeps the two-pixel outline of the lit state, which covers 0.5
    // to 2.5, inside the component.
    const auto e = (float) juce::jmax (getWidth() - 3, 0);
    const auto f = (float) juce::jmax (getHeight() - 3, 0);
    const juce::Rectangle<float> frame (1.5f, 1.5f, e, f);

    g.setColour (juce::Colour (light ? 0xd9ffffffu : 0xeb0b0f16u));
    g.fillRoundedRectangle (frame, 9.0f);

    if (isOn)
    {
        // The translucent glow goes first so that the gradient outline lies on top of it. A lit
        // pill looks the same with or without hover.
        g.setColour (accents.first.withAlpha ((juce::uint8) 0x40));
        g.drawRoundedRectangle ({ 0.5f, 0.5f, e + 2.0f, f + 2.0f }, 10.0f, 4.0f);
        g.setGradientFill (juce::ColourGradient (accents.first, 1.5f, 0.0f, accents.second, e + 1.5f, 0.0f, false));
        g.drawRoundedRectangle (frame, 9.0f, 2.0f);
    }
    else
    {
        g.setColour (hover ? accents.first.withAlpha ((juce::uint8) 0x99) : palette.border);
        g.drawRoundedRectangle (frame, 9.0f, 1.0f);
    }

    // The caption, sub-label and arrow are centred as one group.
    const auto o = vek::measureTrackedText (text, textFont(), textTracking);
    const auto t = subTextWidth (subText);
    // e * 0.5 + 1.5 is the middle of the frame; half the group's width is taken off to find its
    // left edge.
    const auto v = e * 0.5f + 1.5f - (o + t + (hasDropdown ? dropdownWidth : 0.0f)) * 0.5f;

    g.setColour (palette.text);
    vek::drawTrackedText (g, text, { v, 1.5f, o + 4.0f, f }, textFont(), textTracking,
                          juce::Justification::centredLeft);

    if (subText.isNotEmpty())
    {
        if (! isOn)
            g.setColour (palette.textDim);
        else
            g.setColour (light ? accents.first.interpolatedWith (juce::Colours::black, 0.42f) : accents.first);

        // `t` already contains the gap, so the arrow below can start from o + t while the text
        // here has to add the gap itself.
        vek::drawTrackedText (g, subText, { v + o + subTextGap, 1.5f, t + 4.0f, f }, subTextFont(),
                              subTextTracking, juce::Justification::centredLeft);
    }

    if (hasDropdown)
    {
        // The arrow's centre sits 10 pixels past the text, so it covers 6.5 to 13.5 of the 16
        // pixels reserved by `dropdownWidth`.
        const auto xa = v + o + t + 10.0f;
        const auto ym = f * 0.5f + 1.5f;
        juce::Path arrow;
        arrow.addTriangle (xa - 3.5f, ym - 2.0f, xa + 3.5f, ym - 2.0f, xa, ym + 2.5f);
        g.setColour (palette.textDim);
        g.fillPath (arrow);
    }
}
