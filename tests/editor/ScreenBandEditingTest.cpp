// The four band operations every editor edit goes through: which band addBand takes, what it
// writes, what removeBand keeps, and that each operation is one closed gesture and one undo step.

#include "editor/FerrinScreen.h"

#include "ScreenTestSupport.h"

namespace
{
using namespace screentest;

// Replaces the history clock with nowMs, so whether two edits share an undo step depends on values
// the test sets and not on how fast it runs. Each selection callback is appended to selections,
// which lets a test check the order and number of notifications as well as the final selection.
class ScreenBandEditing : public ScreenFixture
{
protected:
    ScreenBandEditing()
    {
        // The lambda reads nowMs at each call, so a change to the member takes effect on the next
        // edit without installing the clock again.
        processor.historyClock = [this] { return nowMs; };
        screen.onBandSelected = [this] (int band) { selections.push_back (band); };
    }

    /** Moves the history clock past the grouping window, so the next edit is a step of its own. */
    void later() { nowMs += 1000.0; }

    double nowMs = 10000.0;
    std::vector<int> selections;
};
} // namespace

TEST_F (ScreenBandEditing, AddTakesTheFirstFreeBandAndSelectsIt)
{
    for (int expected = 0; expected < 3; ++expected)
    {
        later();
        EXPECT_EQ (screen.addBand (ferrin::bandTypeBell, 1000.0f, 3.0f, 1.0f, false, 0.0f), expected);
    }

    // Bands 0 to 2 are on here. Removing the middle one leaves a hole, which the next add must
    // fill instead of moving on to band 3.
    later();
    screen.removeBand (1);
    EXPECT_FALSE (screen.isBandOn (1));

    later();
    EXPECT_EQ (screen.addBand (ferrin::bandTypeNotch, 500.0f, 0.0f, 4.0f, false, 0.0f), 1);
    EXPECT_EQ (screen.selectedBand, 1);
    // Only the four adds appear in the list. Band 2 was selected when band 1 was removed, so that
    // removal had no selection to clear and sent no notification.
    EXPECT_EQ (selections, (std::vector<int> { 0, 1, 2, 1 }));

    // A band switched off by the host is just as free.
    switchOff (0);
    // Bands 1 and 2 are still on, so the answer must be 0, the lowest free index, and not 3.
    EXPECT_EQ (screen.addBand (ferrin::bandTypeBell, 100.0f, 0.0f, 1.0f, false, 0.0f), 0);
}

TEST_F (ScreenBandEditing, AllBandsInUseGivesMinusOneAndChangesNothing)
{
    // Takes bands 0 to 23 in order. ASSERT stops the test at the first wrong index, because the
    // refusal below means nothing unless all of them are taken.
    for (int b = 0; b < 24; ++b)
    {
        later();
        ASSERT_EQ (screen.addBand (ferrin::bandTypeBell, 100.0f + 50.0f * (float) b, 1.0f, 1.0f, false, 0.0f), b);
    }

    later();
    // Band 6 differs from band 23, which the last add selected, so a refused add that touched the
    // selection would show. The list is cleared to drop the notifications from the filling loop.
    screen.selectedBand = 6;
    selections.clear();
    const auto before = processor.captureParameterSnapshot();
    const auto steps = processor.getUndoStepCount();
    editortest::GestureCounter gestures (processor);

    EXPECT_EQ (screen.addBand (ferrin::bandTypeLowCut, 50.0f, 0.0f, 0.71f, false, 0.0f), -1);

    EXPECT_EQ (processor.captureParameterSnapshot(), before);
    EXPECT_EQ (processor.getUndoStepCount(), steps);
    // begins holds one count per parameter. If the number of zero entries equals the size of the
    // list, no parameter had a gesture opened, not even an empty one that wrote nothing.
    EXPECT_EQ (std::count (gestures.begins.begin(), gestures.begins.end(), 0), (long) gestures.begins.size());
    EXPECT_EQ (screen.selectedBand, 6);
    EXPECT_TRUE (selections.empty());
}

