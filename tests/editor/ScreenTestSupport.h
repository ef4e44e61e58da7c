#pragma once

// Shared by the screen's geometry, painting and band-editing tests: a processor with one screen at
// the editor's layout size, band set-up by parameter, and pixel searches.

#include "editor/EditorHelpers.h"
#include "editor/FerrinScreen.h"
#include "kit/Palette.h"
#include "processor/ParameterLayout.h"

#include "EditorTestSupport.h"

#include <cmath>

namespace screentest
{
inline constexpr int screenWidth = 1036;
inline constexpr int screenHeight = 438;

/** What a test wants of one band; every other band parameter stays at its default. */
struct BandSpec
{
    int type = ferrin::bandTypeBell;
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.71f;
    int slope = 1;
    int placement = 0;
    bool dynamic = false;
    float rangeDb = 0.0f;
    bool bypassed = false;
    bool solo = false;
};

class ScreenFixture : public editortest::EditorFixture
{
protected:
    ScreenFixture()
    {
        vek::isLightTheme.store (false);
        vek::accentColours().first = juce::Colour (0xffff4fc4);
        vek::accentColours().second = juce::Colour (0xff4fb8ff);
        screen.setBounds (0, 0, screenWidth, screenHeight);
    }

    void setBand (int band, const BandSpec& spec)
    {
        setPlain (bandParameterId (band, "type"), (float) spec.type);
        setPlain (bandParameterId (band, "freq"), spec.frequencyHz);
        setPlain (bandParameterId (band, "gain"), spec.gainDb);
        setPlain (bandParameterId (band, "q"), spec.q);
        setPlain (bandParameterId (band, "slope"), (float) spec.slope);
        setPlain (bandParameterId (band, "st"), (float) spec.placement);
        setPlain (bandParameterId (band, "dyn"), spec.dynamic ? 1.0f : 0.0f);
        setPlain (bandParameterId (band, "drng"), spec.rangeDb);
        setPlain (bandParameterId (band, "byp"), spec.bypassed ? 1.0f : 0.0f);
        setPlain (bandParameterId (band, "solo"), spec.solo ? 1.0f : 0.0f);
        setPlain (bandParameterId (band, "on"), 1.0f);
    }

    void switchOff (int band) { setPlain (bandParameterId (band, "on"), 0.0f); }

    FerrinScreen screen { processor };
};

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

/** Bounding box of the pixels within `tolerance` of `colour` inside `area`; empty when none. */
inline juce::Rectangle<int> colourBounds (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area,
                                          int tolerance = 12)
{
    area = area.getIntersection (image.getBounds());
    int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = -1, y1 = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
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

/** Pixels inside `area` that differ from `reference` (same size) by more than `tolerance`. */
inline int changedPixels (const juce::Image& image, const juce::Image& reference, juce::Rectangle<int> area,
                          int tolerance = 24)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), reference.getPixelAt (x, y)) > tolerance)
                ++count;

    return count;
}

/** Mean brightness (0..255) of one pixel row between two columns. */
inline float rowBrightness (const juce::Image& image, int y, int x0, int x1)
{
    float sum = 0.0f;
    for (int x = x0; x < x1; ++x)
        sum += image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f;
    return sum / (float) juce::jmax (1, x1 - x0);
}
} // namespace screentest
