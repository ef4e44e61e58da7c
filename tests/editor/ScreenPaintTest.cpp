// What the screen paints: each element found in the pixels where the drawing rules put it, by
// filling the screen's members directly and comparing with the picture without them; the per-band
// curve cache; and the pictures of a full screen.

#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"
#include "engine/FilterDesign.h"
#include "kit/DrawingHelpers.h"

#include "ScreenTestSupport.h"

namespace
{
using namespace screentest;

constexpr float w = (float) screenWidth;
constexpr float h = (float) screenHeight;

class ScreenPaint : public ScreenFixture
{
protected:
    /** Runs audio through the processor and lets the screen's analyser take it, so it has data. */
    void feedAnalyser()
    {
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);

        for (int block = 0; block < 20; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
            processor.processBlock (buffer, midi);
        }

        screen.analyser.pull (processor.engine.displayFifo);
        ASSERT_TRUE (screen.analyser.hasReceivedData());
    }

    static std::vector<float> flatSpectrum (float db) { return std::vector<float> ((size_t) screenWidth / 2 + 1, db); }

    juce::Image paintNow() { return editortest::render (screen); }

    /** Number of pixels of `colour` (within tolerance) in an area. */
    static int countColour (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area, int tolerance = 10)
    {
        area = area.getIntersection (image.getBounds());
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += colourDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
        return count;
    }

    /** Rows where a one-pixel-wide column differs from the reference picture. */
    static std::vector<int> changedRows (const juce::Image& image, const juce::Image& reference, int x, int tolerance = 20)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (colourDistance (image.getPixelAt (x, y), reference.getPixelAt (x, y)) > tolerance)
                rows.push_back (y);
        return rows;
    }
};
} // namespace

//==============================================================================
TEST_F (ScreenPaint, UsageHintShowsOnlyWithNoBandAndNoMatchPanel)
{
    const auto empty = paintNow();
    editortest::savePicture (empty, "screen-empty");

    // Text in the hint's two lines, centred: lit pixels on both sides of the middle.
    auto litIn = [] (const juce::Image& image, juce::Rectangle<int> area) {
        int lit = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                lit += image.getPixelAt (x, y).getPerceivedBrightness() > 0.3f ? 1 : 0;
        return lit;
    };
    const juce::Rectangle<int> firstLine (0, (int) (h * 0.5f - 92.0f), screenWidth, 16);
    const juce::Rectangle<int> secondLine (0, (int) (h * 0.5f - 68.0f), screenWidth, 14);
    EXPECT_GT (litIn (empty, firstLine.withWidth (screenWidth / 2)), 100);
    EXPECT_GT (litIn (empty, firstLine.withTrimmedLeft (screenWidth / 2)), 100);
    EXPECT_GT (litIn (empty, secondLine.withWidth (screenWidth / 2)), 100);
    EXPECT_GT (litIn (empty, secondLine.withTrimmedLeft (screenWidth / 2)), 100);
    // Centred: as much text left of the middle as right of it, within a glyph or two.
    const auto left = litIn (empty, firstLine.withWidth (screenWidth / 2));
    const auto right = litIn (empty, firstLine.withTrimmedLeft (screenWidth / 2));
    EXPECT_NEAR ((float) left / (float) (left + right), 0.5f, 0.06f);

    // The first band takes the hint away (its handle is placed far from the hint).
    screen.addBand (ferrin::bandTypeBell, 20000.0f, -12.0f, 1.0f, false, 0.0f);
    screen.selectedBand = -1;
    EXPECT_EQ (litIn (paintNow(), firstLine.reduced (40, 0)), 0);

    // ...and it comes back when the band goes.
    screen.removeBand (0);
    EXPECT_GT (litIn (paintNow(), firstLine), 200);

    // Opening EQ MATCH hides it too. The panel covers the right of both lines; left of it the hint
    // has ink while the panel is hidden, and none while it is open.
    const auto leftOfPanel = [&] (juce::Rectangle<int> line) { return line.withRight (screen.matchPanel->getX() - 2); };
    const auto shown = paintNow();
    ASSERT_GT (litIn (shown, leftOfPanel (firstLine)), 200);
    ASSERT_GT (litIn (shown, leftOfPanel (secondLine)), 200);
    screen.matchPanel->setVisible (true);
    const auto withPanel = paintNow();
    EXPECT_EQ (litIn (withPanel, leftOfPanel (firstLine)), 0);
    EXPECT_EQ (litIn (withPanel, leftOfPanel (secondLine)), 0);
}

