/*
 * Draws the response display in layers from back to front: cached background, spectra and clash
 * ranges, markers, match curves, band curves, handles, and last the information box or cursor
 * readout with the legend. Band curves are held in dB at points spread evenly over the log
 * frequency axis, so series filters combine by plain addition. getBandCurve keeps one curve per
 * band and recomputes it only when something that shapes it has changed; the background image is
 * kept on the same principle. The hover, drag and selection members read here decide what is
 * highlighted, and paint leaves them unchanged.
 */
#include "editor/FerrinScreen.h"

#include "editor/EditorHelpers.h"
#include "editor/MatchPanel.h"
#include "editor/NoteNames.h"
#include "engine/FilterDesign.h"
#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"
#include "processor/FerrinProcessor.h"

#include <cmath>

namespace
{
constexpr juce::uint32 darkNavy = 0xff0b0f16;
constexpr juce::uint32 soloRingColour = 0xffffb547;

// drawLegendItem picks its swatch by these kinds, and a value it doesn't know gets the input
// colour.
constexpr int legendKindInput = 0;
constexpr int legendKindOutput = 1;
constexpr int legendKindCompare = 2;

constexpr float minorGridFrequencies[] = { 30, 40, 60, 70, 80, 90, 300, 400, 600,
                                           700, 800, 900, 3000, 4000, 6000, 7000, 8000, 9000 };
constexpr float majorGridFrequencies[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
// Paired by index with majorGridFrequencies. paintBackground walks both by the length of the
// frequency array, so the two must keep the same order and length.
const char* const majorGridLabels[] = { "50", "100", "200", "500", "1K", "2K", "5K", "10K" };

juce::Colour inputFillColour (bool light) { return juce::Colour (light ? 0x22303a50u : 0x40000000u); }
juce::Colour inputLineColour (bool light) { return juce::Colour (light ? 0xff9ea6b8u : 0xff3a4458u); }
juce::Colour inputSwatchColour (bool light) { return juce::Colour (light ? 0xff9ea6b8u : 0xff4c5568u); }
juce::Colour outputTopColour (bool light) { return juce::Colour (0xff1b8fb3u).withAlpha (light ? 0.28f : 0.45f); }
juce::Colour sumCurveColour (bool light) { return juce::Colour (light ? 0xff121826u : 0xffffffffu); }

// Capped at 255 before the cast, which would otherwise wrap: alpha 200 times 1.6 is 320 and
// becomes 255. The cast also picks the withAlpha overload that takes 0 to 255 rather than 0 to 1.
juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * factor)));
}

// The floor of 1.0e-6 makes -120 dB the lowest result, so a magnitude of zero doesn't turn into
// minus infinity and spoil the sums and paths built from it.
float toDb (float magnitude)
{
    return 20.0f * std::log10 (juce::jmax (magnitude, 1.0e-6f));
}

/** The band's response in dB at n + 1 points evenly spread over the log axis (point i at
    20 * 1000^(i / n) Hz). Designs the sections once rather than per point; the product of the
    section magnitudes is exactly what bandMagnitude computes. */
void bandResponseDb (ferrin::BandSettings band, double sampleRate, int n, float gainDb, std::vector<float>& out)
{
    // band is a copy, so marking it active leaves the caller's settings alone.
    band.active = true;
    // n counts intervals, not points, so n = 300 gives 301 values, and n = 0 still gives one, at
    // 20 Hz.
    out.resize ((size_t) n + 1);

    ferrin::SectionCoefficients sections[ferrin::maxSectionsPerBand];
    // The count must not exceed maxSectionsPerBand, the fixed size of the array filled below.
    const int count = ferrin::sectionCount (band);

    for (int j = 0; j < count; ++j)
        sections[j] = ferrin::designBandSection (band, sampleRate, j, gainDb);

    // The tangent below grows without bound at half the sample rate, so frequencies stop just
    // short of it. At 32 kHz the limit is 15996.8 Hz, and points beyond it repeat the value found
    // there.
    const auto nyquistLimit = (float) (0.4999 * sampleRate);

    for (int i = 0; i <= n; ++i)
    {
        const auto f = juce::jmin (20.0f * std::pow (1000.0f, n > 0 ? (float) i / (float) n : 0.0f), nyquistLimit);
        // The tangent depends only on frequency and sample rate, so it is computed once per point
        // and shared by the band's sections.
        const auto t = (float) std::tan ((double) f * juce::MathConstants<double>::pi / sampleRate);
        float magnitude = 1.0f;

        for (int j = 0; j < count; ++j)
            magnitude *= ferrin::sectionMagnitude (sections[j], t);

        out[(size_t) i] = toDb (magnitude);
    }
}

bool hasSlope (int type)
{
    return type != ferrin::bandTypeBell && type != ferrin::bandTypeNotch;
}

bool isShelf (int type)
{
    return type == ferrin::bandTypeLowShelf || type == ferrin::bandTypeHighShelf || type == ferrin::bandTypeTiltShelf;
}

juce::String placementName (int placement)
{
    // Indexed by the placement number, so the order here and in placementLetter must follow the
    // placement constants. Numbers outside 0 to 4 fall to the nearest end instead of reading past
    // the table.
    static const char* const names[] = { "STEREO", "LEFT", "RIGHT", "MID", "SIDE" };
    return names[juce::jlimit (0, 4, placement)];
}

