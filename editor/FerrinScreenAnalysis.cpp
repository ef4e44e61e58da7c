/*
 * Turns the analyser's data into display curves on each editor tick and searches them for clashes,
 * resonances and peaks. updateAnalysis builds the input and output spectra, feeds the output into
 * a slow average, and fetches the compared instance's spectrum. findClashRanges then compares the
 * output with that spectrum, while findResonances reads only the average. Curves share one point
 * grid tied to the width, so a resize makes older curves unusable with new ones. findGrabPeaks
 * stands apart and reads only the screen's frozen spectrum.
 */
#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"
#include "processor/FerrinProcessor.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{

constexpr float displayFloorDb = -92.0f;
constexpr float displayTiltDbPerOctave = 4.5f;
constexpr float longTermCoefficient = 0.012f;

/** Frequency of display point i (one point per two pixels of a 20 Hz .. 20 kHz log axis). */
float pointFrequency (int i, float width) noexcept
{
    // Point i lies at x = 2i: at a width of 900, point 150 is at x = 300, one third of the axis,
    // which is 200 Hz.
    return 20.0f * std::pow (1000.0f, 2.0f * (float) i / width);
}

/** Power average over +-5 points, back in dB: the clash search compares broad levels, not bins. */
std::vector<float> smoothDisplayCurve (const std::vector<float>& v)
{
    const int n = (int) v.size();
    std::vector<double> power ((size_t) n);

    for (int i = 0; i < n; ++i)
        power[(size_t) i] = std::pow (10.0, (double) v[(size_t) i] / 10.0);

    std::vector<float> out ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // The window shrinks at the ends, so the first point averages six values instead of
        // eleven, and the divisor below follows it.
        const int lo = std::max (i - 5, 0), hi = std::min (i + 5, n - 1);
        double sum = 0.0;

        for (int j = lo; j <= hi; ++j)
            sum += power[(size_t) j];

        // Averaging power lets a strong point dominate: one point at 0 dB among ten at -92 dB
        // gives about -10.4 dB, where a plain dB average would give about -84. The tiny addend
        // keeps the logarithm finite.
        out[(size_t) i] = (float) std::log10 (sum / (double) (hi - lo + 1) + 1e-20) * 10.0f;
    }

    return out;
}

} // namespace

void FerrinScreen::updateAnalysis()
{
    const auto width = (float) getWidth();
    const double rate = processor.engine.getSampleRate();

    // The queue is pulled even while the analyser is frozen; freezing only stops the curves and
    // the average from being refreshed.
    const bool had = analyser.pull (processor.engine.displayFifo);

    if (had && ! analyser.frozen)
    {
        makeDisplayCurve (analyser.getInputBinsDb(), width, rate, displayFloorDb, 0.0f, displayTiltDbPerOctave, inputSpectrum);
        makeDisplayCurve (analyser.getOutputBinsDb(), width, rate, displayFloorDb, 0.0f, displayTiltDbPerOctave, outputSpectrum);

        // After a resize the old average belongs to other points: start again from the current level.
        if (longTermPower.size() != outputSpectrum.size())
        {
            longTermPower.resize (outputSpectrum.size());

            for (size_t i = 0; i < outputSpectrum.size(); ++i)
                longTermPower[i] = std::pow (10.0f, outputSpectrum[i] / 10.0f);
        }
        else
        {
            // Each new frame moves the average 1.2 % of the way to the current power, so about 83
            // frames cover roughly 63 % of a step. Short notes fade out and lasting resonances
            // remain for findResonances.
            for (size_t i = 0; i < outputSpectrum.size(); ++i)
                longTermPower[i] += (std::pow (10.0f, outputSpectrum[i] / 10.0f) - longTermPower[i]) * longTermCoefficient;
        }
    }

    if (compareInstanceId < 0)
    {
        compareSpectrum.clear();
        clashRanges.clear();
    }
    else
    {
        double sourceRate = 48000.0;
        auto* feed = subscribeInstanceFeed (instanceRegistry(), compareInstanceId, sourceRate);

        if (feed == nullptr)
        {
            // The compared instance closed.
            compareInstanceId = -1;
            // The emptied curve also makes the clash search below return nothing when it runs on
            // this tick. From the next tick on, the negative id clears the ranges directly.
            compareSpectrum.clear();
            updateCompareLabel();
        }
        else if (feed->hasReceivedData())
        {
            makeDisplayCurve (feed->getOutputBinsDb(), width, sourceRate, displayFloorDb, 0.0f,
                              displayTiltDbPerOctave, compareSpectrum);
        }

        if (++analysisTick % 3 == 0)
            clashRanges = findClashRanges();
    }

    // The finder counts on its own: on COMPARE's counter it would see only every other count.
    if (resonanceFinderOn)
    {
        // The old count is tested, so a counter at 0 searches at once and then again at 10, 20 and
        // so on.
        const auto old = resonanceTick++;

        if (old % 10 == 0)
            resonances = findResonances();
    }

    if (matchPanel != nullptr && matchPanel->isVisible())
        matchPanel->tick();

    repaint();
}

