// Mouse and wheel gestures on the screen, driven by synthesised juce::MouseEvents with real
// modifier keys and click counts; every result is read back from the parameters.

#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"

#include "ScreenTestSupport.h"

#include <cmath>

namespace
{
using namespace screentest;
using juce::ModifierKeys;

// Drag and click events need the button flag as well as any key, so the Shift, Ctrl and Alt sets
// below are combined with the left button.
const ModifierKeys left = ModifierKeys::leftButtonModifier;
const ModifierKeys right = ModifierKeys::rightButtonModifier;
const ModifierKeys shift = ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier);
const ModifierKeys ctrl = ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier);
const ModifierKeys alt = ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::altModifier);

// Tests call the helpers below in the order a mouse would: down, any number of drags, up. The
// handlers run directly on the screen, without a window or message loop, so state such as dragBand
// can be read while the button is still held. Pixel positions come from the screen's own
// conversions wherever possible; fixed numbers such as 1036 and 438 stand for its width and
// height.
class ScreenGestureTest : public DrivenScreenFixture
{
protected:
    /** Every band off and a new screen, for the next case of a table. */
    void freshScreen()
    {
        // Only the switches are reset. Type, Q and slope stay as the last case left them, so a
        // creation case also shows that they are rewritten: the 46 Hz Bell must bring the slope
        // back to 1 after the 44 Hz Low Cut left it at 3.
        for (int b = 0; b < 24; ++b)
            if (value (b, "on") > 0.5f)
                setPlain (id (b, "on"), 0.0f);
        clockMs += 1000.0;
        // A new screen starts without the previous case's selection, drag or hover state. Take
        // pointers, handle positions and undo counts only after this call.
        openScreen();
    }

    /** A band as the host would set it (each value its own gesture). */
    void putBand (int b, int type, float hz, float gainDb, float q, bool dynamic = false, float rangeDb = 0.0f)
    {
        setPlain (id (b, "type"), (float) type);
        setPlain (id (b, "freq"), hz);
        setPlain (id (b, "gain"), gainDb);
        setPlain (id (b, "q"), q);
        setPlain (id (b, "dyn"), dynamic ? 1.0f : 0.0f);
        setPlain (id (b, "drng"), rangeDb);
        // Switched on last, so the band becomes active with its values already in place.
        setPlain (id (b, "on"), 1.0f);
        clockMs += 1000.0;
    }

    // Read afresh on each call: after a drag this is the moved handle, not the place it was
    // grabbed.
    juce::Point<float> handle (int b) const { return { screen->handleX (b), screen->handleY (b) }; }

    void down (juce::Point<float> p, ModifierKeys mods = left, int clicks = 1)
    {
        // Kept because every later drag and release event must also carry the position of the
        // press that began it.
        downAt = p;
        screen->mouseDown (editortest::mouseEvent (*screen, p, mods, clicks, p));
    }
    void drag (juce::Point<float> p, ModifierKeys mods = left)
    {
        screen->mouseDrag (editortest::mouseEvent (*screen, p, mods, 1, downAt, true));
    }
    void up (juce::Point<float> p, ModifierKeys mods = left)
    {
        // The button is gone from the modifiers at release, while Shift, Ctrl or Alt remain as the
        // caller passed them.
        screen->mouseUp (editortest::mouseEvent (*screen, p, mods.withoutMouseButtons(), 1, downAt, true));
        clockMs += 1000.0;
    }
    void move (juce::Point<float> p) { screen->mouseMove (editortest::mouseEvent (*screen, p, ModifierKeys())); }
    /** A real double-click: press, release, press with a click count of 2, release. */
    void doubleClick (juce::Point<float> p)
    {
        down (p, left, 1);
        up (p);
        down (p, left, 2);
        up (p);
    }
    void wheel (juce::Point<float> p, float deltaY, bool reversed = false)
    {
        // Value-initialised so that the horizontal delta and the flags not set here are zero
        // rather than random.
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        w.isReversed = reversed;
        screen->mouseWheelMove (editortest::mouseEvent (*screen, p, ModifierKeys()), w);
        clockMs += 1000.0;
    }

    int bandsOn() const
    {
        int n = 0;
        for (int b = 0; b < 24; ++b)
            n += value (b, "on") > 0.5f ? 1 : 0;
        return n;
    }

    juce::Point<float> downAt;
};

