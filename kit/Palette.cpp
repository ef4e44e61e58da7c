/*
 * Holds the two fixed colour sets and the changeable accent pair, each built on first use and then
 * handed out by reference. Choosing a theme only selects between the sets and copies nothing.
 */
#include "kit/Palette.h"

namespace vek
{
const Palette& lightPalette()
{
    // The values are matched to Palette's fields by position, so reordering or inserting a field
    // there means changing both tables here.
    static const Palette palette {
        juce::Colour (0xff121826), juce::Colour (0xff667085), juce::Colour (0xff9aa3b5), juce::Colour (0xffd6dce8),
        juce::Colour (0xffffffff), juce::Colour (0xfff5f7fc), juce::Colour (0xfff3f5fa), juce::Colour (0x13141e46),
        juce::Colour (0xffdde2ec), juce::Colour (0xffeef1f7), juce::Colour (0xffe7ebf3), juce::Colour (0xffc6cdda),
        juce::Colour (0xffdfe4ed)
    };
    return palette;
}

const Palette& darkPalette()
{
    static const Palette palette {
        juce::Colour (0xffe9eef8), juce::Colour (0xff7c879a), juce::Colour (0xff4a5568), juce::Colour (0xff1c2432),
        juce::Colour (0xff10151f), juce::Colour (0xff0a0d14), juce::Colour (0xff05080d), juce::Colour (0x0effffff),
        juce::Colour (0xff1a2230), juce::Colour (0xff0b1018), juce::Colour (0xff070a10), juce::Colour (0xff2b3546),
        juce::Colour (0xff151c28)
    };
    return palette;
}

const Palette& currentPalette()
{
    // The flag is read afresh on each call; a reference kept across a theme flip would still name
    // the old palette.
    return isLightTheme.load (std::memory_order_relaxed) ? lightPalette() : darkPalette();
}

AccentColours& accentColours()
{
    static AccentColours accents;
    return accents;
}
} // namespace vek