void FerrinScreen::updateCompareLabel()
{
    juce::String label ("OFF");

    if (compareInstanceId >= 0)
        for (const auto& info : listOtherInstances (instanceRegistry(), processor.instanceId))
            if (info.id == compareInstanceId)
                label = info.name;

    // Names of up to 14 characters stay whole; a longer one keeps its first 13 and gets a dot,
    // which makes 14 again.
    if (label.length() > 14)
        label = label.substring (0, 13) + ".";

    comparePill.subText = label;
    comparePill.isOn = compareInstanceId >= 0;

    // The pill's text has changed, so the row is laid out again from the ideal widths.
    resized();
    comparePill.repaint();
}

std::vector<std::pair<float, float>> FerrinScreen::findClashRanges() const
{
    const int n = (int) outputSpectrum.size();

    // The two curves are compared point by point, so they must have the same length. They can
    // differ for a while after a resize or before the other instance has sent data.
    if ((int) compareSpectrum.size() != n || n < 10)
        return {};

    const auto own = smoothDisplayCurve (outputSpectrum);
    const auto other = smoothDisplayCurve (compareSpectrum);

    float ownMax = displayFloorDb, otherMax = displayFloorDb;

    for (int i = 0; i < n; ++i)
    {
        ownMax = std::max (ownMax, own[(size_t) i]);
        otherMax = std::max (otherMax, other[(size_t) i]);
    }

    if (ownMax < -72.0f || otherMax < -72.0f)
        return {};

    const auto width = (float) getWidth();
    std::vector<std::tuple<float, int, int>> runs;   // score, start, last
    bool open = false;
    int start = 0, gap = 0;
    float score = 0.0f;

    for (int g = 0; g <= n; ++g)
    {
        bool clashes = false;

        if (g < n)
        {
            const float f = pointFrequency (g, width);
            const float o = own[(size_t) g], t = other[(size_t) g];
            // A point clashes between 150 Hz and 8 kHz when our level is within 30 dB of our peak
            // and above -68 dB, and the other is no more than 4 dB below ours.
            clashes = f > 150.0f && f < 8000.0f && o > ownMax - 30.0f && o > -68.0f && t > o - 4.0f;
        }

        if (clashes)
        {
            if (! open)
            {
                open = true;
                start = g;
            }

            gap = 0;
            const float o = own[(size_t) g], t = other[(size_t) g];
            // Both parts are positive for a clashing point, so long runs gain score as well as
            // loud ones. With our peak at -20 dB, our point at -30 and the other at -28, it adds
            // 20 + 6 = 26.
            score += 30.0f - (ownMax - o) + std::min (t - o + 4.0f, 10.0f);
        }
        else if (open)
        {
            // One or two quiet points do not split a run; the third in a row closes it. If the
            // last clash was at point 10, the run closes at g = 13 and last is 10 again.
            if (++gap == 3)
            {
                const int last = g - 3;

                // A run must span at least six points, bridged gaps included.
                if (last - start >= 5)
                    runs.emplace_back (score, start, last);

                open = false;
                gap = 0;
                score = 0.0f;
            }
        }
    }

    std::sort (runs.begin(), runs.end(),
               [] (const auto& a, const auto& b) { return std::get<0> (a) > std::get<0> (b); });

    // The sort by score decides which four runs stay; the second sort below puts the survivors in
    // frequency order.
    if (runs.size() > 4)
        runs.resize (4);

    std::vector<std::pair<float, float>> ranges;

    for (const auto& run : runs)
        ranges.emplace_back (pointFrequency (std::get<1> (run), width), pointFrequency (std::get<2> (run), width));

    std::sort (ranges.begin(), ranges.end());
    return ranges;
}