TEST_F (ScreenBandEditing, AddClampsAndFillsEveryParameterPerType)
{
    // The first group of fields is what addBand is given and the want fields are what the
    // parameters must read afterwards. For example, a Low Cut asked for at 5 Hz, +6 dB and Q 40
    // must end at 20 Hz, 0 dB, Q 18 and slope index 3. A range is kept only when dynamic is true.
    struct Case
    {
        const char* what;
        int type; float hz, gain, q; bool dynamic; float range;
        float wantHz, wantGain, wantQ; int wantSlope; float wantDyn, wantRange;
    };
    const Case cases[] = {
        { "Low Cut below the range", ferrin::bandTypeLowCut, 5.0f, 6.0f, 40.0f, false, 0.0f, 20.0f, 0.0f, 18.0f, 3, 0.0f, 0.0f },
        { "High Cut above the range", ferrin::bandTypeHighCut, 30000.0f, -6.0f, 0.01f, false, 0.0f, 20000.0f, 0.0f, 0.1f, 3, 0.0f, 0.0f },
        { "dynamic Bell beyond the gain", ferrin::bandTypeBell, 1000.0f, -25.0f, 0.05f, true, -4.0f, 1000.0f, -18.0f, 0.1f, 1, 1.0f, -4.0f },
        { "static Bell keeps no range", ferrin::bandTypeBell, 1000.0f, 3.0f, 1.0f, false, -4.0f, 1000.0f, 3.0f, 1.0f, 1, 0.0f, 0.0f },
        { "Low Shelf", ferrin::bandTypeLowShelf, 120.0f, 25.0f, 0.71f, false, 0.0f, 120.0f, 18.0f, 0.71f, 1, 0.0f, 0.0f },
        { "High Shelf", ferrin::bandTypeHighShelf, 9000.0f, -4.5f, 0.71f, true, -6.0f, 9000.0f, -4.5f, 0.71f, 1, 1.0f, -6.0f },
        { "Notch has no gain", ferrin::bandTypeNotch, 3000.0f, 9.0f, 8.0f, false, 0.0f, 3000.0f, 0.0f, 8.0f, 1, 0.0f, 0.0f },
        { "Band Pass has no gain", ferrin::bandTypeBandPass, 800.0f, -9.0f, 2.0f, false, 0.0f, 800.0f, 0.0f, 2.0f, 1, 0.0f, 0.0f },
        { "Tilt Shelf keeps its gain", ferrin::bandTypeTiltShelf, 1000.0f, -7.0f, 0.71f, false, 0.0f, 1000.0f, -7.0f, 0.71f, 1, 0.0f, 0.0f },
    };

    // Band 1 first gets settings that addBand must all overwrite.
    setBand (0, { ferrin::bandTypeHighCut, 50.0f, 12.0f, 5.0f, 7, 4, true, -12.0f, true, true });
    // Parameter ids count bands from 1, while the helpers and the screen count from 0, so "b1_"
    // belongs to band index 0. These five values differ from the ones expected after the add.
    setPlain ("b1_dthr", -50.0f);
    setPlain ("b1_datk", 40.0f);
    setPlain ("b1_drel", 500.0f);
    setPlain ("b1_dauto", 0.0f);
    setPlain ("b1_dsc", 1.0f);

    for (const auto& c : cases)
    {
        // Frees band 0 again so that each case lands on the same band and has to overwrite what
        // the case before it left there.
        switchOff (0);
        later();
        ASSERT_EQ (screen.addBand (c.type, c.hz, c.gain, c.q, c.dynamic, c.range), 0) << c.what;

        EXPECT_EQ (value (0, "on"), 1.0f) << c.what;
        EXPECT_EQ (value (0, "type"), (float) c.type) << c.what;
        // Frequency and Q tolerances scale with the expected value, because both cover wide
        // ranges: 20000 Hz may be off by 2 Hz, 20 Hz by only 0.002 Hz.
        EXPECT_NEAR (value (0, "freq"), c.wantHz, c.wantHz * 1.0e-4f) << c.what;
        EXPECT_NEAR (value (0, "gain"), c.wantGain, 1.0e-3f) << c.what;
        EXPECT_NEAR (value (0, "q"), c.wantQ, c.wantQ * 1.0e-3f) << c.what;
        EXPECT_EQ (value (0, "slope"), (float) c.wantSlope) << c.what;
        EXPECT_EQ (value (0, "dyn"), c.wantDyn) << c.what;
        EXPECT_NEAR (value (0, "drng"), c.wantRange, 1.0e-3f) << c.what;
        EXPECT_EQ (value (0, "st"), 0.0f) << c.what;
        // From here on the expected values are the same for every type: addBand has no arguments
        // for these settings, so it must write fixed starting values instead of leaving the old
        // ones.
        EXPECT_NEAR (value (0, "dthr"), -30.0f, 1.0e-3f) << c.what;
        EXPECT_NEAR (value (0, "datk"), 5.0f, 1.0e-3f) << c.what;
        EXPECT_NEAR (value (0, "drel"), 80.0f, 1.0e-2f) << c.what;
        EXPECT_EQ (value (0, "dauto"), 1.0f) << c.what;
        EXPECT_EQ (value (0, "dsc"), 0.0f) << c.what;
        EXPECT_EQ (value (0, "solo"), 0.0f) << c.what;
        EXPECT_EQ (value (0, "byp"), 0.0f) << c.what;
    }
}

