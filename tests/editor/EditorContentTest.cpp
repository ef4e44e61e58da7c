// The content's tick, band selection, history and compare buttons, keys and drawing.

#include "editor/AnalysisTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/FerrinContent.h"
#include "editor/FerrinEditor.h"
#include "editor/MatchPanel.h"
#include "AnalysisTestSupport.h"
#include "support/PixelSearch.h"
#include "kit/LookAndFeel.h"
#include "kit/Palette.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetMenu.h"
#include "support/PixelSearch.h"

using namespace editortest;

namespace
{
// Drives a FerrinContent by hand: tests call timerTick(), mouseUp() and keyPressed() directly, so
// nothing depends on a running timer or a window. The content is not built in SetUp, because many
// tests first set parameters or history steps that its constructor must find. Parameter ids count
// bands from 1 and selectBand() from 0, so "b3_on" belongs to band 2.
class ContentTest : public EditorFixture
{
protected:
    double now = 1000000.0;
    std::unique_ptr<FerrinContent> content;

    void SetUp() override
    {
        // A clock of our own: each simulated edit is a separate undo step.
        processor.historyClock = [this] { return now; };
    }

    // The content gets a callback that does nothing; the theme test at the end uses a whole
    // FerrinEditor instead.
    void makeContent() { content = std::make_unique<FerrinContent> (processor, [] {}); }

    /** One user edit, far enough from the previous one to be an undo step of its own. */
    void edit (const juce::String& id, float value)
    {
        // The clock moves before the change, so the new gesture is already far from the last one.
        // setPlain() alone leaves the clock where it is and suits tests that do not count undo
        // steps.
        now += 1000.0;
        setPlain (id, value);
    }

    // Sends the release straight to the button, without a press and whether or not it is enabled.
    // A disabled button must therefore refuse the click itself.
    void clickButton (juce::Component& button)
    {
        button.mouseUp (mouseEvent (button, button.getLocalBounds().getCentre().toFloat()));
    }
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Compares red, green and blue one by one and ignores alpha. The limit is inclusive: with a
// tolerance of 6, a red of 100 matches 106 but not 107. One channel too far off is enough to fail.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

//==============================================================================
TEST_F (ContentTest, ConstructionShowsNoSelectionThePresetNameAndTheLayout)
{
    // Set before the content exists, so the name can only come from what the constructor reads.
    processor.presetManager.setCurrentPresetName ("Vocal Starter");
    makeContent();

    // The selection is held in three places, the content, the screen and the strip, and they must
    // agree; -1 means none.
    EXPECT_EQ (content->selectedBand, -1);
    EXPECT_EQ (content->screen.selectedBand, -1);
    EXPECT_EQ (content->bandPanel.band, -1);
    // Not counted yet. It differs from a real count of 0, which makes the first tick take the
    // count as changed.
    EXPECT_EQ (content->activeBandCount, -1);
    EXPECT_EQ (content->header.presetBox.presetName, "Vocal Starter");
    EXPECT_EQ (content->getWidth(), 1100);
    EXPECT_EQ (content->getHeight(), 700);
    EXPECT_TRUE (content->getWantsKeyboardFocus());

    // Bounds are relative to the content, as all of these are its direct children, even the
    // buttons that lie within the header's area.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &content->header, { 0, 0, 1100, 92 } },        { &content->undoButton, { 130, 29, 34, 34 } },
        { &content->redoButton, { 168, 29, 34, 34 } },   { &content->slotAButton, { 214, 29, 30, 34 } },
        { &content->slotBButton, { 246, 29, 30, 34 } },  { &content->copyButton, { 280, 29, 34, 34 } },
        { &content->screen, { 32, 114, 1036, 438 } },    { &content->bandPanel, { 21, 570, 1058, 88 } },
        { &content->phaseSelector, { 556, 669, 262, 26 } },
    };
    for (const auto& [child, bounds] : layout)
    {
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();
        EXPECT_EQ (child->getParentComponent(), content.get());
        EXPECT_TRUE (child->isVisible());
    }

    // z-order, bottom first
    EXPECT_EQ (content->getIndexOfChildComponent (&content->header), 0);
    // The header is at the bottom because it covers the area of the history and slot buttons;
    // higher up it would be painted over them.
    EXPECT_EQ (content->getIndexOfChildComponent (&content->screen), 1);
    EXPECT_EQ (content->getIndexOfChildComponent (&content->phaseSelector), 8);

