#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Typed parameter values: what a user types into a host's parameter field (which VST3 hosts hand
// to the plug-in's string-to-value conversion). Each reads the parameter's own value texts back
// and the forms people type ("-6", "2.5k", "80 ms", "50 %"); a text that holds no number gives
// nothing, so the caller can leave the value where it is.

/** A text's leading number and what follows it. */
struct TypedNumber
{
    double value = 0.0;
    juce::String unit;   // the rest of the text, trimmed
};

/** The number the text begins with (after white space): an optional sign ("+", "-" or the minus
    sign U+2212 the value texts use), digits with an optional decimal point and exponent. Read the
    same whatever the locale. Nothing when the text does not begin with a number. */
std::optional<TypedNumber> readTypedNumber (const juce::String& text);

/** Hz from "2500", "2500 Hz", "2.5k", "2.5 kHz". */
std::optional<float> typedFrequency (const juce::String& text);

/** Milliseconds from "80", "80 ms", "0.5 s". */
std::optional<float> typedMilliseconds (const juce::String& text);

/** The number itself, whatever unit follows ("-6 dB", "1.40", "50 %"). */
std::optional<float> typedNumber (const juce::String& text);

/** "on", "yes", "true" or "off", "no", "false" in any letter case, or a number (on from 0.5). */
std::optional<bool> typedSwitch (const juce::String& text);

/** The choice named by the text in any letter case and spacing ("low shelf", "12 db/oct"), or
    the one whose leading number the text gives ("12" for "12 dB/oct"); -1 for none. */
int typedChoice (const juce::StringArray& choices, const juce::String& text);
