#include "KitTestSupport.h"

#include "kit/KnobPainter.h"
#include "kit/LookAndFeel.h"
#include "kit/SharedGfx.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Renders knobs in the dark theme with saturated, known accents onto a plain background.
class KitKnob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vek::isLightTheme = false;
        vek::accentColours().first = juce::Colour (0xff00e0ff);
        vek::accentColours().second = juce::Colour (0xffff30c0);
    }

    static juce::Image render (int size, float position, bool bipolar, bool enabled = true,
                               juce::Colour background = vek::darkPalette().background)
    {
        auto image = kittest::blankImage (size, size, background);
        juce::Graphics g (image);
        vek::vek_default::drawKnob (g, { 0.0f, 0.0f, (float) size, (float) size }, position, bipolar, false, enabled);
        return image;
    }

    static float radius (int size) { return (float) size * 0.5f - 3.0f; }

    // The pixel at a dial angle (0 up, clockwise) and a radius from the centre.
    static juce::Colour at (const juce::Image& image, float angle, float r)
    {
        const auto c = (float) image.getWidth() * 0.5f;
        return image.getPixelAt (juce::roundToInt (c + r * std::sin (angle) - 0.5f),
                                 juce::roundToInt (c - r * std::cos (angle) - 0.5f));
    }

    static float tickAngle (int i, int n) { return ((float) i / (float) n) * 1.5f * pi - 0.75f * pi; }

    kittest::ScopedLookState keep;
};

// Scans the tick ring and returns the angular widths (in pixels of arc) of every tick found.
std::vector<float> scanTicks (const juce::Image& image, float r, juce::Colour background, juce::Colour tickColour)
{
    // Half-way between background and tick colour, so the measured width is the drawn line width.
    const auto threshold = 0.5f * (float) kittest::colourDistance (tickColour, background);
    std::vector<float> widths;
    const auto c = (float) image.getWidth() * 0.5f;
    const auto step = 0.05f / r; // a twentieth of a pixel along the ring
    bool inTick = false;
    float start = 0.0f;
    for (float a = -0.8f * pi; a <= 0.8f * pi; a += step)
    {
        // Bilinear sample, so antialiased edges do not flicker on and off.
        const auto x = c + r * std::sin (a) - 0.5f;
        const auto y = c - r * std::cos (a) - 0.5f;
        const auto x0 = (int) std::floor (x), y0 = (int) std::floor (y);
        const auto fx = x - (float) x0, fy = y - (float) y0;
        float level = 0.0f;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                level += (float) kittest::colourDistance (image.getPixelAt (x0 + dx, y0 + dy), background)
                         * (dx ? fx : 1.0f - fx) * (dy ? fy : 1.0f - fy);

        const auto ink = level > threshold;
        if (ink && ! inTick)
            start = a;
        if (! ink && inTick)
            widths.push_back ((a - start) * r);
        inTick = ink;
    }
    return widths;
}

struct TickLayoutCase
{
    int size;
    int ticks;
    float tickWidth;
};

class KitKnobTicks : public KitKnob, public ::testing::WithParamInterface<TickLayoutCase>
{
};

TEST_P (KitKnobTicks, countAndWidthFollowTheKnobSize)
{
    const auto c = GetParam();
    // At position 0 only tick 0 is lit; the others are plain ticks without glow.
    const auto image = render (c.size, 0.0f, false);
    const auto widths = scanTicks (image, 0.95f * radius (c.size), vek::darkPalette().background,
                                   vek::darkPalette().knobTicks);
    ASSERT_EQ ((int) widths.size(), c.ticks);

    // Unlit ticks are drawn t pixels wide (the lit first one carries a glow).
    float sum = 0.0f;
    for (size_t i = 1; i < widths.size(); ++i)
        sum += widths[i];
    EXPECT_NEAR (sum / (float) (widths.size() - 1), c.tickWidth, 0.3f);
}

INSTANTIATE_TEST_SUITE_P (Kit, KitKnobTicks,
                          ::testing::Values (TickLayoutCase { 160, 41, 2.6f }, TickLayoutCase { 151, 41, 2.6f },
                                             TickLayoutCase { 150, 27, 1.8f }, TickLayoutCase { 80, 27, 1.8f }));

struct LitCase
{
    int size;
    float position;
    bool bipolar;
    int firstLit;
    int lastLit;
};

class KitKnobLitTicks : public KitKnob, public ::testing::WithParamInterface<LitCase>
{
};

