/*
 * Paints a rotary knob from scratch on every call and keeps no state. The position is turned into
 * one angle, v, which places the value arc, the pointer and the dot, so the three always agree.
 * All sizes derive from the shorter side of the bounds, with minimum widths for small knobs.
 * Layers go down from back to front: ticks, track, value arc, shadow, body, cap, pointer, dot. The
 * position is not clamped here; a value outside 0 to 1 would turn past the ends of the track.
 */
#include "kit/KnobPainter.h"

#include "kit/Palette.h"

namespace vek::vek_default
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float sweepStart = -0.75f * pi;
constexpr float sweep = 1.5f * pi;

// Angle 0 points up and angles grow clockwise.
juce::Point<float> pointAt (juce::Point<float> centre, float angle, float radius)
{
    // Screen y grows downwards, so the cosine is subtracted; a quarter turn lands right of the
    // centre.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Colour withAlphaByte (juce::Colour c, float alpha)
{
    // Replaces the colour's alpha instead of scaling it. Clamping comes before the cast, which
    // would otherwise wrap; 0.45 becomes 115.
    return c.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}

// Unipolar ticks light from the start up to the position, bipolar ones between the middle and the
// position. With 40 steps, position 0.75 lights ticks 20 to 30 and position 0.3 lights 12 to 20.
// The slack absorbs rounding in i / n. The middle is compared exactly, which works because both
// step counts are even and so have a tick at exactly 0.5.
bool tickIsLit (float p, float position, bool bipolar)
{
    constexpr float slack = 0.0001f;
    if (! bipolar)
        return p <= position + slack;
    if (position >= 0.5f)
        return p >= 0.5f && p <= position + slack;
    return p >= position - slack && p <= 0.5f;
}

void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float width)
{
    juce::Path arc;
    // JUCE measures these angles clockwise from the top as well, so they can be shared with
    // pointAt.
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Rectangle<float> disc (juce::Point<float> c, float radius)
{
    return { c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f };
}
} // namespace

