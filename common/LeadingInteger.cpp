#include "common/LeadingInteger.h"

#include <cstdint>
#include <limits>

namespace vek
{
int leadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    // Accumulate in 64 bits and saturate, so that a long run of digits cannot overflow.
    int64_t value = 0;
    constexpr int64_t limit = std::numeric_limits<int>::max();
    while (p.isDigit())
    {
        value = juce::jmin (limit + 1, value * 10 + (p.getAndAdvance() - '0'));
    }

    if (negative)
        return (int) juce::jmax ((int64_t) std::numeric_limits<int>::min(), -value);
    return (int) juce::jmin (limit, value);
}
} // namespace vek
