/*
 * Lays out the toolbar pills and the match panel, and converts between band parameters and pixels
 * for handles and hit tests. Readings start in bandValue, which takes the processor's atomics or
 * falls back to a lookup by id; getBandView gathers them into one record. handleX and handleY turn
 * readings into a position, and hitTestBand calls the same two methods, so a click is judged
 * against the handle's own place. Positions are worked out anew on each call from the current
 * parameters, displayRange and component size.
 */
#include "editor/FerrinScreen.h"

#include "editor/MatchPanel.h"
#include "engine/FilterDesign.h"
#include "processor/FerrinProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float hitRadius = 14.0f;
constexpr float selectedHitBonus = 2.0f;
constexpr float dynamicsHitRadius = 9.0f;

constexpr float pillRowY = 10.0f;
constexpr float pillHeight = 30.0f;
constexpr float pillRowRightMargin = 12.0f;
constexpr float pillGap = 8.0f;

// The index found here is also the second index into bandParameterValues, so that table must keep
// the order of bandParameterSuffixes. An unknown suffix gives -1, which sends bandValue to its
// lookup by id.
int suffixIndex (const char* suffix)
{
    for (int i = 0; i < numBandParameters; ++i)
        if (std::strcmp (bandParameterSuffixes[(size_t) i], suffix) == 0)
            return i;
    return -1;
}

float magnitudeDb (float magnitude)
{
    // The floor of 1.0e-6 stands for -120 dB and keeps a magnitude of zero from becoming minus
    // infinity.
    return 20.0f * std::log10 (juce::jmax (magnitude, 1.0e-6f));
}
} // namespace

FerrinScreen::FerrinScreen (FerrinProcessor& p) : processor (p)
{
    autoGainPill.text = "AUTO GAIN";
    resonancePill.text = "RESONANCE";
    resonancePill.subText = "FINDER";
    grabPill.text = "GRAB";
    comparePill.text = "COMPARE";
    comparePill.subText = "OFF";
    comparePill.hasDropdown = true;
    matchPill.text = "EQ MATCH";

    for (auto* pill : { &autoGainPill, &resonancePill, &grabPill, &comparePill, &matchPill })
        addAndMakeVisible (pill);

    // The panel exists before the pills are wired: its close handler and the EQ MATCH pill use it.
    matchPanel = std::make_unique<MatchPanel> (processor, *this);
    // Unlike addAndMakeVisible, this does not show the panel; updateAnalysis ticks it only while
    // it is visible.
    addChildComponent (matchPanel.get());

    wirePills();
}

FerrinScreen::~FerrinScreen()
{
    // A host may close the editor mid-drag: the band's gestures must not stay open behind it.
    endOpenDrags();

    // The analyser's learning sum belongs to a match that can no longer be applied.
    analyser.learning = false;
}

void FerrinScreen::resized()
{
    const auto w = (float) getWidth();
    auto right = w - pillRowRightMargin;

    // The row fills from the right edge inwards, so the list runs from the rightmost pill to the
    // leftmost. At a width of 800, a 90 px EQ MATCH pill starts at 698 and COMPARE ends at 690.
    for (auto* pill : { &matchPill, &comparePill, &grabPill, &resonancePill, &autoGainPill })
    {
        const auto width = pill->getIdealWidth();
        right -= width;
        pill->setBounds (juce::roundToInt (right), (int) pillRowY, juce::roundToInt (width), (int) pillHeight);
        right -= pillGap;
    }

    if (matchPanel != nullptr)
        matchPanel->setBounds (getWidth() - 384, 48, 372, 254);
}

