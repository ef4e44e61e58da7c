/*
 * Reads what a user types into a value field and turns it into a number, a switch state or a
 * choice index. readTypedNumber splits the text into a signed value and the unit after it, and the
 * typed... functions for quantities accept that value only with a unit they know, scaling it where
 * needed. Unreadable text and foreign units give nullopt, or -1 for a choice, so a caller can tell
 * them from a typed 0. Values are not limited to a range here.
 */
#include "processor/TypedValueText.h"

#include "common/DecimalNumber.h"

#include <initializer_list>

namespace
{
// The typographic minus, which pasted text may hold in place of the ASCII hyphen.
constexpr juce::juce_wchar minusSign = 0x2212;

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

/** The unit in any letter case and without spaces ("k Hz" is "khz"). */
juce::String squeezedUnit (const juce::String& unit)
{
    return unit.removeCharacters (" \t").toLowerCase();
}

bool isOneOf (const juce::String& unit, std::initializer_list<const char*> units)
{
    const auto squeezed = squeezedUnit (unit);
    // An empty string in units stands for a number typed without a unit.
    for (const auto* u : units)
        if (squeezed == u)
            return true;
    return false;
}

/** "1k2" and "12k5" as engineers write them: the "k" stands for the point and the kilo at once.
    Rewritten as "1.2k" so that the ordinary reading applies; any other text is returned as it is. */
juce::String withoutEngineeringNotation (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    juce::String whole;

    if (*p == '+' || *p == '-' || *p == minusSign)
        whole << juce::String::charToString (p.getAndAdvance());

    if (! isDigit (*p))
        return text;

    while (isDigit (*p))
        whole << juce::String::charToString (p.getAndAdvance());

    // The digit after the "k" is what marks this notation: "1k", "1 kHz" and "1.5k" go back
    // unchanged.
    if ((*p != 'k' && *p != 'K') || ! isDigit (p[1]))
        return text;

    ++p;
    juce::String fraction;
    while (isDigit (*p))
        fraction << juce::String::charToString (p.getAndAdvance());

    // The remainder is kept, so "-1k2Hz" becomes "-1.2kHz".
    return whole + "." + fraction + "k" + juce::String (p);
}

/** The typed number when its unit is one of units (in any letter case and spacing). */
std::optional<double> numberInUnits (const juce::String& text, std::initializer_list<const char*> units)
{
    const auto typed = readTypedNumber (text);
    if (! typed || ! isOneOf (typed->unit, units))
        return std::nullopt;

    return typed->value;
}
} // namespace

std::optional<TypedNumber> readTypedNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    bool negative = false;

    // Either minus sign makes the value negative; the sign is stepped over before the digits are
    // read.
    if (*p == '+' || *p == '-' || *p == minusSign)
        negative = (p.getAndAdvance() != '+');

    // A comma is the decimal mark only when the text has no point anywhere, so "2,5" is read with
    // a comma.
    const juce::juce_wchar decimalMark = trimmed.containsChar ('.') ? '.' : ',';
    const auto number = vek::readDecimalNumber (p, decimalMark);
    if (! number)
        return std::nullopt;

    // "-6 dB" gives -6 and "dB"; the unit keeps its letter case, and the comparisons fold it
    // later.
    return TypedNumber { negative ? -number->value : number->value, juce::String (number->end).trim() };
}

std::optional<double> typedFrequency (const juce::String& text)
{
    // "1k2" arrives here as "1.2k" and leaves as 1200.
    const auto typed = readTypedNumber (withoutEngineeringNotation (text));
    if (! typed)
        return std::nullopt;

    if (isOneOf (typed->unit, { "", "hz" }))
        return typed->value;

    if (isOneOf (typed->unit, { "k", "khz" }))
        return typed->value * 1000.0;

    return std::nullopt;
}

std::optional<double> typedMilliseconds (const juce::String& text)
{
    // The engineering form is not rewritten here, so "1k2" is refused for its unit "k2".
    const auto typed = readTypedNumber (text);
    if (! typed)
        return std::nullopt;

    if (isOneOf (typed->unit, { "", "ms", "msec", "msecs", "millisecond", "milliseconds" }))
        return typed->value;

    // "0.5 s" gives 500.
    if (isOneOf (typed->unit, { "s", "sec", "secs", "second", "seconds" }))
        return typed->value * 1000.0;

    return std::nullopt;
}

std::optional<double> typedDecibels (const juce::String& text)
{
    return numberInUnits (text, { "", "db" });
}

std::optional<double> typedPercent (const juce::String& text)
{
    // The value is not scaled: "50%" gives 50, not 0.5.
    return numberInUnits (text, { "", "%", "percent" });
}

std::optional<double> typedNumber (const juce::String& text)
{
    return numberInUnits (text, { "" });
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

    // "1" and "0.5" switch on, "0" and "-1" off; "1 dB" is refused because typedNumber takes no
    // unit.
    if (const auto number = typedNumber (word))
        return *number >= 0.5;

    return std::nullopt;
}

// Whole names are tried over the entire list before numbers, so an exact name wins over an earlier
// choice with the same number. With "12 dB/oct" and "24 dB/oct", "24 dB" matches no name, but its
// value and the unit start "db" give index 1. "24 d" gives -1, since a typed unit needs at least
// two characters. Among equal matches the first wins.
int typedChoice (const juce::StringArray& choices, const juce::String& text)
{
    const auto squeezed = [] (const juce::String& s) { return s.removeCharacters (" \t"); };
    const auto typed = squeezed (text);

    // Blank text would otherwise match a choice with a blank name.
    if (typed.isEmpty())
        return -1;

    for (int i = 0; i < choices.size(); ++i)
        if (squeezed (choices[i]).equalsIgnoreCase (typed))
            return i;

    // By its number: the typed unit may be the choice's own or a start of it ("12", "12 dB").
    if (const auto number = readTypedNumber (text))
        for (int i = 0; i < choices.size(); ++i)
            if (const auto choiceNumber = readTypedNumber (choices[i]);
                choiceNumber && choiceNumber->value == number->value
                && squeezedUnit (choiceNumber->unit).startsWith (squeezedUnit (number->unit))
                && (number->unit.isEmpty() || squeezedUnit (number->unit).length() >= 2))
                return i;

    return -1;
}
