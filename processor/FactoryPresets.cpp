/*
 * Builds the factory presets as lists of parameter ids and plain values. The table in
 * makeFactoryPresets describes each preset as a row of band specs made by three small helpers, and
 * makeFactoryPresetValues flattens that row into pairs, numbering the bands by their position.
 * Slopes are written in dB per octave in the table and become choice indices only during that
 * step. The order of the table is the order of the host's programs, so it matters as much as the
 * contents.
 */
#include "processor/FactoryPresets.h"

#include "engine/FilterDesign.h"
#include "processor/ParameterLayout.h"

namespace
{
// The numbers are the stored choice indices of the band type parameter, written out as floats, so
// the order here has to match that parameter's list.
enum BandType : int32_t { bell = 0, lowShelf, highShelf, lowCut, highCut, notch, bandPass, tiltShelf };
// Same rule for the "st" parameter: mid is written as 3 and side as 4.
enum Placement : int32_t { stereo = 0, left, right, mid, side };

// The initialiser is positional and follows the field order of FactoryBandSpec. With dynamics mode
// 0 the range, threshold, attack and release are fillers that never become pairs.
FactoryBandSpec staticBand (int32_t type, float hz, float gainDb, float q, int32_t slope,
                            int32_t placement = stereo)
{
    return { type, hz, gainDb, q, slope, 0, 0.0f, -30.0f, placement, 5.0f, 80.0f };
}

// Mode 1 asks for the automatic threshold. The -30 dB threshold, 5 ms attack and 80 ms release are
// still written to the preset, unlike those of a static band. Placement is fixed to stereo.
FactoryBandSpec autoDynamicBand (int32_t type, float hz, float gainDb, float q, int32_t slope,
                                 float rangeDb)
{
    return { type, hz, gainDb, q, slope, 1, rangeDb, -30.0f, stereo, 5.0f, 80.0f };
}

// Mode 2 turns the automatic threshold off, so the caller supplies the threshold and both times.
FactoryBandSpec manualDynamicBand (int32_t type, float hz, float gainDb, float q, int32_t slope,
                                   float rangeDb, float thresholdDb, float attackMs, float releaseMs)
{
    return { type, hz, gainDb, q, slope, 2, rangeDb, thresholdDb, stereo, attackMs, releaseMs };
}
} // namespace

// Takes the first match, so the result is the closest slope at least as steep only while
// slopeTable is in rising order. Zero or a negative request ends at the first entry that is not
// below it.
int slopeIndexForDbPerOctave (int32_t slopeDbPerOctave) noexcept
{
    for (int i = 0; i < ferrin::numSlopes; ++i)
        if (ferrin::slopeTable[i] >= slopeDbPerOctave)
            return i;

    // A request steeper than the whole table gets the last index instead of failing.
    return ferrin::numSlopes - 1;
}

// A static band yields 7 pairs and a dynamic one 13, and one autogain pair closes the list. Bands
// beyond the end of specs yield nothing at all, not even an "on" value of 0.
FactoryPreset makeFactoryPresetValues (const char* name, const std::vector<FactoryBandSpec>& specs,
                                       bool autoGain)
{
    FactoryPreset preset;
    preset.name = juce::String::fromUTF8 (name);

    auto add = [&preset] (const juce::String& id, float value) { preset.values.emplace_back (id, value); };

    // The position in the list is the band number, so reordering specs moves settings to other
    // band parameters.
    for (size_t k = 0; k < specs.size(); ++k)
    {
        const auto& spec = specs[k];
        const int band = (int) k;

        add (bandParameterId (band, "on"), 1.0f);
        add (bandParameterId (band, "type"), (float) spec.type);
        add (bandParameterId (band, "freq"), spec.frequencyHz);
        add (bandParameterId (band, "gain"), spec.gainDb);
        add (bandParameterId (band, "q"), spec.q);
        // The parameter holds a choice index, so the dB per octave figure must not be written
        // directly.
        add (bandParameterId (band, "slope"), (float) slopeIndexForDbPerOctave (spec.slopeDbPerOctave));
        add (bandParameterId (band, "st"), (float) spec.placement);

        // Static bands leave the dynamics controls at their defaults.
        if (spec.dynamicsMode > 0)
        {
            add (bandParameterId (band, "dyn"), 1.0f);
            add (bandParameterId (band, "drng"), spec.rangeDb);
            add (bandParameterId (band, "dthr"), spec.thresholdDb);
            // Only mode 1 sets this to 1. The threshold pair above is written in both modes.
            add (bandParameterId (band, "dauto"), spec.dynamicsMode == 1 ? 1.0f : 0.0f);
            add (bandParameterId (band, "datk"), spec.attackMs);
            add (bandParameterId (band, "drel"), spec.releaseMs);
        }
    }

    // Written for both states, so a preset with auto gain off states that explicitly and does not
    // depend on what was set before.
    add ("autogain", autoGain ? 1.0f : 0.0f);
    return preset;
}

