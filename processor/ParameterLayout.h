#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The 390 automatable parameters: 16 per band for 24 bands, then 6 globals. Their order is
// also the order of getParameters(), on which the history, presets and state rely, so new
// parameters may only ever be appended.

inline constexpr int numParameterBands = 24;
inline constexpr int numBandParameters = 16;
inline constexpr int numGlobalParameters = 6;
inline constexpr int numParameters = numParameterBands * numBandParameters + numGlobalParameters;

/** Position of a band parameter within its band (and second index of the processor's value pointers). */
enum BandParameterIndex
{
    bandParamOn = 0,
    bandParamType,
    bandParamFreq,
    bandParamGain,
    bandParamQ,
    bandParamSlope,
    bandParamDynamic,
    bandParamSolo,
    bandParamBypass,
    bandParamPlacement,
    bandParamThreshold,
    bandParamRange,
    bandParamAttack,
    bandParamRelease,
    bandParamAutoThreshold,
    bandParamSidechain
};

/** Position of a global parameter after the bands. */
enum GlobalParameterIndex
{
    globalParamAutoGain = 0,
    globalParamMidSide,
    globalParamOutput,
    globalParamPhase,
    globalParamResolution,
    globalParamScale
};

/** Id suffixes of a band's parameters, in creation order. */
inline constexpr std::array<const char*, numBandParameters> bandParameterSuffixes {
    "on", "type", "freq", "gain", "q", "slope", "dyn", "solo",
    "byp", "st", "dthr", "drng", "datk", "drel", "dauto", "dsc"
};

/** Ids of the global parameters, in creation order. */
inline constexpr std::array<const char*, numGlobalParameters> globalParameterIds {
    "autogain", "ms", "output", "phase", "lpres", "scale"
};

/** Every parameter, in the order above. The parameter tree takes ownership of them. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** A logarithmic range from start to end (both above 0) without snapping steps. */
juce::NormalisableRange<float> makeLogRange (float start, float end);

/** A parameter's reset value: its default, as the plain value its range allows. */
float defaultPlainValue (const juce::RangedAudioParameter& parameter);

/** "b" + (bandIndex + 1) + "_" + suffix, for a 0-based band index: bandParameterId (8, "on") is "b9_on". */
juce::String bandParameterId (int bandIndex, const char* suffix);

/** Default "freq" of a band (0-based index 0 to 23). */
float defaultBandFrequency (int bandIndex);

/** Upper-case type name; indices outside 0 to 7 are clamped. */
juce::String bandTypeDisplayName (int type);

/** Choice texts of "type", "slope" and "st". */
juce::StringArray bandTypeNames();
juce::StringArray slopeNames();
juce::StringArray placementNames();

/** "440 Hz", "2.50 kHz", "12.5 kHz". */
juce::String formatFrequency (float hz);

/** Signed decibels with a true minus sign (U+2212): "+3.5 dB", "0.0 dB". Values within 0.05 dB of
    zero show as an unsigned zero. */
juce::String formatDecibels (float db, int decimals);