juce::String placementLetter (int placement)
{
    static const char* const letters[] = { "", "L", "R", "M", "S" };
    return letters[juce::jlimit (0, 4, placement)];
}

juce::String dbLabel (int p)
{
    if (p > 0)
        return "+" + juce::String (p);

    // Negative values get the true minus sign, U+2212, in place of the hyphen that String would
    // write.
    if (p < 0)
        return juce::String::charToString ((juce::juce_wchar) 0x2212) + juce::String (-p);

    return "0";
}

// Leaves one pixel free on each side for the border. On a tiny component the size stops at zero
// instead of turning negative.
juce::Rectangle<float> insideBorder (float w, float h)
{
    return { 1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f) };
}

juce::Rectangle<float> circleAt (float x, float y, float diameter)
{
    return { x - diameter * 0.5f, y - diameter * 0.5f, diameter, diameter };
}
} // namespace

//==============================================================================
float FerrinScreen::drawnGain (int band) const
{
    // The gain the curve is drawn with right now: the set gain times the global scale, plus the
    // share of the dynamic range in use. At full scale, 4 dB with a range of -6 dB and an amount
    // of 0.5 is drawn at 1 dB.
    const auto scale = rawValue ("scale") / 100.0f;
    auto gain = scale * bandValue (band, "gain");

    // The band index is checked before it is used on the meter array. A relaxed load is enough
    // because the amount is a lone value read for display and orders no other data.
    if (band >= 0 && band < ferrin::numBands && bandValue (band, "dyn") > 0.5f
        && ferrin::isDynamicCapableType (juce::roundToInt (bandValue (band, "type"))))
        gain += processor.engine.meters.bandDynamicAmount[(size_t) band].load (std::memory_order_relaxed)
                * bandValue (band, "drng");

    return gain;
}

// Returns a reference into the cache, whose contents change when a later call for the same band
// recomputes them. An index outside the list gets a shared empty vector, so callers must allow for
// a curve with no points.
const std::vector<float>& FerrinScreen::getBandCurve (int band)
{
    if (band < 0 || band >= (int) bandViews.size())
    {
        static const std::vector<float> none;
        return none;
    }

    auto& view = bandViews[(size_t) band];
    const auto v = getBandView (band);
    const auto d = drawnGain (band);
    // One point for every three pixels. paint uses the same division for its sum, so the points of
    // both line up.
    const auto n = getWidth() / 3;
    const auto sr = processor.engine.getSampleRate();

    // The gain is compared with a tolerance of 0.01 dB, so tiny meter movements don't force a new
    // design. It is held against the gain of the last computed curve, not of the last call, so
    // slow drift can't add up unnoticed. A setting that comes to shape the response must be added
    // here.
    const bool reusable = view.valid && view.pointCount == n && view.sampleRate == sr
                          && view.settings.type == v.type && view.settings.slopeIndex == v.slopeIndex
                          && view.settings.frequencyHz == v.frequencyHz && view.settings.q == v.q
                          && std::abs (view.drawnGainDb - d) < 0.01f;

    if (! reusable)
    {
        view.settings = v;
        view.drawnGainDb = d;
        view.sampleRate = sr;
        view.pointCount = n;
        view.valid = true;
        bandResponseDb (v, sr, n, d, view.curveDb);
    }

    return view.curveDb;
}

