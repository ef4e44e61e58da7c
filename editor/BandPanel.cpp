/*
 * Shows and edits the parameters of one selected band, next to two knobs that do not depend on the
 * band. setBand() chooses the band, rebuild() creates controls tied to that band's parameter ids,
 * and refresh() brings visibility, texts and the detector level in line with the current values,
 * so it has to be called again whenever those may have changed. The chips open menus whose answers
 * arrive later in the apply methods, together with the band they were opened for. Edits reach the
 * parameters through the screen or as complete gestures. A negative band means none: the strip
 * then shows a hint instead of the band's controls.
 */
#include "editor/BandPanel.h"

#include "editor/EditorHelpers.h"
#include "editor/FerrinScreen.h"
#include "engine/FilterDesign.h"
#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"
#include "processor/FerrinProcessor.h"

namespace
{
constexpr int typeCount = 8;
constexpr int slopeCount = 8;
constexpr int bandPassSlopeCount = 6; // up to 48 dB/oct
constexpr int placementCount = 5;

const char* const placementDescriptions[placementCount] = { "both channels", "left channel only",
                                                            "right channel only", "center only (lead voice)",
                                                            "sides only (width, reverb)" };

// The types with an editable gain. refresh() also takes this as the condition for dynamics,
// because the dynamic range moves the gain.
bool isGainType (int type)
{
    return type == ferrin::bandTypeBell || type == ferrin::bandTypeLowShelf || type == ferrin::bandTypeHighShelf
           || type == ferrin::bandTypeTiltShelf;
}

bool hasSlope (int type)
{
    return type != ferrin::bandTypeBell && type != ferrin::bandTypeNotch;
}

// Highest valid slope index: 5 for a band pass, 7 for the other types. It serves the menu, the
// chip text and the clamp after a type change, so the three agree.
int maxSlopeIndex (int type)
{
    return (type == ferrin::bandTypeBandPass ? bandPassSlopeCount : slopeCount) - 1;
}

juce::String oneDecimalDecibels (float db)
{
    return formatDecibels (db, 1);
}

// A plain value as one complete change gesture, as the host and the history expect of every edit.
void setAsGesture (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    // An unknown id is ignored without a message.
    if (auto* parameter = state.getParameter (id))
    {
        parameter->beginChangeGesture();
        // The host works with normalised values, so the plain value is converted through the
        // parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

// Fixed pixel positions inside the strip. paint() draws separators at x = 432, 814 and 906, in the
// gaps between these groups, so moving a group means moving its line as well.
const juce::Rectangle<int> prevBounds { 14, 12, 24, 28 }, typeBounds { 42, 12, 150, 28 }, nextBounds { 196, 12, 24, 28 },
    slopeBounds { 14, 48, 100, 28 }, stereoBounds { 120, 48, 100, 28 }, freqBounds { 228, 6, 64, 76 },
    gainBounds { 294, 6, 64, 76 }, qBounds { 360, 6, 64, 76 }, dynamicBounds { 442, 14, 96, 24 },
    autoBounds { 442, 50, 46, 22 }, sidechainBounds { 492, 50, 46, 22 }, thresholdBounds { 544, 6, 64, 76 },
    rangeBounds { 610, 6, 64, 76 }, attackBounds { 676, 6, 64, 76 }, releaseBounds { 742, 6, 64, 76 },
    soloBounds { 822, 10, 76, 21 }, bypassBounds { 822, 34, 76, 21 }, deleteBounds { 822, 58, 76, 21 },
    outputBounds { 912, 6, 64, 76 }, scaleBounds { 978, 6, 64, 76 };
} // namespace

// OUTPUT and SCALE have fixed parameter ids, so they are built once here and survive every
// rebuild(). The display may be null; the handlers that need it check first.
BandPanel::BandPanel (FerrinProcessor& owner, FerrinScreen* display)
    : processor (&owner),
      screen (display),
      outputKnob (owner.parameters, "output", "OUTPUT", oneDecimalDecibels, true),
      scaleKnob (owner.parameters, "scale", "SCALE", [] (float v) { return juce::String (juce::roundToInt (v)) + "%"; }, false)
{
    for (auto* c : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &deleteButton, &typeChip,
                                                             &slopeChip, &stereoChip, &outputKnob, &scaleKnob })
        addAndMakeVisible (c);

    prevButton.onClick = [this] { stepBand (-1); };
    nextButton.onClick = [this] { stepBand (1); };
    deleteButton.onClick = [this]
    {
        if (screen != nullptr && band >= 0)
            screen->removeBand (band);
    };
    typeChip.onClick = [this] { showTypeMenu(); };
    slopeChip.onClick = [this] { showSlopeMenu(); };
    stereoChip.onClick = [this] { showStereoMenu(); };

    rebuild();
}

BandPanel::~BandPanel()
{
    // The band's controls go in the reverse of their creation order, while the panel's other
    // members, which their callbacks can reach, still exist.
    bypassToggle.reset();
    soloToggle.reset();
    sidechainToggle.reset();
    autoToggle.reset();
    dynamicToggle.reset();
    releaseKnob.reset();
    attackKnob.reset();
    rangeKnob.reset();
    thresholdKnob.reset();
    qKnob.reset();
    gainKnob.reset();
    freqKnob.reset();
}

void BandPanel::setBand (int newBand)
{
    // Choosing the band already shown keeps its controls and only updates them, so a repeated call
    // does not destroy a knob in use. The null test forces a build when no controls exist yet.
    if (newBand == band && freqKnob != nullptr)
    {
        refresh();
        return;
    }

    band = newBand;
    rebuild();
}

// A control is tied to its parameter id when constructed, so another band needs new controls. As
// the old ones are destroyed here, this must not be called from inside one of their own callbacks,
// such as onToggle.
void BandPanel::rebuild()
{
    freqKnob.reset();
    gainKnob.reset();
    qKnob.reset();
    thresholdKnob.reset();
    rangeKnob.reset();
    attackKnob.reset();
    releaseKnob.reset();
    dynamicToggle.reset();
    autoToggle.reset();
    sidechainToggle.reset();
    soloToggle.reset();
    bypassToggle.reset();

    // With no band the controls exist for band 1 and stay hidden.
    const int b = band >= 0 ? band : 0;
    auto& state = processor->parameters;
    const auto id = [b] (const char* suffix) { return bandParameterId (b, suffix); };

    freqKnob = std::make_unique<MiniKnob> (state, id ("freq"), "FREQ", [] (float v) { return formatFrequency (v); }, false);
    gainKnob = std::make_unique<MiniKnob> (state, id ("gain"), "GAIN", oneDecimalDecibels, true);
    qKnob = std::make_unique<MiniKnob> (state, id ("q"), "Q", [] (float v) { return juce::String (v, 2); }, false);
    // The formatter looks up the band's "dauto" value each time it runs, so the text reads AUTO
    // while the threshold is automatic. It holds b by value and stays with the band the knob was
    // built for.
    thresholdKnob = std::make_unique<MiniKnob> (state, id ("dthr"), "THRESH",
                                                [this, b] (float v)
                                                {
                                                    if (parameterValue (processor->parameters, bandParameterId (b, "dauto")) > 0.5f)
                                                        return juce::String ("AUTO");
                                                    return formatDecibels (v, 1);
                                                },
                                                false);
    rangeKnob = std::make_unique<MiniKnob> (state, id ("drng"), "RANGE", oneDecimalDecibels, true);
    attackKnob = std::make_unique<MiniKnob> (state, id ("datk"), "ATTACK", formatMilliseconds, false);
    releaseKnob = std::make_unique<MiniKnob> (state, id ("drel"), "RELEASE", formatMilliseconds, false);

    const auto accent = juce::Colour (0x00000000);
    dynamicToggle = std::make_unique<SmallToggle> (state, id ("dyn"), "DYNAMIC", accent);
    autoToggle = std::make_unique<SmallToggle> (state, id ("dauto"), "AUTO", accent);
    sidechainToggle = std::make_unique<SmallToggle> (state, id ("dsc"), "SC", accent);
    soloToggle = std::make_unique<SmallToggle> (state, id ("solo"), "SOLO", juce::Colour (0xffffb547));
    bypassToggle = std::make_unique<SmallToggle> (state, id ("byp"), "BYPASS", juce::Colour (0xff6b7487));

    dynamicToggle->onToggle = [this] (bool nowOn) { onDynamicToggled (nowOn); };
    soloToggle->onToggle = [this] (bool nowOn) { onSoloToggled (nowOn); };

    for (auto* c : std::initializer_list<juce::Component*> { freqKnob.get(), gainKnob.get(), qKnob.get(),
                                                             thresholdKnob.get(), rangeKnob.get(), attackKnob.get(),
                                                             releaseKnob.get(), dynamicToggle.get(), autoToggle.get(),
                                                             sidechainToggle.get(), soloToggle.get(), bypassToggle.get() })
        addAndMakeVisible (c);

    // The panel's size has not changed, so JUCE would not lay out the new children by itself.
    // refresh() then hides or dims those that do not apply.
    resized();
    refresh();
    repaint();
}

// Compares before writing, so frequent calls from refresh() cause no needless repaints or
// visibility callbacks. A disabled control stays visible at 35 percent opacity, which keeps the
// layout steady when the band type changes.
void BandPanel::setControlState (juce::Component* control, bool visible, bool enabled)
{
    if (control == nullptr)
        return;

    if (control->isVisible() != visible)
        control->setVisible (visible);

    if (control->isEnabled() != enabled)
    {
        control->setEnabled (enabled);
        control->setAlpha (enabled ? 1.0f : 0.35f);
    }
}

void BandPanel::refresh()
{
    auto& state = processor->parameters;
    const bool bandOn = band >= 0 && band < ferrin::numBands
                        && parameterValue (state, bandParameterId (band, "on")) > 0.5f;

    ferrin::BandSettings settings;
    // Without a band that is on, or without a screen, the default settings stay in place.
    if (bandOn && screen != nullptr)
        settings = screen->getBandView (band);

    // The type is used to look up a name and a slope limit, so a value outside 0 to 7 is clamped
    // first.
    const auto type = juce::jlimit (0, typeCount - 1, (int) settings.type);
    const bool gainType = bandOn ? isGainType (type) : true;
    const bool dynCapable = gainType;
    // A dynamic flag left on in a type without gain counts as off here.
    const bool dynOn = bandOn && dynCapable && settings.dynamic;

    // The step buttons stay enabled as components; whether they accept clicks is decided further
    // down through their own enabled flag.
    for (auto* c : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &deleteButton, &typeChip,
                                                             &slopeChip, &stereoChip, freqKnob.get(), qKnob.get(),
                                                             soloToggle.get(), bypassToggle.get() })
        setControlState (c, bandOn, true);