//==============================================================================
TEST_F (ScreenGestureTest, DoubleClickOnEmptySpaceCreatesTheBandThePlaceAsksFor)
{
    // One double-click and the band it should leave. For rows with created false, the type, gain,
    // Q and slope are fillers that are not compared.
    struct Case
    {
        const char* name;
        float hz;
        float y; // negative: the y of this gain (dB)
        int displayRange;
        bool created;
        int type;
        float gainDb;
        float q;
        int slope;
    };
    // Must equal the height of the screen the fixture opens, since the last two rows count up from
    // the bottom edge: H - 4 is y 434, and that line itself already refuses a band.
    const float height = 438.0f;
    const Case cases[] = {
        { "40 Hz: Low Cut", 40.0f, 200.0f, 12, true, lowCut, 0.0f, 0.71f, 3 },
        { "16 kHz: High Cut", 16000.0f, 120.0f, 12, true, highCut, 0.0f, 0.71f, 3 },
        // The ends of the range turn into cuts below 45 Hz and above 15 kHz.
        { "44 Hz: Low Cut", 44.0f, 200.0f, 12, true, lowCut, 0.0f, 0.71f, 3 },
        { "46 Hz: Bell", 46.0f, -6.0f, 12, true, bell, 6.0f, 1.0f, 1 },
        { "14.8 kHz: Bell", 14800.0f, -6.0f, 12, true, bell, 6.0f, 1.0f, 1 },
        { "15.2 kHz: High Cut", 15200.0f, 120.0f, 12, true, highCut, 0.0f, 0.71f, 3 },
        { "1 kHz: Bell at the clicked gain", 1000.0f, -6.0f, 12, true, bell, 6.0f, 1.0f, 1 },
        { "1 kHz, below the line", 1000.0f, -4.5f, 6, true, bell, 4.5f, 1.0f, 1 },
        { "top of range 18 clamps to 18 dB", 1000.0f, 50.0f, 18, true, bell, 18.0f, 1.0f, 1 },
        { "pill row", 1000.0f, 30.0f, 12, false, 0, 0.0f, 0.0f, 0 },
        { "y exactly 42", 1000.0f, 42.0f, 12, false, 0, 0.0f, 0.0f, 0 },
        { "bottom 4 px", 1000.0f, height - 2.0f, 12, false, 0, 0.0f, 0.0f, 0 },
        { "y exactly H - 4", 1000.0f, height - 4.0f, 12, false, 0, 0.0f, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshScreen();
        auto& proc = processor;
        // Set before gainToY is called below, so the y belongs to the scale the click is read
        // with.
        screen->displayRange = c.displayRange;
        editortest::GestureCounter gestures (proc);

        // A negative y in the table is a gain with its sign turned: -6 stands for the pixel row of
        // +6 dB, while 200 is used as a pixel row directly.
        const auto y = c.y < 0.0f ? screen->gainToY (-c.y) : c.y;
        const juce::Point<float> p (screen->frequencyToX (c.hz), y);
        const auto undoBefore = proc.getUndoStepCount();

        // Spelled out instead of using doubleClick(), because the new band is held by the mouse
        // only between the second press and its release, and the checks have to run there.
        down (p, left, 1);
        up (p);
        down (p, left, 2);
        if (c.created)
        {
            // All bands were off, so the new one must take slot 0, which every later read relies
            // on.
            ASSERT_EQ (bandsOn(), 1);
            EXPECT_EQ (screen->dragBand, 0) << "the new band is dragged at once";
            EXPECT_EQ (screen->selectedBand, 0);
            // On a cut the vertical part of the drag that follows sets Q, on a Bell it sets the
            // gain.
            EXPECT_EQ (screen->qDragMode, c.type != bell);
        }
        up (p);

        if (! c.created)
        {
            EXPECT_EQ (bandsOn(), 0);
            EXPECT_EQ (proc.getUndoStepCount(), undoBefore);
            continue;
        }
        auto& pr = proc;
        auto v = [&pr] (const char* s) { return pr.parameters.getRawParameterValue (bandParameterId (0, s))->load(); };
        EXPECT_EQ ((int) v ("type"), c.type);
        // The tolerance is 0.2 % of the frequency because the axis is logarithmic: 0.08 Hz at 40
        // Hz, but 32 Hz at 16 kHz.
        EXPECT_NEAR (v ("freq"), c.hz, c.hz * 0.002f);
        EXPECT_NEAR (v ("gain"), c.gainDb, 0.05f);
        EXPECT_NEAR (v ("q"), c.q, 0.005f);
        EXPECT_EQ ((int) v ("slope"), c.slope);
        EXPECT_EQ (v ("dyn"), 0.0f);
        EXPECT_EQ (screen->dragBand, -1);
        EXPECT_TRUE (gestures.allClosed());
        // Balanced gestures alone would not show that any took place, so the frequency parameter
        // must have been begun at least once.
        EXPECT_GE (gestures.begins[(size_t) proc.getParameters().indexOf (proc.parameters.getParameter (bandParameterId (0, "freq")))], 1);
    }
}

TEST_F (ScreenGestureTest, DoubleClickWithAll24BandsOnCreatesNothing)
{
    // A factor of 1.3 spaces the handles about 39 px apart on the log axis, from 30 Hz to about
    // 12.5 kHz, which leaves the area around 19 kHz free.
    for (int b = 0; b < 24; ++b)
        putBand (b, bell, 30.0f * std::pow (1.3f, (float) b), 0.0f, 1.0f);
    // Selected beforehand, so that the -1 expected below can only come from the click.
    screen->selectedBand = 5;
    editortest::GestureCounter gestures (processor);
    const auto undoBefore = processor.getUndoStepCount();

    // Between the handles: 19 kHz at +10 dB is far from every handle on the 0 dB line.
    doubleClick ({ screen->frequencyToX (19000.0f), screen->gainToY (10.0f) });

    EXPECT_EQ (bandsOn(), 24);
    EXPECT_EQ (screen->selectedBand, -1) << "the first click deselected";
    EXPECT_EQ (screen->dragBand, -1);
    EXPECT_EQ (processor.getUndoStepCount(), undoBefore);
    EXPECT_TRUE (gestures.allClosed());
}

TEST_F (ScreenGestureTest, DoubleClickOnAHandleDeletesTheBandAsOneStep)
{
    putBand (0, bell, 1000.0f, 6.0f, 2.0f);
    // A second band that has to survive, so deleting the wrong one or both would be noticed.
    putBand (1, bell, 4000.0f, -3.0f, 1.0f);
    editortest::GestureCounter gestures (processor);
    const auto undoBefore = processor.getUndoStepCount();

    doubleClick (handle (0));

    EXPECT_LT (value (0, "on"), 0.5f);
    EXPECT_GT (value (1, "on"), 0.5f);
    EXPECT_FLOAT_EQ (value (0, "freq"), 1000.0f) << "deleting keeps the band's other values";
    EXPECT_EQ (screen->selectedBand, -1);
    EXPECT_TRUE (gestures.allClosed());
    // The first click's drag changed nothing, so the press and the deletion are the only steps.
    EXPECT_LE (processor.getUndoStepCount() - undoBefore, 2);
    // The deletion is the latest step, so a single undo must reach it even if the first press left
    // a step of its own.
    processor.undo();
    EXPECT_GT (value (0, "on"), 0.5f) << "one undo brings the band back";
}

//==============================================================================
TEST_F (ScreenGestureTest, HandleDragsFollowTheirRules)
{
    // Offsets are in pixels with y growing downwards, so dy -40 pulls the handle up. The three
    // flags say which values must follow; the others must stay at their start values.
    struct Case
    {
        const char* name;
        int type;
        ModifierKeys mods;
        float dx, dy;
        bool freqMoves, gainMoves, qMoves;
    };
    const Case cases[] = {
        { "Bell, normal", bell, left, 120.0f, -40.0f, true, true, false },
        { "Bell, fine", bell, shift, 120.0f, -40.0f, true, true, false },
        { "Bell, Ctrl: Q only", bell, ctrl, 120.0f, -40.0f, false, false, true },
        { "Low Shelf, Alt: Q only", lowShelf, alt, 120.0f, -40.0f, false, false, true },
        { "Tilt, normal", tilt, left, -80.0f, 30.0f, true, true, false },
        { "Low Cut: freq and Q, never gain", lowCut, left, 120.0f, -40.0f, true, false, true },
        { "High Cut with Ctrl: still freq and Q", highCut, ctrl, -100.0f, 30.0f, true, false, true },
        { "Notch, fine", notch, shift, 120.0f, -60.0f, true, false, true },
        { "Band Pass", bandPass, left, 60.0f, 45.0f, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshScreen();
        auto& proc = processor;
        // Gain and Q start away from 0 dB and 1, so a value wrongly reset to a plain default shows
        // up in the rows where it should stay.
        const float startHz = 1000.0f, startGain = 3.0f, startQ = 2.0f;
        putBand (0, c.type, startHz, startGain, startQ);
        editortest::GestureCounter gestures (proc);
        const auto undoBefore = proc.getUndoStepCount();

        const auto start = handle (0);
        // Zero means the handle is grabbed at its exact centre, so the end point can be converted
        // straight to a frequency and gain with no grab offset to take off.
        const auto offset = juce::Point<float> (0.0f, 0.0f);
        const auto end = start + juce::Point<float> (c.dx, c.dy);
        const bool fine = c.mods.isShiftDown();

        down (start + offset, c.mods);
        // Passing through the halfway point shows that the result depends on the total distance
        // from the press, not on how many drag events arrive.
        drag (start + juce::Point<float> (c.dx * 0.5f, c.dy * 0.5f), c.mods);
        drag (end, c.mods);
        up (end, c.mods);

        const auto w = (float) screen->getWidth();
        // Shift scales the travel to 15 %: 120 px count as 18 px, giving about 1128 Hz from 1 kHz,
        // where a normal drag reaches about 2226 Hz.
        const auto expectHz = fine ? startHz * std::pow (1000.0f, 0.15f * c.dx / w) : screen->xToFrequency (end.x);
        // A fine drag adds 15 % of the gain between the two pixel rows to the start value; a
        // normal drag takes the gain of the row under the mouse.
        const auto expectGain = fine ? startGain + 0.15f * (screen->yToGain (end.y) - screen->yToGain (start.y))
                                     : screen->yToGain (end.y);
        // Q doubles for every 60 px upwards, or every 240 px with Shift. For dy -40 that is 2 *
        // 2^(40/60), about 3.17; the fine Notch with dy -60 gives 2 * 2^(60/240), about 2.38.
        const auto expectQ = startQ * std::pow (2.0f, -c.dy / (fine ? 240.0f : 60.0f));

        // This comes to 8 Hz for every row, moved or not.
        EXPECT_NEAR (value (0, "freq"), c.freqMoves ? expectHz : startHz, 0.002f * startHz * 4.0f);
        EXPECT_NEAR (value (0, "gain"), c.gainMoves ? expectGain : startGain, 0.051f); // 0.1 dB steps
        EXPECT_NEAR (value (0, "q"), c.qMoves ? expectQ : startQ, 0.01f);
        EXPECT_TRUE (gestures.allClosed());
        // Holds although the drag may write two parameters in several events.
        EXPECT_EQ (proc.getUndoStepCount() - undoBefore, 1) << "a whole drag is one undo step";
        EXPECT_EQ (screen->selectedBand, 0);
    }
}

TEST_F (ScreenGestureTest, ReleasingShiftMidDragPutsTheHandleBackUnderTheMouse)
{
    putBand (0, bell, 1000.0f, 0.0f, 1.0f);
    const auto start = handle (0) + juce::Point<float> (3.0f, -2.0f); // grabbed a little off centre
    down (start, shift);
    drag (start + juce::Point<float> (200.0f, -60.0f), shift);
    const auto fineHz = value (0, "freq");
    // Fine mode turns 200 px into 30 px, so the handle lags far behind the mouse at about 1221 Hz.
    // That gap is what the next drag has to close.
    EXPECT_NEAR (fineHz, 1000.0f * std::pow (1000.0f, 0.15f * 200.0f / 1036.0f), 2.0f);

    const auto p = start + juce::Point<float> (200.0f, -60.0f);
    // Same point, but without Shift: the handle must jump to the mouse less the (3, -2) grab
    // offset, which is why x is compared with p.x - 3 and y with p.y + 2.
    drag (p, left);
    EXPECT_NEAR (screen->handleX (0), p.x - 3.0f, 0.3f);
    EXPECT_NEAR (screen->handleY (0), p.y + 2.0f, 0.7f); // gain moves in 0.1 dB (1.3 px) steps
    up (p);
}

TEST_F (ScreenGestureTest, DragsClampToTheParameterRanges)
{
    putBand (0, bell, 1000.0f, 0.0f, 1.0f);
    down (handle (0));
    // Far beyond the top right corner, so frequency and gain hit their upper limits in one event;
    // the next drag does the same for the lower ones.
    drag ({ 5000.0f, -3000.0f });
    EXPECT_FLOAT_EQ (value (0, "freq"), 20000.0f);
    EXPECT_FLOAT_EQ (value (0, "gain"), 18.0f);
    drag ({ -5000.0f, 9000.0f });
    EXPECT_FLOAT_EQ (value (0, "freq"), 20.0f);
    EXPECT_FLOAT_EQ (value (0, "gain"), -18.0f);
    up ({ 0.0f, 0.0f });

    putBand (1, lowCut, 100.0f, 0.0f, 1.0f);
    down (handle (1));
    // At 60 px per doubling, 2000 px would be over 33 doublings, far past the Q limit in either
    // direction.
    drag (handle (1) + juce::Point<float> (0.0f, -2000.0f));
    EXPECT_FLOAT_EQ (value (1, "q"), 18.0f);
    drag (handle (1) + juce::Point<float> (0.0f, 2000.0f));
    EXPECT_NEAR (value (1, "q"), 0.1f, 1e-4f);
    up ({ 0.0f, 0.0f });
}

TEST_F (ScreenGestureTest, DynamicsHandleSetsTheRangeAndOnlyTheSelectedOnesIsGrabbable)
{
    putBand (0, bell, 1000.0f, 3.0f, 1.0f, true, -10.0f);
    editortest::GestureCounter gestures (processor);
    // The handle sits at gain plus range, here 3 - 10 = -7 dB, apart from the band's own handle at
    // +3 dB.
    const juce::Point<float> dyn (screen->handleX (0), screen->dynamicsHandleY (0));

    // Neither selected nor hovered: the press is a click on empty space.
    down (dyn);
    EXPECT_EQ (screen->dynamicsDragBand, -1);
    drag (dyn + juce::Point<float> (0.0f, 40.0f));
    up (dyn);
    EXPECT_FLOAT_EQ (value (0, "drng"), -10.0f);

    // Selection is what makes the handle grabbable here; the earlier click on empty space left
    // nothing selected.
    screen->selectedBand = 0;
    const auto undoBefore = processor.getUndoStepCount();
    down (dyn);
    EXPECT_EQ (screen->dynamicsDragBand, 0);
    EXPECT_EQ (screen->dragBand, -1);
    // The range is the distance from the band's gain, so the -6 dB line gives -6 - 3 = -9 dB. The
    // 30 px sideways must have no effect on the frequency.
    drag ({ dyn.x + 30.0f, screen->gainToY (-6.0f) });
    EXPECT_NEAR (value (0, "drng"), -9.0f, 0.05f) << "+3 dB dragged to the -6 dB line";
    EXPECT_FLOAT_EQ (value (0, "gain"), 3.0f);
    EXPECT_FLOAT_EQ (value (0, "freq"), 1000.0f);
    drag ({ dyn.x, 5000.0f });
    EXPECT_FLOAT_EQ (value (0, "drng"), -18.0f);
    drag ({ dyn.x, -5000.0f });
    EXPECT_FLOAT_EQ (value (0, "drng"), 18.0f);
    up (dyn);
    // The three drags, two of them running into the limits, still count as one step because they
    // share one press.
    EXPECT_EQ (processor.getUndoStepCount() - undoBefore, 1);
    EXPECT_TRUE (gestures.allClosed());

    // A cut type's dynamics handle is never hit, selected or not.
    putBand (1, lowCut, 200.0f, 0.0f, 0.71f, true, -10.0f);
    screen->selectedBand = 1;
    EXPECT_EQ (screen->hitTestDynamicsHandle ({ screen->handleX (1), screen->dynamicsHandleY (1) }), -1);
    down ({ screen->handleX (1), screen->dynamicsHandleY (1) });
    EXPECT_EQ (screen->dynamicsDragBand, -1);
    up ({ 0.0f, 0.0f });
}

TEST_F (ScreenGestureTest, RightClickOpensTheBandMenuOnlyOnABand)
{
    putBand (0, bell, 1000.0f, 3.0f, 1.0f, true, -10.0f);
    putBand (1, bell, 3000.0f, 0.0f, 1.0f);

    down ({ screen->frequencyToX (200.0f), 200.0f }, right);
    up ({ screen->frequencyToX (200.0f), 200.0f }, right);
    EXPECT_EQ (menusShown, 0) << "right-click on empty space does nothing";

    down (handle (1), right);
    // The menu belongs to the press, so it is counted before the button is released.
    EXPECT_EQ (menusShown, 1);
    EXPECT_EQ (screen->selectedBand, 1);
    EXPECT_EQ (screen->dragBand, -1);
    up (handle (1), right);

    // Band 0 selected: a right-click on its dynamics handle is no dynamics drag; no band lies under it.
    screen->selectedBand = 0;
    const juce::Point<float> dyn (screen->handleX (0), screen->dynamicsHandleY (0));
    down (dyn, right);
    EXPECT_EQ (screen->dynamicsDragBand, -1);
    EXPECT_EQ (menusShown, 1);
    up (dyn, right);
}

TEST_F (ScreenGestureTest, DeletingTheBandMidDragLeavesNoGestureOpen)
{
    putBand (0, bell, 1000.0f, 0.0f, 1.0f);
    editortest::GestureCounter gestures (processor);
    down (handle (0));
    drag (handle (0) + juce::Point<float> (10.0f, 10.0f));
    // Removing the band must also end its drag and close the gestures there, since the later
    // mouse-up no longer has a band to finish.
    screen->removeBand (0); // the Delete key while the button is held
    const auto freq = value (0, "freq");
    drag ({ 700.0f, 100.0f });
    EXPECT_FLOAT_EQ (value (0, "freq"), freq) << "the removed band is no longer dragged";
    up ({ 700.0f, 100.0f });
    EXPECT_TRUE (gestures.allClosed());
}

TEST_F (ScreenGestureTest, ClosingTheEditorMidDragEndsTheGestures)
{
    putBand (0, bell, 1000.0f, 0.0f, 1.0f, true, -6.0f);
    putBand (1, bell, 5000.0f, 0.0f, 1.0f);
    editortest::GestureCounter gestures (processor);
    down (handle (1));
    drag (handle (1) + juce::Point<float> (20.0f, 0.0f));
    // Destroying the screen stands in for a mouse-up that will not come. The counter outlives it,
    // as it is attached to the processor, and so sees whether the ends were sent.
    screen.reset();
    EXPECT_TRUE (gestures.allClosed()) << "handle drag";

    openScreen();
    screen->selectedBand = 0;
    down ({ screen->handleX (0), screen->dynamicsHandleY (0) });
    // Without a dynamics drag in progress, the check after the reset would pass for nothing.
    ASSERT_EQ (screen->dynamicsDragBand, 0);
    screen.reset();
    EXPECT_TRUE (gestures.allClosed()) << "dynamics drag";
}

TEST_F (ScreenGestureTest, APressWithoutARelease)
{
    // A second press before the first one's release (another button, a lost mouse-up) closes the
    // first drag's gestures rather than stacking a second set on top.
    putBand (0, bell, 1000.0f, 0.0f, 1.0f);
    putBand (1, bell, 5000.0f, 0.0f, 1.0f);
    editortest::GestureCounter gestures (processor);
    down (handle (0));
    down (handle (1));
    up (handle (1));
    EXPECT_TRUE (gestures.allClosed());
}

//==============================================================================
TEST_F (ScreenGestureTest, WheelScalesQ)
{
    // Expected values include the limits: 2 * 1.25 = 2.5 and 2 / 1.25 = 1.6, while 17 and 0.11 are
    // close enough to the ends that a full step must stop at 18 and 0.1.
    struct Case
    {
        const char* name;
        float q, deltaY;
        bool reversed;
        float expected;
    };
    const Case cases[] = {
        { "+0.25 multiplies by 1.25", 2.0f, 0.25f, false, 2.5f },
        { "-0.25 divides by 1.25", 2.0f, -0.25f, false, 1.6f },
        { "reversed +0.25 divides", 2.0f, 0.25f, true, 1.6f },
        { "reversed -0.25 multiplies", 2.0f, -0.25f, true, 2.5f },
        { "upper limit 18", 17.0f, 1.0f, false, 18.0f },
        { "lower limit 0.1", 0.11f, -1.0f, false, 0.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same screen serves all rows; rewriting band 0 is enough because Q is the only value
        // the wheel changes. The undo count is taken afterwards so these writes are left out.
        putBand (0, bell, 1000.0f, 0.0f, c.q);
        editortest::GestureCounter gestures (processor);
        const auto undoBefore = processor.getUndoStepCount();
        wheel (handle (0), c.deltaY, c.reversed);
        EXPECT_NEAR (value (0, "q"), c.expected, 0.002f);
        EXPECT_TRUE (gestures.allClosed());
        EXPECT_EQ (processor.getUndoStepCount() - undoBefore, 1);
    }
}

TEST_F (ScreenGestureTest, WheelOverEmptySpaceActsOnTheSelectedBand)
{
    putBand (0, bell, 1000.0f, 0.0f, 2.0f);
    putBand (1, bell, 5000.0f, 0.0f, 2.0f);
    // 100 Hz at y 300 is well away from both handles, so only the selection can decide which band
    // is changed.
    const juce::Point<float> empty (screen->frequencyToX (100.0f), 300.0f);

    wheel (empty, 0.25f);
    EXPECT_FLOAT_EQ (value (0, "q"), 2.0f) << "nothing selected: nothing changes";
    EXPECT_FLOAT_EQ (value (1, "q"), 2.0f);

    screen->selectedBand = 1;
    wheel (empty, 0.25f);
    EXPECT_NEAR (value (1, "q"), 2.5f, 0.002f);
    wheel (handle (0), 0.25f);
    EXPECT_NEAR (value (0, "q"), 2.5f, 0.002f) << "the band under the mouse wins over the selection";

    // Switched off from outside the screen while it is still selected, so the wheel has to check
    // the switch and not just the selection.
    setPlain (id (1, "on"), 0.0f);
    wheel (empty, 0.25f);
    EXPECT_NEAR (value (1, "q"), 2.5f, 0.002f) << "a selected band that is off is left alone";
}

//==============================================================================
TEST_F (ScreenGestureTest, AHoveredHandleSuppressesMarkerHover)
{
    screen->resonanceFinderOn = true;
    screen->resonances = { 1000.0f };
    screen->clashRanges = { { 200.0f, 800.0f } };
    const auto rx = screen->frequencyToX (1000.0f);
    const auto cx = screen->frequencyToX (400.0f);

    // 5 px beside the marker still counts as on it, unlike the 9 px tried next.
    move ({ rx + 5.0f, 70.0f });
    EXPECT_EQ (screen->hoveredResonance, 0);
    move ({ rx + 9.0f, 70.0f });
    EXPECT_EQ (screen->hoveredResonance, -1) << "9 px is outside";
    move ({ rx, 84.0f });
    EXPECT_EQ (screen->hoveredResonance, -1) << "below y 84";
    // With a height of 438 the clash area begins at y 378, so 408 is inside and 377 just outside.
    // The x at 400 Hz lies within the 200 to 800 Hz range both times.
    move ({ cx, 438.0f - 30.0f });
    EXPECT_EQ (screen->hoveredClash, 0);
    move ({ cx, 438.0f - 61.0f });
    EXPECT_EQ (screen->hoveredClash, -1) << "above the bottom 60 px";

    // Handles placed right on the markers' hover areas.
    putBand (0, bell, 1000.0f, 12.0f, 1.0f); // near the top, where the resonance markers are
    putBand (1, bell, 400.0f, -12.0f, 1.0f); // near the bottom, where the clash ranges are
    move (handle (0));
    EXPECT_EQ (screen->hoveredBand, 0);
    EXPECT_EQ (screen->hoveredResonance, -1);
    // 5 px off the centre is still on the handle, so the handle wins across its grab area and not
    // just at one point.
    move (handle (1) + juce::Point<float> (0.0f, 5.0f));
    EXPECT_EQ (screen->hoveredBand, 1);
    EXPECT_EQ (screen->hoveredClash, -1);
    EXPECT_EQ (screen->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // A hovered dynamics handle suppresses them too.
    putBand (2, bell, 700.0f, 0.0f, 1.0f, true, -14.0f);
    screen->selectedBand = 2;
    const juce::Point<float> dyn (screen->handleX (2), screen->dynamicsHandleY (2));
    // Makes sure the dynamics handle really lies in the clash area; otherwise no clash would be
    // hovered there anyway and the check below would prove nothing.
    ASSERT_GT (dyn.y, 438.0f - 60.0f);
    move (dyn);
    EXPECT_EQ (screen->hoveredDynamicsHandle, 2);
    EXPECT_EQ (screen->hoveredClash, -1);

    move ({ 20.0f, 150.0f });
    EXPECT_EQ (screen->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
}

TEST_F (ScreenGestureTest, GrabFreezesAndUnfreezes)
{
    // The spectrum holds one value for every 2 px of width, 518 in all, so index 100 is drawn at x
    // 200.
    const auto n = 1036 / 2;
    screen->outputSpectrum.assign ((size_t) n, -60.0f);
    screen->grabOn = true;

    move ({ 300.0f, 30.0f });
    EXPECT_FALSE (screen->grabFrozen) << "the pill row is no GRAB area";

    // Entering the plot takes a copy of the output spectrum and stops the analyser; the copy is
    // what the points below are measured on.
    move ({ 300.0f, 200.0f });
    EXPECT_TRUE (screen->grabFrozen);
    EXPECT_TRUE (screen->analyser.frozen);
    EXPECT_EQ (screen->frozenSpectrum, screen->outputSpectrum);

    // The GRAB points as the search would leave them, then hover scoring among them.
    screen->grabPoints = { 100, 150 };
    screen->frozenSpectrum[100] = -20.0f;
    screen->frozenSpectrum[150] = -30.0f;
    const juce::Point<float> peak (200.0f, screen->levelToY (-20.0f));
    move (peak + juce::Point<float> (3.0f, 4.0f));
    EXPECT_EQ (screen->hoveredGrabPoint, 0);
    // Vertical distance counts half and horizontal distance in full, and the score must stay below
    // 12: 23 px down gives 11.5 and is a hit, while 24 px down or 12 px sideways gives exactly 12
    // and is not.
    move (peak + juce::Point<float> (0.0f, 23.0f)); // score 11.5
    EXPECT_EQ (screen->hoveredGrabPoint, 0);
    move (peak + juce::Point<float> (0.0f, 24.0f)); // score 12: not below 12
    EXPECT_EQ (screen->hoveredGrabPoint, -1);
    move (peak + juce::Point<float> (12.0f, 0.0f)); // score 12 horizontally
    EXPECT_EQ (screen->hoveredGrabPoint, -1);

    // A changed live spectrum shows whether the frozen copy is separate: index 100 would read -40
    // instead of -20 if it were taken again.
    screen->outputSpectrum.assign ((size_t) n, -40.0f);
    move ({ 500.0f, 200.0f });
    EXPECT_EQ (screen->frozenSpectrum[100], -20.0f) << "frozen: the new spectrum is not taken";

    // y 20 is in the pill row, where a plain move would unfreeze, so only the held button makes
    // the difference.
    drag ({ 500.0f, 20.0f });
    EXPECT_TRUE (screen->grabFrozen) << "a drag does not unfreeze";

    // Each way out is tried from a frozen state, which the loop sets up again by moving back into
    // the plot.
    struct Leave
    {
        const char* name;
        std::function<void()> action;
    };
    const Leave leaves[] = {
        { "into the pill row", [this] { move ({ 500.0f, 40.0f }); } },
        { "out of the screen", [this] { screen->mouseExit (editortest::mouseEvent (*screen, { -5.0f, 100.0f })); } },
        { "onto the open match panel",
          [this]
          {
              screen->matchPanel->setVisible (true);
              move (screen->matchPanel->getBounds().getCentre().toFloat());
              // Hidden again so the panel doesn't cover the plot in the steps that follow.
              screen->matchPanel->setVisible (false);
          } },
    };
    for (const auto& l : leaves)
    {
        SCOPED_TRACE (l.name);
        move ({ 300.0f, 200.0f });
        ASSERT_TRUE (screen->grabFrozen);
        l.action();
        EXPECT_FALSE (screen->grabFrozen);
        EXPECT_FALSE (screen->analyser.frozen);
    }

    // A hovered handle suppresses the GRAB point under it.
    move ({ 300.0f, 200.0f });
    // Freezing again took a new copy at -40 dB throughout, so the point and its level have to be
    // put back before the band is placed on top of it.
    screen->grabPoints = { 100 };
    screen->frozenSpectrum[100] = -20.0f;
    putBand (0, bell, screen->xToFrequency (200.0f), screen->yToGain (peak.y), 1.0f);
    move (handle (0));
    EXPECT_EQ (screen->hoveredBand, 0);
    EXPECT_EQ (screen->hoveredGrabPoint, -1);
}

TEST_F (ScreenGestureTest, ClicksOnMarkersAddReadyMadeBands)
{
    editortest::GestureCounter gestures (processor);

    // Resonance marker: a dynamic Bell, no drag.
    screen->resonanceFinderOn = true;
    screen->resonances = { 2500.0f };
    const juce::Point<float> marker (screen->frequencyToX (2500.0f), 60.0f);
    // The move comes first, as with a real mouse, so that the marker is hovered when the press
    // arrives.
    move (marker);
    down (marker);
    EXPECT_EQ (screen->dragBand, -1);
    up (marker);
    EXPECT_EQ ((int) value (0, "type"), bell);
    EXPECT_NEAR (value (0, "freq"), 2500.0f, 1.0f);
    EXPECT_NEAR (value (0, "q"), 5.0f, 1e-3f);
    EXPECT_EQ (value (0, "dyn"), 1.0f);
    EXPECT_NEAR (value (0, "drng"), -4.0f, 1e-3f);
    EXPECT_EQ (screen->selectedBand, 0);
    // Markers are switched off after their part, so that they can't catch the clicks of the next
    // one.
    screen->resonanceFinderOn = false;

    // CLASH range 200..800 Hz: 2 octaves, Q = sqrt (4) / 3.
    screen->clashRanges = { { 200.0f, 800.0f } };
    const juce::Point<float> clash (screen->frequencyToX (300.0f), 420.0f);
    move (clash);
    ASSERT_EQ (screen->hoveredClash, 0);
    down (clash);
    EXPECT_EQ (screen->dragBand, -1);
    up (clash);
    // The centre is the geometric mean, sqrt (200 * 800) = 400 Hz, which is the middle of the
    // range on the log axis.
    EXPECT_NEAR (value (1, "freq"), 400.0f, 0.5f);
    EXPECT_NEAR (value (1, "q"), 2.0f / 3.0f, 0.002f);
    EXPECT_EQ (value (1, "dyn"), 1.0f);
    EXPECT_NEAR (value (1, "drng"), -3.0f, 1e-3f);
    EXPECT_EQ (screen->selectedBand, 1);
    screen->clashRanges.clear();

    // GRAB point: a Bell at -3 dB, dragged at once.
    screen->grabOn = true;
    screen->outputSpectrum.assign (518, -60.0f);
    const juce::Point<float> somewhere (600.0f, 300.0f);
    move (somewhere);
    ASSERT_TRUE (screen->grabFrozen);
    // Index 250 belongs to x 500, since each value covers 2 px; the level set next gives the y
    // where the point can be hovered.
    screen->grabPoints = { 250 };
    screen->frozenSpectrum[250] = -25.0f;
    const juce::Point<float> point (500.0f, screen->levelToY (-25.0f));
    move (point);
    ASSERT_EQ (screen->hoveredGrabPoint, 0);
    down (point);
    // Slots 0 and 1 went to the two markers above, so the new Bell is band 2 and, unlike those, is
    // held by the mouse from the press on.
    EXPECT_EQ (screen->dragBand, 2);
    EXPECT_FALSE (screen->grabFrozen);
    EXPECT_FALSE (screen->analyser.frozen);
    // x 500 of 1036 on the 20 Hz to 20 kHz axis is about 561 Hz.
    const auto f = 20.0f * std::pow (1000.0f, 500.0f / 1036.0f);
    EXPECT_NEAR (value (2, "freq"), f, f * 0.002f);
    EXPECT_NEAR (value (2, "gain"), -3.0f, 1e-3f);
    EXPECT_NEAR (value (2, "q"), 4.0f, 1e-3f);
    EXPECT_EQ (value (2, "dyn"), 0.0f);
    drag (point + juce::Point<float> (50.0f, -30.0f));
    // The band follows the distance moved: 50 px further right is x 550, about 783 Hz. The gain is
    // checked for direction only, because the press was on the spectrum and not on the band's
    // handle at -3 dB.
    const auto moved = 20.0f * std::pow (1000.0f, (screen->frequencyToX (f) + 50.0f) / 1036.0f);
    EXPECT_NEAR (value (2, "freq"), moved, moved * 0.003f);
    EXPECT_GT (value (2, "gain"), -3.0f);
    up (point);
    EXPECT_TRUE (gestures.allClosed());
}

TEST_F (ScreenGestureTest, ClickOnEmptySpaceDeselects)
{
    putBand (0, bell, 1000.0f, 0.0f, 1.0f);
    down (handle (0));
    up (handle (0));
    EXPECT_EQ (screen->selectedBand, 0);
    // Drops the notifications from selecting the band, so that the list compared at the end holds
    // exactly one entry, the -1 sent for the deselection.
    selections.clear();
    down ({ 50.0f, 300.0f });
    up ({ 50.0f, 300.0f });
    EXPECT_EQ (screen->selectedBand, -1);
    EXPECT_EQ (selections, std::vector<int> { -1 });
}
} // namespace