    // Nothing to undo yet, A lit.
    EXPECT_FALSE (content->undoButton.enabled);
    EXPECT_FALSE (content->redoButton.enabled);
    EXPECT_TRUE (content->slotAButton.lit);
    EXPECT_FALSE (content->slotBButton.lit);
    EXPECT_TRUE (content->copyButton.enabled);
    EXPECT_FALSE (content->copyButton.lit);
}

//==============================================================================
TEST_F (ContentTest, SelectBandRefusesBandsThatAreOffAndOutOfRange)
{
    setPlain ("b3_on", 1.0f);
    makeContent();

    content->selectBand (2);
    EXPECT_EQ (content->selectedBand, 2);
    EXPECT_EQ (content->screen.selectedBand, 2);
    EXPECT_EQ (content->bandPanel.band, 2);

    // Only band 2 is on, so each of these must end in no selection, whether the index names a band
    // that is off or lies past the last one.
    for (int band : { 0, 5, 23, 24, 1000 })
    {
        // Selecting a valid band first makes sure that the -1 below comes from the refused call
        // and is not left over from the previous round.
        content->selectBand (2);
        content->selectBand (band);
        EXPECT_EQ (content->selectedBand, -1) << band;
        EXPECT_EQ (content->screen.selectedBand, -1) << band;
        EXPECT_EQ (content->bandPanel.band, -1) << band;
    }

    content->selectBand (2);
    // So selectedBand can be negative without being -1, and code that asks whether a band is
    // selected cannot rely on a comparison with -1 alone.
    content->selectBand (-7);
    EXPECT_EQ (content->selectedBand, -7) << "a negative band is stored as given";
}

TEST_F (ContentTest, SelectingTheSelectedBandAgainRefreshesTheStripWithoutRebuildingIt)
{
    setPlain ("b1_on", 1.0f);
    setPlain ("b2_on", 1.0f);
    makeContent();

    content->selectBand (0);
    // The knob's address serves as its identity: a rebuilt strip would have made a new knob.
    const auto* knob = content->bandPanel.freqKnob.get();
    ASSERT_NE (knob, nullptr);

    content->selectBand (0);
    EXPECT_EQ (content->bandPanel.freqKnob.get(), knob) << "same band: refresh, not rebuild";

    // Here the band is checked instead of the address, since a new knob could be given the memory
    // of a freed one.
    content->selectBand (1);
    EXPECT_EQ (content->bandPanel.band, 1);
}

//==============================================================================
TEST_F (ContentTest, TickDeselectsABandTheHostSwitchedOffWithinOneTick)
{
    setPlain ("b4_on", 1.0f);
    makeContent();
    content->selectBand (3);
    // A tick while the band is on must keep the selection; otherwise the check after the
    // switch-off would prove nothing.
    content->timerTick();
    ASSERT_EQ (content->selectedBand, 3);

    setPlain ("b4_on", 0.0f);
    content->timerTick();
    EXPECT_EQ (content->selectedBand, -1);
    EXPECT_EQ (content->screen.selectedBand, -1);
    EXPECT_EQ (content->bandPanel.band, -1);

    // With nothing selected the tick changes no selection.
    setPlain ("b4_on", 1.0f);
    // Switching the band on again does not bring the lost selection back.
    content->timerTick();
    EXPECT_EQ (content->selectedBand, -1);
}

TEST_F (ContentTest, TickRepaintsTheWholeStripOnceMoreOnlyWhenTheBandCountChanges)
{
    makeContent();
    auto& counter = RepaintCounter::attach (content->bandPanel);

    // Counts repaints of the whole strip during one tick. A tick may have other reasons to repaint
    // it, so the test compares with the steady number instead of expecting 0.
    auto repaintsOfOneTick = [&]
    {
        const auto before = counter.wholeRepaints;
        content->timerTick();
        return counter.wholeRepaints - before;
    };

    // First tick: 0 bands differs from -1.
    const auto first = repaintsOfOneTick();
    EXPECT_EQ (content->activeBandCount, 0);

    const auto steady = repaintsOfOneTick();
    // A second quiet tick shows that the steady number really is constant before it is used as the
    // baseline.
    EXPECT_EQ (repaintsOfOneTick(), steady);
    EXPECT_EQ (first, steady + 1);

    setPlain ("b7_on", 1.0f);
    // The count goes from 0 to 1, which costs exactly one repaint more; the next tick is back at
    // the baseline.
    EXPECT_EQ (repaintsOfOneTick(), steady + 1);
    EXPECT_EQ (content->activeBandCount, 1);
    EXPECT_EQ (repaintsOfOneTick(), steady);

    // A band edit that keeps the count needs no extra repaint.
    setPlain ("b7_gain", 4.0f);
    EXPECT_EQ (repaintsOfOneTick(), steady);

    setPlain ("b7_on", 0.0f);
    EXPECT_EQ (repaintsOfOneTick(), steady + 1);
    EXPECT_EQ (content->activeBandCount, 0);

    // Detached while the strip still exists, as the content lives on until the fixture is
    // destroyed.
    counter.detach();
}

TEST_F (ContentTest, TickBringsTheBandStripInStepWithAutomationAndUndo)
{
    // edit() rather than setPlain(), so that switching the band on and changing its type are two
    // undo steps. If they were one, the undo below would also switch the band off and the tick
    // would drop the selection.
    edit ("b1_on", 1.0f);
    makeContent();
    content->selectBand (0);
    content->timerTick();
    ASSERT_EQ (content->bandPanel.typeChip.text, "BELL");
    ASSERT_TRUE (content->bandPanel.gainKnob->isEnabled());

    // The host turns the selected Bell into a Low Cut: one tick later the strip shows a cut.
    edit ("b1_type", 3.0f);
    content->timerTick();
    // The tick must update the chips and the knob's enabled state although the selected band is
    // still the same one.
    EXPECT_EQ (content->bandPanel.typeChip.text, "LOW CUT");
    EXPECT_EQ (content->bandPanel.slopeChip.text, "12 DB/OCT");
    EXPECT_FALSE (content->bandPanel.gainKnob->isEnabled()) << "a cut has no gain";

    // An undo from outside the editor: one tick later the Bell is back.
    processor.undo();
    content->timerTick();
    EXPECT_EQ (content->bandPanel.typeChip.text, "BELL");
    EXPECT_EQ (content->bandPanel.slopeChip.text, "NO SLOPE");
    EXPECT_TRUE (content->bandPanel.gainKnob->isEnabled());
}

TEST_F (ContentTest, LiveSpectrumKeepsMovingOnTheScreenWhileFramesCome)
{
    processor.prepareToPlay (48000.0, 512);
    makeContent();
    // Drawn through a cached image of the screen, as a window shows it: a picture changes only
    // where the screen asked to be painted again.
    content->screen.setBufferedToImage (true);
    // A clipped image shares its pixels with the full picture; the copy is independent and can be
    // kept for the next comparison.
    auto screenPicture = [this] { return render (*content).getClippedImage (content->screen.getBounds()).createCopy(); };
    auto changed = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        // The top 46 rows and a margin of 2 pixels at the other edges are not compared, and small
        // colour differences are not counted. That leaves 390 rows of 1032 pixels, about 402,000,
        // of which the test asks for more than 2000 to change.
        for (int y = 46; y < a.getHeight() - 2; ++y)
            for (int x = 2; x < a.getWidth() - 2; ++x)
                count += pixeltest::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 24 ? 1 : 0;
        return count;
    };

