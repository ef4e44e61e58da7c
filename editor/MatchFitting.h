#pragma once

#include <cstdint>
#include <vector>

/** One EQ MATCH proposal. */
struct MatchBand
{
    int32_t type = 0;        // 0 Bell, 1 Low Shelf, 2 High Shelf
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;     // within [-12, 12]
    float q = 0.71f;         // [0.3, 6] for a Bell, 0.71 for a shelf
};

/** Reads a bin spectrum in dB (bin k at k * sampleRate / (2 * (size - 1)) Hz) at each listed
    frequency as the power average over a band widthOctaves wide centred on it. -140 where
    nothing can be read. */
std::vector<float> smoothSpectrumOctaves (const std::vector<float>& binsDb, double sampleRate,
                                          const std::vector<float>& frequencies, float widthOctaves);

/** Proposes up to maxBands Bell or shelf bands that move the voice curve towards the reference
    curve (both in dB at the listed frequencies), scaled by amount (0 to 1). When targetOut is
    given it receives the level-aligned difference the bands were fitted to. */
std::vector<MatchBand> computeMatchBands (const std::vector<float>& voiceDb, const std::vector<float>& referenceDb,
                                          const std::vector<float>& frequencies, int32_t maxBands, float amount,
                                          double sampleRate, std::vector<float>* targetOut = nullptr);

/** A proposal's response in dB at each listed frequency, as the fitting models it: the band's
    magnitude (bandMagnitude) with slope 12 dB/oct, at least -120 dB. */
std::vector<float> matchBandResponseDb (const MatchBand& band, const std::vector<float>& frequencies, double sampleRate);