TEST_F (ScreenPaint, SpectraAreDrawnOnlyOnceTheAnalyserHasData)
{
    screen.inputSpectrum = flatSpectrum (-30.0f);
    screen.outputSpectrum = flatSpectrum (-50.0f);

    // Before any audio: nothing of the spectra.
    const auto before = paintNow();
    screen.inputSpectrum.clear();
    screen.outputSpectrum.clear();
    const auto bare = paintNow();
    EXPECT_EQ (changedPixels (before, bare, { 2, 46, screenWidth - 4, screenHeight - 48 }, 2), 0);

    feedAnalyser();
    screen.inputSpectrum = flatSpectrum (-30.0f);
    screen.outputSpectrum = flatSpectrum (-50.0f);
    const auto live = paintNow();

    // In a column away from the grid: the input line at -30 dB, the input area below it, the
    // output's gradient below -50 dB and nothing above the input line.
    const int x = (int) screen.frequencyToX (150.0f);
    const auto inputY = screen.levelToY (-30.0f);
    const auto outputY = screen.levelToY (-50.0f);
    const auto rows = changedRows (live, bare, x, 6);
    ASSERT_FALSE (rows.empty());
    EXPECT_NEAR ((float) rows.front(), inputY - 1.0f, 1.5f);
    EXPECT_EQ (rows.back(), screenHeight - 2); // clipped inside the border

    const auto lineColour = juce::Colour (0xff3a4458);
    EXPECT_LE (colourDistance (live.getPixelAt (x, (int) inputY), lineColour), 40);

    // The output area adds its gradient on top of the input area, so below -50 dB it differs more.
    const auto aboveOutput = colourDistance (live.getPixelAt (x, (int) outputY - 6), bare.getPixelAt (x, (int) outputY - 6));
    const auto belowOutput = colourDistance (live.getPixelAt (x, (int) outputY + 6), bare.getPixelAt (x, (int) outputY + 6));
    EXPECT_GT (belowOutput, aboveOutput + 8);

    // While frozen, the frozen copy is drawn as a line in the text colour.
    screen.frozenSpectrum = flatSpectrum (-70.0f);
    screen.grabFrozen = true;
    const auto frozen = paintNow();
    const auto frozenY = (int) screen.levelToY (-70.0f);
    EXPECT_GT (colourDistance (frozen.getPixelAt (x, frozenY), live.getPixelAt (x, frozenY)), 60);
    EXPECT_EQ (changedPixels (frozen, live, { 2, 46, screenWidth - 4, frozenY - 4 - 46 }, 4), 0);
}

TEST_F (ScreenPaint, CompareClashResonanceAndGrabElements)
{
    feedAnalyser();
    screen.inputSpectrum = flatSpectrum (-80.0f);
    screen.outputSpectrum = flatSpectrum (-85.0f);
    const auto bare = paintNow();

    // Compare line and its legend entry with the compared instance's name.
    screen.compareSpectrum = flatSpectrum (-40.0f);
    screen.comparePill.subText = "LEAD VOX";
    const auto compared = paintNow();
    const int x = (int) screen.frequencyToX (150.0f);
    const auto compareY = (int) screen.levelToY (-40.0f);
    EXPECT_LE (colourDistance (compared.getPixelAt (x, compareY), juce::Colour (compareColour)), 40);
    // Third legend swatch: right of INPUT and OUTPUT, in the compare colour.
    EXPECT_GT (countColour (compared, juce::Colour (compareColour), { 100, 18, 200, 10 }), 40);
    EXPECT_EQ (countColour (bare, juce::Colour (compareColour), { 100, 18, 200, 10 }), 0);

    // Clash ranges: the bar along the bottom, the shading above, the hovered one stronger.
    screen.clashRanges = { { 300.0f, 600.0f }, { 3000.0f, 5000.0f } };
    screen.hoveredClash = 1;
    const auto clashed = paintNow();
    const auto x0 = screen.frequencyToX (300.0f), x1 = screen.frequencyToX (600.0f);
    const juce::Rectangle<int> bar ((int) x0 + 1, screenHeight - 30, (int) (x1 - x0) - 2, 3);
    EXPECT_GT (countColour (clashed, juce::Colour (clashColour), bar, 30), bar.getWidth() * 2);
    EXPECT_EQ (countColour (clashed, juce::Colour (clashColour), bar.translated (0, 8), 30), 0);
    const auto shadeY = screenHeight - 80;
    const auto plainShade = colourDistance (clashed.getPixelAt ((int) ((x0 + x1) * 0.5f), shadeY), compared.getPixelAt ((int) ((x0 + x1) * 0.5f), shadeY));
    const auto hx = (int) ((screen.frequencyToX (3000.0f) + screen.frequencyToX (5000.0f)) * 0.5f);
    const auto hoveredShade = colourDistance (clashed.getPixelAt (hx, shadeY), compared.getPixelAt (hx, shadeY));
    EXPECT_GT (plainShade, 4);
    EXPECT_GT (hoveredShade, plainShade);
    // Outside the ranges nothing changed.
    EXPECT_EQ (changedPixels (clashed, compared, { (int) x1 + 3, 46, 60, screenHeight - 48 }, 2), 0);
    // "CLASH" above the bar.
    EXPECT_GT (countColour (clashed, juce::Colour (clashColour), { (int) x0, screenHeight - 44, (int) (x1 - x0), 12 }, 60), 10);

    // Without a compare spectrum, clash ranges are not drawn at all.
    screen.compareSpectrum.clear();
    EXPECT_EQ (changedPixels (paintNow(), bare, { 2, 46, screenWidth - 4, screenHeight - 48 }, 2), 0);
    screen.clashRanges.clear();

    // A resonance marker: the triangle at the top, its label above, the glow just below the tip.
    screen.resonances = { 2500.0f };
    const auto marked = paintNow();
    const auto rx = (int) screen.frequencyToX (2500.0f);
    EXPECT_LE (colourDistance (marked.getPixelAt (rx, 58), juce::Colour (clashColour)), 20);
    EXPECT_GT (changedPixels (marked, bare, { rx - 30, 42, 60, 12 }), 10);
    EXPECT_GT (colourDistance (marked.getPixelAt (rx, 69), bare.getPixelAt (rx, 69)), 3);
    EXPECT_EQ (colourDistance (marked.getPixelAt (rx, 200), bare.getPixelAt (rx, 200)), 0);
    EXPECT_EQ (changedPixels (marked, bare, { rx + 32, 40, 100, screenHeight - 80 }, 2), 0);
    screen.resonances.clear();

    // GRAB points on the frozen spectrum: a ring for each, a label only on the hovered one.
    screen.grabFrozen = true;
    screen.frozenSpectrum = flatSpectrum (-60.0f);
    for (size_t i = 100; i < 110; ++i)
        screen.frozenSpectrum[i] = -30.0f;
    const auto frozenOnly = paintNow();
    screen.grabPoints = { 105 };
    screen.hoveredGrabPoint = -1;
    const auto grabbed = paintNow();
    const auto gy = (int) screen.levelToY (-30.0f);
    EXPECT_GT (changedPixels (grabbed, frozenOnly, { 210 - 8, gy - 8, 16, 16 }), 8);
    EXPECT_EQ (changedPixels (grabbed, frozenOnly, { 210 - 50, gy - 26, 100, 12 }, 4), 0);
    screen.hoveredGrabPoint = 0;
    const auto hovered = paintNow();
    EXPECT_GT (changedPixels (hovered, grabbed, { 210 - 50, gy - 26, 100, 12 }), 20);
    EXPECT_GT (countColour (hovered, vek::accentColours().first, { 210 - 5, gy - 5, 10, 10 }, 30), 4);
    // Not frozen: no points.
    screen.grabFrozen = false;
    const auto thawed = paintNow();
    EXPECT_EQ (changedPixels (thawed, bare, { 190, gy - 30, 40, 60 }, 2), 0);
}

