/*
 * Builds a band's context menu and applies the choice made in it. showBandMenu reads the band's
 * state, ticks the current entries and passes the menu to showMenu with a callback; the answer may
 * arrive later, after the state has changed. bandMenuResult therefore checks the band and the item
 * again before it writes. Item ids are the only link between the two halves, so both use the same
 * first ids and counts.
 */
#include "editor/FerrinScreen.h"

#include "editor/NoteNames.h"
#include "engine/FilterDesign.h"
#include "processor/FerrinProcessor.h"

#include <cmath>

namespace
{
// Type, slope and placement ids are a first id plus an index, so the blocks must not overlap: with
// the counts below they take 10 to 17, 30 to 37 and 50 to 54. Zero must stay unused, since a popup
// menu returns it when it is dismissed.
enum BandMenuIds
{
    typeFirstId = 10,
    slopeFirstId = 30,
    placementFirstId = 50,
    dynamicId = 60,
    soloId = 61,
    bypassId = 62,
    deleteId = 70
};

constexpr int numTypes = 8;
constexpr int numSlopes = 8;
constexpr int numPlacements = 5;
constexpr int bandPassSlopeLimit = 5; // 48 dB/oct
// This is an index, the last of the numSlopes entries, not a count; the loop that fills the slope
// menu includes it.
constexpr int slopeLimit = 7;

int slopeLimitFor (int type)
{
    return type == ferrin::bandTypeBandPass ? bandPassSlopeLimit : slopeLimit;
}

bool hasSlope (int type)
{
    return type != ferrin::bandTypeBell && type != ferrin::bandTypeNotch;
}

// Switching to one of these types resets Q to 0.71 in bandMenuResult; bell, notch and band pass
// keep the Q they had.
bool takesCutQ (int type)
{
    return type == ferrin::bandTypeLowShelf || type == ferrin::bandTypeHighShelf || type == ferrin::bandTypeLowCut
           || type == ferrin::bandTypeHighCut || type == ferrin::bandTypeTiltShelf;
}
} // namespace

void FerrinScreen::showBandMenu (int band)
{
    if (band < 0 || band >= ferrin::numBands || ! showMenu)
        return;

    const auto view = getBandView (band);
    // The limited type guarantees that one entry is ticked and decides which slopes and switches
    // are offered.
    const auto type = juce::jlimit (0, numTypes - 1, (int) view.type);

    juce::PopupMenu menu;
    menu.addSectionHeader ("BAND " + juce::String (band + 1) + "  " + juce::String::fromUTF8 ("\xc2\xb7") + "  "
                           + formatFrequency (view.frequencyHz) + "  " + frequencyToNoteName (view.frequencyHz, false));

    static const char* const typeNames[numTypes] = { "BELL",    "LOW SHELF", "HIGH SHELF", "LOW CUT",
                                                     "HIGH CUT", "NOTCH",     "BAND PASS",  "TILT SHELF" };
    for (int t = 0; t < numTypes; ++t)
        menu.addItem (typeFirstId + t, typeNames[t], true, t == type);

    menu.addSeparator();

    juce::PopupMenu slopes;
    for (int s = 0; s <= slopeLimitFor (type); ++s)
        slopes.addItem (slopeFirstId + s, juce::String (ferrin::slopeForIndex (s)) + " dB/oct", true,
                        s == view.slopeIndex);
    // For a bell or a notch the submenu is shown disabled, so the menu keeps its layout across
    // types.
    menu.addSubMenu ("Slope", slopes, hasSlope (type));

    static const char* const placementNames[numPlacements] = { "STEREO", "LEFT", "RIGHT", "MID", "SIDE" };
    juce::PopupMenu placements;
    for (int s = 0; s < numPlacements; ++s)
        placements.addItem (placementFirstId + s, placementNames[s], true, s == view.placement);
    menu.addSubMenu ("Stereo placement", placements, true);

    menu.addItem (dynamicId, "Dynamic", ferrin::isDynamicCapableType (type), view.dynamic);
    menu.addItem (soloId, "Solo", true, view.solo);
    menu.addItem (bypassId, "Bypass", true, bandValue (band, "byp") > 0.5f);
    menu.addSeparator();
    menu.addItem (deleteId, "Delete band", true, false);

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // withTargetComponent also sets the target area to the whole component, so the one-pixel area
    // at the mouse has to be set after it.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 })
                             .withDeletionCheck (*this);

    // The menu can outlive the screen when the editor closes, so the callback holds a SafePointer
    // and does nothing once the screen is gone.
    juce::Component::SafePointer<FerrinScreen> safe (this);
    showMenu (menu, options,
              [safe, band] (int itemId)
              {
                  if (auto* screen = safe.getComponent())
                      screen->bandMenuResult (band, itemId);
              });
}

