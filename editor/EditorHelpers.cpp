/*
 * Turns band indexes, parameter ids and plain numbers into the colours, values and short texts the
 * editor shows. The functions share no state and do not call each other.
 */
#include "editor/EditorHelpers.h"

#include <array>

juce::Colour bandColour (int band)
{
    // -1 % 8 is -1 in C++; adding 8 before the second remainder makes it 7, the last colour, while
    // band 8 wraps to 0.
    static constexpr std::array<juce::uint32, 8> colours { 0xff24c9ff, 0xff3ddc84, 0xffffc93f, 0xffff4fc4,
                                                           0xffff7a3d, 0xffb46bff, 0xff2ee6d6, 0xffff5f6e };
    // Non-negative remainder, so -1 (no band) still gets a colour.
    return juce::Colour (colours[(size_t) (((band % 8) + 8) % 8)]);
}

juce::String dotSeparator()
{
    return juce::String ("  ") + juce::String::charToString ((juce::juce_wchar) 0x00b7) + "  ";
}

float parameterValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // The pointer is null for an unknown id.
    if (auto* value = state.getRawParameterValue (parameterId))
        return value->load();

    return 0.0f;
}

juce::String formatMilliseconds (float ms)
{
    if (ms < 10.0f)
        return juce::String (ms, 1) + " ms";

    return juce::String (juce::roundToInt (ms)) + " ms";
}

juce::String formatFrequencyShort (float hz)
{
    if (hz >= 10000.0f)
        return juce::String (juce::roundToInt (hz / 1000.0f)) + "k";

    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + "k";

    return juce::String (juce::roundToInt (hz));
}
