// Smoke host for the Windows build of VEK-FERRIN, run under Wine:
//
//   ferrin_windows_smoke.exe <VEK-FERRIN.vst3 module file> [<VEK-FERRIN.exe>]
//
// Loads the module through JUCE's VST3 hosting, checks what a host sees (parameters, bypass, programs,
// buses, version), measures a Bell band's gain on a sine against the engine's own magnitude response
// and round-trips the state into a second instance; reads the Windows version resource of each file
// given. Prints one line per check and exits non-zero when any check fails.

#include <juce_audio_processors/juce_audio_processors.h>

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "engine/EngineSnapshot.h"
#include "engine/FilterDesign.h"

#include <cmath>
#include <cwchar>
#include <cstdio>
#include <map>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Follows from the two id lists below: 16 names per band and 6 global ids, so 390 corresponds to
// 24 bands (24 * 16 + 6). Adding or removing a parameter means changing the list and this number
// together.
constexpr int expectedParameters = 390;
constexpr int expectedPrograms = 23;
constexpr float gainToleranceDb = 0.05f;

const char* const bandParameterNames[] = { "on", "type", "freq", "gain", "q", "slope", "dyn", "solo", "byp",
                                           "st", "dthr", "drng", "datk", "drel", "dauto", "dsc" };
const char* const globalParameterIds[] = { "autogain", "ms", "output", "phase", "lpres", "scale" };

// Bands count from 1 in the ids: band 7 and "on" give "b7_on".
juce::String bandId (int band, const char* name)
{
    return "b" + juce::String (band) + "_" + name;
}

juce::StringArray allParameterIds()
{
    juce::StringArray ids;
    for (int band = 1; band <= ferrin::numBands; ++band)
        for (auto* name : bandParameterNames)
            ids.add (bandId (band, name));
    for (auto* id : globalParameterIds)
        ids.add (id);
    return ids;
}

// The VST3 parameter id JUCE's plug-in wrapper derives from a parameter's string id (hash with the
// sign bit cleared, as hosts such as Studio One ignore negative ids).
juce::String vst3IdFor (const juce::String& parameterId)
{
    // The hash is signed, so it goes to unsigned before the mask and ends as decimal text, the
    // form in which checkParameters compares ids. A hash of -1 becomes 0xffffffff, then
    // 0x7fffffff, then "2147483647".
    auto hash = static_cast<juce::uint32> (parameterId.hashCode());
    hash &= 0x7fffffffu;
    return juce::String (hash);
}

// JUCE's VST3 wrapper adds a program-change parameter when a plug-in has programs ('prst').
const juce::String programParameterVst3Id = juce::String (static_cast<juce::uint32> (0x70727374));

struct Report
{
    int passed = 0;
    int failed = 0;

    bool check (bool ok, const juce::String& what, const juce::String& detail = {})
    {
        // The joined detail string is a temporary that lives until the end of this statement, long
        // enough for printf to read its raw pointer.
        std::printf ("%s  %s%s\n", ok ? "PASS" : "FAIL", what.toRawUTF8(),
                     detail.isEmpty() ? "" : (" (" + detail + ")").toRawUTF8());
        // Flushed per line so that results already reached are not lost in a buffer if the plug-in
        // brings the process down.
        std::fflush (stdout);
        (ok ? passed : failed)++;
        return ok;
    }
};

//==============================================================================
// The plug-in's own state blob sits inside the host's "VST3PluginState" XML as the IComponent chunk.

std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance)
{
    // Unwraps two layers: the host's binary XML, then the base64 text of its IComponent child,
    // which is again binary XML. Null means that one of the layers was absent or unreadable.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr)
        return nullptr;

    auto* component = head->getChildByName ("IComponent");
    if (component == nullptr)
        return nullptr;

    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (component->getAllSubText()))
        return nullptr;

    // The wrapper appends its private data after the plug-in's blob; the blob carries its own length.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Mirror image of pluginStateOf: the plug-in's XML is packed first, then wrapped in the host's