TEST_F (ScreenPaint, MatchCurvesWhileThePanelIsOpen)
{
    auto& panel = *screen.matchPanel;
    panel.displayFrequencies.clear();
    panel.targetCurve.clear();
    for (int j = 0; j < 220; ++j)
    {
        panel.displayFrequencies.push_back (30.0f * std::pow (600.0f, (float) j / 219.0f));
        panel.targetCurve.push_back (-8.0f);
    }
    panel.proposals = { MatchBand { 0, 150.0f, 6.0f, 1.0f } };

    const auto closed = paintNow();
    panel.setVisible (true);
    const auto open = paintNow();
    editortest::savePicture (open, "screen-match-curves");

    // The dashed target at -8 dB on the left (the panel covers the right): some columns lit, some not.
    const auto targetY = (int) std::round (screen.gainToY (-8.0f));
    int litColumns = 0;
    for (int x = 300; x < 500; ++x)
        litColumns += colourDistance (open.getPixelAt (x, targetY), closed.getPixelAt (x, targetY)) > 30 ? 1 : 0;
    EXPECT_GT (litColumns, 50);
    EXPECT_LT (litColumns, 150);

    // The proposal's response is the solid curve: at 150 Hz it reaches +6 dB.
    const auto px = (int) screen.frequencyToX (150.0f);
    const auto rows = changedRows (open, closed, px, 40);
    bool onPeak = false;
    for (auto y : rows)
        onPeak = onPeak || std::abs ((float) y - screen.gainToY (6.0f)) < 1.6f;
    EXPECT_TRUE (onPeak);
    EXPECT_LE (colourDistance (open.getPixelAt (px, (int) screen.gainToY (6.0f)), juce::Colour (matchCurveColour)), 60);

    // Hidden panel: no curves.
    panel.setVisible (false);
    EXPECT_EQ (changedPixels (paintNow(), closed, { 2, 46, 600, screenHeight - 48 }, 1), 0);
}

