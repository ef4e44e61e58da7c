// The screen's one mapping from frequency, gain and level to pixels, checked against the formulas
// and against where the painted handles, curve, grid and labels actually land; the hit tests and
// the pill row.

#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"
#include "engine/FilterDesign.h"
#include "kit/SharedGfx.h"

#include "ScreenTestSupport.h"

namespace
{
using namespace screentest;

constexpr float w = (float) screenWidth;
constexpr float h = (float) screenHeight;

// The axes written out independently of the screen's code.
float expectedX (float hz) { return (std::log10 (std::max (hz, 1.0f)) - std::log10 (20.0f)) / 3.0f * w; }
// The scale runs from +1.15 r at y 50 to -1.15 r at h - 30. With r = 12 and h = 438, 0 dB gives
// 13.8 / 27.6 = 0.5 of 358 px, so y 229, and +12 dB gives about y 73.3.
float expectedGainY (float db, float r) { return (1.15f * r - db) / (2.3f * r) * (h - 80.0f) + 50.0f; }

// A cut has no gain of its own, so its handle sits on the band's own response at the cutoff
// frequency, limited to the span from -r to 0 dB.
float cutHandleDb (const BandSpec& spec, float r)
{
    ferrin::BandSettings band;
    band.active = true;
    band.type = spec.type;
    band.frequencyHz = spec.frequencyHz;
    band.q = spec.q;
    band.slopeIndex = spec.slope;
    // The floor of 1.0e-6 keeps the logarithm finite for a magnitude of zero. It corresponds to
    // -120 dB, far below the lower limit applied next.
    const auto db = 20.0f * std::log10 (std::max (ferrin::bandMagnitude (band, 48000.0, spec.frequencyHz, 0.0f), 1.0e-6f));
    return juce::jlimit (-r, 0.0f, db);
}

float expectedHandleY (const BandSpec& spec, float r)
{
    switch (spec.type)
    {
        case ferrin::bandTypeLowCut:
        case ferrin::bandTypeHighCut: return expectedGainY (cutHandleDb (spec, r), r);
        case ferrin::bandTypeNotch:
        case ferrin::bandTypeBandPass: return expectedGainY (0.0f, r);
        default: // the parameter itself stops at +-18 dB
            // The inner limit is the parameter's, the outer one the display's, and the tighter one
            // decides. A gain of -25 dB becomes -18 dB at r = 18, where 1.1 r is 19.8, but -6.6 dB
            // at r = 6.
            return expectedGainY (juce::jlimit (-1.1f * r, 1.1f * r, juce::jlimit (-18.0f, 18.0f, spec.gainDb)), r);
    }
}

class ScreenGeometry : public ScreenFixture
{
};
} // namespace

