/*
 * Lays out and paints the top band of an editor. The controls hang at fixed distances from the
 * right edge, while the title, its plate and the subtitle are placed around the horizontal centre.
 * Painting runs back to front: background, bottom line, plate, accent rule, logo, title, subtitle.
 * Both logo versions are kept in SharedGfx and filled in by the first paint that finds them
 * missing. Theme and accent colours are read during painting, so changing them needs a repaint but
 * no new layout.
 */
#include "kit/Header.h"

#include "kit/DrawingHelpers.h"
#include "kit/JuceCompat.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"

#include "BinaryData.h"

namespace vek::vek_default
{
namespace
{
constexpr int controlY = 28;
constexpr int controlHeight = 34;

// Returns the text as a shape instead of drawing it, so the title can be filled with a gradient,
// shifted for a shadow and measured by its real bounds. `baseline` is the y of the text's
// baseline, not of its top.
juce::Path textOutline (const juce::Font& font, const juce::String& text, float x, float baseline)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}
} // namespace

// Recolours a copy pixel by pixel and leaves the source as it was. An invalid image gives an
// invalid image back, which callers have to check before drawing.
juce::Image makeLightLogo (const juce::Image& logo)
{
    if (! logo.isValid())
        return {};

    auto light = logo.createCopy();
    // The pixel writes below must not reach data shared with `logo`, which still serves the dark
    // theme.
    light.duplicateIfShared();
    for (int y = 0; y < light.getHeight(); ++y)
    {
        for (int x = 0; x < light.getWidth(); ++x)
        {
            const auto c = light.getPixelAt (x, y);
            float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
            c.getHSB (hue, saturation, brightness);
            // A grey has no meaningful hue, so it is pinned to 0.
            if (saturation <= 0.0f)
                hue = 0.0f;
            // Saturation 0.8 would become 1.12 and is capped at 1; brightness 1.0 becomes 0.55.
            // Alpha is kept, so soft edges stay soft.
            light.setPixelAt (x, y, juce::Colour::fromHSV (hue, juce::jmin (saturation * 1.4f, 1.0f),
                                                           brightness * 0.55f, c.getFloatAlpha()));
        }
    }
    return light;
}

Header::Header (juce::String titleText, juce::String subtitleText)
    : title (std::move (titleText)), subtitle (std::move (subtitleText))
{
    // The children are members of the header; adding them makes them visible but does not hand
    // over ownership.
    for (auto* child : std::initializer_list<juce::Component*> { &presetBox, &prevButton, &nextButton, &themeToggle,
                                                                 &settingsButton })
        addAndMakeVisible (child);
}

void Header::resized()
{
    const auto w = getWidth();
    // The offsets chain from the right with 8 px gaps: settings ends at w - 22, the toggle at w -
    // 64, next at w - 134, previous at w - 176 and the preset box at w - 218. Changing one width
    // means shifting everything to its left. A new presetBoxWidth takes effect only at the next
    // resized().
    settingsButton.setBounds (w - 56, controlY, 34, controlHeight);
    themeToggle.setBounds (w - 126, controlY, 62, controlHeight);
    nextButton.setBounds (w - 168, controlY, 34, controlHeight);
    prevButton.setBounds (w - 210, controlY, 34, controlHeight);
    presetBox.setBounds (w - presetBoxWidth - 218, controlY, presetBoxWidth, controlHeight);
}

void Header::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = w / 2.0f;
    const auto light = isLightTheme.load (std::memory_order_relaxed);
    const auto& accents = accentColours();
    const auto& p = currentPalette();

    g.setGradientFill (juce::ColourGradient (light ? juce::Colours::white.withAlpha (0.85f)
                                                   : juce::Colours::black.withAlpha (0.35f),
                                             0.0f, 0.0f,
                                             light ? juce::Colours::white.withAlpha (0.35f)
                                                   : juce::Colours::transparentBlack,
                                             0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (p.border);
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);

    // Title plate: a trapezoid that fades downwards behind the title.
    juce::Path plate;
    plate.startNewSubPath (cx - 220.0f, 0.0f);
    plate.lineTo (cx + 220.0f, 0.0f);
    plate.lineTo (cx + 189.0f, h);
    plate.lineTo (cx - 189.0f, h);
    plate.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (light ? 0x0a141e46u : 0x09ffffffu), 0.0f, 0.0f,
                                             juce::Colour (0x00000000), 0.0f, h, false));
    g.fillPath (plate);

    juce::ColourGradient rule (accents.first.withAlpha (0.0f), cx - 190.0f, 0.0f,
                               accents.second.withAlpha (0.0f), cx + 190.0f, 0.0f, false);
    // Full colour holds between 30% and 70% of the 380 px, from cx - 76 to cx + 76, and fades to
    // nothing at both ends.
    rule.addColour (0.3, accents.first);
    rule.addColour (0.7, accents.second);
    g.setGradientFill (rule);
    g.fillRect (cx - 190.0f, h - 2.0f, 380.0f, 2.0f);

    paintLogo (g);
    paintTitle (g, cx);

    g.setColour (light ? accents.first.interpolatedWith (juce::Colours::black, 0.35f) : accents.first);
    // The box runs from cx - 217 to cx + 223, so its middle lies at cx + 3, half of the 6 px
    // tracking.
    drawTrackedText (g, subtitle, { cx - 217.0f, 62.0f, 440.0f, 16.0f }, kitFont (11.5f, 1), 6.0f,
                     juce::Justification::centred);
}

