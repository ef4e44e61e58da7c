/*
 * Draws the kit's buttons, popup frames and rotary knobs and supplies their fonts. Colours reach
 * the screen by two routes: the button painting reads palette and accents at paint time, while
 * stock JUCE widgets use the colour table that applyThemeColours fills. That table is a snapshot
 * and goes stale until it is filled again. A button's background and its text are drawn in
 * separate calls, which stay in step because both ask the same two helper predicates.
 */
#include "kit/LookAndFeel.h"

#include "kit/DrawingHelpers.h"
#include "kit/KnobPainter.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

namespace vek::vek_default
{
namespace
{
// A button without the "primary" property yields a void var, which converts to false, so only its
// toggle state counts then.
bool hasAccentLook (const juce::Button& button)
{
    return static_cast<bool> (button.getProperties()["primary"]) || button.getToggleState();
}

// Only presence counts: a "dark" property set to false still makes the button dark.
bool isDarkButton (const juce::Button& button)
{
    return button.getProperties().contains ("dark");
}
} // namespace

void applyThemeColours (juce::LookAndFeel& lf)
{
    const auto light = isLightTheme.load (std::memory_order_relaxed);
    const auto& p = currentPalette();
    const auto& a = accentColours();
    const juce::Colour surface (light ? 0xffffffff : 0xff0b1018);

    lf.setColour (juce::PopupMenu::backgroundColourId, surface);
    lf.setColour (juce::PopupMenu::textColourId, p.text);
    // The uint8 cast picks the 0..255 overload of withAlpha rather than the 0..1 float one; 46 is
    // about 18 % opacity, 56 about 22 %.
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, a.first.withAlpha ((juce::uint8) (light ? 46 : 56)));
    lf.setColour (juce::PopupMenu::highlightedTextColourId, p.text);
    lf.setColour (juce::PopupMenu::headerTextColourId, p.textDim);
    lf.setColour (juce::Label::textColourId, p.text);
    lf.setColour (juce::TextEditor::textColourId, p.text);
    lf.setColour (juce::TextEditor::backgroundColourId, p.control);
    lf.setColour (juce::TextEditor::outlineColourId, p.border);
    lf.setColour (juce::TextEditor::focusedOutlineColourId, a.first);
    lf.setColour (juce::TextEditor::highlightColourId, a.first.withAlpha ((juce::uint8) 0x59));
    lf.setColour (juce::CaretComponent::caretColourId, a.first);
    lf.setColour (juce::TextButton::textColourOffId, p.text);
    lf.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    lf.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    lf.setColour (juce::AlertWindow::backgroundColourId, surface);
    lf.setColour (juce::AlertWindow::textColourId, p.text);
    lf.setColour (juce::AlertWindow::outlineColourId, a.first);
}

LookAndFeel::LookAndFeel()
{
    applyThemeColours (*this);
}

// Bold fonts get the bold face and all others the regular one, so the medium face is reached only
// through kitFont. A face that failed to load falls through to the V4 lookup.
juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto* gfx = SharedGfx::getInstance())
    {
        auto face = font.isBold() ? gfx->boldTypeface : gfx->regularTypeface;
        if (face != nullptr)
            return face;
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // Inset by one pixel so the outline's stroke stays inside the component; the clamp keeps
    // buttons under 2 pixels from getting a negative size.
    const juce::Rectangle<float> body (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    const auto& a = accentColours();
    const auto& p = currentPalette();

    if (hasAccentLook (button))
    {
        // The glow goes down first, as the opaque body must cover all but its rim.
        g.setColour (a.first.withAlpha (highlighted ? 0.45f : 0.3f));
        g.fillRoundedRectangle ({ -2.0f, -2.0f, w + 4.0f, h + 4.0f }, 12.0f);

        auto first = down ? a.first.darker (0.2f) : a.first;
        auto second = down ? a.second.darker (0.2f) : a.second;
        g.setGradientFill (juce::ColourGradient (first, 1.0f, 1.0f, second, w - 1.0f, h - 1.0f, false));
        g.fillRoundedRectangle (body, 10.0f);
        // Leaving here makes the accent look win over "dark" when a button has both.
        return;
    }

    const auto dark = isDarkButton (button);
    auto fill = dark ? juce::Colour (0xff0b1018) : p.control;
    if (highlighted)
        fill = fill.interpolatedWith (a.first, 0.08f);
    g.setColour (fill);
    g.fillRoundedRectangle (body, 10.0f);

    // Hover takes precedence over both resting borders, dark or themed.
    g.setColour (highlighted ? a.first.withAlpha ((juce::uint8) 0x99) : dark ? juce::Colour (0xff2c3444) : p.border);
    g.drawRoundedRectangle (body, 10.0f, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // About a third of the height within 10..13: a 36 pixel button gets 11.52, a 50 pixel one
    // stops at 13.
    return kitFont (juce::jlimit (10.0f, 13.0f, (float) buttonHeight * 0.32f), 2);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Dark buttons keep their near-black fill in the light theme too, so their text cannot follow
    // the palette.
    const auto white = hasAccentLook (button) || isDarkButton (button);
    g.setColour (white ? juce::Colour (0xffffffff) : currentPalette().text);
    drawTrackedText (g, button.getButtonText(),
                     { 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight() },
                     getTextButtonFont (button, button.getHeight()), 2.2f, juce::Justification::centred);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The fill comes from the colour table but the border from the live accents, so only the fill
    // depends on applyThemeColours having run.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (accentColours().first.withAlpha ((juce::uint8) 0x80));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return kitFont (14.0f, 0);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // A 20 pixel label gets 12; heights from about 23 up stay at 14.
    return kitFont (juce::jlimit (10.0f, 14.0f, (float) label.getHeight() * 0.6f), 1);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float, float, juce::Slider& slider)
{
    // The slider's own start and end angles are ignored because drawKnob has a fixed sweep.
    // Passing true also counts the mouse over child components, such as the text box, as hover.
    drawKnob (g, { (float) x, (float) y, (float) width, (float) height }, sliderPos,
              slider.getProperties().contains ("bipolar"), slider.isMouseOverOrDragging (true),
              slider.isEnabled());
}
} // namespace vek::vek_default