//==============================================================================
TEST_F (ScreenGeometry, AxesFollowTheFormulasAndInvert)
{
    // The axis is logarithmic, with the three decades from 20 Hz to 20 kHz filling the width.
    EXPECT_FLOAT_EQ (screen.frequencyToX (20.0f), 0.0f);
    EXPECT_NEAR (screen.frequencyToX (20000.0f), w, 1.0e-3f);
    // 632.456 Hz is the square root of 20 times 20000, the geometric mean of the two ends, so it
    // falls in the middle of a logarithmic axis.
    EXPECT_NEAR (screen.frequencyToX (632.456f), w * 0.5f, 1.0e-2f);
    // Below 1 Hz everything sits where 1 Hz does (left of the visible axis).
    EXPECT_FLOAT_EQ (screen.frequencyToX (0.0f), screen.frequencyToX (1.0f));
    EXPECT_FLOAT_EQ (screen.frequencyToX (-50.0f), screen.frequencyToX (1.0f));
    EXPECT_NEAR (screen.frequencyToX (1.0f), expectedX (1.0f), 1.0e-3f);

    // The round trip starts from pixels, so the tolerance is a tiny fraction of a pixel at any
    // frequency.
    for (float x : { 0.0f, 1.0f, 333.3f, 1035.0f, 1036.0f })
        EXPECT_NEAR (screen.frequencyToX (screen.xToFrequency (x)), x, 2.0e-3f) << x;

    for (int r : { 6, 12, 18 })
    {
        screen.displayRange = r;
        const auto rf = (float) r;
        // The top and bottom of the scale stay at fixed pixels whatever the range is; only the
        // number of decibels between them changes. At range 6 the scale ends at 6.9 dB.
        EXPECT_FLOAT_EQ (screen.gainToY (1.15f * rf), 50.0f) << r;
        EXPECT_NEAR (screen.gainToY (-1.15f * rf), h - 30.0f, 1.0e-3f) << r;
        EXPECT_NEAR (screen.gainToY (0.0f), 50.0f + (h - 80.0f) * 0.5f, 1.0e-3f) << r;

        // The values of 20 dB lie beyond the 6 and 12 dB scales. They must map outside the EQ area
        // instead of stopping at its edge, otherwise yToGain could not return the original value.
        for (float db : { -20.0f, -rf, -1.0f, 0.0f, 2.5f, rf, 20.0f })
        {
            EXPECT_NEAR (screen.gainToY (db), expectedGainY (db, rf), 1.0e-3f) << r << " " << db;
            EXPECT_NEAR (screen.yToGain (screen.gainToY (db)), db, 1.0e-4f) << r << " " << db;
        }
    }

    // Levels use their own scale, separate from the gain scale and independent of displayRange: 0
    // dB at y 44 down to -92 dB at the bottom edge, with -46 dB halfway.
    EXPECT_FLOAT_EQ (screen.levelToY (0.0f), 44.0f);
    EXPECT_FLOAT_EQ (screen.levelToY (-92.0f), h);
    EXPECT_NEAR (screen.levelToY (-46.0f), 44.0f + (h - 44.0f) * 0.5f, 1.0e-3f);
}

TEST_F (ScreenGeometry, BandViewReadsTheParameters)
{
    setBand (4, { ferrin::bandTypeTiltShelf, 3210.0f, -7.5f, 2.5f, 6, 3, true, -6.0f, true, true });
    // setBand has no fields for these five settings, so they are set one by one. Each value is
    // later expected back in the view, which shows up two fields that were swapped.
    setPlain (bandParameterId (4, "dthr"), -41.0f);
    setPlain (bandParameterId (4, "datk"), 12.0f);
    setPlain (bandParameterId (4, "drel"), 220.0f);
    setPlain (bandParameterId (4, "dauto"), 0.0f);
    setPlain (bandParameterId (4, "dsc"), 1.0f);

    const auto v = screen.getBandView (4);
    EXPECT_TRUE (v.active); // bypass is not folded in
    EXPECT_EQ (v.type, ferrin::bandTypeTiltShelf);
    EXPECT_NEAR (v.frequencyHz, 3210.0f, 0.5f);
    EXPECT_NEAR (v.gainDb, -7.5f, 0.01f);
    EXPECT_NEAR (v.q, 2.5f, 0.01f);
    EXPECT_EQ (v.slopeIndex, 6);
    EXPECT_EQ (v.placement, 3);
    EXPECT_TRUE (v.dynamic);
    EXPECT_TRUE (v.solo);
    EXPECT_NEAR (v.thresholdDb, -41.0f, 0.01f);
    EXPECT_NEAR (v.rangeDb, -6.0f, 0.01f);
    EXPECT_NEAR (v.attackMs, 12.0f, 0.01f);
    EXPECT_NEAR (v.releaseMs, 220.0f, 0.1f);
    EXPECT_FALSE (v.autoThreshold);
    EXPECT_TRUE (v.externalSidechain);
    EXPECT_TRUE (screen.isBandOn (4));
    EXPECT_FALSE (screen.isBandOn (5));

    // Unknown ids, unknown suffixes and band indices past the last band all read as 0, so callers
    // get a defined value without checking first.
    EXPECT_EQ (screen.rawValue ("no_such_parameter"), 0.0f);
    EXPECT_EQ (screen.bandValue (4, "nonsense"), 0.0f);
    EXPECT_EQ (screen.bandValue (30, "on"), 0.0f);
    // Index 4 and the id prefix "b5_" name the same band, since ids count from 1.
    EXPECT_NEAR (screen.bandValue (4, "freq"), screen.rawValue ("b5_freq"), 1.0e-6f);
}

