/*
 * Turns mouse events on the response display into band edits: a press picks or creates a band, a
 * drag writes its parameters, and the release closes the host gestures. updateHover keeps the
 * hover state, and mouseDown acts on the resonance, clash and grab indices it left behind, while
 * bands and dynamics handles are hit-tested afresh at the press. A drag keeps its start values and
 * pointer offsets in members, so mouseDrag works out absolute values instead of adding up small
 * steps. The bands with open gestures are remembered apart from the bands being dragged, and
 * endOpenDrags closes them at the release and before a new press.
 */
#include "editor/FerrinScreen.h"

#include "editor/MatchPanel.h"
#include "processor/FerrinProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// Drag and wheel share these Q limits, so neither can reach a value the other would refuse.
constexpr float minQ = 0.1f;
constexpr float maxQ = 18.0f;
constexpr float maxGainDb = 18.0f;
// With Shift held, 100 pixels of travel move frequency and gain as far as 15 pixels would. Q has
// its own fine setting below, a quarter of its normal speed.
constexpr float fineSpeed = 0.15f;
constexpr float pixelsPerQOctave = 60.0f;
constexpr float finePixelsPerQOctave = 240.0f;
constexpr float resonanceHoverPx = 9.0f;
constexpr float resonanceHoverBottom = 84.0f;
constexpr float clashHoverHeight = 60.0f;
constexpr float grabAreaTop = 44.0f;
// The score is half the distance plus half the sideways offset, so a point may be almost 24 pixels
// straight above or below the pointer, but less than 12 to its side.
constexpr float grabScoreLimit = 12.0f;
constexpr float createTop = 42.0f;
constexpr float createBottomMargin = 4.0f;
constexpr float lowCutBelowHz = 45.0f;
constexpr float highCutAboveHz = 15000.0f;
constexpr float cutQ = 0.71f;

bool isGainType (int type)
{
    return ferrin::isDynamicCapableType (type);
}

// Sets the default drag mode in startHandleDrag. Whether the drag then leaves the frequency alone
// is decided in mouseDrag, which also asks isGainType.
bool isCutLikeType (int type)
{
    return type == ferrin::bandTypeLowCut || type == ferrin::bandTypeHighCut || type == ferrin::bandTypeNotch
           || type == ferrin::bandTypeBandPass;
}
} // namespace

void FerrinScreen::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
}

void FerrinScreen::updateHover (juce::Point<float> p)
{
    lastMousePosition = p;
    mouseInside = true;

    hoveredBand = hitTestBand (p);
    hoveredDynamicsHandle = hitTestDynamicsHandle (p);
    hoveredGrabPoint = -1;
    hoveredResonance = -1;
    hoveredClash = -1;

    const auto height = (float) getHeight();

    // Bands and dynamics handles come first: the markers are tested only when neither is under the
    // pointer. Where two markers of one kind overlap, the later one in the list wins.
    if (hoveredBand < 0 && hoveredDynamicsHandle < 0)
    {
        if (resonanceFinderOn)
            for (size_t i = 0; i < resonances.size(); ++i)
                if (std::abs (p.x - frequencyToX (resonances[i])) < resonanceHoverPx && p.y < resonanceHoverBottom)
                    hoveredResonance = (int32_t) i;

        if (! clashRanges.empty() && p.y > height - clashHoverHeight)
            for (size_t i = 0; i < clashRanges.size(); ++i)
                if (frequencyToX (clashRanges[i].first) <= p.x && p.x <= frequencyToX (clashRanges[i].second))
                    hoveredClash = (int32_t) i;
    }

    // Being over the match panel counts as being outside the grab area, so moving onto it also
    // lifts a freeze.
    const bool overMatchPanel = matchPanel != nullptr && matchPanel->isVisible()
                                && matchPanel->getBounds().toFloat().contains (p);
    const bool inGrabArea = p.y > grabAreaTop && ! overMatchPanel;

    if (grabOn && inGrabArea && dragBand < 0)
    {
        // The spectrum is copied once, on the first move that finds data, so the grab points hold
        // still while the pointer travels among them.
        if (! grabFrozen && ! outputSpectrum.empty())
        {
            grabFrozen = true;
            analyser.frozen = true;
            frozenSpectrum = outputSpectrum;
            findGrabPeaks (*this);
        }

        if (hoveredBand < 0 && grabFrozen)
        {
            float bestScore = grabScoreLimit;
            for (size_t j = 0; j < grabPoints.size(); ++j)
            {
                const auto i = grabPoints[j];
                if (i < 0 || (size_t) i >= frozenSpectrum.size())
                    continue;

                // Entry i lies at x = 2i, the spacing makeSpectrumPath draws with. A point 6
                // pixels aside and 8 below is 10 away and scores 5 + 3 = 8, inside the limit of
                // 12.
                const juce::Point<float> point ((float) (2 * i), levelToY (frozenSpectrum[(size_t) i]));
                const auto score = 0.5f * p.getDistanceFrom (point) + 0.5f * std::abs (point.x - p.x);
                if (score < bestScore)
                {
                    bestScore = score;
                    hoveredGrabPoint = (int32_t) j;
                }
            }
        }
    }
    else if (grabFrozen)
    {
        grabFrozen = false;
        analyser.frozen = false;
    }

    const bool active = hoveredBand >= 0 || hoveredDynamicsHandle >= 0 || hoveredResonance >= 0
                        || hoveredGrabPoint >= 0 || hoveredClash >= 0;
    setMouseCursor (active ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::CrosshairCursor);
    repaint();
}

