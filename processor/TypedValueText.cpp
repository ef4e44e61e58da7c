/*
 * Turns text a user typed into parameter values, without limiting them to a parameter's range.
 * Numeric input goes through readTypedNumber, which splits a text into its leading number and the
 * trimmed rest. The frequency and time readers let that rest scale the number, while the switch
 * and choice readers try whole words first and fall back to the number. No state is kept between
 * calls.
 */
#include "processor/TypedValueText.h"

namespace
{
constexpr juce::juce_wchar minusSign = 0x2212;

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
} // namespace

std::optional<TypedNumber> readTypedNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    juce::String number;

    if (*p == '+' || *p == '-' || *p == minusSign)
    {
        // U+2212 goes into number as a plain "-", which getDoubleValue understands; a plus is
        // simply dropped.
        if (*p != '+')
            number << '-';
        ++p;
    }

    bool digits = false;
    for (; isDigit (*p); ++p, digits = true)
        number << juce::String::charToString (*p);

    if (*p == '.')
    {
        number << '.';
        for (++p; isDigit (*p); ++p, digits = true)
            number << juce::String::charToString (*p);
    }

    // Digits on either side of the point will do, so ".5" and "5." pass while "-" or "." alone
    // gives nothing.
    if (! digits)
        return std::nullopt;

    // An exponent only when digits follow, so that nothing after the number is taken for one.
    if (*p == 'e' || *p == 'E')
    {
        // Looks ahead with q and moves p only on success: "2e3 Hz" gives 2000 and "Hz", but "2em"
        // gives 2 and keeps "em" as the unit.
        auto q = p + 1;
        juce::String exponent ("e");
        if (*q == '+' || *q == '-')
            exponent << juce::String::charToString (*q++);

        if (isDigit (*q))
        {
            for (; isDigit (*q); ++q)
                exponent << juce::String::charToString (*q);
            number << exponent;
            p = q;
        }
    }

    // juce::String reads the point whatever the C locale says.
    return TypedNumber { number.getDoubleValue(), juce::String (p).trim() };
}

std::optional<float> typedFrequency (const juce::String& text)
{
    const auto typed = readTypedNumber (text);
    if (! typed)
        return std::nullopt;

    const bool kilohertz = typed->unit.startsWithIgnoreCase ("k");
    return (float) (typed->value * (kilohertz ? 1000.0 : 1.0));
}

std::optional<float> typedMilliseconds (const juce::String& text)
{
    const auto typed = readTypedNumber (text);
    if (! typed)
        return std::nullopt;

    // A bare "s" must be the whole unit, so "2 s" and "2 seconds" give 2000 while "2 st" stays 2.
    const bool seconds = typed->unit.equalsIgnoreCase ("s") || typed->unit.startsWithIgnoreCase ("sec");
    return (float) (typed->value * (seconds ? 1000.0 : 1.0));
}

std::optional<float> typedNumber (const juce::String& text)
{
    const auto typed = readTypedNumber (text);
    if (! typed)
        return std::nullopt;

    return (float) typed->value;
}

std::optional<bool> typedSwitch (const juce::String& text)
{
    const auto word = text.trim();

    for (const auto* on : { "on", "yes", "true" })
        if (word.equalsIgnoreCase (on))
            return true;

    for (const auto* off : { "off", "no", "false" })
        if (word.equalsIgnoreCase (off))
            return false;

    if (const auto typed = readTypedNumber (word))
        return typed->value >= 0.5;

    return std::nullopt;
}

int typedChoice (const juce::StringArray& choices, const juce::String& text)
{
    const auto squeezed = [] (const juce::String& s) { return s.removeCharacters (" \t"); };
    const auto typed = squeezed (text);

    if (typed.isEmpty())
        return -1;

    // The whole list is tried by name before any number, so an exact name wins over an earlier
    // choice that shares its number.
    for (int i = 0; i < choices.size(); ++i)
        if (squeezed (choices[i]).equalsIgnoreCase (typed))
            return i;

    // Units are ignored here, and the first of several choices with the same number wins.
    if (const auto number = readTypedNumber (text))
        for (int i = 0; i < choices.size(); ++i)
            if (const auto choiceNumber = readTypedNumber (choices[i]); choiceNumber && choiceNumber->value == number->value)
                return i;

    return -1;
}