TEST_F (ScreenGeometry, HandlesAreDrawnWhereTheMappingSays)
{
    // Band index 1 (green) alone, so its opaque colour in the picture is the handle disc.
    constexpr int band = 1;
    const auto colour = bandColour (band);
    // The placements put handles at both ends of the frequency axis, where the disc is cut off,
    // ask for gains beyond the display or parameter range, and include a very low and a high Q.
    struct Placement { float hz; float gain; float q; };
    const Placement placements[] = { { 20.0f, 18.0f, 0.71f }, { 1000.0f, -25.0f, 0.1f }, { 20000.0f, 5.0f, 0.71f },
                                     { 250.0f, 0.0f, 10.0f } };
    int checked = 0;

    for (int r : { 6, 12, 18 })
    {
        screen.displayRange = r;

        for (int type = 0; type < 8; ++type)
        {
            for (const auto& pl : placements)
            {
                const bool cut = type == ferrin::bandTypeLowCut || type == ferrin::bandTypeHighCut;
                // Cuts get slope index 3 and the other types 1. Type, gain and Q are passed for
                // every type, even where the handle ignores the gain.
                BandSpec spec { type, pl.hz, pl.gain, pl.q, cut ? 3 : 1 };
                setBand (band, spec);
                const auto trace = juce::String ("R ") + juce::String (r) + " type " + juce::String (type) + " at "
                                   + juce::String (pl.hz) + " Hz, " + juce::String (pl.gain) + " dB, Q " + juce::String (pl.q);

                const auto x = expectedX (pl.hz);
                const auto y = expectedHandleY (spec, (float) r);
                EXPECT_NEAR (screen.handleX (band), x, 0.02f) << trace;
                EXPECT_NEAR (screen.handleY (band), y, 0.02f) << trace;

                // Never outside the drawn gain span, whatever the parameter says.
                EXPECT_GE (screen.handleY (band), expectedGainY (1.1f * (float) r, (float) r) - 0.01f) << trace;
                // Pixel rows grow downwards, so the highest gain gives the smallest y. That is why
                // the upper limit is tested with GE and the lower one with LE.
                EXPECT_LE (screen.handleY (band), expectedGainY (-1.1f * (float) r, (float) r) + 0.01f) << trace;

                const auto image = editortest::render (screen);
                // The search covers only 48 by 48 px around the expected centre, which leaves the
                // 22 px disc room to be found slightly off. An empty result stops the test, since
                // its edges would mean nothing.
                const auto found = colourBounds (image, colour, juce::Rectangle<float> (x - 24.0f, y - 24.0f, 48.0f, 48.0f).toNearestInt());
                ASSERT_FALSE (found.isEmpty()) << trace;

                // The disc of diameter 22 around (x, y), cut at the picture's edges.
                EXPECT_NEAR ((float) found.getX(), std::max (0.0f, x - 11.0f), 1.6f) << trace;
                // At 20 Hz the centre is at x 0, so the visible part runs from 0 to 11 px instead
                // of -11 to 11. Only x needs this: with 1.1 r as the limit, y stays between about
                // 57.8 and 400.2, so the disc fits vertically.
                EXPECT_NEAR ((float) found.getRight(), std::min (w, x + 11.0f), 1.6f) << trace;
                EXPECT_NEAR ((float) found.getY(), y - 11.0f, 1.6f) << trace;
                EXPECT_NEAR ((float) found.getBottom(), y + 11.0f, 1.6f) << trace;
                ++checked;
            }
        }
    }

    // 96 pictures in all; the count shows that no combination was passed over.
    EXPECT_EQ (checked, 3 * 8 * 4);
}