TEST_F (ScreenBandEditing, RemoveSwitchesOffAndKeepsTheShape)
{
    setBand (2, { ferrin::bandTypeHighShelf, 6000.0f, -5.0f, 1.3f, 4, 3, true, -7.0f, true, true });
    setBand (3, { ferrin::bandTypeBell, 400.0f, 2.0f, 2.0f, 1, 0, false, 0.0f, false, false });
    screen.selectedBand = 2;
    // All three indices point at the band about to go, so each has to be reset to -1. One left
    // behind would refer to a band that is off.
    screen.dragBand = 2;
    screen.hoveredBand = 2;
    const auto before = processor.captureParameterSnapshot();

    later();
    screen.removeBand (2);

    // The four switches go to 0, while type, frequency, gain, Q, slope, placement and dynamics
    // range stay as they were set.
    EXPECT_EQ (value (2, "on"), 0.0f);
    EXPECT_EQ (value (2, "dyn"), 0.0f);
    EXPECT_EQ (value (2, "solo"), 0.0f);
    EXPECT_EQ (value (2, "byp"), 0.0f);
    EXPECT_EQ (value (2, "type"), (float) ferrin::bandTypeHighShelf);
    EXPECT_NEAR (value (2, "freq"), 6000.0f, 1.0f);
    EXPECT_NEAR (value (2, "gain"), -5.0f, 1.0e-3f);
    EXPECT_NEAR (value (2, "q"), 1.3f, 1.0e-3f);
    EXPECT_EQ (value (2, "slope"), 4.0f);
    EXPECT_EQ (value (2, "st"), 3.0f);
    EXPECT_NEAR (value (2, "drng"), -7.0f, 1.0e-3f);

    EXPECT_EQ (screen.selectedBand, -1);
    EXPECT_EQ (screen.dragBand, -1);
    EXPECT_EQ (screen.hoveredBand, -1);
    EXPECT_EQ (selections, (std::vector<int> { -1 }));

    // Nothing of any other band moved.
    const auto after = processor.captureParameterSnapshot();
    const auto params = processor.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        // Parameters lie in consecutive blocks, one per band, so the integer division gives the
        // band index. With 16 per band, band 2 owns indices 32 to 47 and those are skipped.
        if (i / numBandParameters != 2)
        {
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << params[i]->getName (32);
        }
    }

    // Removing a band that is not selected leaves the selection alone; a negative index does nothing.
    screen.selectedBand = 3;
    selections.clear();
    later();
    screen.removeBand (0);
    EXPECT_EQ (screen.selectedBand, 3);
    EXPECT_TRUE (selections.empty());

    // Counted after the removal of band 0, so only the call with -1 is measured.
    const auto steps = processor.getUndoStepCount();
    later();
    screen.removeBand (-1);
    EXPECT_EQ (processor.getUndoStepCount(), steps);
    EXPECT_EQ (screen.selectedBand, 3);
}

TEST_F (ScreenBandEditing, EachOperationIsOneClosedGestureAndOneUndoStep)
{
    editortest::GestureCounter gestures (processor);
    const auto start = processor.getUndoStepCount();

    later();
    // The index is kept and used for the rest of the test, so the drag, the removal and the undo
    // steps all concern the same band.
    const auto band = screen.addBand (ferrin::bandTypeBell, 2000.0f, 4.0f, 1.0f, true, -3.0f);
    EXPECT_EQ (processor.getUndoStepCount(), start + 1);
    EXPECT_TRUE (gestures.allClosed());

    // Every one of the band's 16 parameters was bracketed once, nothing else.
    const auto params = processor.getParameters();
    // Checked before the drag, because the same counter keeps running and the later gestures would
    // raise these counts above 1.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (gestures.begins[(size_t) i], i / numBandParameters == band ? 1 : 0) << params[i]->getName (32);

    // A drag step: one gesture around several writes is still one step.
    later();
    // The gesture stays open across three writes, two of them to the gain, and the clock moves 50
    // ms between them. The count must still rise by just one.
    screen.setBandEditing (band, true);
    screen.setBandParameter (bandParameterId (band, "freq"), 2500.0f);
    screen.setBandParameter (bandParameterId (band, "gain"), 5.0f);
    nowMs += 50.0;
    screen.setBandParameter (bandParameterId (band, "gain"), 6.0f);
    screen.setBandEditing (band, false);
    EXPECT_EQ (processor.getUndoStepCount(), start + 2);
    EXPECT_TRUE (gestures.allClosed());

    later();
    screen.removeBand (band);
    EXPECT_EQ (processor.getUndoStepCount(), start + 3);
    EXPECT_TRUE (gestures.allClosed());

    // Undo walks back through exactly these steps.
    processor.undo();
    // The first undo reverts the removal, so the band returns with the dragged gain of 6 dB. The
    // second reverts the whole drag, back to the 4 dB it was added with, and the third reverts the
    // add itself.
    EXPECT_TRUE (screen.isBandOn (band));
    EXPECT_NEAR (value (band, "gain"), 6.0f, 1.0e-3f);
    processor.undo();
    EXPECT_NEAR (value (band, "gain"), 4.0f, 1.0e-3f);
    processor.undo();
    EXPECT_FALSE (screen.isBandOn (band));
}