TEST_P (KitKnobLitTicks, lightTheTicksFromTheStartOrFromTheTop)
{
    const auto c = GetParam();
    const auto n = c.size > 150 ? 40 : 26;
    const auto image = render (c.size, c.position, c.bipolar);
    const auto r = 0.95f * radius (c.size);
    const auto& accents = vek::accentColours();
    const auto unlit = vek::darkPalette().knobTicks;

    for (int i = 0; i <= n; ++i)
    {
        const auto p = (float) i / (float) n;
        const auto pixel = at (image, tickAngle (i, n), r);
        const auto lit = accents.first.interpolatedWith (accents.second, p);
        const auto expectLit = i >= c.firstLit && i <= c.lastLit;
        const auto looksLit = kittest::colourDistance (pixel, lit) < kittest::colourDistance (pixel, unlit);
        EXPECT_EQ (looksLit, expectLit) << "tick " << i << " of " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Kit, KitKnobLitTicks,
                          ::testing::Values (LitCase { 160, 0.0f, false, 0, 0 }, LitCase { 160, 0.25f, false, 0, 10 },
                                             LitCase { 160, 0.5f, false, 0, 20 }, LitCase { 160, 1.0f, false, 0, 40 },
                                             LitCase { 160, 0.5f, true, 20, 20 }, LitCase { 160, 0.75f, true, 20, 30 },
                                             LitCase { 160, 0.2f, true, 8, 20 }, LitCase { 160, 0.0f, true, 0, 20 },
                                             LitCase { 160, 1.0f, true, 20, 40 }, LitCase { 100, 0.5f, false, 0, 13 },
                                             LitCase { 100, 0.3f, true, 8, 13 }, LitCase { 100, 0.77f, false, 0, 20 }));

struct ArcCase
{
    float position;
    bool bipolar;
    float angleDegrees;
    bool onValueArc;
};

class KitKnobValueArc : public KitKnob, public ::testing::WithParamInterface<ArcCase>
{
};

TEST_P (KitKnobValueArc, runsFromTheTopForBipolarKnobs)
{
    const auto c = GetParam();
    constexpr int size = 160;
    const auto image = render (size, c.position, c.bipolar);
    const auto pixel = at (image, c.angleDegrees * pi / 180.0f, 0.78f * radius (size));
    const auto track = vek::darkPalette().knobTrack;

    if (c.onValueArc)
        EXPECT_GT (kittest::colourDistance (pixel, track), 120) << pixel.toDisplayString (false);
    else
        EXPECT_LT (kittest::colourDistance (pixel, track), 12) << pixel.toDisplayString (false);
}

INSTANTIATE_TEST_SUITE_P (Kit, KitKnobValueArc,
                          ::testing::Values (
                              // Bipolar right of centre: lit from the top to the value only.
                              ArcCase { 0.75f, true, 30.0f, true }, ArcCase { 0.75f, true, 60.0f, true },
                              ArcCase { 0.75f, true, -30.0f, false }, ArcCase { 0.75f, true, 100.0f, false },
                              // Bipolar left of centre.
                              ArcCase { 0.25f, true, -30.0f, true }, ArcCase { 0.25f, true, 30.0f, false },
                              ArcCase { 0.25f, true, -100.0f, false },
                              // Bipolar at the centre: no value arc at all.
                              ArcCase { 0.5f, true, 20.0f, false }, ArcCase { 0.5f, true, -20.0f, false },
                              // Unipolar: lit from the start of the sweep.
                              ArcCase { 0.75f, false, -120.0f, true }, ArcCase { 0.75f, false, -30.0f, true },
                              ArcCase { 0.75f, false, 30.0f, true }, ArcCase { 0.75f, false, 100.0f, false },
                              ArcCase { 0.0f, false, -110.0f, false }));

TEST_F (KitKnob, disabledKnobIsDrawnAt45PercentButKeepsItsShadow)
{
    constexpr int size = 160;
    const juce::Colour grey (0xff808080);
    const auto enabled = render (size, 0.0f, false, true, grey);
    const auto disabled = render (size, 0.0f, false, false, grey);
    const auto R = radius (size);

    const auto share = [&] (juce::Colour on, juce::Colour off)
    {
        // How much of the enabled colour's departure from the background the disabled one keeps.
        const auto departure = [&] (juce::Colour c)
        {
            return std::abs ((float) c.getRed() - (float) grey.getRed()) + std::abs ((float) c.getGreen() - (float) grey.getGreen())
                   + std::abs ((float) c.getBlue() - (float) grey.getBlue());
        };
        return departure (off) / departure (on);
    };

    // Unlit ticks at the top and at the end of the sweep, and the bare track on the left.
    EXPECT_NEAR (share (at (enabled, 0.0f, 0.95f * R), at (disabled, 0.0f, 0.95f * R)), 0.45f, 0.03f);
    EXPECT_NEAR (share (at (enabled, -0.5f * pi, 0.78f * R), at (disabled, -0.5f * pi, 0.78f * R)), 0.45f, 0.03f);
    EXPECT_NEAR (share (at (enabled, 0.75f * pi, 0.95f * R), at (disabled, 0.75f * pi, 0.95f * R)), 0.45f, 0.03f);

    // Below the body, where only the drop shadow falls, both knobs are equally dark.
    const auto shadowOn = at (enabled, pi, 0.69f * R);
    const auto shadowOff = at (disabled, pi, 0.69f * R);
    EXPECT_LT (shadowOn.getBrightness(), grey.getBrightness() - 0.05f);
    EXPECT_LE (kittest::colourDistance (shadowOn, shadowOff), 1);
}

TEST_F (KitKnob, tooSmallBoundsPaintNothing)
{
    auto image = kittest::blankImage (9, 40, juce::Colours::black);
    {
        juce::Graphics g (image);
        vek::vek_default::drawKnob (g, { 0.0f, 0.0f, 9.0f, 40.0f }, 0.5f, false, false, true);
    }
    EXPECT_TRUE (kittest::inkBounds (image, juce::Colours::black, 0).isEmpty());
}

TEST_F (KitKnob, rotarySliderUsesTheKnobWithItsBipolarProperty)
{
    vek::vek_default::LookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (-1.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 160, 160);

    const auto paintSlider = [&]
    {
        auto image = kittest::blankImage (160, 160, vek::darkPalette().background);
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
        return image;
    };

    // Value 0.5 of -1..1 is position 0.75: the arc covers -30 degrees only when it starts at -135.
    const auto unipolar = paintSlider();
    slider.getProperties().set ("bipolar", false); // presence counts, not the value
    const auto bipolar = paintSlider();
    slider.setLookAndFeel (nullptr);

    const auto track = vek::darkPalette().knobTrack;
    const auto probe = -30.0f * pi / 180.0f;
    EXPECT_GT (kittest::colourDistance (at (unipolar, probe, 0.78f * radius (160)), track), 120);
    EXPECT_LT (kittest::colourDistance (at (bipolar, probe, 0.78f * radius (160)), track), 12);
}
} // namespace