// element and packed again. Nothing here reports whether the plug-in accepted it, so a caller that
// needs to know reads the state back.
void setPluginState (juce::AudioPluginInstance& instance, const juce::XmlElement& pluginState)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (pluginState, blob);

    juce::XmlElement head ("VST3PluginState");
    // This is MemoryBlock's own text form, with the byte count in front, which fromBase64Encoding
    // expects; standard base64 would not do.
    head.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// Keyed by id, so a repeated id keeps its last value and counts once in size(), which
// checkStateRoundTrip compares with the expected count.
std::map<juce::String, juce::String> parameterValuesIn (const juce::XmlElement& state)
{
    std::map<juce::String, juce::String> values;
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");
    return values;
}

// Edits an existing PARAM and does not add one, so false tells the caller that the state has no
// such id.
bool setStateValue (juce::XmlElement& state, const juce::String& id, double value)
{
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
    {
        if (param->getStringAttribute ("id") == id)
        {
            param->setAttribute ("value", value);
            return true;
        }
    }
    return false;
}

//==============================================================================
// What Explorer's file properties show: the version resource says 1.0.0, maker ODRIK, product VEK-FERRIN
// (the plug-in's own version string, checked above, stays 2.0.0).
void checkVersionResource (const juce::File& file, Report& report)
{
    const auto path = file.getFullPathName();
    const auto* widePath = path.toWideCharPointer();
    const auto what = "version resource of " + file.getFileName();

    DWORD unused = 0;
    // Size 0 means that no version resource was found; the && below then skips the read, and the
    // function returns since all later queries need the data.
    const DWORD size = GetFileVersionInfoSizeW (widePath, &unused);
    std::vector<char> data (size);
    if (! report.check (size > 0 && GetFileVersionInfoW (widePath, 0, size, data.data()), what + " present"))
        return;

    // VerQueryValueW sets this to an address inside data, so it must not be freed and is valid
    // while data lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    const bool hasFixed = VerQueryValueW (data.data(), L"\\", reinterpret_cast<void**> (&fixed), &length) && fixed != nullptr;
    // Each 32-bit half packs two 16-bit numbers, the higher first: 0x00010000 is 1 and 0, and a
    // low half of 0 adds .0.0.
    report.check (hasFixed && fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0
                      && fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0,
                  what + ": numeric version 1.0.0.0");

    // Reads one named string in the first language listed by the resource. A missing entry gives
    // an empty string, which matches none of the expected texts and so fails the check.
    auto stringValue = [&] (const wchar_t* name) -> juce::String
    {
        struct Translation { WORD language, codePage; }* translation = nullptr;
        UINT bytes = 0;
        if (! VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translation), &bytes)
            || bytes < sizeof (Translation))
            return {};

        wchar_t key[128];
        // Strings are filed under language and code page as four hex digits each: 0x0409 and
        // 0x04b0 give \StringFileInfo\040904b0\FileVersion. The longest name used, ProductVersion,
        // makes 39 characters, well inside the 128.
        std::swprintf (key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (! VerQueryValueW (data.data(), key, reinterpret_cast<void**> (&value), &chars) || value == nullptr)
            return {};
        return juce::String (value);
    };

    const std::pair<const wchar_t*, const char*> expected[] = {
        { L"FileVersion", "1.0.0" }, { L"ProductVersion", "1.0.0" },
        { L"CompanyName", "ODRIK" }, { L"ProductName", "VEK-FERRIN" } };
    for (auto& [name, value] : expected)
    {
        const auto actual = stringValue (name);
        report.check (actual == value, what + ": " + juce::String (name) + " " + value, actual);
    }
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormatManager& formats,
                                                       const juce::PluginDescription& description,
                                                       Report& report)
{
    juce::String error;
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    report.check (instance != nullptr, "plug-in instance created", error);
    return instance;
}

