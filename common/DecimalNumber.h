#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vek
{
/** A decimal number read from the start of a text, and where the text goes on after it. */
struct DecimalNumber
{
    double value = 0.0;
    juce::String::CharPointerType end { nullptr };
    bool hasDecimalMark = false;
    bool hasExponent = false;
};

/** Reads unsigned decimal digits with an optional decimal mark (the given character) and an
    optional exponent ("e" or "E", an optional sign, digits; taken only when digits follow), the
    same whatever the locale. Mantissa and exponent may be of any length: a zero mantissa gives 0
    whatever the exponent, a number beyond the double range gives infinity, one too small for it
    gives 0. Nothing when the text does not begin with a digit, or with the mark and a digit. */
std::optional<DecimalNumber> readDecimalNumber (juce::String::CharPointerType text, juce::juce_wchar decimalMark = '.');
} // namespace vek
