#pragma once

#include <juce_data_structures/juce_data_structures.h>

class FerrinProcessor;

// Conversion of states and preset files saved with the older parameter layout (bands 1 to 8,
// no phase mode, no placement per band). States are converted on their tree before it is
// installed; preset files on the live parameters, after the file's values were set.

/** The number preset files of the current layout carry in their "ferrin" attribute. */
inline constexpr int currentPresetFormat = 2;

/** A number stored as text: leading white space, a sign, then the number the text begins with
    (exponents of any length; beyond the double range it is an infinity of its sign, too small for
    it 0), "nan" or "inf"; 0 when it begins with none of them. */
double parseStoredNumber (const juce::String& text);

/** A stored number as a float: beyond the float range it becomes an infinity of its sign. */
float toFloatSaturating (double value) noexcept;

/** A stored value taken as a choice or switch index: nearest integer, halves to even. */
int toIndex (double value) noexcept;

/** The new slope index of an old band: cuts keep their steepness on the new slope table,
    every other type gets 12 dB/oct. */
int convertedSlopeIndex (int type, int oldSlopeIndex) noexcept;

/** The placement bands 1 to 8 take from the old global mid/side mode. */
int placementForOldMidSide (int oldMidSideMode) noexcept;

/** True for the types whose old "dyn" switch made the band's gain follow the detector. */
bool wasDynamicType (int type) noexcept;

/** True when the tree holds a state of the older layout. */
bool isLegacyState (const juce::ValueTree& tree);

/** Converts a state tree of the older layout in place. */
void migrateLegacyState (juce::ValueTree& tree);

/** The first "PARAM" child whose "id" equals id exactly; an invalid tree when there is none. */
juce::ValueTree findStateParam (const juce::ValueTree& tree, const juce::String& id);

/** The "value" of that child as a number; defaultValue without such a child, 0 without "value". */
float getStateParamValue (const juce::ValueTree& tree, const juce::String& id, float defaultValue);

/** Sets the "value" of that child, appending a new "PARAM" child when there is none. */
void setStateParamValue (juce::ValueTree& tree, const juce::String& id, float value);

/** Sets a parameter, found by id, from a plain value as one change gesture; nothing when no
    parameter has that id. */
void setParameterPlainValue (FerrinProcessor& processor, const juce::String& id, float plainValue);

/** Converts the live parameters after a preset file of the older layout was loaded. */
void migrateLegacyPreset (FerrinProcessor& processor);

/** True when a preset element lacks a "ferrin" attribute or holds a number below the current one. */
bool isLegacyPreset (const juce::XmlElement& presetElement);

/** The preset manager's save hook: stamps the element with the current preset format. */
void stampPresetFormat (juce::XmlElement& presetElement);

/** The preset manager's load hook: converts the live parameters when the loaded preset element
    came from the older layout. */
void convertLoadedPreset (FerrinProcessor& processor, const juce::XmlElement& presetElement);