void checkDescription (const juce::PluginDescription& description, Report& report)
{
    report.check (description.name == "VEK-FERRIN", "plug-in name", description.name);
    report.check (description.manufacturerName == "ODRIK", "vendor", description.manufacturerName);
    report.check (description.version == "2.0.0", "plug-in version", description.version);
    report.check (description.category.contains ("EQ"), "category", description.category);
}

void checkParameters (juce::AudioPluginInstance& instance, Report& report)
{
    auto* bypass = instance.getBypassParameter();
    report.check (bypass != nullptr, "host bypass parameter");

    std::map<juce::String, juce::AudioProcessorParameter*> byVst3Id;
    int productParameters = 0;
    for (auto* parameter : instance.getParameters())
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        // Bypass and program change are left out, so what remains can be held against the
        // plug-in's own ids.
        if (parameter == bypass || hosted == nullptr || hosted->getParameterID() == programParameterVst3Id)
            continue;
        ++productParameters;
        byVst3Id[hosted->getParameterID()] = parameter;
    }
    // The count is taken per parameter, not from the map, where two parameters with equal ids
    // would share one entry.
    report.check (productParameters == expectedParameters, "parameter count",
                  juce::String (productParameters) + " besides bypass and program, "
                      + juce::String (instance.getParameters().size()) + " in all");

    juce::StringArray missing, unnamed;
    for (auto& id : allParameterIds())
    {
        auto found = byVst3Id.find (vst3IdFor (id));
        if (found == byVst3Id.end())
            missing.add (id);
        else if (found->second->getName (64).trim().isEmpty())
            unnamed.add (id);
    }
    report.check (missing.isEmpty(), "every parameter id present", missing.joinIntoString (" "));
    report.check (unnamed.isEmpty(), "every parameter named", unnamed.joinIntoString (" "));

    // Typed texts through the string-to-value call, the minus sign crossing as UTF-16.
    struct Typed { const char* id; const char* text; float normalised; };
    // The expected values spell out the mappings: -6 dB lies 12 up a 36 dB range, 1/3; 2500 Hz is
    // 125 times 20 Hz on a logarithmic range of 1000, about 0.699; 0.5 s is 50 times the bottom of
    // a logarithmic range of 100, about 0.849; "low shelf" is step 1 of 7. The gain text uses the
    // Unicode minus, and its literal is split because the hex escape would otherwise take in the
    // 6.
    const Typed typed[] = {
        { "b1_gain", "\xe2\x88\x92" "6.0 dB", 12.0f / 36.0f },
        { "b1_freq", "2.50 kHz", (float) (std::log (2500.0 / 20.0) / std::log (1000.0)) },
        { "b1_drel", "0.5 s", (float) (std::log (50.0) / std::log (100.0)) },
        { "b1_type", "low shelf", 1.0f / 7.0f },
    };
    for (const auto& t : typed)
    {
        const auto found = byVst3Id.find (vst3IdFor (t.id));
        const auto text = juce::String::fromUTF8 (t.text);
        // -1 lies outside the normalised range 0 to 1, so an id that was not found fails the
        // comparison.
        const float value = found != byVst3Id.end() ? found->second->getValueForText (text) : -1.0f;
        report.check (std::abs (value - t.normalised) < 1.0e-4f, "typed \"" + text + "\" for " + t.id,
                      juce::String (value, 5) + ", expected " + juce::String (t.normalised, 5));
    }
}

void checkPrograms (juce::AudioPluginInstance& instance, Report& report)
{
    const int count = instance.getNumPrograms();
    report.check (count == expectedPrograms, "program count", juce::String (count));

    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (instance.getProgramName (i).trim());
    // Blanks go first and then repeats, with case respected, so the size equals count just when
    // each name is filled and unique. Of 23 names with one blank and one repeat, 21 would remain.
    juce::StringArray distinct (names);
    distinct.removeEmptyStrings();
    distinct.removeDuplicates (false);
    report.check (distinct.size() == count, "program names present and distinct",
                  names.joinIntoString (", ").substring (0, 200));
}