// Each call of the local helper appends one preset, so inserting one in the middle changes the
// program number of all that follow. Add new ones at the end to keep existing numbers.
std::vector<FactoryPreset> makeFactoryPresets()
{
    std::vector<FactoryPreset> presets;
    presets.reserve (numFactoryPresets);

    auto preset = [&presets] (const char* name, bool autoGain, std::vector<FactoryBandSpec> bands)
    {
        presets.push_back (makeFactoryPresetValues (name, bands, autoGain));
    };

    // No bands, so its only pair is autogain at 0. It has to stay first: getCurrentProgram answers
    // 0 when no factory preset matches.
    preset ("Default", false, {});

    // Five static bands and one dynamic band give 5 x 7 + 13 + 1 = 49 pairs, on band numbers 0 to
    // 5. Six bands is the largest count used in this table.
    preset ("Vocal Starter", true, {
        staticBand (lowCut, 80.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 250.0f, -3.5f, 1.0f, 12),
        staticBand (bell, 520.0f, -2.2f, 1.2f, 12),
        staticBand (bell, 3200.0f, 3.6f, 1.1f, 12),
        autoDynamicBand (bell, 6800.0f, 0.0f, 3.0f, 12, -4.0f),
        staticBand (highShelf, 11000.0f, 3.0f, 0.71f, 12) });

    preset ("Rap Clarity", true, {
        staticBand (lowCut, 100.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 300.0f, -3.0f, 1.2f, 12),
        staticBand (bell, 2500.0f, 3.0f, 1.0f, 12),
        autoDynamicBand (bell, 5500.0f, 0.0f, 4.0f, 12, -3.0f),
        staticBand (highShelf, 10000.0f, 2.0f, 0.71f, 12) });

    preset ("Pop Air", true, {
        staticBand (lowCut, 90.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 200.0f, -2.0f, 1.0f, 12),
        staticBand (bell, 4000.0f, 2.0f, 0.8f, 12),
        staticBand (highShelf, 12000.0f, 4.5f, 0.71f, 12) });

    preset ("Warm R&B", true, {
        staticBand (lowCut, 70.0f, 0.0f, 0.71f, 12),
        staticBand (lowShelf, 150.0f, 2.0f, 0.71f, 12),
        staticBand (bell, 400.0f, -1.5f, 1.0f, 12),
        staticBand (bell, 3000.0f, 1.5f, 1.0f, 12),
        autoDynamicBand (bell, 7500.0f, 0.0f, 3.0f, 12, -2.5f),
        staticBand (highShelf, 12000.0f, 1.5f, 0.71f, 12) });

    preset ("Podcast Voice", true, {
        staticBand (lowCut, 85.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 180.0f, 1.5f, 0.9f, 12),
        staticBand (bell, 350.0f, -3.0f, 1.4f, 12),
        staticBand (bell, 3000.0f, 2.5f, 1.0f, 12),
        staticBand (highCut, 16000.0f, 0.0f, 0.71f, 12) });

    preset ("De-Mud", true, {
        staticBand (lowCut, 80.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 250.0f, -4.0f, 1.4f, 12),
        staticBand (bell, 450.0f, -3.0f, 1.8f, 12) });

    // Dynamic bands only, each with a static gain of 0 and a negative range, which makes 3 x 13 +
    // 1 = 40 pairs.
    preset ("Harsh Tamer", false, {
        autoDynamicBand (bell, 2800.0f, 0.0f, 3.0f, 12, -3.0f),
        autoDynamicBand (bell, 4200.0f, 0.0f, 4.0f, 12, -3.5f),
        autoDynamicBand (bell, 7000.0f, 0.0f, 4.0f, 12, -4.0f) });

    preset ("Radio Voice", true, {
        staticBand (lowCut, 120.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 250.0f, -2.0f, 1.0f, 12),
        staticBand (bell, 1800.0f, 3.0f, 0.8f, 12),
        staticBand (bell, 5000.0f, 2.0f, 1.0f, 12),
        staticBand (highCut, 14000.0f, 0.0f, 0.71f, 24) });

    // The two 48 dB per octave cuts leave roughly 400 to 3400 Hz, and the bell lifts the middle of
    // that range.
    preset ("Telephone", true, {
        staticBand (lowCut, 400.0f, 0.0f, 0.71f, 48),
        staticBand (highCut, 3400.0f, 0.0f, 0.71f, 48),
        staticBand (bell, 1500.0f, 4.0f, 1.0f, 12) });

    preset ("Male - Deep Voice", true, {
        staticBand (lowCut, 60.0f, 0.0f, 0.71f, 18),
        staticBand (bell, 120.0f, 1.5f, 0.9f, 12),
        staticBand (bell, 300.0f, -3.0f, 1.3f, 12),
        staticBand (bell, 3500.0f, 2.5f, 0.9f, 12),
        autoDynamicBand (bell, 6500.0f, 0.0f, 3.5f, 12, -3.0f),
        staticBand (highShelf, 12000.0f, 2.0f, 0.71f, 12) });

    preset ("Male - Rap / Trap", true, {
        staticBand (lowCut, 90.0f, 0.0f, 0.71f, 36),
        staticBand (bell, 220.0f, -2.5f, 1.2f, 12),
        staticBand (bell, 450.0f, -2.0f, 1.6f, 12),
        staticBand (bell, 2800.0f, 3.0f, 1.0f, 12),
        autoDynamicBand (bell, 5200.0f, 0.0f, 4.0f, 12, -4.0f),
        staticBand (highShelf, 11000.0f, 3.5f, 0.71f, 12) });

    preset ("Male - Reggaeton", true, {
        staticBand (lowCut, 100.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 250.0f, -3.0f, 1.1f, 12),
        staticBand (bell, 1200.0f, 1.0f, 0.8f, 12),
        staticBand (bell, 3200.0f, 3.0f, 1.1f, 12),
        autoDynamicBand (bell, 6000.0f, 0.0f, 3.0f, 12, -3.5f),
        staticBand (highShelf, 12500.0f, 3.0f, 0.71f, 12) });

    preset ("Male - R&B Smooth", true, {
        staticBand (lowCut, 75.0f, 0.0f, 0.71f, 24),
        staticBand (lowShelf, 140.0f, 1.5f, 0.71f, 12),
        staticBand (bell, 350.0f, -2.0f, 1.2f, 12),
        autoDynamicBand (bell, 2400.0f, 0.0f, 2.5f, 12, -2.5f),
        staticBand (bell, 4500.0f, 1.5f, 0.8f, 12),
        staticBand (highShelf, 13000.0f, 2.5f, 0.71f, 12) });

    preset ("Female - Pop Bright", true, {
        staticBand (lowCut, 110.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 280.0f, -2.5f, 1.1f, 12),
        staticBand (bell, 1000.0f, -1.0f, 1.5f, 12),
        staticBand (bell, 4500.0f, 2.5f, 0.9f, 12),
        autoDynamicBand (bell, 7500.0f, 0.0f, 4.0f, 12, -3.5f),
        staticBand (highShelf, 13000.0f, 4.0f, 0.71f, 12) });

    preset ("Female - R&B Silk", true, {
        staticBand (lowCut, 100.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 230.0f, -2.0f, 1.0f, 12),
        autoDynamicBand (bell, 3000.0f, 0.0f, 2.5f, 12, -3.0f),
        staticBand (bell, 5000.0f, 1.5f, 0.8f, 12),
        staticBand (highShelf, 14000.0f, 3.5f, 0.71f, 12) });

    preset ("Female - Breathy Air", true, {
        staticBand (lowCut, 120.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 400.0f, -2.0f, 1.2f, 12),
        staticBand (tiltShelf, 1500.0f, 2.0f, 0.71f, 12),
        staticBand (highShelf, 15000.0f, 3.0f, 0.71f, 12) });

    // Mixes both dynamic modes: the 1000 Hz band has its own -22 dB threshold, while the next two
    // use the automatic one.
    preset ("Female - Belt Control", true, {
        staticBand (lowCut, 100.0f, 0.0f, 0.71f, 24),
        manualDynamicBand (bell, 1000.0f, 0.0f, 1.2f, 12, -3.0f, -22.0f, 5.0f, 80.0f),
        autoDynamicBand (bell, 2600.0f, 0.0f, 2.5f, 12, -4.0f),
        autoDynamicBand (bell, 3800.0f, 0.0f, 3.0f, 12, -3.0f),
        staticBand (highShelf, 11000.0f, 2.0f, 0.71f, 12) });

    // The one preset that leaves stereo placement: the 2500 Hz dip goes to mid (3) and the 9000 Hz
    // shelf to side (4).
    preset ("Backing Vocals (M/S)", true, {
        staticBand (lowCut, 150.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 300.0f, -3.0f, 1.0f, 12),
        staticBand (bell, 2500.0f, -2.0f, 1.0f, 12, mid),
        staticBand (highShelf, 9000.0f, 3.0f, 0.71f, 12, side) });

    preset ("Choir / Group", true, {
        staticBand (lowCut, 120.0f, 0.0f, 0.71f, 24),
        staticBand (bell, 400.0f, -3.0f, 0.8f, 12),
        staticBand (bell, 2500.0f, -1.5f, 1.0f, 12),
        staticBand (highShelf, 10000.0f, 2.5f, 0.71f, 12) });

    preset ("Ad-libs Lo-Fi Phone", true, {
        staticBand (lowCut, 500.0f, 0.0f, 0.71f, 48),
        staticBand (highCut, 3800.0f, 0.0f, 0.71f, 48),
        staticBand (bell, 1700.0f, 5.0f, 1.2f, 12) });

    // A single band with a static gain of 0, a range of -6 dB and a fast 1 ms attack; the
    // threshold is set by hand at -34 dB.
    preset ("De-Esser (Dynamic)", false, {
        manualDynamicBand (highShelf, 7000.0f, 0.0f, 0.71f, 12, -6.0f, -34.0f, 1.0f, 60.0f) });

    // The band is prepared for the external sidechain; the user switches it over.
    preset ("Beat Pocket (Sidechain)", true, {
        staticBand (lowCut, 90.0f, 0.0f, 0.71f, 24),
        manualDynamicBand (bell, 3000.0f, 0.0f, 1.0f, 12, -3.0f, -36.0f, 10.0f, 150.0f) });

    // Checked in debug builds only. numFactoryPresets in the header has to change together with
    // this table.
    jassert (presets.size() == (size_t) numFactoryPresets);
    return presets;
}