    setControlState (gainKnob.get(), bandOn, gainType);
    setControlState (dynamicToggle.get(), bandOn, dynCapable);
    setControlState (autoToggle.get(), bandOn, dynOn);
    setControlState (sidechainToggle.get(), bandOn, dynOn);
    // The threshold can be edited only while dynamics are on and the automatic threshold is off.
    setControlState (thresholdKnob.get(), bandOn, dynOn && ! settings.autoThreshold);
    setControlState (rangeKnob.get(), bandOn, dynOn);
    setControlState (attackKnob.get(), bandOn, dynOn);
    setControlState (releaseKnob.get(), bandOn, dynOn);

    if (bandOn)
    {
        const auto typeText = bandTypeDisplayName (type);
        const auto number = juce::String (band + 1);
        // Each chip is repainted only when its text or state differs from what it shows, which
        // keeps repeated calls cheap.
        if (typeChip.text != typeText || typeChip.badgeText != number)
        {
            typeChip.text = typeText;
            typeChip.badgeColour = bandColour (band);
            typeChip.badgeText = number;
            typeChip.repaint();
        }

        const bool slopeApplies = hasSlope (type);
        // The index is clamped to what the type offers: a band pass with a stored index of 7 shows
        // the slope for index 5.
        const auto slopeText = slopeApplies
                                   ? juce::String (ferrin::slopeForIndex (juce::jlimit (0, maxSlopeIndex (type), (int) settings.slopeIndex)))
                                         + " DB/OCT"
                                   : juce::String ("NO SLOPE");
        if (slopeChip.text != slopeText || slopeChip.enabled != slopeApplies)
        {
            slopeChip.text = slopeText;
            slopeChip.enabled = slopeApplies;
            slopeChip.repaint();
        }

        const auto placementText = placementNames()[juce::jlimit (0, placementCount - 1, (int) settings.placement)].toUpperCase();
        if (stereoChip.text != placementText)
        {
            stereoChip.text = placementText;
            stereoChip.repaint();
        }

        // With a single active band there is no other band to step to.
        const bool canStep = processor->countActiveBands() > 1;
        for (auto* button : { &prevButton, &nextButton })
        {
            if (button->enabled != canStep)
            {
                button->enabled = canStep;
                button->repaint();
            }
        }

        if (thresholdKnob != nullptr)
        {
            const auto detectorDb = processor->engine.meters.bandDetectorLevelDb[(size_t) band].load (std::memory_order_relaxed);
            // Maps -60 to 0 dB onto 0 to 1, so -15 dB gives 0.75; -1 marks dynamics as off.
            const auto newLevel = dynOn ? juce::jlimit (0.0f, 1.0f, (detectorDb + 60.0f) / 60.0f) : -1.0f;
            // Changes up to 0.01, or 0.6 dB, are skipped to save repaints. Switching dynamics on
            // or off moves the level by at least 1 and so passes the test.
            if (std::abs (newLevel - thresholdKnob->level) > 0.01f)
            {
                thresholdKnob->level = newLevel;
                thresholdKnob->repaint();
            }
        }
    }