TEST_F (ScreenBandEditing, SetBandParameterSnapsToTheRangeAndSkipsUnknownIds)
{
    // Out-of-range values stop at the nearest end, and stepped parameters also round to the
    // nearest step: type 2.4 becomes 2, placement 3.6 becomes 4 and on 0.7 becomes 1.
    struct Case { const char* suffix; float value; float expected; };
    const Case cases[] = {
        { "freq", 1.0e6f, 20000.0f }, { "freq", -5.0f, 20.0f }, { "gain", 40.0f, 18.0f }, { "gain", -40.0f, -18.0f },
        { "q", 100.0f, 18.0f },       { "q", 0.0f, 0.1f },      { "type", 2.4f, 2.0f },   { "type", 99.0f, 7.0f },
        { "slope", -3.0f, 0.0f },     { "st", 3.6f, 4.0f },     { "on", 0.7f, 1.0f },
    };

    for (const auto& c : cases)
    {
        screen.setBandEditing (5, true);
        screen.setBandParameter (bandParameterId (5, c.suffix), c.value);
        screen.setBandEditing (5, false);
        // The relative part suits large values such as 20000 Hz. The fixed part keeps the
        // tolerance above zero where the expected value is 0, as for the slope.
        EXPECT_NEAR (value (5, c.suffix), c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-4f) << c.suffix << " " << c.value;
    }

    const auto before = processor.captureParameterSnapshot();
    // Created after the loop, whose own gestures would otherwise be counted. Band indices 40 and
    // -1 lie outside 0 to 23, so opening and closing them must reach no parameter.
    editortest::GestureCounter gestures (processor);
    screen.setBandParameter ("b99_gain", 3.0f);
    screen.setBandParameter ("", 3.0f);
    screen.setBandEditing (40, true);
    screen.setBandEditing (40, false);
    screen.setBandEditing (-1, true);
    screen.setBandEditing (-1, false);
    EXPECT_EQ (processor.captureParameterSnapshot(), before);
    EXPECT_EQ (std::count (gestures.begins.begin(), gestures.begins.end(), 0), (long) gestures.begins.size());
}

TEST_F (ScreenBandEditing, AddInvalidatesTheBandsCachedCurve)
{
    setBand (0, { ferrin::bandTypeBell, 1000.0f, 6.0f, 1.0f });
    // Fills the cache. The ASSERT after it makes sure there is a valid curve to lose, without
    // which the final check would pass for nothing.
    screen.getBandCurve (0);
    ASSERT_TRUE (screen.bandViews[0].valid);

    switchOff (0);
    later();
    // Frequency, gain and Q equal those of the cached curve, and the entry must still be marked
    // invalid.
    ASSERT_EQ (screen.addBand (ferrin::bandTypeBell, 1000.0f, 6.0f, 1.0f, false, 0.0f), 0);
    EXPECT_FALSE (screen.bandViews[0].valid);
}

TEST_F (ScreenBandEditing, ClosingTheScreenMidDragClosesTheBandsGestures)
{
    setBand (4, { ferrin::bandTypeBell, 1000.0f, 3.0f, 1.0f });
    editortest::GestureCounter gestures (processor);
    // A second screen on the same processor, held by pointer so that it can be destroyed in
    // mid-drag while the fixture's own screen lives on.
    auto dragged = std::make_unique<FerrinScreen> (processor);
    dragged->setBounds (0, 0, screenWidth, screenHeight);

    const juce::Point<float> handle { dragged->handleX (4), dragged->handleY (4) };
    dragged->mouseDown (editortest::mouseEvent (*dragged, handle, juce::ModifierKeys::leftButtonModifier, 1, handle));
    ASSERT_EQ (dragged->dragBand, 4);
    // Proves the press really opened gestures, so the check after the reset shows them being
    // closed by the screen's destruction.
    EXPECT_FALSE (gestures.allClosed());

    // The host closes the editor before the mouse comes up.
    dragged.reset();
    EXPECT_TRUE (gestures.allClosed());
}