void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float position, bool bipolar, bool hover,
               bool enabled)
{
    const auto m = juce::jmin (bounds.getWidth(), bounds.getHeight());
    if (m < 10.0f)
        return;

    const auto centre = bounds.getCentre();
    // Keeps 3 px free round the dial; the radii below are fractions of R.
    const auto R = m * 0.5f - 3.0f;
    // Opacity factor that dims a disabled knob to 45%. The shadow and the white highlights do not
    // use it.
    const auto G = enabled ? 1.0f : 0.45f;
    const auto& palette = currentPalette();
    const auto& accents = accentColours();
    const auto a1 = accents.first;
    const auto a2 = accents.second;
    const auto light = isLightTheme.load (std::memory_order_relaxed);

    // Position 0.75 gives 202.5 - 135 = 67.5 degrees, to the right of the top.
    const auto v = position * sweep + sweepStart;

    // Ticks round the dial; the lit ones carry the accent gradient and a soft glow.
    const auto big = m > 150.0f;
    const int n = big ? 40 : 26;
    const auto t = big ? 2.6f : 1.8f;
    // Inclusive, so both ends of the dial get a tick: 41 or 27 in all. Every fifth one starts
    // further in and looks longer.
    for (int i = 0; i <= n; ++i)
    {
        const auto p = (float) i / (float) n;
        const auto angle = p * sweep + sweepStart;
        const auto inner = pointAt (centre, angle, (i % 5 == 0 ? 0.86f : 0.9f) * R);
        const auto outer = pointAt (centre, angle, 0.98f * R);
        const juce::Line<float> tick (inner, outer);

        if (tickIsLit (p, position, bipolar))
        {
            const auto c = a1.interpolatedWith (a2, juce::jlimit (0.0f, 1.0f, p));
            g.setColour (withAlphaByte (c, 0.28f * G));
            // The glow is the same line three times as wide at 28% opacity, so it has to come
            // before the solid tick.
            g.drawLine (tick, 3.0f * t);
            g.setColour (withAlphaByte (c, G));
            g.drawLine (tick, t);
        }
        else
        {
            g.setColour (withAlphaByte (palette.knobTicks, G));
            g.drawLine (tick, t);
        }
    }

    // Full track, then the value arc (from the top for a bipolar knob).
    const auto ra = 0.78f * R;
    const auto aw = juce::jmax (0.04f * m, 3.0f);
    g.setColour (withAlphaByte (palette.knobTrack, G));
    // The sweep is symmetric about the top, so its end is simply -sweepStart.
    strokeArc (g, centre, ra, sweepStart, -sweepStart, aw);

    const auto s = bipolar ? 0.0f : sweepStart;
    // Skips an arc of practically no length, as at position 0 or at the middle of a bipolar knob,
    // where rounded line ends could still leave a blob.
    if (std::abs (v - s) > 0.005f)
    {
        // Runs straight across between the two ends of the track, at 0.71 ra left and right of the
        // centre, so a given spot on the arc keeps its colour whatever the value.
        juce::ColourGradient gradient (a1, centre.x + ra * std::sin (sweepStart), centre.y,
                                       a2, centre.x + ra * std::sin (-sweepStart), centre.y, false);
        auto glow = gradient;
        glow.multiplyOpacity (0.3f * G);
        g.setGradientFill (glow);
        // A bipolar value below the middle puts v before s, so the angles are sorted: position
        // 0.25 draws from -67.5 degrees to 0.
        strokeArc (g, centre, ra, juce::jmin (v, s), juce::jmax (v, s), 2.6f * aw);

        auto solid = gradient;
        solid.multiplyOpacity (G);
        g.setGradientFill (solid);
        strokeArc (g, centre, ra, juce::jmin (v, s), juce::jmax (v, s), aw);
    }

    // Drop shadow under the body; it keeps its strength on a disabled knob.
    const auto rb = 0.64f * R;
    {
        const juce::Point<float> shadowCentre (centre.x, centre.y + 0.03f * m);
        const auto shadowRadius = 1.25f * rb;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (light ? 0.2f : 0.7f), shadowCentre,
                                                 juce::Colours::transparentBlack,
                                                 shadowCentre.translated (shadowRadius, 0.0f), true));
        g.fillEllipse (disc (shadowCentre, shadowRadius));
    }

    // Body, lit from the upper left.
    {
        const juce::Point<float> focus (centre.x - 0.24f * rb, centre.y - 0.4f * rb);
        // The gradient ends about 2.55 rb from the focus, while the farthest point of the body is
        // about 1.47 rb away. The body therefore stops at some 58% of it, just past the middle
        // colour, and never shows the full end colour.
        juce::ColourGradient body (juce::Colour (light ? 0xffffffff : 0xff3a4558).withMultipliedAlpha (G), focus,
                                   juce::Colour (light ? 0xffcfd5e2 : 0xff05070b).withMultipliedAlpha (G),
                                   focus.translated (1.8f * rb, 1.8f * rb), true);
        body.addColour (0.5, juce::Colour (light ? 0xfff1f3f8 : 0xff1a2130).withMultipliedAlpha (G));
        g.setGradientFill (body);
        g.fillEllipse (disc (centre, rb));

        // Hover raises the dark theme's 0.45 to 0.72 and the light theme's 0.35 to 0.56, before
        // dimming.
        const auto rimAlpha = juce::jmin ((hover ? 1.6f : 1.0f) * (light ? 0.35f : 0.45f) * G, 1.0f);
        g.setColour (a1.withAlpha (rimAlpha));
        g.drawEllipse (disc (centre, rb), 1.5f);
    }

    // Cap with its highlight.
    const auto rc = 0.52f * R;
    g.setGradientFill (juce::ColourGradient (juce::Colour (light ? 0xffffffff : 0xff262f42).withMultipliedAlpha (G),
                                             centre.x, centre.y - rc,
                                             juce::Colour (light ? 0xffe6eaf2 : 0xff090c13).withMultipliedAlpha (G),
                                             centre.x, centre.y + rc, false));
    g.fillEllipse (disc (centre, rc));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (light ? 230 : 18)));
    g.drawEllipse (disc (centre, rc), 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (light ? 230 : 15)));
    // A flat ellipse from 0.41 R to 0.25 R above the centre, inside the cap's radius of 0.52 R.
    g.fillEllipse (centre.x - 0.3f * R, centre.y - 0.33f * R - 0.08f * R, 0.6f * R, 0.16f * R);

    // Pointer and the value dot on the track.
    g.setColour (withAlphaByte (juce::Colour (light ? 0xff1a2133 : 0xffffffff), G));
    // Starts away from the centre and ends at the cap's edge.
    g.drawLine (juce::Line<float> (pointAt (centre, v, 0.2f * R), pointAt (centre, v, rc)),
                juce::jmax (0.045f * m, 3.0f));

    // Same angle and radius as the end of the value arc, so the dot sits on its tip. Halo, white
    // fill and ring must stay in this order, as each covers part of the one before.
    const auto dot = pointAt (centre, v, ra);
    const auto d = juce::jmax (0.026f * m, 2.5f);
    g.setColour (a2.withAlpha (0.45f * G));
    g.fillEllipse (disc (dot, 2.1f * d));
    g.setColour (withAlphaByte (juce::Colours::white, G));
    g.fillEllipse (disc (dot, d));
    g.setColour (withAlphaByte (a2, G));
    g.drawEllipse (disc (dot, d), 1.5f);
}
} // namespace vek::vek_default