// Clears the hover state and the freeze but leaves dragBand and dynamicsDragBand alone, so an open
// drag survives the pointer leaving.
void FerrinScreen::mouseExit (const juce::MouseEvent&)
{
    hoveredBand = -1;
    hoveredDynamicsHandle = -1;
    hoveredGrabPoint = -1;
    hoveredResonance = -1;
    hoveredClash = -1;
    mouseInside = false;

    if (grabFrozen)
    {
        grabFrozen = false;
        analyser.frozen = false;
    }
    repaint();
}

// Tries the targets in a fixed order: dynamics handle, band, resonance, clash, grab point, then
// empty ground. A right press stops after the band test, so it can open a menu but not start a
// drag or create a band.
void FerrinScreen::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();

    // A press that arrives while an earlier drag is still open (a second button, a lost mouse-up)
    // must not leave that drag's gestures open behind it.
    endOpenDrags();

    const bool rightButton = e.mods.isRightButtonDown();
    const bool doubleClick = e.getNumberOfClicks() >= 2;

    const auto d = hitTestDynamicsHandle (p);
    if (d >= 0 && ! rightButton)
    {
        dynamicsDragBand = d;
        gestureDynamicsBand = d;
        setBandEditing (d, true);
        // Keeping the distance from the handle's centre stops it jumping to the pointer: pressed
        // at 204 on a handle at 200, a move to 214 puts it at 210.
        dragOffsetY = p.y - dynamicsHandleY (d);
        selectedBand = d;
        if (onBandSelected)
            onBandSelected (d);
        return;
    }

    const auto b = hitTestBand (p);

    if (rightButton)
    {
        if (b >= 0)
        {
            selectedBand = b;
            if (onBandSelected)
                onBandSelected (b);
            showBandMenu (b);
        }
        return;
    }

    if (b >= 0)
    {
        if (doubleClick)
            removeBand (b);
        else
            startHandleDrag (b, p, e.mods.isCtrlDown() || e.mods.isAltDown());
        return;
    }

    // The index dates from the last updateHover, so it is checked against the list as it stands
    // now.
    if (hoveredResonance >= 0 && (size_t) hoveredResonance < resonances.size())
    {
        addBand (ferrin::bandTypeBell, resonances[(size_t) hoveredResonance], 0.0f, 5.0f, true, -4.0f);
        return;
    }

    if (hoveredClash >= 0 && (size_t) hoveredClash < clashRanges.size())
    {
        const auto [lo, hi] = clashRanges[(size_t) hoveredClash];
        if (lo > 0.0f && hi > 0.0f)
        {
            // The geometric mean is the middle of the range on the log axis: 200 to 800 Hz gives
            // 400 Hz.
            const auto centre = std::sqrt (lo * hi);
            const auto octaves = juce::jmax (0.3f, std::log2 (hi / lo));
            const auto g = std::pow (2.0f, octaves);
            // Converts a bandwidth in octaves to Q. Two octaves give g = 4 and Q = 2 / 3; the
            // floor of 0.3 octaves keeps g - 1 away from zero and gives about 4.8, which is
            // limited to 4.
            const auto q = juce::jlimit (0.5f, 4.0f, std::sqrt (g) / (g - 1.0f));
            addBand (ferrin::bandTypeBell, centre, 0.0f, q, true, -3.0f);
        }
        return;
    }

    if (grabFrozen && hoveredGrabPoint >= 0 && (size_t) hoveredGrabPoint < grabPoints.size())
    {
        const auto i = grabPoints[(size_t) hoveredGrabPoint];
        const auto width = juce::jmax (1.0f, (float) getWidth());
        // The axis spans three decades from 20 Hz: entry 150 on a width of 900 is a third of the
        // way along, so 200 Hz.
        const auto f = 20.0f * std::pow (1000.0f, 2.0f * (float) i / width);
        const auto n = addBand (ferrin::bandTypeBell, f, -3.0f, 4.0f, false, 0.0f);
        if (n >= 0)
        {
            dragBand = n;
            gestureBand = n;
            setBandEditing (n, true);
            qDragMode = false;
            dragOffsetX = p.x - handleX (n);
            dragOffsetY = p.y - handleY (n);
            // These start values repeat the Q and gain passed to addBand above and must change
            // with them, as a fine drag counts from them.
            dragStartQ = 4.0f;
            dragStartY = p.y;
            dragStartX = p.x;
            dragStartFrequency = f;
            dragStartGain = -3.0f;
        }
        grabFrozen = false;
        analyser.frozen = false;
        return;
    }

    if (doubleClick)
    {
        if (p.y > createTop && p.y < (float) getHeight() - createBottomMargin)
        {
            const auto f = juce::jlimit (20.0f, 20000.0f, xToFrequency (p.x));
            int type = ferrin::bandTypeBell;
            float q = 1.0f;
            float gain = 0.0f;
            if (f < lowCutBelowHz)
            {
                type = ferrin::bandTypeLowCut;
                q = cutQ;
            }
            else if (f > highCutAboveHz)
            {
                type = ferrin::bandTypeHighCut;
                q = cutQ;
            }
            else
            {
                gain = juce::jlimit (-maxGainDb, maxGainDb, yToGain (p.y));
            }

            const auto n = addBand (type, f, gain, q, false, 0.0f);
            // The mode is passed explicitly, so a new bell follows the pointer in frequency and
            // gain even with Ctrl or Alt held. A negative index means no band was added, and then
            // no drag starts.
            if (n >= 0)
                startHandleDrag (n, p, type != ferrin::bandTypeBell, true);
        }
        return;
    }

    if (selectedBand >= 0)
    {
        selectedBand = -1;
        if (onBandSelected)
            onBandSelected (-1);
    }
    repaint();
}

