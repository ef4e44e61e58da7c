// Draws the Brelwick maker's logo (500 x 200, RGBA, transparent background) into a PNG file.
// Usage: ferrin_kit_logo_tool <Poppins-Bold.ttf> <output.png>
// The artwork is pure vector drawing plus the embedded wordmark font, so rerunning it reproduces the
// committed PNG.

#include <juce_graphics/juce_graphics.h>

namespace
{
constexpr int logoWidth = 500;
constexpr int logoHeight = 200;

const juce::Colour cyan { 0xff24c9ff };
const juce::Colour violet { 0xffb46bff };
const juce::Colour wordmarkColour { 0xfff1f4fa };

// Lays the letter out on a 148-unit grid measured from the badge's corner, with u turning grid
// units into pixels. For the badge drawn by main (x 22, y 26, width 148) u is 1, so the stem
// stands at x 70, the three bars at y 62, 98 and 138, and the bowl radii are 18 and 20. Heights
// are scaled by the width too, so the badge has to be square.
juce::Path makeMonogram (juce::Rectangle<float> badge)
{
    // A geometric "B": one stem and two bowls of one stroke, the lower bowl a little wider.
    const auto u = badge.getWidth() / 148.0f;
    const auto x = badge.getX();
    const auto y = badge.getY();
    const auto stemX = x + 48.0f * u;
    const auto top = y + 36.0f * u;
    const auto middle = y + 72.0f * u;
    const auto bottom = y + 112.0f * u;
    const auto upperR = (middle - top) * 0.5f;
    const auto lowerR = (bottom - middle) * 0.5f;
    const auto upperX = x + 76.0f * u;
    const auto lowerX = x + 80.0f * u;

    juce::Path p;
    p.startNewSubPath (stemX, middle);
    p.lineTo (stemX, top);
    p.lineTo (upperX, top);
    // JUCE measures arc angles clockwise from twelve o'clock, so 0 to pi runs down the right-hand
    // side, from the bar above to (upperX, middle). The arc begins where the last line ended,
    // which keeps the outline one continuous sub-path.
    p.addCentredArc (upperX, top + upperR, upperR, upperR, 0.0f, 0.0f, juce::MathConstants<float>::pi);
    p.lineTo (stemX, middle);
    p.lineTo (lowerX, middle);
    p.addCentredArc (lowerX, middle + lowerR, lowerR, lowerR, 0.0f, 0.0f, juce::MathConstants<float>::pi);
    p.lineTo (stemX, bottom);
    p.closeSubPath();
    return p;
}

void drawBadge (juce::Graphics& g, juce::Rectangle<float> badge)
{
    const auto corner = badge.getWidth() * 0.27f;

    // Soft coloured halo so the badge sits on dark and light headers alike.
    juce::DropShadow (violet.withAlpha (0.35f), 18, { 0, 4 }).drawForRectangle (g, badge.toNearestInt());

    juce::ColourGradient body (cyan, badge.getX(), badge.getY(), violet, badge.getRight(), badge.getBottom(), false);
    body.addColour (0.5, juce::Colour (0xff5b7bff));
    g.setGradientFill (body);
    g.fillRoundedRectangle (badge, corner);

    // Glassy upper half.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.22f), 0.0f, badge.getY(),
                                juce::Colours::white.withAlpha (0.0f), 0.0f, badge.getCentreY(), false);
    g.setGradientFill (sheen);
    // The corner radius shrinks by the same 3 pixels as the rectangle, so the inner curve stays
    // concentric with the badge edge.
    g.fillRoundedRectangle (badge.reduced (3.0f), corner - 3.0f);

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    // The 2-pixel line is centred on its rectangle; insetting by 1 keeps all of it inside the
    // badge.
    g.drawRoundedRectangle (badge.reduced (1.0f), corner - 1.0f, 2.0f);

    const auto stroke = badge.getWidth() * 0.115f;
    const auto monogram = makeMonogram (badge);
    const juce::PathStrokeType pen (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // The monogram is only a centre line. Turning it into a stroked outline first lets the shadow
    // and the white fill share one shape with open bowls; the bare path would give a solid shadow.
    juce::Path outline;
    pen.createStrokedPath (outline, monogram);
    juce::DropShadow (juce::Colour (0x66200a50), 10, { 0, 3 }).drawForPath (g, outline);
    g.setColour (juce::Colours::white);
    g.fillPath (outline);

}

void drawWordmark (juce::Graphics& g, const juce::Font& font, juce::Rectangle<float> area)
{
    const juce::String word ("BRELWICK");
    const auto tracking = 6.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, word, 0.0f, 0.0f);
    // Glyph i moves by i times the tracking: the first stays put and the one at index 7 moves 42
    // units.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs (i, 1, (float) i * tracking, 0.0f);

    juce::Path text;
    glyphs.createPath (text);
    const auto ink = text.getBounds();
    // Shrinks a word that is too wide but never enlarges one: ink 580 wide in a 290 area gives
    // 0.5, ink 200 wide stays at 1.
    const auto scale = juce::jmin (area.getWidth() / ink.getWidth(), 1.0f);
    // The ink's corner goes to the origin before scaling, so scaling cannot shift it; only then is
    // it placed at the area's left edge and centred vertically.
    text.applyTransform (juce::AffineTransform::translation (-ink.getX(), -ink.getY())
                             .scaled (scale)
                             .translated (area.getX(), area.getCentreY() - ink.getHeight() * scale * 0.5f));

    g.setColour (wordmarkColour);
    g.fillPath (text);

    // Accent rule under the word, as wide as the word.
    const auto inkNow = text.getBounds();
    juce::Rectangle<float> rule (inkNow.getX() + 2.0f, inkNow.getBottom() + 14.0f, inkNow.getWidth() * 0.42f, 7.0f);
    juce::ColourGradient accent (cyan, rule.getX(), 0.0f, violet, rule.getRight(), 0.0f, false);
    g.setGradientFill (accent);
    g.fillRoundedRectangle (rule, 3.5f);
}
} // namespace

// Exits with 2 for a wrong argument count, 1 when a file or the font fails, and 0 once the image
// is written.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <Poppins-Bold.ttf> <output.png>\n", argv[0]);
        return 2;
    }

    juce::MemoryBlock fontData;
    if (! juce::File (argv[1]).loadFileAsData (fontData))
    {
        std::fprintf (stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    if (typeface == nullptr)
    {
        std::fprintf (stderr, "%s is not a font\n", argv[1]);
        return 1;
    }

    // The last argument clears the pixels, which is what makes the background transparent.
    juce::Image image (juce::Image::ARGB, logoWidth, logoHeight, true);
    {
        juce::Graphics g (image);
        drawBadge (g, { 22.0f, 26.0f, 148.0f, 148.0f });
        drawWordmark (g, juce::Font (typeface).withHeight (92.0f), { 192.0f, 58.0f, 290.0f, 72.0f });
    }

    const juce::File out (argv[2]);
    // A JUCE file stream opens an existing file at its end, so without the delete a new image
    // would be appended to the old one.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
