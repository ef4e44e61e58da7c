/*
 * Shows a parameter as an on/off pill and flips it on a click. A click does not touch `on`
 * directly: it writes to the parameter, and the attachment's callback then sets `on` and repaints.
 * Changes made by the host or a preset take the same path, so the drawing follows the parameter,
 * while `onToggle` fires for clicks only.
 */
#include "editor/SmallToggle.h"

#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

SmallToggle::SmallToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                          juce::String caption, juce::Colour colourWhenOn)
    : label (std::move (caption)), onColour (colourWhenOn)
{
    // A missing id leaves a switch that never turns on and writes nothing.
    if (auto* parameter = state.getParameter (parameterId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                // The value arrives in the parameter's own units, so the 0.5 threshold suits a
                // range of 0 to 1.
                on = value > 0.5f;
                repaint();
            },
            nullptr);
        // Creating the attachment does not call the callback; without this, `on` would stay false
        // until the parameter next changed.
        attachment->sendInitialUpdate();
    }

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SmallToggle::~SmallToggle() = default;

void SmallToggle::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (! isEnabled() || attachment == nullptr || p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
        return;

    // The write below can run the callback before it returns and flip `on`, so the old state is
    // kept: from off, 1 is sent and `onToggle` gets true.
    const auto wasOn = on;
    attachment->setValueAsCompleteGesture (wasOn ? 0.0f : 1.0f);

    if (onToggle)
        onToggle (! wasOn);
}

void SmallToggle::paint (juce::Graphics& g)
{
    const auto& palette = vek::currentPalette();
    const auto w = (float) getWidth();
    const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f),
                                        juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    // Half the height as radius makes the ends semicircles.
    const auto corner = frame.getHeight() / 2.0f;

    if (on)
    {
        // A fully transparent `onColour` selects the accent gradient instead.
        if (onColour.getAlpha() != 0)
            g.setColour (onColour);
        else
            g.setGradientFill (juce::ColourGradient (vek::accentColours().first, 0.5f, 0.0f,
                                                     vek::accentColours().second, w - 0.5f, 0.0f, false));
        g.fillRoundedRectangle (frame, corner);
        // Replaces the fill colour or gradient: whatever each branch sets last colours the label
        // drawn at the end.
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setColour (palette.control);
        g.fillRoundedRectangle (frame, corner);
        g.setColour (palette.border);
        g.drawRoundedRectangle (frame, corner, 1.0f);
        g.setColour (palette.textDim);
    }

    vek::drawTrackedText (g, label, frame, vek::kitFont (9.5f, 2), 1.6f, juce::Justification::centred);
}
