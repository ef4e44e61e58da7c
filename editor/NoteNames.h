#pragma once

#include <juce_core/juce_core.h>

/** Nearest equal-tempered note (A4 = 440 Hz, sharps only), e.g. "A4", optionally with the
    deviation in cents ("A4 +20c"). Empty for frequencies of 0 Hz or below. */
juce::String frequencyToNoteName (float frequencyHz, bool withCents);