// Opens the gestures and records the band's values as the start of the drag. With qModeGiven,
// qModifier is the mode itself; otherwise cut-like types use Q mode whatever the modifier.
void FerrinScreen::startHandleDrag (int band, juce::Point<float> p, bool qModifier, bool qModeGiven)
{
    const auto view = getBandView (band);

    dragBand = band;
    gestureBand = band;
    setBandEditing (band, true);
    qDragMode = qModeGiven ? qModifier : (isCutLikeType (view.type) || qModifier);
    dragOffsetX = p.x - handleX (band);
    dragOffsetY = p.y - handleY (band);
    dragStartQ = view.q;
    dragStartFrequency = view.frequencyHz;
    dragStartGain = view.gainDb;
    dragStartX = p.x;
    dragStartY = p.y;

    selectedBand = band;
    if (onBandSelected)
        onBandSelected (band);
    repaint();
}

void FerrinScreen::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;
    lastMousePosition = p;
    const bool fine = e.mods.isShiftDown();

    // jlimit lets a NaN through because its comparisons are false, so the test comes after the
    // clamp and falls back to a known value.
    const auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };

    if (dynamicsDragBand >= 0)
    {
        const auto b = dynamicsDragBand;
        // The range is measured from the band's gain: with the gain at -3 dB, a handle dragged to
        // -9 dB gives -6 dB.
        const auto range = yToGain (p.y - dragOffsetY) - bandValue (b, "gain");
        setBandParameter (bandParameterId (b, "drng"),
                          finiteOr (juce::jlimit (-maxGainDb, maxGainDb, range), bandValue (b, "drng")));
    }
    else if (dragBand >= 0 && getWidth() > 0)
    {
        const auto b = dragBand;
        const auto type = getBandView (b).type;
        const auto width = (float) getWidth();

        const auto f = fine ? dragStartFrequency * std::pow (1000.0f, fineSpeed * (p.x - dragStartX) / width)
                            : 20.0f * std::pow (1000.0f, (p.x - dragOffsetX) / width);

        const auto pixelsPerOctave = fine ? finePixelsPerQOctave : pixelsPerQOctave;
        // Q doubles for every 60 pixels upwards, or 240 with Shift: from Q 1, a drag 60 pixels up
        // gives 2 and 60 down gives 0.5.
        const auto q = finiteOr (juce::jlimit (minQ, maxQ, dragStartQ * std::pow (2.0f, -(p.y - dragStartY) / pixelsPerOctave)),
                                 dragStartQ);

        // Q mode holds frequency and gain still for gain types. Types without gain always take the
        // other branch, where sideways travel sets frequency and vertical travel sets Q.
        if (qDragMode && isGainType (type))
        {
            setBandParameter (bandParameterId (b, "q"), q);
        }
        else
        {
            setBandParameter (bandParameterId (b, "freq"), finiteOr (juce::jlimit (20.0f, 20000.0f, f), dragStartFrequency));

            if (isGainType (type))
            {
                const auto gain = fine ? dragStartGain + fineSpeed * (yToGain (p.y) - yToGain (dragStartY))
                                       : yToGain (p.y - dragOffsetY);
                setBandParameter (bandParameterId (b, "gain"),
                                  finiteOr (juce::jlimit (-maxGainDb, maxGainDb, gain), dragStartGain));
            }
            else
            {
                setBandParameter (bandParameterId (b, "q"), q);
            }
        }
    }
    repaint();
}