TEST_F (ScreenGeometry, HandleEdgeCases)
{
    screen.displayRange = 12;

    // A Bell at +18 dB stops at +13.2 dB (1.1 R), below the top of the EQ area (+13.8 dB at y 50).
    setBand (0, { ferrin::bandTypeBell, 1000.0f, 18.0f });
    EXPECT_NEAR (screen.handleY (0), expectedGainY (13.2f, 12.0f), 1.0e-3f);
    EXPECT_GT (screen.handleY (0), 50.0f);

    // A 12 dB/oct cut at Q 0.71 sits on its own curve, Q times unity at the cutoff (-2.97 dB).
    setBand (0, { ferrin::bandTypeLowCut, 1000.0f, 6.0f, 0.71f, 1 });
    // Mapping the handle's y back to decibels lets the check compare with the level itself,
    // whatever the display range.
    EXPECT_NEAR (screen.yToGain (screen.handleY (0)), 20.0f * std::log10 (0.71f), 0.05f);

    // A resonant cut never rises above the 0 dB line, a very soft one never sinks below -R.
    for (int slope = 0; slope < 8; ++slope)
    {
        setBand (0, { ferrin::bandTypeHighCut, 5000.0f, 0.0f, 18.0f, slope });
        // A larger y means a lower level, so GE here says the handle is at or below the 0 dB line
        // even at the highest Q, for each of the eight slopes.
        EXPECT_GE (screen.handleY (0), screen.gainToY (0.0f) - 1.0e-3f) << slope;
        setBand (0, { ferrin::bandTypeLowCut, 5000.0f, 0.0f, 0.1f, slope });
        EXPECT_LE (screen.handleY (0), screen.gainToY (-12.0f) + 1.0e-3f) << slope;
    }

    // Notch and Band Pass ignore their gain parameter.
    for (int type : { (int) ferrin::bandTypeNotch, (int) ferrin::bandTypeBandPass })
        for (float gain : { -18.0f, 9.0f, 18.0f })
        {
            setBand (0, { type, 700.0f, gain });
            EXPECT_FLOAT_EQ (screen.handleY (0), screen.gainToY (0.0f)) << type << " " << gain;
        }

    // The dynamics handle marks gain + range, clamped like the handle.
    setBand (0, { ferrin::bandTypeBell, 1000.0f, 4.0f, 1.0f, 1, 0, true, -6.0f });
    // 4 dB of gain plus a range of -6 dB puts the handle at -2 dB, inside the limits, so no
    // clamping is involved.
    EXPECT_NEAR (screen.dynamicsHandleY (0), screen.gainToY (-2.0f), 1.0e-3f);
    setBand (0, { ferrin::bandTypeBell, 1000.0f, -10.0f, 1.0f, 1, 0, true, -24.0f });
    // -10 dB plus -24 dB would be -34 dB; the limit of 1.1 times the display range of 12 holds it
    // at -13.2 dB.
    EXPECT_NEAR (screen.dynamicsHandleY (0), screen.gainToY (-13.2f), 1.0e-3f);
}

TEST_F (ScreenGeometry, SumCurvePassesThroughTheSummedResponse)
{
    screen.displayRange = 12;
    setBand (0, { ferrin::bandTypeBell, 1000.0f, 6.0f, 1.0f });
    setBand (1, { ferrin::bandTypeLowShelf, 200.0f, -4.0f, 0.71f });
    setBand (2, { ferrin::bandTypeBell, 5000.0f, 9.0f, 1.0f, 1, 0, false, 0.0f, true }); // bypassed: not summed
    setBand (3, { ferrin::bandTypeHighCut, 12000.0f, 0.0f, 0.71f, 3 });

    const auto image = editortest::render (screen);
    // The curve has one point for every three pixels of width. Sampling at those points compares
    // the picture with computed values, not with the straight pieces drawn between them.
    const int n = screenWidth / 3;

    auto summedDb = [this] (float hz) {
        float sum = 0.0f;
        for (int b : { 0, 1, 3 })
        {
            auto v = screen.getBandView (b);
            v.active = true;
            // Bands in series multiply their magnitudes, so their decibel values add. The floor
            // keeps the logarithm finite in a deep cut.
            sum += 20.0f * std::log10 (std::max (ferrin::bandMagnitude (v, 48000.0, hz, v.gainDb), 1.0e-6f));
        }
        return sum;
    };

    // Columns at curve points, away from the handles; the line is the only near-white there.
    for (int i : { 30, 75, 130, 190, 230, 290, 310 })
    {
        const auto x = (float) i * w / (float) n;
        const auto column = (int) x;
        const auto hz = screen.xToFrequency (x);
        const auto expectedY = screen.gainToY (summedDb (hz));

        float weight = 0.0f, centre = 0.0f;
        // Starting at row 46 keeps the pill row, which ends at y 40, out of the measurement. The
        // rows below the gain scale are left out as well.
        for (int y = 46; y < screenHeight - 30; ++y)
        {
            const auto brightness = image.getPixelAt (column, y).getPerceivedBrightness();
            if (brightness > 0.6f)
            {
                weight += brightness;
                // The line is antialiased over several rows, so its position is the centre
                // weighted by brightness, with 0.5 added for the middle of a pixel. Rows 100 and
                // 101 at 0.9 and 0.7 give (90.45 + 71.05) / 1.6, about 100.94.
                centre += brightness * ((float) y + 0.5f);
            }
        }

        // Also protects the division below: without a single bright pixel the weight would be 0.
        ASSERT_GT (weight, 0.0f) << "no curve in column " << column;
        EXPECT_NEAR (centre / weight, expectedY, 1.5f) << "column " << column << " (" << hz << " Hz)";
    }
}

