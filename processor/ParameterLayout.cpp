#include "processor/ParameterLayout.h"

#include "engine/FilterDesign.h"
#include "processor/HeldParameterValue.h"
#include "processor/TypedValueText.h"

#include <cmath>
#include <memory>
#include <utility>

namespace
{
const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);

/** Fixed-point text with exactly `decimals` digits after the point (none for 0). */
juce::String fixedText (double value, int decimals)
{
    if (decimals <= 0)
        return juce::String (juce::roundToInt (value));

    return juce::String (value, decimals);
}

juce::String qText (float q, int)
{
    return juce::String ((double) q, 2);
}

juce::String millisecondsText (float ms, int)
{
    if (ms < 10.0f)
        return juce::String ((double) ms, 1) + " ms";

    return juce::String (juce::roundToInt (ms)) + " ms";
}

juce::String percentText (float percent, int)
{
    return juce::String (juce::roundToInt (percent)) + "%";
}

juce::String frequencyText (float hz, int) { return formatFrequency (hz); }
juce::String decibelText (float db, int) { return formatDecibels (db, 1); }

using StringFromValue = juce::String (*) (float, int);
using ValueFromText = std::optional<double> (*) (const juce::String&);

/** The value a parameter stands at now, normalised. */
float currentValue (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getValue();
}

/** The normalised value to show: a host may ask for the text of a NaN it sent itself. */
float shownValue (const juce::AudioProcessorParameter& parameter, float normalised)
{
    return std::isfinite (normalised) ? normalised : parameter.getValue();
}

/** A number whose typed text is read as its own value texts are written: the framework's default
    reads only a leading ASCII number, so the "−6.0 dB" it shows came back as 0 dB and "2.50 kHz" as
    20 Hz. Typed numbers outside the range clamp; a text without a number leaves the value as it is. */
class TypedFloatParameter : public juce::AudioParameterFloat
{
public:
    TypedFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                         const juce::NormalisableRange<float>& valueRange, float defaultValue, StringFromValue text,
                         ValueFromText readText)
        : juce::AudioParameterFloat (id, parameterName, valueRange, defaultValue,
                                     juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)),
          valueToText (text), valueFromText (readText)
    {
    }

private:
    // A non-finite value leaves the parameter as it is; anything else as the framework does it.
    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;

        heldParameterValue<juce::AudioParameterFloat> (*this) = convertFrom0to1 (newValue);
        valueChanged (get());
    }

    juce::String getText (float normalised, int maximumLength) const override
    {
        return valueToText (convertFrom0to1 (shownValue (*this, normalised)), maximumLength);
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto typed = valueFromText (text);
        if (! typed)
            return currentValue (*this);

        // Clamped before it becomes a float: a typed number may lie far beyond the float range.
        const auto& r = getNormalisableRange();
        return convertTo0to1 ((float) juce::jlimit ((double) r.start, (double) r.end, *typed));
    }

    StringFromValue valueToText;
    ValueFromText valueFromText;
};

/** The title a host shows where only a few characters fit (VST3's 8-character short title):
    cutting "Band 10 Gain" to 8 left "Band 10 " for all of a band's 16 parameters. Band
    parameters read "B10 Gain", the globals an abbreviation of their own; every one is unique. */
juce::String shortTitleFor (const juce::String& id)
{
    static const std::pair<const char*, const char*> bandTitles[] = {
        { "on", "On" },   { "type", "Type" }, { "freq", "Freq" }, { "gain", "Gain" },
        { "q", "Q" },     { "slope", "Slp" }, { "dyn", "Dyn" },  { "solo", "Solo" },
        { "byp", "Byp" }, { "st", "Ster" },   { "dthr", "Thr" },  { "drng", "Rng" },
        { "datk", "Atk" }, { "drel", "Rel" }, { "dauto", "AThr" }, { "dsc", "SC" }
    };
    static const std::pair<const char*, const char*> globalTitles[] = {
        { "autogain", "AutoGain" }, { "ms", "M/S" }, { "output", "Output" },
        { "phase", "Phase" }, { "lpres", "LP Res" }, { "scale", "Scale" }
    };

    for (const auto& [globalId, title] : globalTitles)
        if (id == globalId)
            return title;

    const auto suffix = id.fromFirstOccurrenceOf ("_", false, false);
    const auto band = id.upToFirstOccurrenceOf ("_", false, false).substring (1);

    for (const auto& [bandSuffix, title] : bandTitles)
        if (suffix == bandSuffix)
            return "B" + band + " " + title;

    return id;
}

/** A parameter that answers a short request for its name with its short title. */
template <typename Parameter>
class WithShortTitle final : public Parameter
{
public:
    template <typename... Args>
    explicit WithShortTitle (const juce::ParameterID& id, Args&&... args)
        : Parameter (id, std::forward<Args> (args)...), shortTitle (shortTitleFor (id.getParamID()))
    {
    }