//==============================================================================
float FerrinScreen::rawValue (const juce::String& parameterId) const
{
    auto* value = processor.parameters.getRawParameterValue (parameterId);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

float FerrinScreen::bandValue (int band, const char* suffix) const
{
    // The processor keeps the tree's own value atomics per band; reading them skips building an id
    // string for each of the few hundred reads a paint makes.
    const auto index = suffixIndex (suffix);

    if (band >= 0 && band < numParameterBands && index >= 0)
        if (auto* value = processor.bandParameterValues[band][index])
            return value->load (std::memory_order_relaxed);

    return rawValue (bandParameterId (band, suffix));
}

ferrin::BandSettings FerrinScreen::getBandView (int band) const
{
    // Switches count as on above 0.5 and choices are rounded to whole indices. The bypass switch
    // is not copied into the record, so showBandMenu reads it separately.
    ferrin::BandSettings v;
    v.active = bandValue (band, "on") > 0.5f;
    v.type = juce::roundToInt (bandValue (band, "type"));
    v.frequencyHz = bandValue (band, "freq");
    v.gainDb = bandValue (band, "gain");
    v.q = bandValue (band, "q");
    v.slopeIndex = juce::roundToInt (bandValue (band, "slope"));
    v.placement = juce::roundToInt (bandValue (band, "st"));
    v.dynamic = bandValue (band, "dyn") > 0.5f;
    v.solo = bandValue (band, "solo") > 0.5f;
    v.thresholdDb = bandValue (band, "dthr");
    v.rangeDb = bandValue (band, "drng");
    v.attackMs = bandValue (band, "datk");
    v.releaseMs = bandValue (band, "drel");
    v.autoThreshold = bandValue (band, "dauto") > 0.5f;
    v.externalSidechain = bandValue (band, "dsc") > 0.5f;
    return v;
}

bool FerrinScreen::isBandOn (int band) const
{
    return bandValue (band, "on") > 0.5f;
}

//==============================================================================
float FerrinScreen::frequencyToX (float hz) const
{
    // Three decades from 20 Hz fill the width: 200 Hz lies at one third and 20 kHz at the right
    // edge. Values below 1 Hz are raised to 1 so the logarithm stays finite; anything under 20 Hz
    // gives a negative x.
    return (std::log10 (juce::jmax (hz, 1.0f)) - std::log10 (20.0f)) / 3.0f * (float) getWidth();
}

float FerrinScreen::xToFrequency (float x) const
{
    const auto w = (float) getWidth();
    return w > 0.0f ? 20.0f * std::pow (1000.0f, x / w) : 20.0f;
}

float FerrinScreen::gainToY (float db) const
{
    const auto r = (float) displayRange;
    // The range is drawn with 15 % headroom, from y = 50 down to 30 px above the bottom. With a
    // height of 480 and a range of 12, +13.8 dB is at 50, 0 dB at 250 and -13.8 dB at 450. yToGain
    // is the exact inverse, so change both together.
    return (1.15f * r - db) / (2.0f * 1.15f * r) * ((float) getHeight() - 80.0f) + 50.0f;
}

float FerrinScreen::yToGain (float y) const
{
    const auto r = (float) displayRange;
    const auto area = (float) getHeight() - 80.0f;

    if (area == 0.0f)
        return 0.0f;

    return 1.15f * r - (y - 50.0f) / area * 2.0f * 1.15f * r;
}

float FerrinScreen::levelToY (float db) const
{
    // Spectrum levels have their own scale, independent of displayRange: 0 dB is at y = 44 and -92
    // dB at the bottom edge.
    return ((float) getHeight() - 44.0f) * (-db / 92.0f) + 44.0f;
}

float FerrinScreen::handleX (int band) const
{
    return frequencyToX (bandValue (band, "freq"));
}

float FerrinScreen::handleY (int band) const
{
    const auto v = getBandView (band);
    const auto r = (float) displayRange;

    switch (v.type)
    {
        case ferrin::bandTypeLowCut:
        case ferrin::bandTypeHighCut:
        {
            // A cut's handle sits on its own response at the corner frequency, held between
            // -displayRange and 0 dB. The copy is marked active so that the position does not
            // depend on the band's switch.
            auto record = v;
            record.active = true;
            const auto m = ferrin::bandMagnitude (record, processor.engine.getSampleRate(), v.frequencyHz, 0.0f);
            return gainToY (juce::jlimit (-r, 0.0f, magnitudeDb (m)));
        }

        case ferrin::bandTypeNotch:
        case ferrin::bandTypeBandPass:
            return gainToY (0.0f);

        default:
            // The limit of 1.1 lies inside the 1.15 headroom, so a large gain keeps its handle in
            // view: +18 dB at a range of 12 is placed at +13.2 dB.
            return gainToY (juce::jlimit (-1.1f * r, 1.1f * r, v.gainDb));
    }
}

float FerrinScreen::dynamicsHandleY (int band) const
{
    const auto r = (float) displayRange;
    // The handle marks gain plus dynamic range: a gain of 3 dB with a range of -4 dB puts it at -1
    // dB.
    return gainToY (juce::jlimit (-1.1f * r, 1.1f * r, bandValue (band, "gain") + bandValue (band, "drng")));
}

int FerrinScreen::hitTestBand (juce::Point<float> p) const
{
    int best = -1;
    float bestDistance = hitRadius;

    for (int b = 0; b < numParameterBands; ++b)
    {
        if (! isBandOn (b))
            continue;

        auto d = p.getDistanceFrom ({ handleX (b), handleY (b) });

        // The bonus makes the selected band easier to grab among overlapping handles. At 15 px it
        // counts as 13 and is still hit, and it beats another handle at 13.5 px.
        if (b == selectedBand)
            d -= selectedHitBonus;

        // Strictly nearer only, so an exact tie keeps the lower band number.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = b;
        }
    }

    return best;
}

int FerrinScreen::hitTestDynamicsHandle (juce::Point<float> p) const
{
    // The selected band is tried first and the first hit wins, even if the hovered band's handle
    // is nearer.
    for (auto candidate : { selectedBand, hoveredBand })
    {
        if (candidate < 0 || candidate >= numParameterBands || ! isBandOn (candidate))
            continue;

        if (bandValue (candidate, "dyn") <= 0.5f
            || ! ferrin::isDynamicCapableType (juce::roundToInt (bandValue (candidate, "type"))))
            continue;

        if (p.getDistanceFrom ({ handleX (candidate), dynamicsHandleY (candidate) }) < dynamicsHitRadius)
            return candidate;
    }

    return -1;
}
