#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A band's colour: 8 colours by band index modulo 8 (any int). */
juce::Colour bandColour (int band);

/** "  ·  ", the separator of the editor's hint texts. */
juce::String dotSeparator();

/** A parameter's plain value by id; 0 when there is no such parameter. */
float parameterValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

/** "5.0 ms" below 10 ms, "80 ms" from 10 on. */
juce::String formatMilliseconds (float ms);

/** "440", "1.5k", "12k". */
juce::String formatFrequencyShort (float hz);