// Does nothing when no gesture is open, and clears the indices so that a second call cannot close
// the same gesture twice.
void FerrinScreen::endOpenDrags()
{
    // The bands whose gestures were opened are closed even when removeBand cleared dragBand meanwhile
    // (Delete pressed mid-drag), so no parameter is left in "touch".
    if (gestureBand >= 0)
        setBandEditing (gestureBand, false);
    if (gestureDynamicsBand >= 0)
        setBandEditing (gestureDynamicsBand, false);

    gestureBand = -1;
    gestureDynamicsBand = -1;
    dragBand = -1;
    dynamicsDragBand = -1;
}

void FerrinScreen::mouseUp (const juce::MouseEvent&)
{
    endOpenDrags();
    repaint();
}

void FerrinScreen::mouseDoubleClick (const juce::MouseEvent&)
{
    // Double-clicks are told apart by the click count in mouseDown.
}

void FerrinScreen::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Not passed on: the wheel never scrolls a parent.
    auto b = hitTestBand (e.position);
    if (b < 0)
        b = selectedBand;
    if (b < 0 || b >= ferrin::numBands || ! isBandOn (b))
        return;

    auto* param = processor.parameters.getParameter (bandParameterId (b, "q"));
    if (param == nullptr || ! std::isfinite (wheel.deltaY) || wheel.deltaY == 0.0f)
        return;

    const auto sign = wheel.isReversed ? -1.0f : 1.0f;
    // A wheel step of 0.25 multiplies Q by 1.25 and one of -0.25 by 0.8, so equal steps up and
    // down cancel out until a limit is hit.
    const auto factor = std::pow (1.25f, sign * 4.0f * wheel.deltaY);
    const auto q = juce::jlimit (minQ, maxQ, bandValue (b, "q") * factor);
    if (! std::isfinite (q))
        return;

    const auto& range = param->getNormalisableRange();
    // Each wheel event is a complete gesture of its own, since the wheel has no release that could
    // close it later. The host expects the value normalised to 0 to 1.
    param->beginChangeGesture();
    param->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (q)));
    param->endChangeGesture();
    repaint();
}