TEST_F (ScreenGeometry, GridLinesAndLabelsFollowTheDisplayRange)
{
    // 0 dB is listed under labels but not under lines, so its label is checked and its line
    // strength is not. The range of 6 has lines every 3 dB, the other two every 6 dB.
    struct Case { int range; std::vector<int> lines; std::vector<int> noLines; std::vector<int> labels; };
    const Case cases[] = {
        { 6, { -6, -3, 3, 6 }, {}, { -6, -3, 0, 3, 6 } },
        { 12, { -12, -6, 6, 12 }, { -9, -3, 3, 9 }, { -12, -6, 0, 6, 12 } },
        { 18, { -18, -12, -6, 6, 12, 18 }, { -15, -9, -3, 3, 9, 15 }, { -18, -12, -6, 0, 6, 12, 18 } },
    };

    // A label's text drawn as the screen should draw it, at the same sub-pixel offset.
    auto textMask = [] (const juce::String& text, float offsetY) {
        // Same size as the label box cut from the picture below, so the two can be compared pixel
        // by pixel.
        juce::Image mask (juce::Image::ARGB, 32, 12, true);
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        g.setFont (vek::kitFont (10.0f, 0));
        g.drawText (text, juce::Rectangle<float> (0.0f, offsetY, 32.0f, 12.0f), juce::Justification::centredRight, true);
        return mask;
    };
    // U+2212 is the true minus sign, a different and wider character than the ASCII hyphen.
    const auto minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

    for (const auto& c : cases)
    {
        screen.displayRange = c.range;
        const auto image = editortest::render (screen);

        // Columns left of the usage hint, between the vertical grid lines' influence.
        auto lineStrength = [&] (int db) {
            const auto y = screen.gainToY ((float) db);
            const auto row = (int) std::floor (y);
            const auto around = 0.5f * (rowBrightness (image, row - 3, 20, 150) + rowBrightness (image, row + 4, 20, 150));
            // A line at a fractional y can spread over two rows, so the brighter one counts. The
            // reference rows lie 3 px above and 3 px below that pair, and their mean removes the
            // slow change of the background.
            return std::max (rowBrightness (image, row, 20, 150), rowBrightness (image, row + 1, 20, 150)) - around;
        };

        for (int db : c.lines)
            EXPECT_GT (lineStrength (db), 3.0f) << "R " << c.range << ": line at " << db;
        for (int db : c.noLines)
            EXPECT_LT (lineStrength (db), 1.5f) << "R " << c.range << ": no line at " << db;

        // Goes through each whole decibel in the range, so a label at an unexpected value is
        // noticed as well as a missing one.
        for (int p = -c.range; p <= c.range; ++p)
        {
            const auto top = screen.gainToY ((float) p) - 15.0f;
            // The box covers y - 15 to y - 3 above the grid line and ends 8 px from the right
            // edge. Its top is rounded down to whole pixels; the fraction lost is given back to
            // the reference text through its offset.
            const juce::Rectangle<int> box (screenWidth - 40, (int) std::floor (top), 32, 12);

            // The box's ink against its own background (the dark theme's vignette darkens it), and
            // how well it matches the reference text.
            float background = 1.0f;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 32; ++x)
                    background = std::min (background, image.getPixelAt (box.getX() + x, box.getY() + y).getPerceivedBrightness());

            double ink = 0.0;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    const auto i = (double) (image.getPixelAt (box.getX() + x, box.getY() + y).getPerceivedBrightness() - background);
                    ink += i * i;
                }

            // A normalised correlation: the sum of products divided by the root of both energies.
            // It reaches 1 when the shapes agree, however bright or transparent the label is, so
            // the score depends on shape alone. An empty box or mask gives 0 instead of a division
            // by zero.
            auto correlationWith = [&] (const juce::String& text) {
                const auto mask = textMask (text, top - std::floor (top));
                double reference = 0.0, product = 0.0;
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 32; ++x)
                    {
                        const auto i = (double) (image.getPixelAt (box.getX() + x, box.getY() + y).getPerceivedBrightness() - background);
                        const auto m = (double) mask.getPixelAt (x, y).getFloatAlpha();
                        reference += m * m;
                        product += i * m;
                    }
                return ink > 0.0 && reference > 0.0 ? product / std::sqrt (ink * reference) : 0.0;
            };

            // The expected text, and the look-alikes a wrong label would be: another sign, an ASCII
            // hyphen for the minus, no sign at all.
            const auto digits = juce::String (std::abs (p));
            const auto expected = p > 0 ? "+" + digits : (p < 0 ? minus + digits : juce::String ("0"));
            // One of these always equals the expected text and is skipped in the loop below. The
            // rest must score lower, because a hyphen or a missing sign changes few pixels and
            // could still pass the fixed limit of 0.85.
            const juce::String lookAlikes[] = { "-" + digits, "+" + digits, minus + digits, digits };
            const auto correlation = correlationWith (expected);

            if (std::find (c.labels.begin(), c.labels.end(), p) != c.labels.end())
            {
                EXPECT_GT (correlation, 0.85) << "R " << c.range << ": label " << p;
                for (const auto& other : lookAlikes)
                {
                    if (other != expected)
                    {
                        EXPECT_GT (correlation, correlationWith (other)) << "R " << c.range << ": label " << p << " looks like " << other;
                    }
                }
            }
            else
            {
                // A missing label's box holds no ink where no drawn label and no curve reaches into it.
                const auto y = screen.gainToY ((float) p);
                // The box's centre is at y - 9 and with no band on the curve lies flat at 0 dB.
                // Half the box height is 6 px, so a distance over 9 px leaves a margin of 3.
                bool clear = std::abs (y - 9.0f - screen.gainToY (0.0f)) > 9.0f;
                for (int q : c.labels)
                    clear = clear && std::abs (y - screen.gainToY ((float) q)) > 13.0f;
                if (clear)
                {
                    EXPECT_LT (ink, 0.05) << "R " << c.range << ": no label " << p;
                }
            }
        }
    }
}

