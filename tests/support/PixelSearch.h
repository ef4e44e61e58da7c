#pragma once

// Pixel reading shared by the kit's and the editor's picture tests.

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <limits>

namespace pixeltest
{
/** Distance between two colours as the largest channel difference (alpha ignored). */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

/** Bounding box of the pixels inside `area` whose colour `matches`; empty when none does. */
template <typename Predicate>
juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> area, Predicate&& matches)
{
    area = area.getIntersection (image.getBounds());
    int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = -1, y1 = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                x0 = juce::jmin (x0, x);
                y0 = juce::jmin (y0, y);
                x1 = juce::jmax (x1, x);
                y1 = juce::jmax (y1, y);
            }

    if (x1 < 0)
        return {};

    return { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
}
} // namespace pixeltest