    const auto noise = analysistest::noise (48000, 0.3f, 11);
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 48000.0);

    // The position runs on when the noise is swapped for the tone, so the first tone block starts
    // at sample 6400.
    size_t position = 0;
    auto tickPlaying = [&] (const std::vector<float>& audio)
    {
        analysistest::play (processor, audio, position, 1600);
        position += 1600;
        content->timerTick();
    };

    for (int t = 0; t < 4; ++t)
        tickPlaying (noise);

    // Each tick with new frames shows them: the noise gives way to the tone tick by tick.
    auto previous = screenPicture();
    for (int t = 0; t < 3; ++t)
    {
        // Each picture is compared with the one from the tick before, not with the first, so a
        // screen that repainted once and then froze would fail.
        tickPlaying (tone);
        const auto now = screenPicture();
        EXPECT_GT (changed (now, previous), 2000) << "tick " << t;
        previous = now;
    }
}

TEST_F (ContentTest, PhaseSelectorSwitchesThePhaseModeZeroLatencyFirst)
{
    makeContent();
    auto& selector = content->phaseSelector;
    EXPECT_EQ (selector.options, juce::StringArray ({ "ZERO LATENCY", "LINEAR PHASE" }));
    // Kept to show that switching the phase mode by click leaves the resolution alone.
    const auto resolution = plain ("lpres");

    auto clickAt = [&selector] (float fraction)
    {
        // At a width of 262, a fraction of 0.75 is x 196.5, in the right half, and 0.25 is x 65.5,
        // in the left.
        const juce::Point<float> p (fraction * (float) selector.getWidth(), (float) selector.getHeight() * 0.5f);
        selector.mouseUp (mouseEvent (selector, p));
    };

    clickAt (0.75f);
    EXPECT_EQ (plain ("phase"), 1.0f) << "the right segment is linear phase";
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    clickAt (0.25f);
    EXPECT_EQ (plain ("phase"), 0.0f);
    EXPECT_EQ (selector.getSelectedIndex(), 0);
    EXPECT_EQ (plain ("lpres"), resolution) << "the resolution is the settings menu's";

    // The host's switch shows at once.
    setPlain ("phase", 1.0f);
    // No tick has run since the change, so the selector follows the parameter directly, unlike the
    // history buttons, which wait for the tick.
    EXPECT_EQ (selector.getSelectedIndex(), 1);
}

