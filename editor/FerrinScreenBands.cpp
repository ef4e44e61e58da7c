/*
 * Creates, removes and writes bands through the processor's parameters, so the host sees each
 * edit. addBand and removeBand bracket their writes with setBandEditing, which opens and closes a
 * change gesture on the band's parameters, and setBandParameter does the writing. Both keep
 * selectedBand up to date before they report it through onBandSelected.
 */
#include "editor/FerrinScreen.h"

#include "processor/FerrinProcessor.h"

int FerrinScreen::addBand (int type, float frequencyHz, float gainDb, float q, bool dynamic, float rangeDb)
{
    int band = -1;

    for (int b = 0; b < numParameterBands; ++b)
    {
        auto* on = processor.bandParameterValues[b][bandParamOn];

        // The lowest band that is off gets reused. When all are on, the method returns -1 before
        // it has changed anything.
        if (on != nullptr && on->load() < 0.5f)
        {
            band = b;
            break;
        }
    }

    if (band < 0)
        return -1;

    const bool isCut = type == ferrin::bandTypeLowCut || type == ferrin::bandTypeHighCut;
    const bool hasGain = ferrin::isDynamicCapableType (type);
    auto set = [this, band] (const char* suffix, float value) { setBandParameter (bandParameterId (band, suffix), value); };

    // Every parameter is written, so nothing of the band's previous use survives.
    setBandEditing (band, true);
    set ("type", (float) type);
    set ("freq", juce::jlimit (20.0f, 20000.0f, frequencyHz));
    // Types without gain store 0 whatever the caller passed; for the others the value is limited,
    // so 30 dB becomes 18.
    set ("gain", hasGain ? juce::jlimit (-18.0f, 18.0f, gainDb) : 0.0f);
    set ("q", juce::jlimit (0.1f, 18.0f, q));
    set ("slope", isCut ? 3.0f : 1.0f);
    set ("st", 0.0f);
    set ("dyn", dynamic ? 1.0f : 0.0f);
    set ("drng", dynamic ? rangeDb : 0.0f);
    set ("dthr", -30.0f);
    set ("datk", 5.0f);
    set ("drel", 80.0f);
    set ("dauto", 1.0f);
    set ("dsc", 0.0f);
    set ("solo", 0.0f);
    set ("byp", 0.0f);
    // The switch comes last, so the band turns on only after its settings are in place.
    set ("on", 1.0f);
    setBandEditing (band, false);

    bandViews[(size_t) band].valid = false;
    selectedBand = band;

    if (onBandSelected)
        onBandSelected (band);

    return band;
}

void FerrinScreen::removeBand (int band)
{
    if (band < 0 || band >= numParameterBands)
        return;

    // Only the switches go: the band's shape stays as it was until the band is reused.
    setBandEditing (band, true);
    for (auto* suffix : { "on", "dyn", "solo", "byp" })
        setBandParameter (bandParameterId (band, suffix), 0.0f);
    setBandEditing (band, false);

    if (band == selectedBand)
    {
        selectedBand = -1;

        if (onBandSelected)
            onBandSelected (-1);
    }

    // Clearing the index stops a running drag from moving a band that is gone; the drag's open
    // gestures are tracked separately in gestureBand.
    if (band == dragBand)
        dragBand = -1;

    hoveredBand = -1;
    repaint();
}

// Each call with begin set needs a matching call without it for the same band, or the host is left
// with open gestures.
void FerrinScreen::setBandEditing (int band, bool begin)
{
    for (auto* suffix : bandParameterSuffixes)
    {
        if (auto* parameter = processor.parameters.getParameter (bandParameterId (band, suffix)))
        {
            if (begin)
                parameter->beginChangeGesture();
            else
                parameter->endChangeGesture();
        }
    }
}

void FerrinScreen::setBandParameter (const juce::String& parameterId, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (parameterId));

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // The host call expects 0 to 1, so the plain value is first snapped to the parameter's legal
    // range and then normalised.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
}
