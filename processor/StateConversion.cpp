#include "processor/StateConversion.h"

#include "common/DecimalNumber.h"
#include "common/LeadingInteger.h"
#include "processor/FerrinProcessor.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

constexpr int oldLayoutBands = 8;
constexpr int totalBands = 24;

juce::String bandId (int band, const char* suffix)
{
    return "b" + juce::String (band) + "_" + suffix;
}

float currentPlainValue (const FerrinProcessor& processor, const juce::String& id, float fallback)
{
    if (const auto* value = processor.parameters.getRawParameterValue (id))
        return value->load();
    return fallback;
}

} // namespace

double parseStoredNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    // The framework writes these for non-finite values; the callers decide what they stand for.
    const juce::String rest (p);
    if (rest.startsWithIgnoreCase ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (rest.startsWithIgnoreCase ("inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    const auto number = vek::readDecimalNumber (p);
    const double magnitude = number ? number->value : 0.0;
    return negative ? -magnitude : magnitude;
}

float toFloatSaturating (double value) noexcept
{
    // Converting a double beyond the float range is undefined behaviour, and stored text can
    // hold any number.
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return (float) value;
}

int toIndex (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    const auto rounded = std::nearbyint (juce::jlimit (-1.0e9, 1.0e9, value));
    return (int) rounded;
}

int convertedSlopeIndex (int type, int oldSlopeIndex) noexcept
{
    constexpr int lowCut = 3, highCut = 4;
    if (type != lowCut && type != highCut)
        return 1;
    if (oldSlopeIndex <= 0)
        return 1;  // 12 dB/oct
    if (oldSlopeIndex == 1)
        return 3;  // 24 dB/oct
    return 5;      // 48 dB/oct
}

int placementForOldMidSide (int oldMidSideMode) noexcept
{
    if (oldMidSideMode == 1) return 3;  // Mid
    if (oldMidSideMode == 2) return 4;  // Side
    return 0;                           // Stereo
}

bool wasDynamicType (int type) noexcept
{
    return type == 0 || type == 1 || type == 2 || type == 7;
}

bool isLegacyState (const juce::ValueTree& tree)
{
    const auto formatValue = tree.getProperty ("format");
    const int format = formatValue.isVoid() ? 1 : vek::leadingInteger (formatValue.toString());
    if (format >= 2)
        return false;

    const auto version = tree.getProperty ("version", "1.0.0").toString();
    const auto dot = version.indexOfChar ('.');
    const int major = vek::leadingInteger (dot >= 0 ? version.substring (0, dot) : version);
    if (major >= 2)
        return false;

    for (const auto& child : tree)
    {
        if (! child.hasType (paramType))
            continue;
        const auto id = child.getProperty (idProperty).toString();
        if (id == "phase" || id == "lpres" || id == "scale" || id == "b9_on" || id == "b1_st")
            return false;
    }
    return true;
}

namespace
{
/** The band rules both conversions share, reading and writing plain values through the given
    functions: slopes onto the new table, a dynamic band's old gain into its range, the old
    mid/side mode into the placement of bands 1 to 8, the bands the old layout lacked off, and
    the global mode off. beforeBand (band) runs first for each old band. A state also needs auto
    threshold written; a preset has it already. */
template <typename Read, typename Write, typename BeforeBand>
void convertOldLayout (Read&& read, Write&& write, BeforeBand&& beforeBand, bool writeAutoThreshold)
{
    const int oldMidSide = toIndex (read ("ms", 0.0f));

    for (int band = 1; band <= oldLayoutBands; ++band)
    {
        beforeBand (band);

        const int type = toIndex (read (bandId (band, "type"), 0.0f));
        const int slope = toIndex (read (bandId (band, "slope"), 1.0f));
        write (bandId (band, "slope"), (float) convertedSlopeIndex (type, slope));

        // The old layout kept a dynamic band's depth in its gain; it is now the band's range.
        if (read (bandId (band, "dyn"), 0.0f) > 0.5f && wasDynamicType (type))
        {
            const float gain = read (bandId (band, "gain"), 0.0f);
            write (bandId (band, "drng"), gain);
            write (bandId (band, "gain"), 0.0f);
            if (writeAutoThreshold)
                write (bandId (band, "dauto"), 1.0f);
            write (bandId (band, "datk"), 3.0f);
            write (bandId (band, "drel"), 60.0f);
        }

        write (bandId (band, "st"), (float) placementForOldMidSide (oldMidSide));
    }

    for (int band = oldLayoutBands + 1; band <= totalBands; ++band)
        write (bandId (band, "on"), 0.0f);

    write ("ms", 0.0f);
}
} // namespace

void migrateLegacyState (juce::ValueTree& tree)
{
    convertOldLayout ([&tree] (const juce::String& id, float fallback) { return getStateParamValue (tree, id, fallback); },
                      [&tree] (const juce::String& id, float value) { setStateParamValue (tree, id, value); },
                      [] (int) {},
                      true);
}

juce::ValueTree findStateParam (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
            return child;
    return {};
}

float getStateParamValue (const juce::ValueTree& tree, const juce::String& id, float defaultValue)
{
    const auto child = findStateParam (tree, id);
    if (! child.isValid())
        return defaultValue;
    const auto value = child.getProperty (valueProperty);
    if (value.isVoid())
        return 0.0f;
    return toFloatSaturating (value.isString() ? parseStoredNumber (value.toString()) : (double) value);
}

void setStateParamValue (juce::ValueTree& tree, const juce::String& id, float value)
{
    auto child = findStateParam (tree, id);
    if (! child.isValid())
    {
        child = juce::ValueTree (paramType);
        child.setProperty (idProperty, id, nullptr);
        tree.appendChild (child, nullptr);
    }
    child.setProperty (valueProperty, value, nullptr);
}

//==============================================================================
void setParameterPlainValue (FerrinProcessor& processor, const juce::String& id, float plainValue)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        setParameterNotifyingHost (*parameter, plainValue);
}

void migrateLegacyPreset (FerrinProcessor& processor)
{
    // Old presets carried no dynamics settings: whatever the instance had must not leak in.
    auto resetDynamics = [&processor] (int band)
    {
        for (const char* suffix : { "dthr", "drng", "datk", "drel", "dauto", "dsc" })
            if (auto* parameter = processor.parameters.getParameter (bandId (band, suffix)))
                setParameterNotifyingHost (*parameter, defaultPlainValue (*parameter));
    };

    // "ms" is never read from preset files, so the mode read here is the instance's own from
    // before the load.
    convertOldLayout ([&processor] (const juce::String& id, float fallback) { return currentPlainValue (processor, id, fallback); },
                      [&processor] (const juce::String& id, float value) { setParameterPlainValue (processor, id, value); },
                      resetDynamics,
                      false);
}

bool isLegacyPreset (const juce::XmlElement& presetElement)
{
    if (! presetElement.hasAttribute ("ferrin"))
        return true;
    return vek::leadingInteger (presetElement.getStringAttribute ("ferrin")) < currentPresetFormat;
}

void stampPresetFormat (juce::XmlElement& presetElement)
{
    presetElement.setAttribute ("ferrin", juce::String (currentPresetFormat));
}

void convertLoadedPreset (FerrinProcessor& processor, const juce::XmlElement& presetElement)
{
    if (isLegacyPreset (presetElement))
        migrateLegacyPreset (processor);
}