//==============================================================================
TEST_F (ScreenGeometry, HitTestBandPicksTheNearestWithinFourteenPixels)
{
    screen.displayRange = 12;
    const auto y0 = screen.gainToY (0.0f); // 229 exactly at this size

    // Takes a pixel position and converts it to a frequency. With 0 dB gain the handles all lie on
    // y0, so distances in the cases are plain horizontal or vertical offsets.
    auto placeAt = [this] (int band, float x) { setBand (band, { ferrin::bandTypeBell, screen.xToFrequency (x), 0.0f }); };

    placeAt (3, 400.0f);
    placeAt (7, 411.0f);
    // The positions are read back from the screen, because the frequency went through a parameter
    // and may come back slightly changed.
    const auto x3 = screen.handleX (3);
    const auto x7 = screen.handleX (7);
    ASSERT_NEAR (x7 - x3, 11.0f, 0.01f);

    // The descriptions count bands from 1, the selected and expected fields from 0, so "band 4" is
    // index 3. A hit needs a distance below 14 px, and the selected band's distance is reduced by
    // 2 first: 15 px counts as 13 and hits, 16 px counts as 14 and misses.
    struct Case { const char* what; juce::Point<float> p; int selected; int expected; };
    const Case cases[] = {
        { "5 px from band 4, 6 px from band 8", { x3 + 5.0f, y0 }, -1, 3 },
        { "6 px from band 4, 5 px from band 8", { x3 + 6.0f, y0 }, -1, 7 },
        { "the farther band is selected: 6 - 2 < 5", { x3 + 6.0f, y0 }, 3, 3 },
        { "the nearer band is selected", { x3 + 6.0f, y0 }, 7, 7 },
        { "exactly 14 px below", { x3, y0 + 14.0f }, -1, -1 },
        { "13.9 px below", { x3, y0 + 13.9f }, -1, 3 },
        { "15 px below a selected band", { x3, y0 + 15.0f }, 3, 3 },
        { "16 px below a selected band", { x3, y0 + 16.0f }, 3, -1 },
        { "far from everything", { 900.0f, 60.0f }, -1, -1 },
    };

    for (const auto& c : cases)
    {
        screen.selectedBand = c.selected;
        EXPECT_EQ (screen.hitTestBand (c.p), c.expected) << c.what;
    }

    // An exact tie goes to the lower band number, unless the higher one is selected.
    placeAt (7, 400.0f);
    // Both handles are now 3 px from the point. With band 7 selected its distance counts as 1
    // against 3, which decides the tie the other way.
    screen.selectedBand = -1;
    EXPECT_EQ (screen.hitTestBand ({ screen.handleX (3), y0 + 3.0f }), 3);
    screen.selectedBand = 7;
    EXPECT_EQ (screen.hitTestBand ({ screen.handleX (3), y0 + 3.0f }), 7);

    // A band that is off is invisible, even when it is the selected one.
    switchOff (3);
    switchOff (7);
    // selectedBand is still 7 here, and the point lies right on both handles, so nothing but the
    // off switch can explain the miss.
    EXPECT_EQ (screen.hitTestBand ({ screen.handleX (3), y0 }), -1);
}