TEST_F (ScreenPaint, FocusBandAreaAndDynamicRange)
{
    screen.displayRange = 12;
    setBand (0, { ferrin::bandTypeBell, 1000.0f, 8.0f, 1.0f, 1, 0, true, -0.04f });
    const auto unselected = paintNow();
    screen.selectedBand = 0;
    const auto selected = paintNow();

    // The band's area between the curve and the 0 dB line, in its colour.
    const auto ax = (int) screen.frequencyToX (700.0f);
    const auto midY = (int) ((screen.gainToY (0.0f) + screen.gainToY (4.0f)) * 0.5f);
    EXPECT_GT (colourDistance (selected.getPixelAt (ax, midY), unselected.getPixelAt (ax, midY)), 10);
    // ...and nothing below the 0 dB line: a range of -0.04 dB draws no range area.
    EXPECT_EQ (changedPixels (selected, unselected, { ax - 40, (int) screen.gainToY (0.0f) + 3, 80, 60 }, 2), 0);

    // A -4 dB range fills between the static and the reduced curve.
    setPlain ("b1_drng", -4.0f);
    const auto ranged = paintNow();
    // At the band frequency the static curve is at +8 dB and the reduced one at +4 dB: between them
    // the range area adds colour over the band area.
    const auto bx = (int) screen.frequencyToX (1000.0f) + 30;
    ferrin::BandSettings v = screen.getBandView (0);
    v.active = true;
    const auto staticDb = 20.0f * std::log10 (ferrin::bandMagnitude (v, 48000.0, screen.xToFrequency ((float) bx), 8.0f));
    const auto reducedDb = 20.0f * std::log10 (ferrin::bandMagnitude (v, 48000.0, screen.xToFrequency ((float) bx), 4.0f));
    const auto between = (int) screen.gainToY ((staticDb + reducedDb) * 0.5f);
    EXPECT_GT (colourDistance (ranged.getPixelAt (bx, between), selected.getPixelAt (bx, between)), 5);
    editortest::savePicture (ranged, "screen-dynamic-band");

    // Gain Scale scales the reach with the gain: at 50 % the area lies between the curves of +4 and
    // +2 dB, and none of it below the reduced one (where +4 dB with an unscaled range would reach).
    setPlain ("scale", 50.0f);
    setPlain ("b1_drng", 0.0f);
    const auto scaledFlat = paintNow();
    setPlain ("b1_drng", -4.0f);
    const auto scaledRanged = paintNow();
    const auto scaledStaticDb = 20.0f * std::log10 (ferrin::bandMagnitude (v, 48000.0, screen.xToFrequency ((float) bx), 4.0f));
    const auto scaledReducedDb = 20.0f * std::log10 (ferrin::bandMagnitude (v, 48000.0, screen.xToFrequency ((float) bx), 2.0f));
    const auto inside = (int) screen.gainToY ((scaledStaticDb + scaledReducedDb) * 0.5f);
    const auto below = (int) screen.gainToY (scaledReducedDb - (scaledStaticDb - scaledReducedDb) * 0.5f);
    EXPECT_GT (colourDistance (scaledRanged.getPixelAt (bx, inside), scaledFlat.getPixelAt (bx, inside)), 5);
    EXPECT_LE (colourDistance (scaledRanged.getPixelAt (bx, below), scaledFlat.getPixelAt (bx, below)), 2);
    setPlain ("scale", 100.0f);

    // A Low Cut's area is clamped to the bottom of the EQ area and drawn fainter.
    setBand (1, { ferrin::bandTypeLowCut, 2000.0f, 0.0f, 0.71f, 5 });
    screen.selectedBand = 1;
    const auto cut = paintNow();
    const auto cx = (int) screen.frequencyToX (60.0f);
    const auto bottom = (int) screen.gainToY (-12.0f * 1.15f);
    EXPECT_GT (changedPixels (cut, unselected, { cx, bottom - 6, 4, 4 }, 3), 0);
    EXPECT_EQ (changedPixels (cut, unselected, { cx, bottom + 4, 4, 20 }, 3), 0);
}

TEST_F (ScreenPaint, HandlesShowStateBypassBadgeSoloAndNumberSize)
{
    screen.displayRange = 12;
    setBand (0, { ferrin::bandTypeBell, 200.0f, 0.0f });
    setBand (1, { ferrin::bandTypeBell, 700.0f, 0.0f, 1.0f, 1, 3 });                      // Mid
    setBand (2, { ferrin::bandTypeBell, 2500.0f, 0.0f, 1.0f, 1, 0, false, 0.0f, true });  // bypassed
    setBand (11, { ferrin::bandTypeBell, 8000.0f, 0.0f, 1.0f, 1, 0, false, 0.0f, false, true }); // solo
    const auto image = paintNow();
    editortest::savePicture (image, "screen-handles");
    const auto y = screen.gainToY (0.0f);

    // The bypassed handle is its colour at alpha 0.35, so the opaque colour appears nowhere near it.
    EXPECT_EQ (countColour (image, bandColour (2), juce::Rectangle<float> (screen.handleX (2) - 12, y - 12, 24, 24).toNearestInt()), 0);
    EXPECT_GT (countColour (image, bandColour (0), juce::Rectangle<float> (screen.handleX (0) - 12, y - 12, 24, 24).toNearestInt()), 150);

    // Badge for Mid above right of the handle, none for Stereo.
    const juce::Rectangle<int> midBadge ((int) (screen.handleX (1) + 9), (int) (y - 16), 11, 9);
    const juce::Rectangle<int> stereoBadge ((int) (screen.handleX (0) + 9), (int) (y - 16), 11, 9);
    const auto navy = juce::Colour (0xff0b0f16);
    EXPECT_GT (countColour (image, navy, midBadge, 6), 10);
    EXPECT_GT (countColour (image, bandColour (1), midBadge, 40), 4);
    EXPECT_EQ (countColour (image, bandColour (0), stereoBadge, 40), 0);

    // The solo ring (diameter 31) around band 12.
    const auto sx = screen.handleX (11);
    EXPECT_GT (countColour (image, juce::Colour (0xffffb547), juce::Rectangle<float> (sx - 17, y - 17, 34, 34).toNearestInt(), 40), 30);
    EXPECT_LE (colourDistance (image.getPixelAt ((int) sx, (int) (y - 15.5f)), juce::Colour (0xffffb547)), 60);

    // Band numbers: navy glyphs inside the disc; two digits at the smaller size still fit.
    auto navyIn = [&] (int band) {
        // Inside the disc only, where the background is the band colour.
        return colourBounds (image, navy, juce::Rectangle<float> (screen.handleX (band) - 7, y - 7, 14, 14).toNearestInt(), 30);
    };
    const auto one = navyIn (0);
    const auto twelve = navyIn (11);
    ASSERT_FALSE (one.isEmpty());
    ASSERT_FALSE (twelve.isEmpty());
    EXPECT_GT (one.getHeight(), twelve.getHeight());
    EXPECT_GT (twelve.getWidth(), one.getWidth());
}

