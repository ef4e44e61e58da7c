/*
 * Ties a rotary slider to a parameter and paints the level bar, caption and value text below the
 * dial. The attachment carries values both ways, and each change of the slider's value repaints
 * the knob so the text keeps up. Drag start and end are tracked in `gestureOpen`, which lets the
 * destructor end a gesture that is still running.
 */
#include "editor/MiniKnob.h"

#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

namespace
{
constexpr int dialSize = 46;
constexpr float levelBarWidth = 30.0f;
} // namespace

MiniKnob::MiniKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::String caption,
                    std::function<juce::String (float)> textFunction, bool bipolar)
    : label (std::move (caption)), valueToText (std::move (textFunction))
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Angles run clockwise from the top in radians: 1.25 pi (lower left) to 2.75 pi (lower right),
    // a sweep of 270 degrees. The final true stops a drag at the ends instead of wrapping round.
    slider.setRotaryParameters (3.926991f, 8.63938f, true);
    // 200 pixels of drag cover the whole range; with velocity mode off, the speed of the drag does
    // not matter.
    slider.setMouseDragSensitivity (200);
    slider.setVelocityBasedMode (false);

    if (bipolar)
        slider.getProperties().set ("bipolar", true);

    slider.onValueChange = [this] { repaint(); };
    slider.onDragStart = [this] { gestureOpen = true; };
    slider.onDragEnd = [this] { gestureOpen = false; };
    addAndMakeVisible (slider);

    // A missing id leaves a dead dial rather than a crash: nothing to write to.
    parameter = state.getParameter (parameterId);
    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);
        // getDefaultValue() is normalised while the slider works in the parameter's own units,
        // hence the conversion: a linear -12..12 range with a default of 0 gives 0.5, which
        // converts back to 0. An alt-click resets as well.
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    }
}

MiniKnob::~MiniKnob()
{
    // Order matters: closeOpenGesture() does nothing once `attachment` is null, so it has to run
    // before the reset.
    slider.onDragStart = nullptr;
    slider.onDragEnd = nullptr;
    closeOpenGesture();
    attachment.reset();
}

void MiniKnob::closeOpenGesture()
{
    if (gestureOpen && attachment != nullptr && parameter != nullptr)
        parameter->endChangeGesture();

    // Clearing the flag makes a second call harmless, so one drag cannot be ended twice from here.
    gestureOpen = false;
}

void MiniKnob::resized()
{
    // The dial fills the top 46 pixels. paint() places the bar, caption and value at fixed heights
    // below it, down to y = 75, so a new `dialSize` means moving those too.
    slider.setBounds ((getWidth() - dialSize) / 2, 0, dialSize, dialSize);
}

void MiniKnob::paint (juce::Graphics& g)
{
    const auto& palette = vek::currentPalette();
    const auto w = (float) getWidth();

    // A negative level hides the track as well; level 0 still shows the empty track.
    if (level >= 0.0f)
    {
        const auto x = w / 2.0f - levelBarWidth / 2.0f;
        g.setColour (palette.meterTrack);
        g.fillRoundedRectangle ({ x, 46.0f, levelBarWidth, 2.5f }, 1.2f);

        // Green turning amber as the level rises.
        const auto green = juce::Colour (vek::isLightTheme.load() ? 0xff1c9a57u : 0xff3ddc84u);
        // At level 0.5 the colour is halfway to amber and the bar fills 15 of its 30 pixels.
        g.setColour (green.interpolatedWith (juce::Colour (0xffffb547), juce::jlimit (0.0f, 1.0f, level)));
        g.fillRoundedRectangle ({ x, 46.0f, juce::jmax (level * levelBarWidth, 0.0f), 2.5f }, 1.2f);
    }

    g.setColour (palette.text);
    vek::drawTrackedText (g, label, { 0.0f, 50.0f, w, 12.0f }, vek::kitFont (9.0f, 2), 1.5f,
                          juce::Justification::centred);

    const auto value = (float) slider.getValue();
    g.setColour (palette.textDim);
    g.setFont (vek::kitFont (11.0f, 0));
    g.drawText (valueToText ? valueToText (value) : juce::String (value, 0), juce::Rectangle<float> (0.0f, 62.0f, w, 13.0f),
                juce::Justification::centred, false);
}