TEST_F (ScreenGeometry, HitTestDynamicsHandleOnlyForTheSelectedOrHoveredGainBand)
{
    screen.displayRange = 12;
    setBand (2, { ferrin::bandTypeBell, 1000.0f, 3.0f, 1.0f, 1, 0, true, -8.0f });
    setBand (5, { ferrin::bandTypeBell, 200.0f, 0.0f, 1.0f, 1, 0, true, -8.0f });
    // The diamonds sit at gain plus range: 3 - 8 = -5 dB for band 2 and 0 - 8 = -8 dB for band 5.
    // Their frequencies keep them far apart horizontally.
    const juce::Point<float> onDiamond2 { screen.handleX (2), screen.dynamicsHandleY (2) };
    const juce::Point<float> onDiamond5 { screen.handleX (5), screen.dynamicsHandleY (5) };

    struct Case { const char* what; juce::Point<float> p; int selected; int hovered; int expected; };
    const Case cases[] = {
        { "neither selected nor hovered", onDiamond2, -1, -1, -1 },
        { "selected", onDiamond2, 2, -1, 2 },
        { "hovered", onDiamond2, -1, 2, 2 },
        { "another band selected, this one hovered", onDiamond2, 5, 2, 2 },
        { "selected wins when both lie under the mouse", onDiamond5, 5, 2, 5 },
        { "8.9 px away", onDiamond2 + juce::Point<float> (0.0f, 8.9f), 2, -1, 2 },
        { "exactly 9 px away", onDiamond2 + juce::Point<float> (9.0f, 0.0f), 2, -1, -1 },
    };

    for (const auto& c : cases)
    {
        // Both fields are written for each case, so nothing carries over from the one before. The
        // limit is exclusive: 8.9 px is a hit, exactly 9 px is not.
        screen.selectedBand = c.selected;
        screen.hoveredBand = c.hovered;
        EXPECT_EQ (screen.hitTestDynamicsHandle (c.p), c.expected) << c.what;
    }

    screen.selectedBand = 2;
    screen.hoveredBand = -1;

    // Cut, notch and band-pass bands have no dynamics handle, even with "dyn" set.
    for (int type : { (int) ferrin::bandTypeLowCut, (int) ferrin::bandTypeHighCut, (int) ferrin::bandTypeNotch,
                      (int) ferrin::bandTypeBandPass })
    {
        // Changes the type alone and leaves dyn on and the band selected, so the type is the only
        // reason for the miss. The test point is computed again each time, as the handle moves
        // with the type.
        setPlain (bandParameterId (2, "type"), (float) type);
        EXPECT_EQ (screen.hitTestDynamicsHandle ({ screen.handleX (2), screen.dynamicsHandleY (2) }), -1) << type;
    }

    // A type with a gain brings the handle back, which shows that the misses above did not come
    // from some other state.
    setPlain (bandParameterId (2, "type"), (float) ferrin::bandTypeTiltShelf);
    EXPECT_EQ (screen.hitTestDynamicsHandle ({ screen.handleX (2), screen.dynamicsHandleY (2) }), 2);

    setPlain (bandParameterId (2, "dyn"), 0.0f);
    EXPECT_EQ (screen.hitTestDynamicsHandle ({ screen.handleX (2), screen.dynamicsHandleY (2) }), -1);

    // dyn is turned on again before the band is switched off, so each of the last two misses has a
    // single cause.
    setPlain (bandParameterId (2, "dyn"), 1.0f);
    switchOff (2);
    EXPECT_EQ (screen.hitTestDynamicsHandle ({ screen.handleX (2), screen.dynamicsHandleY (2) }), -1);
}