std::vector<float> FerrinScreen::findResonances() const
{
    const int n = (int) longTermPower.size();

    if (n < 10)
        return {};

    std::vector<float> level ((size_t) n);

    for (int i = 0; i < n; ++i)
        level[(size_t) i] = 10.0f * std::log10 (longTermPower[(size_t) i] + 1e-20f);

    const auto width = (float) getWidth();
    // At a width of 900 a decade takes 150 points, so b is 37 and the mean covers 75 points around
    // the candidate. The minimum of 3 keeps a usable window on a narrow screen.
    const int b = std::max (3, (int) (width * 0.5f / 3.0f * 0.25f));   // a quarter of a decade

    struct Candidate
    {
        float prominence, frequency;
    };

    std::vector<Candidate> candidates;

    // The loop stays b points away from both ends, so the window and both neighbours of i always
    // exist.
    for (int i = b; i <= n - b - 1; ++i)
    {
        const float f = pointFrequency (i, width);

        if (f < 150.0f || f > 10000.0f)
            continue;

        float sum = 0.0f;

        for (int j = i - b; j <= i + b; ++j)
            sum += level[(size_t) j];

        const float mean = sum / (float) (2 * b + 1);
        const float l = level[(size_t) i];

        // A resonance is a local maximum above -64 dB that stands more than 5 dB over its
        // surroundings. Equal neighbours pass too, so a flat top can give several candidates; the
        // spacing rule below thins them out.
        if (l > -64.0f && l - mean > 5.0f && l >= level[(size_t) i - 1] && l >= level[(size_t) i + 1])
            candidates.push_back ({ l - mean, f });
    }

    std::sort (candidates.begin(), candidates.end(),
               [] (const Candidate& a, const Candidate& c) { return a.prominence > c.prominence; });

    std::vector<float> picked;

    for (const auto& c : candidates)
    {
        // Candidates come strongest first, so the weaker of two close ones is dropped. A pick at
        // 1000 Hz blocks everything from about 812 to 1231 Hz.
        const bool tooClose = std::any_of (picked.begin(), picked.end(), [&] (float q)
                                           { return std::abs (std::log2 (c.frequency / q)) < 0.3f; });

        if (! tooClose)
            picked.push_back (c.frequency);

        if (picked.size() == 6)
            break;
    }

    std::sort (picked.begin(), picked.end());
    return picked;
}

void findGrabPeaks (FerrinScreen& screen)
{
    auto& points = screen.grabPoints;
    const auto& s = screen.frozenSpectrum;
    const int n = (int) s.size();

    points.clear();

    for (int i = 6; i < n - 6; ++i)
    {
        const float v = s[(size_t) i];

        if (v < -70.0f)
            continue;

        bool largest = true;

        // Ties count as largest, so a flat top passes at more than one point; the distance check
        // at the end keeps the first of them.
        for (int j = i - 6; j <= i + 6 && largest; ++j)
            largest = s[(size_t) j] <= v;

        if (! largest)
            continue;

        float lowest = v;

        // The peak must rise at least 5 dB above the lowest point within 14 on either side, which
        // rejects ripples on a level plateau.
        for (int j = std::max (i - 14, 0); j <= std::min (i + 14, n - 1); ++j)
            lowest = std::min (lowest, s[(size_t) j]);

        if (v - lowest < 5.0f)
            continue;

        // The list holds point indices, not frequencies, and they ascend at least 6 points apart.
        if (points.empty() || i - points.back() >= 6)
            points.push_back (i);
    }
}