void checkBuses (juce::AudioPluginInstance& instance, Report& report)
{
    // A bus that does not exist yields a placeholder name, so the check fails with readable detail
    // instead of following a null pointer.
    auto busName = [&] (bool input, int index) -> juce::String
    {
        auto* bus = instance.getBus (input, index);
        return bus != nullptr ? bus->getName() : juce::String ("<none>");
    };
    report.check (busName (true, 0) == "Input" && busName (false, 0) == "Output" && busName (true, 1) == "Sidechain",
                  "buses Input, Output, Sidechain",
                  busName (true, 0) + ", " + busName (false, 0) + ", " + busName (true, 1));
    report.check (instance.getMainBusNumInputChannels() == 2 && instance.getMainBusNumOutputChannels() == 2,
                  "main buses stereo");
}

//==============================================================================
// Amplitude of the component at frequencyHz over a whole number of its cycles.
double amplitudeAt (const float* samples, int numSamples, double frequencyHz)
{
    // Correlates the signal with a cosine and a sine, so its phase does not matter. Over whole
    // cycles a sine of amplitude A sums to A * numSamples / 2, which the factor 2 / numSamples
    // undoes: 0.25 over 24000 samples gives 3000, and 2 * 3000 / 24000 is 0.25 again.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate;
        re += samples[i] * std::cos (phase);
        im += samples[i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / numSamples;
}

// Runs a sine through the plug-in: 0.5 s to settle, then 0.5 s measured (a whole number of cycles for
// even frequencies). Returns the gain in dB on each of the two channels.
std::pair<double, double> measureGainDb (juce::AudioPluginInstance& instance, double frequencyHz)
{
    const int settle = (int) sampleRate / 2;
    const int measured = (int) sampleRate / 2;
    const int total = settle + measured;
    // One buffer serves input and output, so it needs the larger of the two counts; the totals
    // include sidechain channels.
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());

    juce::AudioBuffer<float> output (2, measured);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    constexpr double amplitude = 0.25;

    // Clears what the previous frequency left in the plug-in's processing.
    instance.reset();
    for (int start = 0; start < total; start += blockSize)
    {
        // 48000 is not a multiple of 512, so the 94th block is cut to 384 samples.
        const int n = juce::jmin (blockSize, total - start);
        block.setSize (channels, n, false, false, true);
        // The previous processBlock call left its result in this buffer, and channels past the
        // first two get no sine, so old samples must go.
        block.clear();
        for (int ch = 0; ch < juce::jmin (2, channels); ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequencyHz
                                                                       * (start + i) / sampleRate)));
        instance.processBlock (block, midi);

        // Measuring starts inside a block: in the one beginning at 23552, the first 448 samples
        // belong to settling and the last 64 become output 0 to 63. With a single channel, that
        // one is read for both sides.
        for (int i = 0; i < n; ++i)
            if (start + i >= settle)
                for (int ch = 0; ch < 2; ++ch)
                    output.setSample (ch, start + i - settle, block.getSample (juce::jmin (ch, channels - 1), i));
    }

    // Relative to the input amplitude, so an unchanged level is 0 dB and an amplitude of 0.5 is
    // about 6.02 dB. Silence gives minus infinity, which fails the tolerance test in
    // checkBellResponse.
    auto gain = [&] (int ch) { return 20.0 * std::log10 (amplitudeAt (output.getReadPointer (ch), measured, frequencyHz) / amplitude); };
    return { gain (0), gain (1) };
}

