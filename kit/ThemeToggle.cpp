/*
 * A two-part switch for the process-wide theme, with a moon on the left and a sun on the right. A
 * click flips the shared flag, stores the choice, then tells the owner. Painting reads the same
 * flag and keeps no copy, so a flip made by another editor shows at the next repaint.
 */
#include "kit/ThemeToggle.h"

#include "kit/IconButton.h"
#include "kit/Palette.h"
#include "kit/ThemeFile.h"

namespace vek::vek_default
{
ThemeToggle::ThemeToggle()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ThemeToggle::mouseUp (const juce::MouseEvent&)
{
    // Flip atomically: another writer may change the flag between a load and a store.
    auto before = isLightTheme.load();
    // A failed exchange reloads before with the current value, so each retry flips what is really
    // there.
    while (! isLightTheme.compare_exchange_weak (before, ! before))
    {
    }
    // before still holds the old theme, so its negation is what this click set: from dark (false)
    // it writes "light".
    writeStoredTheme (! before);

    // Called last, so the owner already sees the new flag when it refreshes colours or repaints.
    if (onChange)
        onChange();
}

void ThemeToggle::paint (juce::Graphics& g)
{
    drawControlFrame (g, *this, false);

    const auto light = isLightTheme.load (std::memory_order_relaxed);
    const auto& accents = accentColours();
    const auto innerW = juce::jmax ((float) getWidth() - 7.0f, 0.0f);
    const auto innerH = juce::jmax ((float) getHeight() - 7.0f, 0.0f);
    // At a width of 67 innerW is 60: the left half spans 4.5 to 32.5 and the right 34.5 to 62.5,
    // leaving a 2 pixel gap.
    const juce::Rectangle<float> leftHalf (4.5f, 3.5f, juce::jmax (innerW / 2.0f - 2.0f, 0.0f), innerH);
    const juce::Rectangle<float> rightHalf (innerW / 2.0f + 4.5f, 3.5f,
                                            juce::jmax (innerW - innerW / 2.0f - 2.0f, 0.0f), innerH);

    const auto thumb = light ? rightHalf : leftHalf;
    g.setGradientFill (juce::ColourGradient (accents.first, thumb.getTopLeft(), accents.second,
                                             thumb.getBottomRight(), false));
    g.fillRoundedRectangle (thumb, 7.0f);

    // Moon: a crescent cut from a disc.
    {
        const auto c = leftHalf.getCentre();
        juce::Path outer;
        outer.addEllipse (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
        juce::Path crescent (outer);
        crescent.addEllipse (c.x + 3.3f - 5.5f, c.y - 3.1f - 5.5f, 11.0f, 11.0f);
        // Even-odd filling empties the overlap of the two circles; the clip to the first disc then
        // removes the part of the second that sticks out.
        crescent.setUsingNonZeroWinding (false);

        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (outer);
        g.setColour (juce::Colour (light ? 0xff8a93a6 : 0xffffffff));
        g.fillPath (crescent);
    }

    // Sun: a disc with eight rays.
    {
        const auto c = rightHalf.getCentre();
        g.setColour (juce::Colour (light ? 0xffffffff : 0xff6b7487));
        g.fillEllipse (c.x - 3.3f, c.y - 3.3f, 6.6f, 6.6f);
        for (int i = 0; i < 8; ++i)
        {
            // Angles run clockwise from the top: i = 2 is a quarter turn, giving a ray to the
            // right from 5.2 to 7.2 pixels off centre.
            const auto a = (float) i * juce::MathConstants<float>::twoPi / 8.0f;
            g.drawLine (c.x + 5.2f * std::sin (a), c.y - 5.2f * std::cos (a),
                        c.x + 7.2f * std::sin (a), c.y - 7.2f * std::cos (a), 1.5f);
        }
    }
}
} // namespace vek::vek_default