// The open path serves for stroking and the closed one for filling: stroking the closed path would
// also outline the sides and bottom. An empty spectrum gives an empty path.
juce::Path FerrinScreen::makeSpectrumPath (const std::vector<float>& spectrum, bool closeToBottom) const
{
    juce::Path path;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (spectrum.empty())
        return path;

    // A path stores three floats for each line point, its marker and two coordinates; the extra 12
    // leave room for the closing corners.
    path.preallocateSpace ((int) spectrum.size() * 3 + 12);

    for (size_t i = 0; i < spectrum.size(); ++i)
    {
        // Entries are two pixels apart and held to the width, so on a width of 301 entry 151 lands
        // at 301 rather than 302.
        const auto x = juce::jmin (2.0f * (float) i, w);
        const auto y = levelToY (spectrum[i]);

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    if (closeToBottom)
    {
        path.lineTo (w, h);
        path.lineTo (0.0f, h);
        path.closeSubPath();
    }

    return path;
}

void FerrinScreen::drawLegendItem (juce::Graphics& g, const juce::String& caption, int kind, float& legendX) const
{
    const auto light = vek::isLightTheme.load();
    const juce::Rectangle<float> swatch (legendX, 18.0f, 10.0f, 10.0f);

    if (kind == legendKindOutput)
        g.setGradientFill (juce::ColourGradient (vek::accentColours().first, legendX, 18.0f,
                                                 vek::accentColours().second, legendX + 10.0f, 28.0f, false));
    else if (kind == legendKindCompare)
        g.setColour (juce::Colour (compareColour));
    else
        g.setColour (inputSwatchColour (light));

    g.fillRoundedRectangle (swatch, 3.0f);

    g.setColour (vek::currentPalette().textDim);
    const auto width = vek::drawTrackedText (g, caption, { legendX + 16.0f, 16.0f, 200.0f, 14.0f }, vek::kitFont (10.0f, 2),
                                             2.2f, juce::Justification::centredLeft);
    // legendX is both input and output: it moves past the swatch and its gap (16), the caption and
    // the space before the next item (18). A caption 40 wide starting at 16 puts the next item at
    // 90.
    legendX += width + 16.0f + 18.0f;
}

//==============================================================================
void FerrinScreen::paintBackground (juce::Graphics& g) const
{
    // Draws only what depends on size, display range and theme, because the result is cached by
    // drawBackground. Anything that changes with the bands or the signal belongs in paint.
    const auto& palette = vek::currentPalette();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto r = (float) displayRange;
    const auto regular10 = vek::kitFont (10.0f, 0);

    vek::drawScreenPanel (g, { 0.0f, 0.0f, w, h }, 12.0f);

    g.setColour (palette.grid);
    for (auto f : minorGridFrequencies)
        g.fillRect (juce::Rectangle<float> (frequencyToX (f), 0.0f, 1.0f, h));

    g.setColour (scaledAlpha (palette.grid, 1.6f));
    for (auto f : majorGridFrequencies)
        g.fillRect (juce::Rectangle<float> (frequencyToX (f), 0.0f, 1.4f, h));

    // Small ranges get a finer grid: a range of 6 draws lines at 3 and 6 dB on both sides of zero,
    // a range of 12 at 6 and 12.
    const auto step = r < 7.0f ? 3.0f : 6.0f;

    g.setColour (palette.grid);
    // The extra 0.01 keeps the outermost line should repeated float addition end slightly above r.
    for (auto k = step; k <= r + 0.01f; k += step)
    {
        g.fillRect (juce::Rectangle<float> (0.0f, gainToY (k), w, 1.0f));
        g.fillRect (juce::Rectangle<float> (0.0f, gainToY (-k), w, 1.0f));
    }

    g.setColour (scaledAlpha (palette.grid, 2.0f));
    g.fillRect (juce::Rectangle<float> (0.0f, gainToY (0.0f), w, 1.2f));

    g.setColour (palette.textDim);
    for (size_t i = 0; i < std::size (majorGridFrequencies); ++i)
        vek::drawTrackedText (g, majorGridLabels[i], { frequencyToX (majorGridFrequencies[i]) + 4.0f, h - 22.0f, 40.0f, 14.0f },
                              regular10, 1.5f, juce::Justification::centredLeft);

    g.setFont (regular10);
    // Labels count up from -r while the lines count outwards from zero, so they meet only when the
    // range is a multiple of the step, as 12 is of 6.
    for (auto p = -r; p <= r + 0.01f; p += step)
        g.drawText (dbLabel (juce::roundToInt (p)), juce::Rectangle<float> (w - 40.0f, gainToY (p) - 15.0f, 32.0f, 12.0f),
                    juce::Justification::centredRight, true);
}

void FerrinScreen::drawBackground (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The scales below divide by width and height, so an empty component stops here.
    if (w <= 0 || h <= 0)
        return;

    // The cache has the device's pixels, so at any editor scale it is copied, not resampled.
    const auto scale = juce::jlimit (0.1f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // A width of 900 at scale 1.5 needs 1350 pixels. The lower limit of 1 keeps a very small
    // component from asking for an empty image.
    const auto pixelWidth = juce::jmax (1, juce::roundToInt ((float) w * scale));
    const auto pixelHeight = juce::jmax (1, juce::roundToInt ((float) h * scale));
    const auto light = vek::isLightTheme.load();

    // The list of what makes the cached image stale. Whatever else paintBackground comes to read
    // must be compared here too, or the old picture stays on screen.
    if (backgroundCache.getWidth() != pixelWidth || backgroundCache.getHeight() != pixelHeight
        || backgroundRange != displayRange || backgroundLight != light
        || backgroundHasBackdrop != (paintBackdrop != nullptr))
    {
        backgroundHasBackdrop = paintBackdrop != nullptr;
        backgroundCache = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true);
        backgroundRange = displayRange;
        backgroundLight = light;

        {
            // The inner block ends the life of this Graphics before the image is converted, so its
            // drawing is finished by then.
            juce::Graphics cacheGraphics (backgroundCache);
            // Uses the rounded pixel size instead of scale itself, so the drawing fills the image
            // exactly: 101 wide at 1.25 becomes 126 pixels, a factor of about 1.2475.
            cacheGraphics.addTransform (juce::AffineTransform::scale ((float) pixelWidth / (float) w, (float) pixelHeight / (float) h));
            if (paintBackdrop)
                paintBackdrop (cacheGraphics);
            paintBackground (cacheGraphics);
        }

        // With what lies beneath the corners in it, every pixel is opaque: a copy without alpha is put
        // down without blending, most of this copy's cost at every tick while the spectra move.
        if (paintBackdrop)
            backgroundCache = backgroundCache.convertedToFormat (juce::Image::RGB);
    }

    // One cache pixel per device pixel: at a whole-pixel offset this is a plain copy; at a fractional
    // one (a scaled editor) the nearest pixel is taken, as a smoothing resample would cost more than
    // drawing the panel afresh.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale ((float) w / (float) pixelWidth, (float) h / (float) pixelHeight));
}

//==============================================================================
void FerrinScreen::paint (juce::Graphics& g)
{
    // Records which state this paint is about to show, before any of it is drawn.
    shownDigest = shownStateDigest();
    shownDigestKnown = true;

    const auto& palette = vek::currentPalette();
    const auto light = vek::isLightTheme.load();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto r = (float) displayRange;

    drawBackground (g);

    // Spectra and compare, kept inside the panel border.
    {
        juce::Graphics::ScopedSaveState clipState (g);
        // The clip lasts to the end of this block, so the resonance markers and the layers after
        // them are drawn without it.
        g.reduceClipRegion (insideBorder (w, h).toNearestInt());

        if (analyser.hasReceivedData() && ! outputSpectrum.empty())
        {
            g.setColour (inputFillColour (light));
            g.fillPath (makeSpectrumPath (inputSpectrum, true));
            g.setColour (inputLineColour (light));
            g.strokePath (makeSpectrumPath (inputSpectrum, false), juce::PathStrokeType (1.0f));

            g.setGradientFill (juce::ColourGradient (outputTopColour (light), 0.0f, 44.0f,
                                                     vek::accentColours().second.withAlpha (0.05f), 0.0f, h, false));
            g.fillPath (makeSpectrumPath (outputSpectrum, true));

            if (grabFrozen)
            {
                g.setColour (palette.text.withAlpha (0.55f));
                g.strokePath (makeSpectrumPath (frozenSpectrum, false), juce::PathStrokeType (1.3f));
            }
        }

        if (! compareSpectrum.empty())
        {
            // The hover index was set at an earlier mouse move, so it is checked against the
            // current ranges before use.
            const bool hoverValid = hoveredClash >= 0 && (size_t) hoveredClash < clashRanges.size();
            const auto hoveredLow = hoverValid ? clashRanges[(size_t) hoveredClash].first : 0.0f;

            for (const auto& [lo, hi] : clashRanges)
            {
                const auto x0 = frequencyToX (lo);
                const auto x1 = frequencyToX (hi);
                // The hovered range is recognised by its lower edge, to within 0.01 Hz, rather
                // than by its position in the list.
                const bool hovered = hoverValid && std::abs (lo - hoveredLow) <= 0.01f;

                // The tint is strongest from 70 pixels above the bottom downwards and fades out
                // towards y = 60, which leaves the curves higher up readable.
                g.setGradientFill (juce::ColourGradient (juce::Colour (clashColour).withAlpha (hovered ? 0.38f : 0.22f), 0.0f,
                                                         h - 70.0f, juce::Colour (clashColour).withAlpha (0.0f), 0.0f, 60.0f, false));
                g.fillRect (juce::Rectangle<float> (x0, 46.0f, x1 - x0, h - 46.0f));

                g.setColour (juce::Colour (clashColour).withAlpha (0.9f));
                g.fillRect (juce::Rectangle<float> (x0, h - 30.0f, x1 - x0, 3.0f));

                g.setColour (juce::Colour (clashColour));
                g.setFont (vek::kitFont (9.0f, 2));
                // A narrow range still gets 40 pixels for its caption, which then runs on past the
                // right edge of the range.
                g.drawText ("CLASH", juce::Rectangle<float> (x0, h - 44.0f, juce::jmax (x1 - x0, 40.0f), 12.0f),
                            juce::Justification::centred, true);
            }

            g.setColour (juce::Colour (compareColour).withAlpha (0.9f));
            g.strokePath (makeSpectrumPath (compareSpectrum, false), juce::PathStrokeType (1.4f));
        }
    }

    // Resonance markers.
    for (size_t j = 0; j < resonances.size(); ++j)
    {
        const auto x = frequencyToX (resonances[j]);
        const auto clash = juce::Colour (clashColour);

        g.setGradientFill (juce::ColourGradient (clash.withAlpha ((int) j == hoveredResonance ? 0.45f : 0.25f), x, 64.0f,
                                                 clash.withAlpha (0.0f), x + 9.0f, 64.0f, true));
        g.fillRect (juce::Rectangle<float> (x - 9.0f, 64.0f, 18.0f, h - 94.0f));

        // The label and triangle lie between y 42 and 66, inside the top 84 pixels where
        // updateHover accepts the marker.
        juce::Path triangle;
        triangle.addTriangle (x - 6.0f, 56.0f, x + 6.0f, 56.0f, x, 66.0f);
        g.setColour (clash);
        g.fillPath (triangle);

        g.setColour (palette.text);
        g.setFont (vek::kitFont (9.5f, 2));
        g.drawText (formatFrequencyShort (resonances[j]), juce::Rectangle<float> (x - 30.0f, 42.0f, 60.0f, 12.0f),
                    juce::Justification::centred, true);
    }

    // GRAB points on the frozen spectrum.
    if (grabFrozen && ! grabPoints.empty())
    {
        const auto accent = vek::accentColours().first;

        for (size_t j = 0; j < grabPoints.size(); ++j)
        {
            const auto i = grabPoints[j];

            // The same index test as in updateHover, so a point that can't be drawn can't be
            // hovered either.
            if (i < 0 || (size_t) i >= frozenSpectrum.size())
                continue;

            const auto x = 2.0f * (float) i;
            const auto y = levelToY (frozenSpectrum[(size_t) i]);
            const bool hovered = (int) j == hoveredGrabPoint;

            g.setColour (accent.withAlpha (hovered ? 0.35f : 0.15f));
            g.fillEllipse (circleAt (x, y, hovered ? 22.0f : 14.0f));

            g.setColour (hovered ? accent : palette.text.withAlpha (0.7f));
            g.drawEllipse (circleAt (x, y, 8.0f), 1.4f);

            if (hovered)
            {
                // Uses the same mapping as the grab branch of mouseDown, so the label names the
                // frequency the new band will get when the point is pressed.
                const auto f = w > 0.0f ? 20.0f * std::pow (1000.0f, x / w) : 20.0f;
                g.setColour (palette.text);
                g.setFont (vek::kitFont (10.0f, 2));
                g.drawText (formatFrequencyShort (f) + "  " + frequencyToNoteName (f, false),
                            juce::Rectangle<float> (x - 50.0f, y - 26.0f, 100.0f, 12.0f), juce::Justification::centred, true);
            }
        }
    }

    // EQ MATCH target and proposals.
    if (matchPanel != nullptr && matchPanel->isVisible() && ! matchPanel->targetCurve.empty())
    {
        const auto& target = matchPanel->targetCurve;
        const auto& frequencies = matchPanel->displayFrequencies;
        // Walks only as far as the shorter list, so a target and its frequencies of unequal length
        // can't be read past their ends.
        const auto count = juce::jmin (target.size(), frequencies.size());

        juce::Path targetPath;
        for (size_t j = 0; j < count; ++j)
        {
            // Held to a little more than the display range, 13.2 dB for a range of 12, so an
            // extreme value bends the line out of the grid without sending it far away.
            const juce::Point<float> point (frequencyToX (frequencies[j]), gainToY (juce::jlimit (-1.1f * r, 1.1f * r, target[j])));

            if (j == 0)
                targetPath.startNewSubPath (point);
            else
                targetPath.lineTo (point);
        }

        juce::Path dashed;
        const float dashes[] = { 4.0f, 4.0f };
        // createDashedStroke returns the outlines of the dashes, not their centre line, which is
        // why the result is filled and not stroked.
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, targetPath, dashes, 2);
        g.setColour (juce::Colour (matchCurveColour).withAlpha (0.55f));
        g.fillPath (dashed);

        if (! matchPanel->proposals.empty())
        {
            // One point for every four pixels, so a width of 900 gives 225 intervals and 226
            // points.
            const auto n = (int) (w * 0.25f);
            const auto sr = processor.engine.getSampleRate();
            std::vector<float> sum ((size_t) n + 1, 0.0f), response;

            for (const auto& proposal : matchPanel->proposals)
            {
                ferrin::BandSettings band;
                band.active = true;
                band.type = proposal.type;
                band.frequencyHz = proposal.frequencyHz;
                band.q = proposal.q;
                // The gain goes in as its own argument, so band.gainDb is not set here. response
                // is reused for each proposal, which saves an allocation per round.
                bandResponseDb (band, sr, n, proposal.gainDb, response);

                for (size_t k = 0; k < sum.size(); ++k)
                    sum[k] += response[k];
            }

            juce::Path proposalPath;
            for (int k = 0; k <= n; ++k)
            {
                const juce::Point<float> point (n > 0 ? (float) k * w / (float) n : 0.0f,
                                                gainToY (juce::jlimit (-1.1f * r, 1.1f * r, sum[(size_t) k])));
                if (k == 0)
                    proposalPath.startNewSubPath (point);
                else
                    proposalPath.lineTo (point);
            }

            g.setColour (juce::Colour (matchCurveColour));
            g.strokePath (proposalPath, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    // The summed curve of every band that is heard.
    const auto n = getWidth() / 3;
    // Starts at 0 dB throughout, so with no audible band the sum is drawn as a flat line. The
    // length matches the curves from getBandCurve.
    std::vector<float> sum ((size_t) n + 1, 0.0f);
    int bandsOn = 0;

    for (int b = 0; b < ferrin::numBands; ++b)
    {
        if (! isBandOn (b))
            continue;

        // Counted before the bypass test, because a bypassed band still exists and must keep the
        // first-use hint away.
        ++bandsOn;

        if (bandValue (b, "byp") > 0.5f)
            continue;

        const auto& curve = getBandCurve (b);
        // Adding decibels stands for multiplying the magnitudes: bands at +6 and -2 dB at the same
        // point give +4. The second bound covers a curve shorter than the sum.
        for (size_t i = 0; i < sum.size() && i < curve.size(); ++i)
            sum[i] += curve[i];
    }

    // On a component less than three pixels wide n is zero; the test then returns 0 instead of
    // dividing by it.
    auto pointX = [n, w] (int i) { return n > 0 ? (float) i * w / (float) n : 0.0f; };

    // The focus band: its own area, and the range its dynamics can reach.
    const auto focus = dragBand >= 0 ? dragBand : selectedBand;

    // A dragged band takes the focus ahead of the selected one. The tests reject -1 and also a
    // band that was switched off while it held the focus.
    if (focus >= 0 && focus < ferrin::numBands && isBandOn (focus))
    {
        const auto v = getBandView (focus);
        const auto colour = bandColour (focus);
        const auto scale = rawValue ("scale") / 100.0f;
        const auto range = bandValue (focus, "drng");
        const bool gainType = ferrin::isDynamicCapableType (v.type);

        // A range of 0.05 dB or less would show as a bare sliver, so nothing is drawn for it.
        if (v.dynamic && gainType && std::abs (range) > 0.05f)
        {
            const auto sr = processor.engine.getSampleRate();
            std::vector<float> staticCurve, reducedCurve;
            // These two curves are computed afresh at each paint, as the cache keeps only the
            // curve for the gain drawn at the moment.
            bandResponseDb (v, sr, n, v.gainDb * scale, staticCurve);
            bandResponseDb (v, sr, n, (v.gainDb + range) * scale, reducedCurve);
            auto clampY = [this, r] (float db) { return gainToY (juce::jlimit (-r - 3.0f, r + 3.0f, db)); };

            juce::Path area;
            // Runs forward along the static curve and back along the reduced one, so the closed
            // shape covers just the space between them.
            area.startNewSubPath (pointX (0), clampY (staticCurve[0]));
            for (int i = 1; i <= n; ++i)
                area.lineTo (pointX (i), clampY (staticCurve[(size_t) i]));
            for (int i = n; i >= 0; --i)
                area.lineTo (pointX (i), clampY (reducedCurve[(size_t) i]));
            area.closeSubPath();

            g.setColour (colour.withAlpha (0.13f));
            g.fillPath (area);

            // Where the reduced curve is flat the edge says nothing, so it breaks there.
            juce::Path edge;
            bool drawing = false;
            for (int i = 0; i <= n; ++i)
            {
                const auto db = reducedCurve[(size_t) i];

                if (std::abs (db) <= 0.08f)
                {
                    drawing = false;
                    continue;
                }

                // After a flat stretch the flag is down, so the next point opens a new subpath and
                // no line bridges the gap.
                if (drawing)
                    edge.lineTo (pointX (i), clampY (db));
                else
                    edge.startNewSubPath (pointX (i), clampY (db));

                drawing = true;
            }

            juce::Path dashedEdge;
            const float dashes[] = { 3.0f, 3.0f };
            juce::PathStrokeType (1.0f).createDashedStroke (dashedEdge, edge, dashes, 2);
            g.setColour (colour.withAlpha (0.55f));
            g.fillPath (dashedEdge);
        }

        const auto& curve = getBandCurve (focus);
        juce::Path bandArea;
        // Starts and ends on the 0 dB line, so the fill lies between that line and the curve,
        // above it for a boost and below it for a cut. A bypassed band is filled as well, although
        // it is left out of the sum.
        bandArea.startNewSubPath (0.0f, gainToY (0.0f));
        for (int i = 0; i <= n && (size_t) i < curve.size(); ++i)
            bandArea.lineTo (pointX (i), gainToY (juce::jlimit (-1.15f * r, r + 3.0f, curve[(size_t) i])));
        bandArea.lineTo (w, gainToY (0.0f));
        bandArea.closeSubPath();

        g.setColour (colour.withAlpha (gainType ? 0.2f : 0.1f));
        g.fillPath (bandArea);
    }

    // The sum curve with its glow.
    {
        juce::Graphics::ScopedSaveState clipState (g);
        g.reduceClipRegion (insideBorder (w, h).toNearestInt());

        juce::Path sumPath;
        sumPath.preallocateSpace (3 * n + 6);
        for (int i = 0; i <= n; ++i)
        {
            const juce::Point<float> point (pointX (i), gainToY (juce::jlimit (-1.15f * r - 3.0f, 1.15f * r + 3.0f, sum[(size_t) i])));

            if (i == 0)
                sumPath.startNewSubPath (point);
            else
                sumPath.lineTo (point);
        }

        const auto colour = sumCurveColour (light);
        // The glow is the same path stroked first, wide and faint; the solid line then covers its
        // middle.
        g.setColour (colour.withAlpha (0.18f));
        g.strokePath (sumPath, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour);
        g.strokePath (sumPath, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Handles.
    const auto boldTypeface = vek::SharedGfx::getInstance() != nullptr ? vek::SharedGfx::getInstance()->boldTypeface : nullptr;

    // Handles are drawn in index order, so where two overlap the higher number lies on top.
    for (int b = 0; b < ferrin::numBands; ++b)
    {
        if (! isBandOn (b))
            continue;

        const auto v = getBandView (b);
        const auto x = handleX (b);
        const auto y = handleY (b);
        const auto base = bandColour (b);
        // Bypass fades only what is drawn with c, such as the disc and badge. The selection and
        // hover rings use base and keep their strength.
        const auto c = bandValue (b, "byp") > 0.5f ? base.withAlpha (0.35f) : base;
        const bool dynamicCapable = v.dynamic && ferrin::isDynamicCapableType (v.type);
        const bool selected = b == selectedBand;
        const bool hovered = b == hoveredBand;

        if (dynamicCapable && (selected || hovered || b == dynamicsDragBand))
        {
            const auto d = dynamicsHandleY (b);
            g.setColour (base.withAlpha (0.5f));
            // The dynamics handle may lie above or below the band's own, so the smaller y is the
            // top of the stem and the height is the absolute difference.
            g.fillRect (juce::Rectangle<float> (x - 0.5f, juce::jmin (d, y), 1.0f, std::abs (d - y)));

            const auto half = b == hoveredDynamicsHandle ? 7.0f : 5.5f;
            juce::Path diamond;
            diamond.startNewSubPath (x, d - half);
            diamond.lineTo (x + half, d);
            diamond.lineTo (x, d + half);
            diamond.lineTo (x - half, d);
            diamond.closeSubPath();
            g.setColour (c);
            g.fillPath (diamond);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.strokePath (diamond, juce::PathStrokeType (1.0f));
        }

        if (selected)
        {
            g.setColour (base.withAlpha (0.18f));
            g.fillEllipse (circleAt (x, y, 52.0f));
            g.setColour (base.withAlpha (0.55f));
            g.drawEllipse (circleAt (x, y, 40.0f), 1.2f);
        }
        else if (hovered)
        {
            g.setColour (base.withAlpha (0.25f));
            g.fillEllipse (circleAt (x, y, 34.0f));
        }

        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillEllipse (circleAt (x, y + 2.0f, 24.0f));

        g.setColour (c);
        g.fillEllipse (circleAt (x, y, 22.0f));

        if (dynamicCapable)
        {
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.drawEllipse (circleAt (x, y, 27.0f), 1.0f);

            const auto amount = processor.engine.meters.bandDynamicAmount[(size_t) b].load (std::memory_order_relaxed);

            if (amount > 0.01f)
            {
                // Moves a channel two sevenths of the way towards white, so the arc stands out
                // from a disc of the same hue: 115 becomes about 155, and 255 stays as it is.
                auto lighten = [] (juce::uint8 channel) { return (juce::uint8) (255.0f - (255.0f - channel) * 0.71428573f); };
                const juce::Colour arcColour (lighten (base.getRed()), lighten (base.getGreen()), lighten (base.getBlue()), c.getAlpha());

                juce::Path arc;
                // The arc starts at the top and runs clockwise, a quarter of the circle for an
                // amount of 0.25. Amounts above 1 are held to one full turn.
                arc.addCentredArc (x, y, 15.5f, 15.5f, 0.0f, 0.0f, juce::jmin (amount, 1.0f) * juce::MathConstants<float>::twoPi, true);
                g.setColour (arcColour);
                g.strokePath (arc, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        }

        if (v.placement != ferrin::placementStereo)
        {
            const juce::Rectangle<float> badge (x + 8.0f, y - 17.0f, 13.0f, 11.0f);
            g.setColour (light ? juce::Colours::white : juce::Colour (darkNavy));
            g.fillRoundedRectangle (badge, 3.0f);
            g.setColour (c);
            g.drawRoundedRectangle (badge, 3.0f, 1.0f);
            g.setFont (vek::kitFont (8.5f, 2));
            g.drawText (placementLetter (v.placement), badge, juce::Justification::centred, true);
        }

        // Index 9 is shown as 10, so from there on two digits must fit the disc and the type is
        // smaller.
        const auto numberHeight = b < 9 ? 11.5f : 10.0f;
        g.setColour (juce::Colour (darkNavy));
        // Falls back to the kit font when the shared graphics object or its bold typeface is
        // absent.
        g.setFont (boldTypeface != nullptr ? juce::Font (boldTypeface).withHeight (numberHeight) : vek::kitFont (numberHeight, 2));
        g.drawText (juce::String (b + 1), juce::Rectangle<float> (x - 11.0f, y - 11.0f, 22.0f, 22.0f), juce::Justification::centred, false);

        if (v.solo)
        {
            g.setColour (juce::Colour (soloRingColour));
            // At 31 pixels across, the solo ring clears both the 22-pixel disc and the 27-pixel
            // ring of a dynamic band, so the two states can show together.
            g.drawEllipse (circleAt (x, y, 31.0f), 1.6f);
        }
    }

    // The information box, or else the cursor readout.
    auto infoBand = dragBand >= 0 ? dragBand : (hoveredBand >= 0 ? hoveredBand : dynamicsDragBand);

    // A dragged band comes before a hovered one, and a band whose dynamics handle is dragged comes
    // last. If the band has been switched off meanwhile, the cursor readout takes its place.
    if (infoBand >= 0 && infoBand < ferrin::numBands && isBandOn (infoBand))
        drawBandInfo (g, infoBand);
    else
        drawCursorReadout (g);

    // Legend.
    float legendX = 16.0f;
    // Each call moves legendX along, so the order of the calls is the order on screen.
    drawLegendItem (g, "INPUT", legendKindInput, legendX);
    drawLegendItem (g, "OUTPUT", legendKindOutput, legendX);
    if (! compareSpectrum.empty())
        drawLegendItem (g, comparePill.subText, legendKindCompare, legendX);

    // First-use hint.
    if (bandsOn == 0 && (matchPanel == nullptr || ! matchPanel->isVisible()))
    {
        const auto dot = dotSeparator();
        g.setColour (palette.textDim);
        vek::drawTrackedText (g, "DOUBLE-CLICK ANYWHERE TO CREATE A BAND", { 0.0f, h * 0.5f - 92.0f, w, 16.0f },
                              vek::kitFont (11.0f, 2), 3.0f, juce::Justification::centred);
        vek::drawTrackedText (g, "DRAG TO MOVE   " + dot + "   WHEEL = Q   " + dot + "   DOUBLE-CLICK A BAND TO DELETE   " + dot
                                     + "   RIGHT-CLICK = OPTIONS",
                              { 0.0f, h * 0.5f - 68.0f, w, 14.0f }, vek::kitFont (9.5f, 0), 1.6f, juce::Justification::centred);
    }
}

//==============================================================================
void FerrinScreen::drawBandInfo (juce::Graphics& g, int band)
{
    // Builds its three text lines first, because the title's measured width sets the size of the
    // box and so also the side of the handle it goes on.
    const auto& palette = vek::currentPalette();
    const auto light = vek::isLightTheme.load();
    const auto w = (float) getWidth();
    const auto v = getBandView (band);
    const auto dot = dotSeparator();
    const bool dynamicCapable = v.dynamic && ferrin::isDynamicCapableType (v.type);

    auto title = "BAND " + juce::String (band + 1) + dot + bandTypeDisplayName (v.type);
    if (v.placement != ferrin::placementStereo)
        title += dot + placementName (v.placement);
    if (dynamicCapable)
        title += dot + "DYN";

    auto values = formatFrequency (v.frequencyHz);
    // Shows the gain as set, not the value from drawnGain, so the figure holds still while the
    // dynamics move the curve.
    if (ferrin::isDynamicCapableType (v.type))
        values += "  " + formatDecibels (v.gainDb, 1);
    if (hasSlope (v.type))
    {
        // For a band pass the slope index is shown as at most 5, so a stored index of 7 reads as
        // the slope for 5.
        const auto slopeIndex = v.type == ferrin::bandTypeBandPass ? juce::jmin (v.slopeIndex, 5) : v.slopeIndex;
        values += "  " + juce::String (ferrin::slopeForIndex (slopeIndex)) + " dB/oct";
    }
    // Q is left out for shelves at 6 dB per octave: a first-order slope has no resonance to set.
    if (! (isShelf (v.type) && ferrin::slopeForIndex (v.slopeIndex) == 6))
        values += "  Q " + juce::String (v.q, 2);

    auto notes = frequencyToNoteName (v.frequencyHz, true);
    if (dynamicCapable)
    {
        notes += dot + "RANGE " + formatDecibels (v.rangeDb, 1) + dot + (v.autoThreshold ? juce::String ("AUTO") : formatDecibels (v.thresholdDb, 0));
        if (v.externalSidechain)
            notes += "  SC";
    }

    const auto titleFont = vek::kitFont (10.5f, 2);
    const auto boxWidth = juce::jmax (vek::measureTrackedText (title, titleFont, 2.0f) + 30.0f, 220.0f);
    const auto hx = handleX (band);
    const auto hy = handleY (band);
    // Goes to the right of the handle unless it would come within 46 pixels of the right edge,
    // where the decibel labels are. With a width of 900, a handle at 700 and a box of 220, the
    // right side would end at 966 with no room, so the box starts at 454.
    const auto x = hx + 26.0f + boxWidth > w - 46.0f ? hx - boxWidth - 26.0f : hx + 26.0f;
    // Normally sits above the handle, its 68 pixels of height plus a gap of 14. With the handle at
    // y 100 that would start at 18, above the limit of 46, so the box goes below it, at 118.
    const auto y = hy - 82.0f < 46.0f ? hy + 18.0f : hy - 82.0f;
    const juce::Rectangle<float> box (x, y, boxWidth, 68.0f);
    const auto colour = bandColour (band);

    // The cast selects the overload that takes alpha from 0 to 255; 0xf0 is 240, almost opaque.
    g.setColour (light ? juce::Colours::white.withAlpha (0.95f) : juce::Colour (darkNavy).withAlpha ((juce::uint8) 0xf0));
    g.fillRoundedRectangle (box, 9.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (box, 9.0f, 1.5f);

    const auto textX = x + 14.0f;
    const auto textWidth = boxWidth - 20.0f;

    g.setColour (light ? colour.interpolatedWith (juce::Colours::black, 0.35f) : colour);
    vek::drawTrackedText (g, title, { textX, y + 8.0f, textWidth, 14.0f }, titleFont, 2.0f, juce::Justification::centredLeft);

    g.setColour (palette.text);
    g.setFont (vek::kitFont (12.5f, 0));
    g.drawText (values, juce::Rectangle<float> (textX, y + 26.0f, textWidth, 18.0f), juce::Justification::centredLeft, true);

    g.setColour (palette.textDim);
    g.setFont (vek::kitFont (10.5f, 0));
    g.drawText (notes, juce::Rectangle<float> (textX, y + 46.0f, textWidth, 14.0f), juce::Justification::centredLeft, true);
}

void FerrinScreen::drawCursorReadout (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto mx = lastMousePosition.x;
    const auto my = lastMousePosition.y;

    // Gives way to a hovered band or grab point, and stays out of the legend strip at the top and
    // the frequency labels at the bottom.
    if (! mouseInside || hoveredBand >= 0 || hoveredGrabPoint >= 0 || my <= 46.0f || my >= h - 26.0f)
        return;

    if (matchPanel != nullptr && matchPanel->isVisible() && matchPanel->getBounds().toFloat().contains (lastMousePosition))
        return;

    const auto& palette = vek::currentPalette();
    const auto light = vek::isLightTheme.load();
    const auto f = xToFrequency (mx);

    g.setColour (palette.text.withAlpha (0.12f));
    g.fillRect (juce::Rectangle<float> (mx, 46.0f, 1.0f, h - 74.0f));

    const auto dot = dotSeparator();
    // The decibel figure is the height of the pointer on the gain scale, not the value of a curve
    // at that frequency.
    const auto text = formatFrequency (f) + dot + frequencyToNoteName (f, false) + dot + formatDecibels (yToGain (my), 1);
    const auto font = vek::kitFont (10.5f, 0);
    const auto boxWidth = vek::measureTrackedText (text, font, 0.5f) + 16.0f;
    // The box follows 8 pixels to the right of the pointer but stops 4 short of the right edge:
    // with a width of 900, a box of 150 and the pointer at 800 it starts at 746.
    const auto x = mx + 8.0f < 4.0f ? 4.0f : juce::jmin (w - boxWidth - 4.0f, mx + 8.0f);
    const juce::Rectangle<float> box (x, h - 50.0f, boxWidth, 18.0f);

    g.setColour (light ? juce::Colours::white.withAlpha (0.9f) : juce::Colour (darkNavy).withAlpha ((juce::uint8) 0xd0));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (palette.textDim);
    vek::drawTrackedText (g, text, box, font, 0.5f, juce::Justification::centred);
}