    // The strip's own drawing (separators, idle text) changes with the band's "on" here; the band
    // count's share of the idle text is repainted by the editor tick.
    if (bandOn != shownBandOn)
    {
        shownBandOn = bandOn;
        repaint();
    }
}

void BandPanel::stepBand (int delta)
{
    auto& state = processor->parameters;
    const auto isOn = [&state] (int b) { return parameterValue (state, bandParameterId (b, "on")) > 0.5f; };

    if (processor->countActiveBands() == 0)
        return;

    // Searches in the direction of delta, wrapping at both ends. Up to numBands steps are made, so
    // the last one returns to the starting band and the search ends even when no other band is on.
    int b = band;
    for (int i = 0; i < ferrin::numBands; ++i)
    {
        // No selection counts as index 0, so stepping forward then tries index 1 first. Adding
        // numBands keeps the remainder from going negative: index 0 with delta -1 becomes numBands
        // - 1.
        b = (juce::jmax (b, 0) + delta + ferrin::numBands) % ferrin::numBands;
        if (isOn (b))
            break;
    }

    if (! isOn (b) || screen == nullptr)
        return;

    // The selection is stored before the callback runs, so a listener that reads selectedBand
    // already sees the new band. The panel does not switch itself here; that takes a call to
    // setBand().
    screen->selectedBand = b;
    if (screen->onBandSelected)
        screen->onBandSelected (b);
}

