/*
 * Shows a parameter as a row of segments and writes clicks back to it. A click does not touch the
 * selected index itself: it goes to the parameter through the attachment, whose callback then
 * stores the index and repaints. Host automation takes the same path, so display and parameter
 * cannot drift apart.
 */
#include "kit/Segmented.h"

#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

namespace vek::vek_default
{
Segmented::Segmented (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                      juce::StringArray segmentTexts)
    : options (std::move (segmentTexts)), parameter (state.getParameter (parameterId))
{
    // A wrong id is the owner's mistake: show an inert selector rather than crash inside a host.
    jassert (parameter != nullptr);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (parameter == nullptr)
        return;

    // The attachment delivers the value in the parameter's own range, not 0..1, so 2.0 means the
    // third segment.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value)
    {
        selected = juce::roundToInt (value);
        repaint();
    });

    // The attachment otherwise reports only later changes; without this the first paint would show
    // index 0 whatever the parameter holds.
    attachment->sendInitialUpdate();
}

Segmented::~Segmented()
{
    // The callback captures this, so it is disconnected before anything else is torn down.
    attachment.reset();
}

void Segmented::mouseUp (const juce::MouseEvent& event)
{
    // A drag can be released outside the component, which cancels the click. Passing the test also
    // proves w is above zero for the division below.
    const auto at = event.getPosition();
    const auto w = getWidth();
    if (attachment == nullptr || at.x < 0 || at.x >= w || at.y < 0 || at.y >= getHeight())
        return;

    if (toggleMode)
    {
        attachment->setValueAsCompleteGesture (selected <= 0 ? 1.0f : 0.0f);
        return;
    }

    const auto n = options.size();
    // Hit zones split the full width evenly, so clicks in the gaps count too: x = 150 of 300 with
    // 3 options gives 1.5, hence index 1.
    const auto index = (int) ((float) at.x / (float) w * (float) n);
    attachment->setValueAsCompleteGesture ((float) (index >= 0 ? juce::jmax (juce::jmin (index, n - 1), 0) : 0));
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto n = options.size();
    const auto& p = currentPalette();
    const auto& accents = accentColours();

    const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    g.setColour (p.control);
    g.fillRoundedRectangle (frame, 10.0f);
    g.setColour (p.border);
    g.drawRoundedRectangle (frame, 10.0f, 1.0f);

    if (n <= 0)
        return;

    // Takes off 3.5 pixels at each side and 3 between segments: a width of 307 with 3 options
    // leaves (300 - 6) / 3 = 98 each.
    const auto segmentWidth = (juce::jmax (w - 7.0f, 0.0f) - (float) (n - 1) * 3.0f) / (float) n;
    const auto segmentHeight = juce::jmax (h - 7.0f, 0.0f);
    const auto font = kitFont (11.0f, 2);

    for (int i = 0; i < n; ++i)
    {
        const auto x = (segmentWidth + 3.0f) * (float) i + 3.5f;
        const juce::Rectangle<float> segment (x, 3.5f, segmentWidth, segmentHeight);
        const auto lit = toggleMode ? selected > 0 : i == selected;

        if (lit)
        {
            // The glow reaches 2 pixels past the segment on each side and is drawn first, so the
            // gradient covers its middle.
            g.setColour (accents.first.withAlpha ((juce::uint8) 0x4c));
            g.fillRoundedRectangle ({ x - 2.0f, 1.5f, juce::jmax (segmentWidth + 4.0f, 0.0f),
                                      juce::jmax (segmentHeight + 4.0f, 0.0f) }, 9.0f);
            g.setGradientFill (juce::ColourGradient (accents.first, x, 3.5f, accents.second, x + segmentWidth,
                                                     segmentHeight + 3.5f, false));
            g.fillRoundedRectangle (segment, 8.0f);
            g.setColour (juce::Colour (0xffffffff));
        }
        else
        {
            g.setColour (p.textDim);
        }

        drawTrackedText (g, options[i], segment, font, 2.0f, juce::Justification::centred);
    }
}
} // namespace vek::vek_default