// A state with only band 1 on: a Bell, everything global at its neutral value.
std::unique_ptr<juce::XmlElement> bellState (const juce::XmlElement& defaults, const ferrin::BandSettings& bell)
{
    auto state = std::make_unique<juce::XmlElement> (defaults);
    // &= does not short-circuit, so every write is tried, and one id missing from the state is
    // enough to make the result null.
    bool ok = true;
    for (int band = 2; band <= ferrin::numBands; ++band)
        ok &= setStateValue (*state, bandId (band, "on"), 0.0);

    // Written from the same BandSettings that feeds the expected curve, so setting and expectation
    // cannot drift apart.
    const std::pair<const char*, double> values[] = {
        { "on", 1.0 }, { "byp", 0.0 }, { "solo", 0.0 }, { "dyn", 0.0 }, { "type", (double) bell.type },
        { "freq", bell.frequencyHz }, { "gain", bell.gainDb }, { "q", bell.q }, { "slope", (double) bell.slopeIndex },
        { "st", (double) bell.placement } };
    for (auto& [name, value] : values)
        ok &= setStateValue (*state, bandId (1, name), value);

    const std::pair<const char*, double> globals[] = {
        { "autogain", 0.0 }, { "ms", 0.0 }, { "output", 0.0 }, { "phase", 0.0 }, { "scale", 100.0 } };
    for (auto& [id, value] : globals)
        ok &= setStateValue (*state, id, value);

    return ok ? std::move (state) : nullptr;
}

// Loads one known band into the plug-in and compares the level of a sine at five frequencies with
// ferrin::bandMagnitude. Both channels must match, as the larger deviation decides. The state goes
// in before prepareToPlay and is left in the instance afterwards.
void checkBellResponse (juce::AudioPluginInstance& instance, const juce::XmlElement& defaults, Report& report)
{
    ferrin::BandSettings bell;
    bell.active = true;
    bell.type = ferrin::bandTypeBell;
    bell.frequencyHz = 1000.0f;
    bell.gainDb = 6.0f;
    bell.q = 1.0f;
    bell.slopeIndex = 1;
    bell.placement = ferrin::placementStereo;

    auto state = bellState (defaults, bell);
    if (! report.check (state != nullptr, "Bell state prepared"))
        return;
    setPluginState (instance, *state);

    instance.prepareToPlay (sampleRate, blockSize);
    report.check (instance.getLatencySamples() == 0, "zero latency", juce::String (instance.getLatencySamples()));

    // Below, on and above the centre: the skirts show a wrong Q or frequency mapping too.
    const double frequencies[] = { 200.0, 600.0, 1000.0, 1600.0, 4000.0 };
    for (double f : frequencies)
    {
        const double expected = 20.0 * std::log10 ((double) ferrin::bandMagnitude (bell, sampleRate, (float) f, bell.gainDb));
        const auto [left, right] = measureGainDb (instance, f);
        const double error = juce::jmax (std::abs (left - expected), std::abs (right - expected));
        report.check (std::isfinite (error) && error <= gainToleranceDb,
                      "Bell 1 kHz +6 dB Q 1, gain at " + juce::String (f, 0) + " Hz",
                      "measured " + juce::String (left, 3) + " / " + juce::String (right, 3) + " dB, expected "
                          + juce::String (expected, 3) + " dB");
    }
    instance.releaseResources();
}