//==============================================================================
TEST_F (ScreenGeometry, PillRowEndsTwelvePixelsFromTheRightAndFollowsTheCompareName)
{
    // Left to right as laid out on screen. The checks below rely on this order: index 3 is the
    // compare pill and index 4 the match pill.
    PillButton* const row[] = { &screen.autoGainPill, &screen.resonancePill, &screen.grabPill, &screen.comparePill,
                                &screen.matchPill };

    EXPECT_EQ (screen.autoGainPill.text, "AUTO GAIN");
    EXPECT_EQ (screen.resonancePill.text, "RESONANCE");
    EXPECT_EQ (screen.resonancePill.subText, "FINDER");
    EXPECT_EQ (screen.grabPill.text, "GRAB");
    EXPECT_EQ (screen.comparePill.text, "COMPARE");
    EXPECT_EQ (screen.comparePill.subText, "OFF");
    EXPECT_TRUE (screen.comparePill.hasDropdown);
    EXPECT_EQ (screen.matchPill.text, "EQ MATCH");

    auto checkRow = [&] (int width) {
        screen.setSize (width, screenHeight);
        // The running edge stays unrounded and each pill rounds its own position from it, so
        // rounding errors do not add up along the row. Gaps between the rounded bounds may
        // therefore be 7 or 9 px instead of 8.
        float right = (float) width - 12.0f;

        // The row is anchored at the right, so the walk starts at the last pill. Each pill needs
        // the widths of those to its right.
        for (int i = 4; i >= 0; --i)
        {
            const auto ideal = row[i]->getIdealWidth();
            right -= ideal;
            EXPECT_EQ (row[i]->getBounds(), juce::Rectangle<int> (juce::roundToInt (right), 10, juce::roundToInt (ideal), 30))
                << row[i]->text << " at width " << width;
            right -= 8.0f;
        }

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (row[i + 1]->getX() - row[i]->getRight(), 8, 1) << row[i]->text;

        EXPECT_NEAR (screen.matchPill.getRight(), width - 12, 1);
        EXPECT_TRUE (row[0]->isVisible());
        // The panel's right edge is width - 384 + 372 = width - 12, in line with the row, and its
        // top is 8 px below the pills, which end at y 40. Its bounds are set even while it is
        // hidden.
        EXPECT_EQ (screen.matchPanel->getBounds(), juce::Rectangle<int> (width - 384, 48, 372, 254));
        EXPECT_FALSE (screen.matchPanel->isVisible());
    };

    checkRow (screenWidth);
    checkRow (700);

    // Back to the full width after the 700 px check, so the bounds stored here can be compared
    // with those after the text change.
    screen.setSize (screenWidth, screenHeight);
    std::vector<juce::Rectangle<int>> before;
    for (auto* pill : row)
        before.push_back (pill->getBounds());

    screen.comparePill.subText = "LEAD VOCAL DOUBLE TRACK LONG NAME";
    // Called directly because the component's size has not changed, and JUCE calls resized() by
    // itself only when it does.
    screen.resized();
    const auto grown = screen.comparePill.getWidth() - before[3].getWidth();
    EXPECT_GT (grown, 60);

    // The match pill lies to the right of the compare pill and must not move. The compare pill
    // grows to the left from a fixed right edge, pushing the three pills before it by the same
    // amount.
    EXPECT_EQ (screen.matchPill.getBounds(), before[4]);
    EXPECT_NEAR (screen.comparePill.getRight(), before[3].getRight(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (row[i]->getX(), before[(size_t) i].getX() - grown, 1) << row[i]->text;

    // Runs the whole position check once more with the long name in place, using the new ideal
    // width.
    checkRow (screenWidth);
}