TEST_F (ScreenPaint, InfoBoxFlipsNearTheEdgesAndCursorReadoutOtherwise)
{
    screen.displayRange = 12;
    const auto navy = juce::Colour (0xff0b0f16);

    struct Case { const char* what; float hz; float gain; bool left; bool below; };
    const Case cases[] = {
        { "middle", 1000.0f, 0.0f, false, false },
        { "near the right edge", 15000.0f, 0.0f, true, false },
        { "near the top", 500.0f, 12.0f, false, true },
        { "top right", 15000.0f, 12.0f, true, true },
    };

    for (const auto& c : cases)
    {
        setBand (3, { ferrin::bandTypeBell, c.hz, c.gain, 1.0f });
        screen.hoveredBand = 3;
        const auto image = paintNow();
        const auto x = screen.handleX (3);
        const auto y = screen.handleY (3);
        const auto boxX = c.left ? x - 26.0f - 220.0f : x + 26.0f;
        const auto boxY = c.below ? y + 18.0f : y - 82.0f;

        // The box's outline in the band colour: its top edge and its left edge.
        const auto outline = colourBounds (image, bandColour (3), juce::Rectangle<float> (boxX - 4, boxY - 4, 228, 76).toNearestInt(), 40);
        ASSERT_FALSE (outline.isEmpty()) << c.what;
        EXPECT_NEAR ((float) outline.getX(), boxX, 2.0f) << c.what;
        EXPECT_NEAR ((float) outline.getY(), boxY, 2.0f) << c.what;
        EXPECT_NEAR ((float) outline.getWidth(), 220.0f, 3.0f) << c.what;
        EXPECT_NEAR ((float) outline.getHeight(), 68.0f, 3.0f) << c.what;
        // Filled with the dark navy of the dark theme.
        EXPECT_LE (colourDistance (image.getPixelAt ((int) boxX + 5, (int) boxY + 64), navy), 12) << c.what;
    }

    // A long title widens the box beyond 220.
    setBand (3, { ferrin::bandTypeTiltShelf, 1000.0f, 0.0f, 1.0f, 1, 2, true, -6.0f });
    const auto wide = paintNow();
    const auto outline = colourBounds (wide, bandColour (3), juce::Rectangle<float> (screen.handleX (3) + 20, screen.handleY (3) - 90, 420, 90).toNearestInt(), 40);
    EXPECT_GT (outline.getWidth(), 230);

    // No band under the mouse: the readout box at the bottom follows the mouse.
    screen.hoveredBand = -1;
    screen.mouseInside = true;
    screen.lastMousePosition = { 400.0f, 200.0f };
    const auto readout = paintNow();
    screen.mouseInside = false;
    const auto noReadout = paintNow();
    EXPECT_GT (changedPixels (readout, noReadout, { 408, screenHeight - 50, 60, 18 }), 30);
    EXPECT_GT (colourDistance (readout.getPixelAt (400, 120), noReadout.getPixelAt (400, 120)), 2);
    EXPECT_EQ (changedPixels (readout, noReadout, { 0, 0, 390, screenHeight }, 1), 0);

    // Not in the top strip, nor in the bottom 26 px.
    screen.mouseInside = true;
    screen.lastMousePosition = { 400.0f, 40.0f };
    EXPECT_EQ (changedPixels (paintNow(), noReadout, { 0, 0, screenWidth, screenHeight }, 1), 0);
    screen.lastMousePosition = { 400.0f, h - 20.0f };
    EXPECT_EQ (changedPixels (paintNow(), noReadout, { 0, 0, screenWidth, screenHeight }, 1), 0);

    // Near the right edge the readout stays inside.
    screen.lastMousePosition = { w - 3.0f, 200.0f };
    const auto edge = paintNow();
    EXPECT_GT (changedPixels (edge, noReadout, { screenWidth - 150, screenHeight - 50, 140, 18 }), 30);
}