void FerrinScreen::bandMenuResult (int band, int itemId)
{
    // A choice made for a band that was deleted while the menu stood open is dropped: applied to an
    // invisible band (a solo, say) it would change the sound with nothing on screen to show why.
    if (itemId == 0 || band < 0 || band >= ferrin::numBands || ! isBandOn (band))
        return;

    const bool known = (itemId >= typeFirstId && itemId < typeFirstId + numTypes)
                       || (itemId >= slopeFirstId && itemId < slopeFirstId + numSlopes)
                       || (itemId >= placementFirstId && itemId < placementFirstId + numPlacements)
                       || itemId == dynamicId || itemId == soloId || itemId == bypassId || itemId == deleteId;
    // Unknown ids leave here, before any gesture has been opened.
    if (! known)
        return;

    // Deleting is handled before the gestures start, because removeBand opens and closes its own.
    if (itemId == deleteId)
    {
        removeBand (band);
        return;
    }

    const auto id = [band] (const char* suffix) { return bandParameterId (band, suffix); };

    // From here on no branch may return early: the closing call at the end has to run for each
    // choice.
    setBandEditing (band, true);

    if (itemId >= typeFirstId && itemId < typeFirstId + numTypes)
    {
        const auto type = itemId - typeFirstId;
        setBandParameter (id ("type"), (float) type);
        if (takesCutQ (type))
            setBandParameter (id ("q"), 0.71f);
        if (! ferrin::isDynamicCapableType (type))
            setBandParameter (id ("dyn"), 0.0f);

        // The new type may allow fewer slopes than the old one. A low cut at index 7 that becomes
        // a band pass drops to index 5.
        const auto limit = slopeLimitFor (type);
        if (getBandView (band).slopeIndex > limit)
            setBandParameter (id ("slope"), (float) limit);
    }
    else if (itemId >= slopeFirstId && itemId < slopeFirstId + numSlopes)
    {
        // Band Pass stops at 48 dB/oct; the parameter's range alone would allow more.
        const auto limit = slopeLimitFor (getBandView (band).type);
        setBandParameter (id ("slope"), (float) juce::jmin (itemId - slopeFirstId, limit));
    }
    else if (itemId >= placementFirstId && itemId < placementFirstId + numPlacements)
    {
        setBandParameter (id ("st"), (float) (itemId - placementFirstId));
    }
    else if (itemId == dynamicId)
    {
        // Only the gain types have dynamics; a stale tick for a band that became a cut meanwhile only switches off.
        const bool switchOn = bandValue (band, "dyn") <= 0.5f && ferrin::isDynamicCapableType (getBandView (band).type);
        setBandParameter (id ("dyn"), switchOn ? 1.0f : 0.0f);
        // A range near zero would leave the dynamics without audible effect, so switching on gives
        // it -4 dB. A range that was already set is kept.
        if (switchOn && std::abs (bandValue (band, "drng")) < 0.05f)
            setBandParameter (id ("drng"), -4.0f);
    }
    else if (itemId == soloId)
    {
        // Solo is exclusive: other soloed bands are switched off before this one is toggled. Bands
        // that are not soloed are left alone, which spares the host needless notifications.
        for (int other = 0; other < ferrin::numBands; ++other)
            if (other != band && bandValue (other, "solo") > 0.5f)
                setBandParameter (bandParameterId (other, "solo"), 0.0f);

        setBandParameter (id ("solo"), bandValue (band, "solo") > 0.5f ? 0.0f : 1.0f);
    }
    else if (itemId == bypassId)
    {
        setBandParameter (id ("byp"), bandValue (band, "byp") <= 0.5f ? 1.0f : 0.0f);
    }

    setBandEditing (band, false);
    repaint();
}