// In run this follows checkBellResponse, so first normally holds the Bell state rather than the
// defaults: b1_gain 6 and b7_on 0. The values written to second, -9 and 1, differ from these and
// would show up if the restore had no effect.
void checkStateRoundTrip (juce::AudioPluginInstance& first, juce::AudioPluginInstance& second, Report& report)
{
    auto saved = pluginStateOf (first);
    if (! report.check (saved != nullptr, "state read back"))
        return;

    // Disturb the second instance first, so that a restore which does nothing cannot pass.
    if (auto other = pluginStateOf (second))
    {
        setStateValue (*other, "b1_gain", -9.0);
        setStateValue (*other, "b7_on", 1.0);
        setPluginState (second, *other);
    }
    setPluginState (second, *saved);

    auto restored = pluginStateOf (second);
    if (! report.check (restored != nullptr, "restored state read back"))
        return;

    const auto before = parameterValuesIn (*saved);
    const auto after = parameterValuesIn (*restored);
    juce::StringArray differing;
    // Walks the saved ids; one that is gone counts as differing. Ids found only in the restored
    // state are caught by the size comparison below. Values are compared as numbers with a small
    // tolerance, since their text may be written differently.
    for (auto& [id, value] : before)
    {
        auto found = after.find (id);
        if (found == after.end() || std::abs (found->second.getDoubleValue() - value.getDoubleValue()) > 1.0e-4)
            differing.add (id);
    }
    report.check (before.size() == (size_t) expectedParameters && after.size() == before.size() && differing.isEmpty(),
                  "state round trip into a second instance",
                  juce::String ((int) before.size()) + " values, differing: " + differing.joinIntoString (" "));

    // The host side must agree too: the same normalised values on both instances.
    int mismatches = 0;
    auto& a = first.getParameters();
    auto& b = second.getParameters();
    // Stops at the shorter list to stay in range; a length difference fails the check on its own.
    for (int i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::abs (a[i]->getValue() - b[i]->getValue()) > 1.0e-5f)
            ++mismatches;
    report.check (a.size() == b.size() && mismatches == 0, "host parameter values after the round trip",
                  juce::String (mismatches) + " differ");
}

// Files are examined first, then the module is scanned, then two instances are made. The early
// returns give exit code 1 without the summary line, because the steps after them need what
// failed.
int run (const juce::File& module, const juce::Array<juce::File>& versionedFiles)
{
    Report report;

    checkVersionResource (module, report);
    for (auto& file : versionedFiles)
        checkVersionResource (file, report);

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> descriptions;
    formats.getFormat (0)->findAllTypesForFile (descriptions, module.getFullPathName());
    if (! report.check (descriptions.size() == 1, "module scanned", module.getFullPathName()))
        return 1;
    checkDescription (*descriptions[0], report);

    // Both loads are attempted before the null test, so each outcome is reported. The first
    // instance goes through all the checks; the second serves as the target of the state round
    // trip.
    auto first = loadPlugin (formats, *descriptions[0], report);
    auto second = loadPlugin (formats, *descriptions[0], report);
    if (first == nullptr || second == nullptr)
        return 1;

    checkParameters (*first, report);
    checkPrograms (*first, report);
    checkBuses (*first, report);

    // Taken before any state is set, so it holds the values of a new instance and can serve as the
    // base for bellState.
    auto defaults = pluginStateOf (*first);
    if (report.check (defaults != nullptr, "state readable"))
    {
        report.check (defaults->hasTagName ("VEKFERRIN") && defaults->getStringAttribute ("version") == "2.0.0"
                          && defaults->getIntAttribute ("format") == 2,
                      "state tag, version and format",
                      defaults->getTagName() + " " + defaults->getStringAttribute ("version") + " "
                          + defaults->getStringAttribute ("format"));
        checkBellResponse (*first, *defaults, report);
        checkStateRoundTrip (*first, *second, report);
    }

    // Destroys the plug-in instances before the summary is printed, so a crash while they shut
    // down leaves no final PASS line.
    second.reset();
    first.reset();

    std::printf ("%s: %d passed, %d failed\n", report.failed == 0 ? "PASS" : "FAIL", report.passed, report.failed);
    return report.failed == 0 ? 0 : 1;
}

} // namespace

int main (int argc, char* argv[])
{
    // Exit code 2 marks wrong usage, apart from 1 for failed checks.
    if (argc < 2)
    {
        std::printf ("usage: %s <VEK-FERRIN.vst3 module file> [<VEK-FERRIN.exe>]\n", argv[0]);
        return 2;
    }

    // Has to outlive the plug-in instances made by run, whose locals are gone by the time this is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    auto fileFromArgument = [] (const char* argument)
    {
        // A relative argument is resolved against the working directory; an absolute path is taken
        // as it is.
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
    };

    juce::Array<juce::File> versionedFiles;
    for (int i = 2; i < argc; ++i)
        versionedFiles.add (fileFromArgument (argv[i]));
    return run (fileFromArgument (argv[1]), versionedFiles);
}