void BandPanel::showTypeMenu()
{
    if (band < 0 || screen == nullptr)
        return;

    const auto current = screen->getBandView (band).type;
    juce::PopupMenu menu;
    // Item ids start at 1 because PopupMenu reports 0 when it is dismissed; applyTypeChoice()
    // subtracts the 1 again.
    for (int i = 0; i < typeCount; ++i)
        menu.addItem (i + 1, bandTypeDisplayName (i), true, i == current);

    showChipMenu (menu, typeChip, &BandPanel::applyTypeChoice);
}

void BandPanel::showSlopeMenu()
{
    if (band < 0 || screen == nullptr)
        return;

    const auto settings = screen->getBandView (band);
    // Bells and notches have no slope, so no menu opens for them. The range test keeps an unknown
    // type from being given a list of slopes.
    if (! hasSlope (settings.type) || settings.type < 0 || settings.type >= typeCount)
        return;

    juce::PopupMenu menu;
    const int items = maxSlopeIndex (settings.type) + 1;
    for (int i = 0; i < items; ++i)
        menu.addItem (i + 1, juce::String (ferrin::slopeForIndex (i)) + " dB/oct", true, i == settings.slopeIndex);

    showChipMenu (menu, slopeChip, &BandPanel::applySlopeChoice);
}