TEST_F (ScreenPaint, InfoBoxAndCursorReadoutSayWhatTheBandAndThePointerAre)
{
    // Written as shown, with '*' for the middle dot and '~' for the minus sign; spaces draw nothing.
    auto shown = [] (const char* text)
    {
        return visibleText (juce::String (text).replace ("*", juce::String::charToString ((juce::juce_wchar) 0x00b7))
                                               .replace ("~", juce::String::charToString ((juce::juce_wchar) 0x2212)));
    };
    auto drew = [] (const std::vector<DrawnLine>& lines, const juce::String& text)
    {
        return std::any_of (lines.begin(), lines.end(), [&] (const DrawnLine& line) { return line.text == text; });
    };

    struct Case
    {
        const char* name;
        int band;
        BandSpec spec;
        bool autoThreshold;
        float thresholdDb;
        bool sidechain;
        const char* title;
        const char* values;
        const char* notes;
        bool draggingDynamics = false;   // the box of the band whose dynamics handle is dragged, not hovered
    };
    const Case cases[] = {
        { "Bell: gain and Q with two decimals", 0, { bell, 440.0f, 3.0f, 1.414f }, true, -30.0f, false,
          "BAND 1 * BELL", "440 Hz +3.0 dB Q 1.41", "A4" },
        { "dynamic Bell: cents, range, auto threshold", 11, { bell, 1000.0f, -2.5f, 0.7f, 1, 0, true, -6.0f }, true, -30.0f, false,
          "BAND 12 * BELL * DYN", "1.00 kHz ~2.5 dB Q 0.70", "B5 +21c * RANGE ~6.0 dB * AUTO" },
        { "dynamic Bell while its dynamics handle is dragged", 11, { bell, 1000.0f, -2.5f, 0.7f, 1, 0, true, -6.0f }, true, -30.0f,
          false, "BAND 12 * BELL * DYN", "1.00 kHz ~2.5 dB Q 0.70", "B5 +21c * RANGE ~6.0 dB * AUTO", true },
        { "dynamic shelf at 6 dB/oct: no Q, threshold and SC", 2, { highShelf, 8000.0f, 2.0f, 0.71f, 0, 3, true, 3.0f }, false, -24.0f, true,
          "BAND 3 * HIGH SHELF * MID * DYN", "8.00 kHz +2.0 dB 6 dB/oct", "B8 +21c * RANGE +3.0 dB * ~24 dB SC" },
        { "Low Cut: slope and Q, no gain, never dynamic", 4, { lowCut, 82.41f, 0.0f, 0.71f, 3, 0, true, -6.0f }, true, -30.0f, false,
          "BAND 5 * LOW CUT", "82 Hz 24 dB/oct Q 0.71", "E2" },
        { "Band Pass shows at most 48 dB/oct", 7, { bandPass, 2000.0f, 0.0f, 4.5f, 7, 1 }, true, -30.0f, false,
          "BAND 8 * BAND PASS * LEFT", "2.00 kHz 48 dB/oct Q 4.50", "B6 +21c" },
        { "Notch: frequency and Q, cents below the note", 9, { notch, 12500.0f, 0.0f, 8.0f }, true, -30.0f, false,
          "BAND 10 * NOTCH", "12.5 kHz Q 8.00", "G9 -6c" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setBand (c.band, c.spec);
        setPlain (id (c.band, "dauto"), c.autoThreshold ? 1.0f : 0.0f);
        setPlain (id (c.band, "dthr"), c.thresholdDb);
        setPlain (id (c.band, "dsc"), c.sidechain ? 1.0f : 0.0f);
        screen.hoveredBand = c.draggingDynamics ? -1 : c.band;
        screen.dynamicsDragBand = c.draggingDynamics ? c.band : -1;

        const auto lines = linesDrawnBy (screen);
        EXPECT_TRUE (drew (lines, shown (c.title))) << describe (lines);
        EXPECT_TRUE (drew (lines, shown (c.values))) << describe (lines);
        EXPECT_TRUE (drew (lines, shown (c.notes))) << describe (lines);
        switchOff (c.band);
    }

    // No band under the mouse: the readout names the frequency, its note without cents, and the gain.
    screen.hoveredBand = -1;
    screen.dynamicsDragBand = -1;
    screen.mouseInside = true;
    screen.lastMousePosition = { screen.frequencyToX (450.0f), screen.gainToY (6.0f) };
    const auto lines = linesDrawnBy (screen);
    EXPECT_TRUE (drew (lines, shown ("450 Hz * A4 * +6.0 dB"))) << describe (lines);
}

TEST_F (ScreenPaint, SelectedRingDynamicsHandleAndItsArcAreDrawn)
{
    screen.displayRange = 12;
    setBand (0, { bell, 1000.0f, 0.0f, 1.0f, 1, 0, true, -9.0f });
    const auto x = screen.handleX (0), y = screen.handleY (0), d = screen.dynamicsHandleY (0);
    const auto colour = bandColour (0);
    const auto plainHandle = paintNow();
    screen.selectedBand = 0;
    const auto selected = paintNow();

    // Where the two pictures differ along a column right of the handle (clear of the 1 kHz grid line).
    auto difference = [&] (float dx, float dy) {
        const auto px = juce::roundToInt (x + dx), py = juce::roundToInt (y + dy);
        return colourDistance (selected.getPixelAt (px, py), plainHandle.getPixelAt (px, py));
    };
    auto strongestAbove = [&] (float from, float to) {
        int best = 0;
        for (auto r = from; r <= to; r += 1.0f)
            best = juce::jmax (best, difference (3.0f, -r));
        return best;
    };

    // The selected band's glow (diameter 52) and, brighter, its ring of diameter 40.
    const auto glow = strongestAbove (22.5f, 24.5f);
    EXPECT_GT (glow, 10) << "glow";
    EXPECT_GT (strongestAbove (19.0f, 21.0f), glow + 20) << "ring";
    EXPECT_EQ (difference (3.0f, -28.0f), 0) << "nothing beyond the glow";

    // The dynamics handle: a diamond in the band colour where the range takes the gain, only
    // while the band is selected (or hovered).
    const auto diamond = juce::Rectangle<float> (x - 3.0f, d - 3.0f, 6.0f, 6.0f).toNearestInt();
    EXPECT_GT (countColour (selected, colour, diamond, 30), 12);
    EXPECT_EQ (countColour (plainHandle, colour, diamond, 30), 0);

    // The arc of the dynamic amount, clockwise from 12 o'clock: half of it at 0.5.
    processor.engine.meters.bandDynamicAmount[0].store (0.5f);
    const auto working = paintNow();
    processor.engine.meters.bandDynamicAmount[0].store (0.0f);
    auto lighter = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * 5.0f / 7.0f); };
    const juce::Colour arcColour (lighter (colour.getRed()), lighter (colour.getGreen()), lighter (colour.getBlue()));
    auto arcAt = [&] (const juce::Image& image, float clockDegrees) {
        const auto a = juce::degreesToRadians (clockDegrees);
        const auto px = x + 15.5f * std::sin (a), py = y - 15.5f * std::cos (a);
        return countColour (image, arcColour, juce::Rectangle<float> (px - 1.5f, py - 1.5f, 3.0f, 3.0f).toNearestInt(), 24);
    };
    for (float degrees : { 45.0f, 135.0f })
    {
        EXPECT_GT (arcAt (working, degrees), 0) << degrees;
        EXPECT_EQ (arcAt (selected, degrees), 0) << degrees;
    }
    for (float degrees : { 225.0f, 315.0f })
        EXPECT_EQ (arcAt (working, degrees), 0) << degrees;
}