    juce::String getName (int maximumStringLength) const override
    {
        const auto& full = juce::AudioProcessorParameterWithID::name;

        if (full.length() <= maximumStringLength)
            return full;

        return shortTitle.substring (0, maximumStringLength);
    }

private:
    const juce::String shortTitle;
};

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, int version, const juce::String& name,
                                                      const juce::NormalisableRange<float>& range,
                                                      float defaultValue, StringFromValue text, ValueFromText readText)
{
    return std::make_unique<WithShortTitle<TypedFloatParameter>> (juce::ParameterID { id, version }, name, range, defaultValue,
                                                                  text, readText);
}

/** A switch that only ever holds 0 or 1. The framework's bool keeps whatever normalised value it
    is given: a host that writes 0.48 gets "off", but reads 0.48 back, and a state load, which
    sees the same plain 0, leaves that 0.48 in place. Here the value snaps as it is set, so what a
    host reads is what the band uses and what a state restores. */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;

        heldParameterValue<juce::AudioParameterBool> (*this) = newValue;
        valueChanged (get());
    }

    // The framework's own words for the two states.
    juce::String getText (float normalised, int) const override
    {
        return shownValue (*this, normalised) >= 0.5f ? TRANS ("On") : TRANS ("Off");
    }

    void valueChanged (bool on) override
    {
        // Called right after the framework stored the new value: store its snapped form instead.
        // The nested call finds the value snapped and stops there.
        auto& self = static_cast<juce::AudioProcessorParameter&> (*this);
        const float snapped = on ? 1.0f : 0.0f;

        if (self.getValue() != snapped)
            self.setValue (snapped);
    }

    // "on"/"off" in any letter case and the framework's other words, or a number; anything else
    // leaves the switch as it is (the framework's default would switch it off).
    float getValueForText (const juce::String& text) const override
    {
        if (const auto on = typedSwitch (text))
            return *on ? 1.0f : 0.0f;

        return currentValue (*this);
    }
};

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, int version, const juce::String& name,
                                                    bool defaultValue)
{
    return std::make_unique<WithShortTitle<SwitchParameter>> (juce::ParameterID { id, version }, name, defaultValue);
}

/** A choice that reads its names in any letter case (the framework's default needs the exact name
    and takes anything else for the first choice); a text naming no choice leaves the value as it is. */
class TypedChoiceParameter : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;

        heldParameterValue<juce::AudioParameterChoice> (*this) = convertFrom0to1 (newValue);
        valueChanged (getIndex());
    }

    juce::String getText (float normalised, int) const override
    {
        return choices[(int) convertFrom0to1 (shownValue (*this, normalised))];
    }

    float getValueForText (const juce::String& text) const override
    {
        const int index = typedChoice (choices, text);
        return index >= 0 ? convertTo0to1 ((float) index) : currentValue (*this);
    }
};

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, int version, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<WithShortTitle<TypedChoiceParameter>> (juce::ParameterID { id, version }, name, choices, defaultIndex);
}

float clampUnit (float value) noexcept
{
    // NaN becomes 0: a host sending garbage must not turn into a NaN frequency.
    return value > 0.0f ? juce::jmin (value, 1.0f) : 0.0f;
}
} // namespace

juce::NormalisableRange<float> makeLogRange (float start, float end)
{
    // Both directions are worked out in double precision and rounded once. In single precision
    // a plain value often does not survive the trip through its normalised value (1 in 5 saved
    // frequencies came back one step off), so a restored state differed from the saved one and a
    // parameter's normalised value from the one of its stored value.
    return juce::NormalisableRange<float> (
        start, end,
        [] (float rangeStart, float rangeEnd, float normalised)
        {
            return (float) ((double) rangeStart * std::pow ((double) rangeEnd / rangeStart, (double) clampUnit (normalised)));
        },
        [] (float rangeStart, float rangeEnd, float value)
        {
            return clampUnit ((float) (std::log ((double) value / rangeStart) / std::log ((double) rangeEnd / rangeStart)));
        },
        [] (float rangeStart, float rangeEnd, float value)
        {
            // No steps, but keep values inside the range: the log mapping has no answer at or
            // below zero, and a typed "-5" must not become NaN. NaN stays NaN, so that the
            // parameter refuses it instead of jumping to the start.
            if (std::isnan (value))
                return value;
            return value > rangeStart ? juce::jmin (value, rangeEnd) : rangeStart;
        });
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
}

juce::String bandParameterId (int bandIndex, const char* suffix)
{
    return "b" + juce::String (bandIndex + 1) + "_" + suffix;
}

float defaultBandFrequency (int bandIndex)
{
    static constexpr float firstEight[] = { 60.0f, 150.0f, 400.0f, 1000.0f, 2500.0f, 5000.0f, 9000.0f, 14000.0f };

    bandIndex = juce::jlimit (0, numParameterBands - 1, bandIndex);

    if (bandIndex < 8)
        return firstEight[bandIndex];

    return 50.0f * std::pow (300.0f, (float) (bandIndex - 8) / 15.0f);
}