void BandPanel::showStereoMenu()
{
    if (band < 0 || screen == nullptr)
        return;

    const auto current = screen->getBandView (band).placement;
    const auto names = placementNames();
    juce::PopupMenu menu;
    for (int i = 0; i < placementCount; ++i)
        menu.addItem (i + 1, names[i].toUpperCase() + "   (" + placementDescriptions[i] + ")", true, i == current);

    showChipMenu (menu, stereoChip, &BandPanel::applyStereoChoice);
}

// Common path of the three menus: apply is the member function that receives the chosen id and the
// band current at opening. A dismissed menu also ends there, with 0, so each apply function has to
// reject that value.
void BandPanel::showChipMenu (const juce::PopupMenu& menu, MenuChip& chip, void (BandPanel::*apply) (int, int))
{
    // The answer comes later: the panel may be gone or show another band by then.
    juce::Component::SafePointer<BandPanel> safe (this);
    const int forBand = band;
    showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&chip),
              [safe, forBand, apply] (int result)
              {
                  if (auto* panel = safe.getComponent())
                      (panel->*apply) (result, forBand);
              });
}

void BandPanel::applyTypeChoice (int result, int forBand)
{
    if (result <= 0 || result > typeCount || forBand < 0 || forBand >= ferrin::numBands || screen == nullptr)
        return;

    const int newType = result - 1;
    const auto id = [forBand] (const char* suffix) { return bandParameterId (forBand, suffix); };

    // The type and the values that depend on it are written between this call and the matching one
    // with false. A return added in between would leave the band marked as being edited.
    screen->setBandEditing (forBand, true);
    screen->setBandParameter (id ("type"), (float) newType);

    // Shelves and cuts start from a Q of 0.71, replacing the earlier value; bell, notch and band
    // pass keep theirs.
    if (newType == ferrin::bandTypeLowShelf || newType == ferrin::bandTypeHighShelf || newType == ferrin::bandTypeLowCut
        || newType == ferrin::bandTypeHighCut || newType == ferrin::bandTypeTiltShelf)
        screen->setBandParameter (id ("q"), 0.71f);

    // Types without gain cannot be dynamic, and refresh() disables the DYNAMIC toggle for them, so
    // the flag is cleared here.
    if (! isGainType (newType))
        screen->setBandParameter (id ("dyn"), 0.0f);

    const auto maxSlope = maxSlopeIndex (newType);
    // Only a slope beyond the new type's limit changes: going from a cut with index 7 to a band
    // pass stores 5, while index 3 stays.
    if (screen->getBandView (forBand).slopeIndex > maxSlope)
        screen->setBandParameter (id ("slope"), (float) maxSlope);

    screen->setBandEditing (forBand, false);
    // Updates the band now shown, which may differ from forBand if the selection moved while the
    // menu was open.
    refresh();
}

void BandPanel::applySlopeChoice (int result, int forBand)
{
    if (result < 1 || result > slopeCount || forBand < 0 || forBand >= ferrin::numBands)
        return;

    // A single value changes here, so one gesture is enough and no screen is needed.
    setAsGesture (processor->parameters, bandParameterId (forBand, "slope"), (float) (result - 1));
    refresh();
}

