#pragma once

#include <juce_core/juce_core.h>

namespace vek
{
/** The number formed by the text's leading decimal digits, after optional white space and an
    optional sign, like C's atoi but saturating at the int range instead of overflowing; 0 when the
    text does not begin with a number. */
int leadingInteger (const juce::String& text) noexcept;
} // namespace vek