TEST_F (ScreenPaint, CurveCacheFollowsTheRules)
{
    setBand (0, { ferrin::bandTypeBell, 1000.0f, 6.0f, 1.0f });
    const auto& first = screen.getBandCurve (0);
    ASSERT_EQ (first.size(), (size_t) screenWidth / 3 + 1);

    // The curve is the band's magnitude at 20 * 1000^(i / n).
    auto v = screen.getBandView (0);
    v.active = true;
    const int n = screenWidth / 3;
    for (int i : { 0, 50, 172, 300, n })
        EXPECT_NEAR (first[(size_t) i], 20.0f * std::log10 (ferrin::bandMagnitude (v, 48000.0, 20.0f * std::pow (1000.0f, (float) i / (float) n), 6.0f)), 1.0e-3f) << i;

    // A drawn-gain change below 0.01 dB keeps the cached values; placement and solo do not matter.
    const auto before = first;
    setPlain ("scale", 100.0f * (6.0f + 0.005f) / 6.0f);
    setPlain ("b1_st", 2.0f);
    setPlain ("b1_solo", 1.0f);
    EXPECT_EQ (screen.getBandCurve (0), before);

    setPlain ("scale", 100.0f * 6.5f / 6.0f);
    EXPECT_NE (screen.getBandCurve (0), before);
    EXPECT_NEAR (screen.bandViews[0].drawnGainDb, 6.5f, 0.02f);

    // The dynamics meter moves the drawn gain of a dynamic band, not of a static one.
    setPlain ("scale", 100.0f);
    processor.engine.meters.bandDynamicAmount[0].store (0.5f);
    setPlain ("b1_drng", -4.0f);
    EXPECT_NEAR (screen.drawnGain (0), 6.0f, 1.0e-3f);
    setPlain ("b1_dyn", 1.0f);
    EXPECT_NEAR (screen.drawnGain (0), 4.0f, 1.0e-3f);
    processor.engine.meters.bandDynamicAmount[0].store (0.0f);

    // Indices that are no band give an empty curve rather than reading past the cache.
    EXPECT_TRUE (screen.getBandCurve (-1).empty());
    EXPECT_TRUE (screen.getBandCurve (24).empty());

    // A new width recomputes at the new resolution.
    screen.setSize (600, screenHeight);
    EXPECT_EQ (screen.getBandCurve (0).size(), (size_t) 600 / 3 + 1);
    EXPECT_EQ (screen.bandViews[0].pointCount, 200);
}