void BandPanel::applyStereoChoice (int result, int forBand)
{
    if (result < 1 || result > placementCount || forBand < 0 || forBand >= ferrin::numBands)
        return;

    setAsGesture (processor->parameters, bandParameterId (forBand, "st"), (float) (result - 1));
    refresh();
}

void BandPanel::onDynamicToggled (bool nowOn)
{
    if (! nowOn || band < 0)
        return;

    // A band that just became dynamic starts with a 4 dB cut rather than no movement at all.
    const auto rangeId = bandParameterId (band, "drng");
    // Only a range within 0.05 dB of zero is replaced; one set earlier, such as -6 dB, survives
    // switching dynamics off and on.
    if (std::abs (parameterValue (processor->parameters, rangeId)) < 0.05f)
        setAsGesture (processor->parameters, rangeId, -4.0f);
}

void BandPanel::onSoloToggled (bool nowOn)
{
    if (! nowOn || band < 0)
        return;

    // Solo is exclusive: listening to one band at a time.
    for (int b = 0; b < ferrin::numBands; ++b)
    {
        const auto id = bandParameterId (b, "solo");
        // Only bands whose solo is on are written, so the host receives no gestures for values
        // that would not change.
        if (b != band && parameterValue (processor->parameters, id) > 0.5f)
            setAsGesture (processor->parameters, id, 0.0f);
    }
}

void BandPanel::paint (juce::Graphics& g)
{
    const auto& palette = vek::currentPalette();
    auto& state = processor->parameters;
    const bool bandOn = band >= 0 && band < ferrin::numBands
                        && parameterValue (state, bandParameterId (band, "on")) > 0.5f;

    g.setColour (palette.border);
    if (bandOn)
    {
        g.fillRect (432, 12, 1, 64);
        g.fillRect (814, 12, 1, 64);
    }
    // This separator is drawn with or without a band, since OUTPUT and SCALE stay visible beside
    // it.
    g.fillRect (906, 12, 1, 64);

    if (bandOn)
        return;

    // The hint fills the space of the hidden controls and depends on the count: 0 explains how to
    // create a band, 1 gives "1 BAND", 3 gives "3 BANDS".
    const int n = processor->countActiveBands();
    const auto dot = dotSeparator();
    const auto hint = n > 0 ? juce::String (n) + (n == 1 ? " BAND" : " BANDS") + " (MAX 24)  " + dot
                                  + "  CLICK A BAND TO EDIT IT  " + dot + "  DOUBLE-CLICK THE SCREEN TO ADD"
                            : juce::String ("NO BANDS YET  ") + dot + "  DOUBLE-CLICK THE SCREEN TO CREATE ONE";

    g.setColour (palette.textDim);
    vek::drawTrackedText (g, hint, { 20.0f, 30.0f, 860.0f, 16.0f }, vek::kitFont (10.0f, 2), 2.4f,
                          juce::Justification::centredLeft);
}

void BandPanel::resized()
{
    // Accepts null, so the layout can run even when the band's controls do not exist.
    const auto place = [] (juce::Component* c, juce::Rectangle<int> r)
    {
        if (c != nullptr)
            c->setBounds (r);
    };

    place (&prevButton, prevBounds);
    place (&typeChip, typeBounds);
    place (&nextButton, nextBounds);
    place (&slopeChip, slopeBounds);
    place (&stereoChip, stereoBounds);
    place (freqKnob.get(), freqBounds);
    place (gainKnob.get(), gainBounds);
    place (qKnob.get(), qBounds);
    place (dynamicToggle.get(), dynamicBounds);
    place (autoToggle.get(), autoBounds);
    place (sidechainToggle.get(), sidechainBounds);
    place (thresholdKnob.get(), thresholdBounds);
    place (rangeKnob.get(), rangeBounds);
    place (attackKnob.get(), attackBounds);
    place (releaseKnob.get(), releaseBounds);
    place (soloToggle.get(), soloBounds);
    place (bypassToggle.get(), bypassBounds);
    place (&deleteButton, deleteBounds);
    place (&outputKnob, outputBounds);
    place (&scaleKnob, scaleBounds);
}
