#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

/** A factory preset: its name and the (parameter id, plain value) pairs it sets, in order. */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

/** One band of a factory preset as the preset table describes it. */
struct FactoryBandSpec
{
    int32_t type = 0;              // band filter type index 0..7
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 1.0f;
    int32_t slopeDbPerOctave = 12; // a slope in dB/oct, not a slope index
    int32_t dynamicsMode = 0;      // 0 static, 1 dynamic with auto threshold, 2 manual threshold
    float rangeDb = 0.0f;
    float thresholdDb = -30.0f;
    int32_t placement = 0;         // 0 Stereo, 1 Left, 2 Right, 3 Mid, 4 Side
    float attackMs = 5.0f;
    float releaseMs = 80.0f;
};

/** Number of factory presets; also the host's program count. */
inline constexpr int numFactoryPresets = 23;

/** The 23 factory presets, "Default" first. Index = host program number. */
std::vector<FactoryPreset> makeFactoryPresets();

/** Turns a preset's band table into its pairs: per band k the ids of band k ("on", "type",
    "freq", "gain", "q", "slope", "st", then the dynamics ids for dynamic bands only), and
    "autogain" last. */
FactoryPreset makeFactoryPresetValues (const char* name, const std::vector<FactoryBandSpec>& specs,
                                       bool autoGain);

/** Slope index of a slope in dB/oct: the first table entry at least as steep; 7 past the table. */
int slopeIndexForDbPerOctave (int32_t slopeDbPerOctave) noexcept;