juce::String bandTypeDisplayName (int type)
{
    static const char* const names[] = { "BELL",  "LOW SHELF", "HIGH SHELF", "LOW CUT",
                                         "HIGH CUT", "NOTCH",  "BAND PASS",  "TILT SHELF" };
    return names[juce::jlimit (0, 7, type)];
}

juce::StringArray bandTypeNames()
{
    return { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Band Pass", "Tilt Shelf" };
}

juce::StringArray slopeNames()
{
    juce::StringArray names;

    for (int i = 0; i < ferrin::numSlopes; ++i)
        names.add (juce::String (ferrin::slopeForIndex (i)) + " dB/oct");

    return names;
}

juce::StringArray placementNames()
{
    return { "Stereo", "Left", "Right", "Mid", "Side" };
}

juce::String formatFrequency (float hz)
{
    if (hz >= 10000.0f)
        return juce::String ((double) (hz / 1000.0f), 1) + " kHz";

    if (hz >= 1000.0f)
        return juce::String ((double) (hz / 1000.0f), 2) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String formatDecibels (float db, int decimals)
{
    if (std::abs (db) < 0.05f)
        db = 0.0f;

    const auto number = fixedText ((double) std::abs (db), decimals);
    const auto sign = db > 0.0f ? juce::String ("+") : (db < 0.0f ? minusSign : juce::String());
    return sign + number + " dB";
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const auto frequencyRange = makeLogRange (20.0f, 20000.0f);
    const auto qRange = makeLogRange (0.1f, 18.0f);
    const auto attackRange = makeLogRange (0.5f, 100.0f);
    const auto releaseRange = makeLogRange (10.0f, 1000.0f);
    const juce::NormalisableRange<float> gainRange (-18.0f, 18.0f, 0.1f);
    const juce::NormalisableRange<float> thresholdRange (-60.0f, 0.0f, 0.1f);
    const juce::NormalisableRange<float> scaleRange (0.0f, 200.0f, 1.0f);

    const auto types = bandTypeNames();
    const auto slopes = slopeNames();
    const auto placements = placementNames();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int b = 0; b < numParameterBands; ++b)
    {
        const auto id = [b] (int index) { return bandParameterId (b, bandParameterSuffixes[(size_t) index]); };
        const auto name = [b] (const char* what) { return "Band " + juce::String (b + 1) + " " + what; };

        layout.add (makeBool (id (bandParamOn), 1, name ("On"), false),
                    makeChoice (id (bandParamType), 1, name ("Type"), types, 0),
                    makeFloat (id (bandParamFreq), 1, name ("Freq"), frequencyRange, defaultBandFrequency (b),
                               frequencyText, typedFrequency),
                    makeFloat (id (bandParamGain), 1, name ("Gain"), gainRange, 0.0f, decibelText, typedDecibels),
                    makeFloat (id (bandParamQ), 1, name ("Q"), qRange, 1.0f, qText, typedNumber),
                    makeChoice (id (bandParamSlope), 1, name ("Slope"), slopes, 1),
                    makeBool (id (bandParamDynamic), 1, name ("Dynamic"), false),
                    makeBool (id (bandParamSolo), 1, name ("Solo"), false),
                    makeBool (id (bandParamBypass), 1, name ("Bypass"), false),
                    makeChoice (id (bandParamPlacement), 2, name ("Stereo"), placements, 0),
                    makeFloat (id (bandParamThreshold), 2, name ("Threshold"), thresholdRange, -30.0f, decibelText, typedDecibels),
                    makeFloat (id (bandParamRange), 2, name ("Range"), gainRange, 0.0f, decibelText, typedDecibels),
                    makeFloat (id (bandParamAttack), 2, name ("Attack"), attackRange, 5.0f, millisecondsText, typedMilliseconds),
                    makeFloat (id (bandParamRelease), 2, name ("Release"), releaseRange, 80.0f, millisecondsText, typedMilliseconds),
                    makeBool (id (bandParamAutoThreshold), 2, name ("Auto Threshold"), true),
                    makeBool (id (bandParamSidechain), 2, name ("External Sidechain"), false));
    }

    layout.add (makeBool ("autogain", 1, "Auto Gain", false),
                makeChoice ("ms", 1, "M/S", { "OFF", "MID", "SIDE" }, 0),
                makeFloat ("output", 1, "Output", gainRange, 0.0f, decibelText, typedDecibels),
                makeChoice ("phase", 2, "Phase Mode", { "Zero Latency", "Linear Phase" }, 0),
                makeChoice ("lpres", 2, "Linear Phase Resolution", { "Low", "Medium", "High", "Max" }, 2),
                makeFloat ("scale", 2, "Gain Scale", scaleRange, 100.0f, percentText, typedPercent));

    return layout;
}
