#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Typed parameter values: what a user types into a host's parameter field (which VST3 hosts hand
// to the plug-in's string-to-value conversion). Each reads the parameter's own value texts back
// and the forms people type ("-6", "2.5k", "1k2", "2,5 kHz", "80 ms", "50 %"). A text that holds
// no number, a unit the parameter does not use or anything left over gives nothing, so the caller
// can leave the value where it is. Numbers of any size read without overflow: what is too large
// for the range ends at its edge.

/** A text's leading number and what follows it. */
struct TypedNumber
{
    double value = 0.0;
    juce::String unit;   // the rest of the text, trimmed
};

/** The number the text begins with (after white space): an optional sign ("+", "-" or the minus
    sign U+2212 the value texts use), digits with an optional decimal mark and exponent. The mark is
    the point, or the comma when the text holds no point. Read the same whatever the locale.
    Nothing when the text does not begin with a number. */
std::optional<TypedNumber> readTypedNumber (const juce::String& text);

/** Hz from "2500", "2500 Hz", "2.5k", "2.5 kHz", "2k5". */
std::optional<double> typedFrequency (const juce::String& text);

/** Milliseconds from "80", "80 ms", "0.5 s". */
std::optional<double> typedMilliseconds (const juce::String& text);

/** Decibels from "-6", "-6 dB", "−6.0 dB". */
std::optional<double> typedDecibels (const juce::String& text);

/** Percent from "50", "50 %", "50%". */
std::optional<double> typedPercent (const juce::String& text);

/** A number without a unit ("1.40"). */
std::optional<double> typedNumber (const juce::String& text);

/** "on", "yes", "true" or "off", "no", "false" in any letter case, or a number (on from 0.5). */
std::optional<bool> typedSwitch (const juce::String& text);

/** The choice named by the text in any letter case and spacing ("low shelf", "12 db/oct"), or
    the one whose leading number the text gives ("12" or "12 dB" for "12 dB/oct"); -1 for none. */
int typedChoice (const juce::StringArray& choices, const juce::String& text);