TEST_F (ScreenPaint, BypassedBandsAddNothingToTheSum)
{
    screen.displayRange = 12;
    setBand (0, { ferrin::bandTypeBell, 1000.0f, 10.0f, 1.0f });
    const auto heard = paintNow();
    setPlain ("b1_byp", 1.0f);
    const auto bypassed = paintNow();

    // At 2 kHz the heard curve is well above 0 dB; bypassed, the sum lies on the 0 dB line.
    const int x = (int) screen.frequencyToX (2000.0f);
    auto whiteRow = [x] (const juce::Image& image) {
        for (int y = 46; y < screenHeight - 30; ++y)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.9f)
                return y;
        return -1;
    };
    EXPECT_LT (whiteRow (heard), (int) screen.gainToY (2.0f));
    EXPECT_NEAR ((float) whiteRow (bypassed), screen.gainToY (0.0f), 2.0f);
}

TEST_F (ScreenPaint, FullScreenPictures)
{
    feedAnalyser();
    // A busy vocal chain: cuts at both ends, bells, shelves, a notch and a tilt in between.
    const int middleTypes[] = { ferrin::bandTypeBell, ferrin::bandTypeBell, ferrin::bandTypeLowShelf, ferrin::bandTypeBell,
                                ferrin::bandTypeHighShelf, ferrin::bandTypeNotch, ferrin::bandTypeBell, ferrin::bandTypeTiltShelf };
    for (int b = 0; b < 24; ++b)
    {
        const auto type = b == 0 ? (int) ferrin::bandTypeLowCut : (b == 23 ? (int) ferrin::bandTypeHighCut : middleTypes[b % 8]);
        setBand (b, { type, 30.0f * std::pow (600.0f, (float) b / 23.0f), (b % 2 == 0 ? 1.0f : -1.0f) * (float) (1 + b % 3),
                      type == ferrin::bandTypeNotch ? 6.0f : 1.0f + 0.3f * (float) (b % 4), type == 3 || type == 4 ? 3 : 1,
                      b % 5, b % 3 == 0, -6.0f, b == 9, b == 14 });
    }

    std::vector<float> in ((size_t) screenWidth / 2 + 1), out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto t = (float) i / (float) in.size();
        in[i] = -25.0f - 30.0f * t + 6.0f * std::sin (t * 40.0f);
        out[i] = in[i] - 4.0f + 3.0f * std::sin (t * 13.0f);
    }
    screen.inputSpectrum = in;
    screen.outputSpectrum = out;
    screen.selectedBand = 12;
    screen.hoveredBand = 12;
    processor.engine.meters.bandDynamicAmount[12].store (0.6f);

    for (bool light : { false, true })
    {
        vek::isLightTheme.store (light);
        editortest::savePicture (paintNow(), light ? "screen-24-bands-light" : "screen-24-bands-dark");
        editortest::savePicture (editortest::render (screen, 1.6f), light ? "screen-24-bands-light-x1.6" : "screen-24-bands-dark-x1.6");
    }
}

TEST_F (ScreenPaint, BackgroundFollowsThemeSizeAndScale)
{
    // The panel and grid are drawn once and reused; each of these must redraw them.
    const auto dark = paintNow();
    vek::isLightTheme.store (true);
    const auto light = paintNow();
    EXPECT_GT (light.getPixelAt (300, 300).getPerceivedBrightness(), 0.8f);
    EXPECT_LT (dark.getPixelAt (300, 300).getPerceivedBrightness(), 0.1f);

    // A narrower screen puts its 0 dB label at its own right edge.
    screen.setSize (600, screenHeight);
    const auto narrow = paintNow();
    const auto labelY = (int) screen.gainToY (0.0f) - 9;
    int ink = 0;
    for (int x = 600 - 20; x < 600 - 8; ++x)
        ink += narrow.getPixelAt (x, labelY).getPerceivedBrightness() < 0.75f ? 1 : 0;
    EXPECT_GT (ink, 0);

    // At 1.6 times the picture is as sharp as one drawn directly at that size: the 1 kHz line is
    // 1.4 * 1.6 px wide, not smeared over a resampled neighbourhood.
    screen.setSize (screenWidth, screenHeight);
    vek::isLightTheme.store (false);
    const auto big = editortest::render (screen, 1.6f);
    juce::Image direct (juce::Image::ARGB, big.getWidth(), big.getHeight(), true);
    {
        juce::Graphics g (direct);
        g.addTransform (juce::AffineTransform::scale (1.6f));
        vek::drawScreenPanel (g, { 0.0f, 0.0f, w, h }, 12.0f);
    }
    const int row = 150;
    const int x1k = (int) (screen.frequencyToX (1000.0f) * 1.6f);
    EXPECT_LE (colourDistance (big.getPixelAt (x1k - 6, row), direct.getPixelAt (x1k - 6, row)), 3);
}