void Header::paintLogo (juce::Graphics& g)
{
    auto* gfx = SharedGfx::getInstance();
    if (gfx == nullptr)
        return;

    // Decoded once per process; every later header reuses both versions.
    if (! gfx->logo.isValid())
    {
        // If decoding fails, the image stays invalid, the light version comes out invalid too, and
        // the check below skips the drawing.
        gfx->logo = juce::ImageCache::getFromMemory (BinaryData::brelwick_logo_png, BinaryData::brelwick_logo_pngSize);
        gfx->lightLogo = makeLightLogo (gfx->logo);
    }

    const auto& image = isLightTheme.load (std::memory_order_relaxed) ? gfx->lightLogo : gfx->logo;
    if (! image.isValid())
        return;

    // Fixed height of 36 px with the width following the aspect ratio: a 200 x 100 image is drawn
    // 72 px wide. The validity check above keeps the divisor from being 0.
    const auto width = 36.0f * (float) image.getWidth() / (float) image.getHeight();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, { 26.0f, 27.0f, width, 36.0f }, juce::RectanglePlacement::centred);
}

void Header::paintTitle (juce::Graphics& g, float cx)
{
    const auto light = isLightTheme.load (std::memory_order_relaxed);
    const auto& accents = accentColours();
    const auto font = kitFont (46.0f, 2);

    // Only the text after the first hyphen is taken from `title`; the part before it is always
    // drawn as VEK-. A later hyphen stays in the rest, and a title without one leaves the rest
    // empty.
    const auto dash = title.indexOfChar ('-');
    const auto rest = dash >= 0 ? title.substring (dash + 1) : juce::String();

    const auto w1 = compat::stringWidth (font, "VE");
    const auto w2 = compat::stringWidth (font, "K") + compat::stringWidth (font, "-");
    const auto w3 = compat::stringWidth (font, rest);
    // The pieces overlap by half a pixel at each of the two joins, hence the - 1. With widths 60,
    // 50 and 90 the title starts at cx - 99.5 and ends at cx + 99.5. The 0.5 and 1.0 in the
    // outlines below must match this.
    const auto x0 = cx - (w1 + w2 + w3 - 1.0f) * 0.5f;
    const auto baseline = 34.0f + (font.getAscent() - font.getDescent()) * 0.5f;
    const auto titleColour = light ? currentPalette().text : juce::Colour (0xffe6e9f0);

    const auto first = textOutline (font, "VE", x0, baseline);
    const auto accent = textOutline (font, "K-", x0 + w1 - 0.5f, baseline);
    const auto last = textOutline (font, rest, x0 + w1 + w2 - 1.0f, baseline);

    if (! light)
    {
        // Dark theme only: a shadow 2 px lower, drawn before the letters so they cover it. The
        // accent letters get a glow instead.
        const auto down = juce::AffineTransform::translation (0.0f, 2.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.fillPath (first, down);
        g.fillPath (last, down);
    }

    g.setColour (titleColour);
    g.fillPath (first);

    // The glow goes down before the fill, which then covers its middle.
    juce::DropShadow (accents.first.withAlpha ((juce::uint8) 0x8c), 14, {}).drawForPath (g, accent);
    const auto box = accent.getBounds();
    // Spans the accent's own bounds, so both accent colours show in full however wide the font
    // sets these two characters.
    g.setGradientFill (juce::ColourGradient (accents.first, box.getX(), 0.0f, accents.second, box.getRight(), 0.0f,
                                             false));
    g.fillPath (accent);

    g.setColour (titleColour);
    g.fillPath (last);
}
} // namespace vek::vek_default