TEST_F (ContentTest, HistoryButtonsFollowChangesMadeOutsideTheEditorAtTheNextTick)
{
    makeContent();
    ASSERT_FALSE (content->undoButton.enabled);

    edit ("b1_gain", 5.0f); // a host gesture
    EXPECT_FALSE (content->undoButton.enabled) << "nothing polls between ticks";
    content->timerTick();
    EXPECT_TRUE (content->undoButton.enabled);
    EXPECT_FALSE (content->redoButton.enabled);

    // There was a single step, so undoing it empties the undo side and fills the redo side.
    processor.undo();
    content->timerTick();
    EXPECT_FALSE (content->undoButton.enabled);
    EXPECT_TRUE (content->redoButton.enabled);

    // Switched on the processor and not with a button, so the lit states can only be corrected by
    // the tick.
    processor.toggleCompareSlot();
    content->timerTick();
    EXPECT_FALSE (content->slotAButton.lit);
    EXPECT_TRUE (content->slotBButton.lit);

    // A restored state clears the stacks and makes A active.
    juce::MemoryBlock state;
    // The state is saved while B is active, so A being lit after the restore shows that the active
    // slot was reset.
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    content->timerTick();
    EXPECT_FALSE (content->undoButton.enabled);
    EXPECT_FALSE (content->redoButton.enabled);
    EXPECT_TRUE (content->slotAButton.lit);
}

