#include "common/DecimalNumber.h"

#include <charconv>
#include <limits>
#include <cstdint>
#include <string>

namespace vek
{
namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// More significant digits than a double can tell apart; the ones after them only round.
constexpr int keptDigits = 40;
// Decimal exponents beyond these are out of the double range whatever the digits.
constexpr int64_t overflowExponent = 400, underflowExponent = -400;
constexpr int64_t exponentCeiling = 1000000000;
} // namespace

std::optional<DecimalNumber> readDecimalNumber (juce::String::CharPointerType p, juce::juce_wchar decimalMark)
{
    std::string digits;       // significant digits, without leading zeros
    int64_t pointShift = 0;   // decimal exponent of the last kept digit's place
    bool anyDigit = false, nonZero = false;
    DecimalNumber result;
    result.end = p;

    const auto takeDigit = [&] (juce::juce_wchar c, bool afterPoint)
    {
        anyDigit = true;
        if (c != '0')
            nonZero = true;

        if (! nonZero)
        {
            if (afterPoint)
                --pointShift;
            return;
        }

        if ((int) digits.size() < keptDigits)
        {
            digits.push_back ((char) c);
            if (afterPoint)
                --pointShift;
        }
        else if (! afterPoint)
        {
            ++pointShift;   // a dropped digit before the point still counts for the magnitude
        }
    };

    for (; isDigit (*p); ++p)
        takeDigit (*p, false);

    if (*p == decimalMark && (anyDigit || isDigit (p[1])))
    {
        result.hasDecimalMark = true;
        for (++p; isDigit (*p); ++p)
            takeDigit (*p, true);
    }

    if (! anyDigit)
        return std::nullopt;

    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        bool negative = false;
        if (*q == '+' || *q == '-')
            negative = (*q++ == '-');

        if (isDigit (*q))
        {
            // Saturates: past a billion the answer is 0 or infinity anyway.
            for (; isDigit (*q); ++q)
                exponent = juce::jmin (exponentCeiling, exponent * 10 + (*q - '0'));
            if (negative)
                exponent = -exponent;
            result.hasExponent = true;
            p = q;
        }
    }

    result.end = p;

    if (! nonZero)
        return result;   // 0, whatever the exponent says

    const int64_t scale = exponent + pointShift;
    const int64_t magnitude = scale + (int64_t) digits.size();   // decimal digits before the point

    if (magnitude > overflowExponent)
    {
        result.value = std::numeric_limits<double>::infinity();
        return result;
    }

    if (magnitude < underflowExponent)
        return result;

    const auto text = digits + "e" + std::to_string (scale);
    double value = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    juce::ignoreUnused (end);

    if (error == std::errc::result_out_of_range)
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;

    result.value = value;
    return result;
}
} // namespace vek