//==============================================================================
TEST_F (ContentTest, UndoAndRedoButtonsApplyTheHistoryAndRevalidateTheSelection)
{
    edit ("b2_on", 1.0f);
    edit ("b2_gain", 6.0f);
    makeContent();
    content->selectBand (1);
    // No tick runs in this test, so the buttons are refreshed by hand before the first click; a
    // disabled one would ignore it.
    content->refreshHistoryButtons();
    ASSERT_TRUE (content->undoButton.enabled);

    // Takes back the gain step only, 6 to 0. The band stays on, so its selection is still valid.
    clickButton (content->undoButton);
    EXPECT_FLOAT_EQ (plain ("b2_gain"), 0.0f);
    EXPECT_EQ (content->selectedBand, 1);
    EXPECT_TRUE (content->redoButton.enabled) << "the action refreshes the buttons at once";

    clickButton (content->undoButton); // b2 off again: the selection goes with it
    EXPECT_FLOAT_EQ (plain ("b2_on"), 0.0f);
    EXPECT_EQ (content->selectedBand, -1);
    EXPECT_FALSE (content->undoButton.enabled);

    clickButton (content->undoButton); // disabled: nothing
    // Both steps are already on the redo side; a click that got through would have changed this
    // count or the parameters.
    EXPECT_EQ (processor.getRedoStepCount(), 2);

    // Redo replays the steps in their first order: the band on, then gain 6.
    clickButton (content->redoButton);
    clickButton (content->redoButton);
    EXPECT_FLOAT_EQ (plain ("b2_on"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("b2_gain"), 6.0f);
    EXPECT_FALSE (content->redoButton.enabled);
    EXPECT_TRUE (content->undoButton.enabled);
}

TEST_F (ContentTest, CompareButtonsSwitchOnlyToTheOtherSlotAndCopyNeverSwitches)
{
    edit ("b1_on", 1.0f);
    edit ("b1_gain", 3.0f);
    makeContent();
    content->selectBand (0);

    // A while A is active: no switch, no undo step, the buttons refreshed.
    const auto undoSteps = processor.getUndoStepCount();
    // Put out by hand: if it is lit again after the click, the buttons were refreshed although no
    // switch took place.
    content->slotAButton.lit = false;
    clickButton (content->slotAButton);
    EXPECT_EQ (processor.getActiveCompareSlot(), 0);
    EXPECT_EQ (processor.getUndoStepCount(), undoSteps);
    EXPECT_TRUE (content->slotAButton.lit);

    // B: switch (B starts as a copy of A, so nothing changes).
    clickButton (content->slotBButton);
    EXPECT_EQ (processor.getActiveCompareSlot(), 1);
    EXPECT_TRUE (content->slotBButton.lit);
    EXPECT_FALSE (content->slotAButton.lit);
    EXPECT_FLOAT_EQ (plain ("b1_gain"), 3.0f);

    clickButton (content->slotBButton);
    EXPECT_EQ (processor.getActiveCompareSlot(), 1) << "B while B is active";

    // Switch B off the band, go back to A: A's band returns and the selection stays valid.
    edit ("b1_on", 0.0f);
    edit ("b2_on", 1.0f);
    // Band 1 is on in B only, so going back to A must drop this selection.
    content->selectBand (1);
    clickButton (content->slotAButton);
    EXPECT_EQ (processor.getActiveCompareSlot(), 0);
    EXPECT_FLOAT_EQ (plain ("b1_on"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("b2_on"), 0.0f);
    EXPECT_EQ (content->selectedBand, -1) << "band 2 is off in A";

    // Copy: the inactive slot takes the live settings; nothing else moves.
    edit ("b1_gain", -4.0f);
    // The snapshot covers the parameters as a whole, so a copy that altered any captured value of
    // the live slot would show.
    const auto before = processor.captureParameterSnapshot();
    clickButton (content->copyButton);
    EXPECT_EQ (processor.getActiveCompareSlot(), 0);
    EXPECT_EQ (processor.captureParameterSnapshot(), before);
    EXPECT_TRUE (content->copyButton.enabled);
    EXPECT_FALSE (content->copyButton.lit);

    // Three different gains tell the cases apart: B held 3 before the copy, -4 was live at the
    // copy and 9 is live now. Finding -4 in B means the copy was made at the click, not at the
    // switch.
    edit ("b1_gain", 9.0f);
    clickButton (content->slotBButton);
    EXPECT_FLOAT_EQ (plain ("b1_gain"), -4.0f) << "B holds what was live at the copy";
}

//==============================================================================
TEST_F (ContentTest, KeyTable)
{
    enum Expect
    {
        none,
        undoDone,
        redoDone,
        removed
    };
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool withSelection;
        // What keyPressed() returns. With false, JUCE goes on to offer the key to others, so keys
        // without an effect here are not swallowed.
        bool consumed;
        Expect effect;
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    // Z and Y count in either letter case and need Ctrl. Shift turns Z from undo into redo but
    // makes no difference to Y, and Alt does not prevent an undo. Delete and Backspace are
    // consumed only when a band is selected, and Space is not consumed even then.
    const Case cases[] = {
        { "Delete, nothing selected", juce::KeyPress (juce::KeyPress::deleteKey), false, false, none },
        { "Backspace, nothing selected", juce::KeyPress (juce::KeyPress::backspaceKey), false, false, none },
        { "Delete", juce::KeyPress (juce::KeyPress::deleteKey), true, true, removed },
        { "Backspace", juce::KeyPress (juce::KeyPress::backspaceKey), true, true, removed },
        { "Ctrl+Z", juce::KeyPress ('Z', ctrl, 0), false, true, undoDone },
        { "Ctrl+z", juce::KeyPress ('z', ctrl, 0), false, true, undoDone },
        { "Ctrl+Alt+Z", juce::KeyPress ('Z', ctrl | alt, 0), false, true, undoDone },
        { "Ctrl+Shift+Z", juce::KeyPress ('Z', ctrl | shift, 0), false, true, redoDone },
        { "Ctrl+Shift+z", juce::KeyPress ('z', ctrl | shift, 0), false, true, redoDone },
        { "Ctrl+Y", juce::KeyPress ('Y', ctrl, 0), false, true, redoDone },
        { "Ctrl+y", juce::KeyPress ('y', ctrl, 0), false, true, redoDone },
        { "Ctrl+Shift+Y", juce::KeyPress ('Y', ctrl | shift, 0), false, true, redoDone },
        { "Z alone", juce::KeyPress ('Z'), false, false, none },
        { "Shift+Z", juce::KeyPress ('Z', shift, 0), false, false, none },
        { "Ctrl+X", juce::KeyPress ('X', ctrl, 0), false, false, none },
        { "Space", juce::KeyPress (juce::KeyPress::spaceKey), true, false, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Gain 3 with one step to undo (to 0) and one to redo (to 6).
        auto p = std::make_unique<FerrinProcessor>();
        // The row has its own processor and clock, so no history is carried over from the row
        // before.
        double clock = 1.0e6;
        p->historyClock = [&clock] { return clock; };
        // Does for this processor what edit() does for the fixture's: moves the clock, then makes
        // one whole gesture. The host call takes a value from 0 to 1, hence the conversion.
        auto set = [&] (const char* id, float v)
        {
            clock += 1000.0;
            auto* param = p->parameters.getParameter (id);
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 (v));
            param->endChangeGesture();
        };
        // After these edits and the undo, the undo side holds the band on and gain 3, and the redo
        // side holds gain 6. Gain 0, 3 or 6 then tells undo, no effect and redo apart.
        set ("b5_on", 1.0f);
        set ("b5_gain", 3.0f);
        set ("b5_gain", 6.0f);
        p->undo();
        auto gain = [&] { return p->parameters.getRawParameterValue ("b5_gain")->load(); };
        ASSERT_FLOAT_EQ (gain(), 3.0f);

        // Declared after the processor it refers to, so it is destroyed before it.
        FerrinContent ui (*p, [] {});
        if (c.withSelection)
            ui.selectBand (4);

        EXPECT_EQ (ui.keyPressed (c.key), c.consumed);
        const auto on = p->parameters.getRawParameterValue ("b5_on")->load();
        switch (c.effect)
        {
            case none: EXPECT_FLOAT_EQ (gain(), 3.0f); EXPECT_FLOAT_EQ (on, 1.0f); break;
            case undoDone: EXPECT_FLOAT_EQ (gain(), 0.0f); break;
            case redoDone: EXPECT_FLOAT_EQ (gain(), 6.0f); break;
            case removed:
                EXPECT_FLOAT_EQ (on, 0.0f);
                EXPECT_FLOAT_EQ (gain(), 3.0f) << "removal keeps the band's values";
                EXPECT_EQ (ui.selectedBand, -1);
                break;
        }
        // No tick has run, so the key itself must have refreshed the buttons.
        if (c.effect == undoDone || c.effect == redoDone)
        {
            EXPECT_EQ (ui.undoButton.enabled, p->canUndo());
            EXPECT_EQ (ui.redoButton.enabled, p->canRedo());
        }
    }
}

TEST_F (ContentTest, UndoKeyWithAnEmptyStackIsConsumedAndChangesNothing)
{
    makeContent();
    const auto before = processor.captureParameterSnapshot();
    // The keys are taken even with nothing to undo or redo, so they do not travel on to others as
    // unused keys.
    EXPECT_TRUE (content->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (content->keyPressed (juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (processor.captureParameterSnapshot(), before);
}

//==============================================================================
TEST_F (ContentTest, PresetStepsAndMenuChoicesShowTheNewNameAndClearTheSelection)
{
    setPlain ("b1_on", 1.0f);
    makeContent();
    content->selectBand (0);

    content->header.nextButton.onClick();
    const auto first = processor.presetManager.getCurrentPresetName();
    EXPECT_EQ (content->header.presetBox.presetName, first);
    EXPECT_EQ (content->selectedBand, -1);

    content->header.nextButton.onClick();
    EXPECT_NE (content->header.presetBox.presetName, first);
    EXPECT_EQ (content->header.presetBox.presetName, processor.presetManager.getCurrentPresetName());
    content->header.prevButton.onClick();
    EXPECT_EQ (content->header.presetBox.presetName, first);

    // A factory preset chosen in the preset box's menu (answered at once, as a click on it would).
    const int chosen = 4;
    ASSERT_NE (processor.presetManager.getFactoryPresetName (chosen), first);
    content->showMenu = [] (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> done)
    { done (presetmenu::firstFactoryItem + chosen); };
    setPlain ("b1_on", 1.0f);
    content->selectBand (0);
    ASSERT_EQ (content->selectedBand, 0);
    content->header.presetBox.onClick();
    EXPECT_EQ (content->header.presetBox.presetName, processor.presetManager.getFactoryPresetName (chosen));
    EXPECT_EQ (content->selectedBand, -1);
}

//==============================================================================
TEST_F (ContentTest, PaintsBackgroundCardsAndFooterInBothThemes)
{
    makeContent();
    for (bool light : { false, true })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        // The theme is a flag shared by the whole process and read when painting, so it is set
        // before the palette is fetched and the picture drawn.
        vek::isLightTheme.store (light);
        const auto& palette = vek::currentPalette();
        const auto image = render (*content);

        // The footer rule runs the full width at y 664, over the glows.
        for (int x : { 2, 550, 1097 })
            EXPECT_TRUE (near (pixel (image, x, 664), palette.border)) << x;

        // Left of the cards, out of reach of both glows, the background shows.
        EXPECT_TRUE (near (pixel (image, 8, 650), palette.background, 8));
        // Near the first glow's centre the pink accent shows through.
        EXPECT_FALSE (near (pixel (image, 132, 96), palette.background, 2));

        // Footer texts, dim, at both ends of the footer band; nothing in its middle left of the selector.
        auto hasTextPixels = [&] (int x0, int x1)
        {
            // Counts pixels that are close to the dim text colour, with a wide tolerance of 40
            // because the edges of letters are blended. Pixels within 10 of the background are
            // left out, so bare background cannot pass for text.
            int count = 0;
            for (int y = 672; y < 692; ++y)
                for (int x = x0; x < x1; ++x)
                    if (near (pixel (image, x, y), palette.textDim, 40) && ! near (pixel (image, x, y), palette.background, 10))
                        ++count;
            return count;
        };
        EXPECT_GT (hasTextPixels (26, 200), 20) << "SHAPE EVERY FREQUENCY.";
        EXPECT_GT (hasTextPixels (930, 1074), 20) << "VEK-FERRIN   v2.0.0";
        // The range ends at x 540, before the phase selector, which starts at 556 and covers the
        // same rows.
        EXPECT_EQ (hasTextPixels (300, 540), 0);
    }
}

TEST_F (ContentTest, ThemeToggleRecolorsTheWholeEditor)
{
    // A real editor instead of the bare content, because the toggle has to reach the editor
    // through its callback.
    FerrinEditor editor (processor);
    auto* ui = editor.getFerrinContent();
    ASSERT_NE (ui, nullptr);
    // The start is set explicitly, since the flag is shared and an earlier test may have left the
    // light theme on.
    vek::isLightTheme.store (false);
    editor.refreshTheme();
    const auto dark = render (editor).getPixelAt (8, 650);

    // The toggle flips the theme and calls the editor back.
    ui->header.themeToggle.mouseUp (mouseEvent (ui->header.themeToggle, { 5.0f, 5.0f }));
    EXPECT_TRUE (vek::isLightTheme.load());
    const auto light = render (editor).getPixelAt (8, 650);
    EXPECT_TRUE (near (light, vek::lightPalette().background, 16));
    EXPECT_TRUE (near (dark, vek::darkPalette().background, 16));
    // Both pixels match their own palette; this also rules out two palettes so alike that the
    // change would not be seen. At least one channel must differ by more than 30.
    EXPECT_FALSE (near (light, dark, 30));
}

// A top-level menu window takes no look from the component it is attached to, so every opener of
// the editor must hand its menu the editor frame's kit look, whose colours follow the theme.
TEST_F (ContentTest, EveryMenuIsHandedTheEditorsKitLookInTheCurrentTheme)
{
    setPlain (bandParameterId (0, "on"), 1.0f);
    setPlain (bandParameterId (0, "type"), (float) ferrin::bandTypeLowShelf); // the slope chip applies
    auto editor = std::unique_ptr<FerrinEditor> (dynamic_cast<FerrinEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    auto& ui = *editor->getFerrinContent();
    auto& screen = ui.screen;
    ui.selectBand (0);
    ASSERT_NE (screen.matchPanel, nullptr);

    auto* kitLook = dynamic_cast<vek::vek_default::LookAndFeel*> (&editor->getLookAndFeel());
    ASSERT_NE (kitLook, nullptr);

    std::vector<juce::String> opened;
    auto recorder = [&] (const char* which)
    {
        return [&opened, &kitLook, which] (const juce::PopupMenu&, const juce::PopupMenu::Options& options,
                                           std::function<void (int)>)
        {
            opened.push_back (which);
            EXPECT_EQ (menuLookAndFeel (options), kitLook) << which;
        };
    };
    ui.showMenu = recorder ("content");
    screen.showMenu = recorder ("screen");
    ui.bandPanel.showMenu = recorder ("band strip");
    screen.matchPanel->showMenu = recorder ("match panel");

    const std::pair<const char*, std::function<void()>> openers[] = {
        { "content", [&] { ui.header.presetBox.onClick(); } },
        { "content", [&] { ui.header.settingsButton.onClick(); } },
        { "screen", [&] { screen.showBandMenu (0); } },
        { "screen", [&] { screen.comparePill.onClick(); } },
        { "band strip", [&] { ui.bandPanel.typeChip.onClick(); } },
        { "band strip", [&] { ui.bandPanel.slopeChip.onClick(); } },
        { "band strip", [&] { ui.bandPanel.stereoChip.onClick(); } },
        { "match panel", [&] { screen.matchPanel->fromInstanceButton.onClick(); } },
    };

    for (const bool light : { false, true })
    {
        vek::isLightTheme.store (light);
        editor->refreshTheme();

        for (const auto& [which, open] : openers)
        {
            opened.clear();
            open();
            ASSERT_EQ (opened.size(), 1u) << which;
            EXPECT_EQ (opened.front(), which);
        }

        // The look carries the theme's menu colours.
        EXPECT_EQ (kitLook->findColour (juce::PopupMenu::backgroundColourId),
                   juce::Colour (light ? 0xffffffff : 0xff0b1018));
        EXPECT_EQ (kitLook->findColour (juce::PopupMenu::highlightedBackgroundColourId),
                   vek::accentColours().first.withAlpha ((juce::uint8) (light ? 46 : 56)));
    }
}

// The tick repaints only what changed: an idle editor repaints nothing, and each thing the screen
// shows repaints it at the next tick when it changes (parameters, meters' source the audio, hover,
// view settings), as the history buttons do with their states.
TEST_F (ContentTest, TickRepaintsTheScreenAndButtonsOnlyWhenWhatTheyShowChanged)
{
    processor.prepareToPlay (48000.0, 256);
    setPlain ("b3_on", 1.0f);
    setPlain ("b3_dyn", 1.0f);
    setPlain ("b3_drng", -6.0f);
    makeContent();
    auto& screen = RepaintCounter::attach (content->screen);
    auto& undo = RepaintCounter::attach (content->undoButton);
    auto& slotA = RepaintCounter::attach (content->slotAButton);
    auto& slotB = RepaintCounter::attach (content->slotBButton);
    auto& strip = RepaintCounter::attach (content->bandPanel);

    auto repaintsOfOneTick = [&] (RepaintCounter& counter)
    {
        const auto before = counter.wholeRepaints;
        content->timerTick();
        return counter.wholeRepaints - before;
    };

    content->timerTick();
    content->timerTick();
    for (auto* counter : { &screen, &undo, &slotA, &slotB, &strip })
        EXPECT_EQ (repaintsOfOneTick (*counter), 0) << "idle";

    const auto voice = analysistest::noise (48000, 0.3f, 3);
    size_t played = 0;
    auto playOneTick = [&]
    {
        analysistest::play (processor, voice, played, 1536);
        played += 1536;
    };

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a parameter", [&] { setPlain ("b3_gain", 5.0f); } },
        { "audio moving the spectra and the dynamics", playOneTick },
        { "the hovered band", [&] { content->screen.hoveredBand = 2; } },
        { "the mouse position", [&] { content->screen.mouseInside = true; content->screen.lastMousePosition = { 300.0f, 200.0f }; } },
        { "the display range", [&] { content->screen.displayRange = 18; } },
        { "the selection", [&] { content->screen.selectedBand = 2; } },
    };
    for (const auto& [what, change] : changes)
    {
        change();
        EXPECT_EQ (repaintsOfOneTick (screen), 1) << what;
        EXPECT_EQ (repaintsOfOneTick (screen), 0) << what << ", then nothing more";
    }

    // Frames that keep coming keep the spectra moving: a repaint at every tick.
    for (int i = 0; i < 5; ++i)
    {
        playOneTick();
        EXPECT_EQ (repaintsOfOneTick (screen), 1) << "tick " << i;
    }

    // Buttons: emptying the undo stack disables undo, an edit enables it again (the next tick shows
    // each), a slot switch lights B.
    while (processor.canUndo())
        processor.undo();
    EXPECT_EQ (repaintsOfOneTick (undo), 1);
    EXPECT_EQ (repaintsOfOneTick (undo), 0);
    edit ("b3_freq", 2000.0f);
    EXPECT_EQ (repaintsOfOneTick (undo), 1);
    EXPECT_EQ (repaintsOfOneTick (undo), 0);
    processor.toggleCompareSlot();
    const auto aBefore = slotA.wholeRepaints, bBefore = slotB.wholeRepaints;
    content->timerTick();
    EXPECT_EQ (slotA.wholeRepaints - aBefore, 1);
    EXPECT_EQ (slotB.wholeRepaints - bBefore, 1);
    EXPECT_TRUE (content->slotBButton.lit);
    EXPECT_FALSE (content->slotAButton.lit);

    for (auto* counter : { &screen, &undo, &slotA, &slotB, &strip })
        counter->detach();
}

// While the spectra move only the screen is repainted; the content then paints just the card that
// shows around the screen, and the picture is the full paint's. The screen's cached panel holds the
// card beneath its corners, so it is copied without blending; the picture stays the same.
TEST_F (ContentTest, RepaintOfTheScreenAloneGivesTheFullPicture)
{
    makeContent();
    EXPECT_TRUE (content->isOpaque());
    const auto screenArea = content->screen.getBounds();

    for (const bool light : { false, true })
        for (const float scale : { 1.0f, 1.5f, 0.8f })
        {
            SCOPED_TRACE (juce::String (light ? "light " : "dark ") + juce::String (scale));
            vek::isLightTheme.store (light);
            const auto full = render (*content, scale);

            juce::Image partial (juce::Image::ARGB, full.getWidth(), full.getHeight(), true);
            partial.clear (partial.getBounds(), juce::Colours::magenta);
            {
                juce::Graphics g (partial);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.reduceClipRegion (screenArea);
                EXPECT_TRUE (content->paintOnlyWhatShowsAroundTheScreen (g));
                content->paintEntireComponent (g, true);
            }

            // The screen's cached panel holds the card beneath its corners; without it the card
            // shows through them as the content paints it.
            const auto backdrop = content->screen.paintBackdrop;
            ASSERT_TRUE (backdrop != nullptr);
            content->screen.paintBackdrop = nullptr;
            const auto seeThrough = render (*content, scale);
            content->screen.paintBackdrop = backdrop;

            // Every whole device pixel of the screen, its corners included.
            const auto device = screenArea.toFloat() * scale;
            auto differences = [&] (const juce::Image& a, const juce::Image& b, int tolerance)
            {
                int differing = 0, worst = 0;
                for (int y = (int) std::ceil (device.getY()); y < (int) std::floor (device.getBottom()); ++y)
                    for (int x = (int) std::ceil (device.getX()); x < (int) std::floor (device.getRight()); ++x)
                    {
                        const auto d = pixeltest::colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
                        worst = juce::jmax (worst, d);
                        differing += d > tolerance ? 1 : 0;
                    }
                return std::pair<int, int> (differing, worst);
            };
            // Within one level: at the edge of a clip rectangle the renderer blends a full pixel
            // with an alpha of 255/256.
            const auto [repainted, repaintedWorst] = differences (partial, full, 1);
            EXPECT_EQ (repainted, 0) << "screen alone vs full paint, largest difference " << repaintedWorst;
            // Within two levels: the card's gradient in the cache is evaluated from the screen's origin.
            const auto [cached, cachedWorst] = differences (full, seeThrough, 2);
            EXPECT_EQ (cached, 0) << "card in the cache vs card beneath, largest difference " << cachedWorst;
        }

    // A repaint reaching beyond the screen's rim is painted in full.
    juce::Image image (juce::Image::ARGB, 1100, 700, true);
    juce::Graphics g (image);
    g.reduceClipRegion (screenArea.expanded (3));
    EXPECT_FALSE (content->paintOnlyWhatShowsAroundTheScreen (g));
}
