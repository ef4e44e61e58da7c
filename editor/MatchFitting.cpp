#include "editor/MatchFitting.h"

#include "editor/SpectrumAnalyser.h"
#include "engine/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr float maxGainDb = 12.0f;
constexpr float maxDifferenceDb = 24.0f;
constexpr float floorBelowMaxDb = 42.0f;
constexpr float smallestPeakDb = 0.8f;
constexpr float smallestGainDb = 0.3f;
constexpr float shelfQ = 0.71f;
constexpr int refinementPasses = 6;

float clampGain (float gainDb) noexcept
{
    return std::clamp (gainDb, -maxGainDb, maxGainDb);
}

// A curve value that cannot be compared tells nothing about the difference.
float clampedDifference (float referenceDb, float voiceDb) noexcept
{
    const float d = referenceDb - voiceDb;
    return std::isnan (d) ? 0.0f : std::clamp (d, -maxDifferenceDb, maxDifferenceDb);
}

ferrin::BandSettings bandFor (const MatchBand& proposal) noexcept
{
    ferrin::BandSettings band;   // slope 12 dB/oct, Stereo, static, threshold -30, range 0, 5/80 ms, auto
    band.active = true;
    band.type = proposal.type;
    band.frequencyHz = proposal.frequencyHz;
    band.gainDb = proposal.gainDb;
    band.q = proposal.q;
    band.slopeIndex = 1;
    band.placement = ferrin::placementStereo;
    band.dynamic = false;
    band.solo = false;
    band.thresholdDb = -30.0f;
    band.rangeDb = 0.0f;
    band.attackMs = 5.0f;
    band.releaseMs = 80.0f;
    band.autoThreshold = true;
    band.externalSidechain = false;
    return band;
}

/** Responses of proposals at the listed frequencies. A proposal's sections are designed once per
    curve and the prewarped frequencies once per call, instead of both again for every point as a
    call of bandMagnitude per point would; the result is the same magnitude, evaluated the same way. */
class ResponseModel
{
public:
    ResponseModel (const std::vector<float>& frequencies, size_t count, double rate)
        : sampleRate (rate), prewarped (count)
    {
        for (size_t j = 0; j < count; ++j)
        {
            const float f = frequencies[j] < 1.0f ? 1.0f : std::min (frequencies[j], (float) (0.4999 * sampleRate));
            prewarped[j] = (float) std::tan ((double) f * pi / sampleRate);
        }
    }

    /** The band's magnitude in dB at every point, at least -120 dB. */
    void curveDb (const MatchBand& proposal, float gainDb, std::vector<float>& out) const
    {
        const auto band = bandFor (proposal);
        const int sections = ferrin::sectionCount (band);
        ferrin::SectionCoefficients design[ferrin::maxSectionsPerBand];
        for (int s = 0; s < sections; ++s)
            design[s] = ferrin::designBandSection (band, sampleRate, s, gainDb);

        const size_t count = prewarped.size();
        power.assign (count, 1.0f);

        for (int s = 0; s < sections; ++s)
            multiplySectionPower (design[s], power);

        out.resize (count);
        for (size_t j = 0; j < count; ++j)
            out[j] = powerToDecibels (std::max (power[j], 1.0e-12f));
    }

private:
    // Squared magnitude of the section's analogue prototype at s = i t / g, in single precision as
    // bandMagnitude evaluates it; one plain loop per section so it vectorises.
    void multiplySectionPower (const ferrin::SectionCoefficients& c, std::vector<float>& acc) const noexcept
    {
        const float invG = 1.0f / c.g;
        const size_t count = prewarped.size();

        if (c.firstOrder)
        {
            // m0 + m2 / (1 + i h)
            for (size_t j = 0; j < count; ++j)
            {
                const float h = prewarped[j] * invG;
                const float inv = 1.0f / (1.0f + h * h);
                const float re = c.m0 + c.m2 * inv;
                const float im = -c.m2 * h * inv;
                acc[j] *= re * re + im * im;
            }
            return;
        }

        // m0 + (m2 + i h m1) / (dr + i di); h stays below 1e8 for any corner from 10 Hz, so the
        // denominator's square stays far from overflow.
        for (size_t j = 0; j < count; ++j)
        {
            const float h = prewarped[j] * invG;
            const float dr = 1.0f - h * h;
            const float di = c.k * h;
            const float inv = 1.0f / (dr * dr + di * di);
            const float ni = h * c.m1;
            const float re = c.m0 + (c.m2 * dr + ni * di) * inv;
            const float im = (ni * dr - c.m2 * di) * inv;
            acc[j] *= re * re + im * im;
        }
    }

    double sampleRate;
    std::vector<float> prewarped;
    mutable std::vector<float> power;
};

float widthToQ (float widthOctaves) noexcept
{
    const float v = std::pow (2.0f, std::max (widthOctaves, 0.15f));
    const float q = std::sqrt (v) / (v - 1.0f);
    return ! (q >= 0.3f) ? 0.3f : std::min (q, 6.0f);   // an unbounded width (NaN here) is as wide as it gets
}

} // namespace

std::vector<float> matchBandResponseDb (const MatchBand& band, const std::vector<float>& frequencies, double sampleRate)
{
    std::vector<float> out;
    if (sampleRate > 0.0)
        ResponseModel (frequencies, frequencies.size(), sampleRate).curveDb (band, band.gainDb, out);
    return out;
}

std::vector<float> smoothSpectrumOctaves (const std::vector<float>& binsDb, double sampleRate,
                                          const std::vector<float>& frequencies, float widthOctaves)
{
    std::vector<float> result (frequencies.size(), -140.0f);

    if (binsDb.size() < 2 || frequencies.empty())
        return result;

    const int bins = (int) binsDb.size();
    const int last = bins - 1;
    const float binHz = (float) sampleRate / (float) (2 * bins - 2);
    const float up = std::pow (2.0f, widthOctaves / 2.0f);
    const float down = std::pow (2.0f, -widthOctaves / 2.0f);

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const float f = frequencies[i];

        // Range checks run on the float values so odd inputs (NaN, huge) never reach an int cast.
        const float loBin = std::floor (down * f / binHz);
        const int lo = ! (loBin >= 1.0f) ? 1 : (loBin > (float) last ? last : (int) loBin);

        const float hiBin = std::ceil (up * f / binHz);
        const int hi = ! (hiBin >= (float) lo) ? lo : (hiBin > (float) last ? last : (int) hiBin);

        double sum = 0.0;
        for (int j = lo; j <= hi; ++j)
            sum += std::pow (10.0, (double) binsDb[(size_t) j] / 10.0);

        result[i] = (float) std::log10 (sum / (double) (hi - lo + 1) + 1.0e-14) * 10.0f;
    }

    return result;
}

std::vector<MatchBand> computeMatchBands (const std::vector<float>& voiceDb, const std::vector<float>& referenceDb,
                                          const std::vector<float>& frequencies, int32_t maxBands, float amount,
                                          double sampleRate, std::vector<float>* targetOut)
{
    // Curves shorter than the frequency list are read only as far as they go.
    const size_t count = std::min ({ frequencies.size(), voiceDb.size(), referenceDb.size() });

    std::vector<float> d (count);
    for (size_t j = 0; j < count; ++j)
        d[j] = clampedDifference (referenceDb[j], voiceDb[j]);

    // Level alignment: only the shape of the difference matters, not the loudness of either track.
    double alignSum = 0.0;
    int alignCount = 0;
    for (size_t j = 0; j < count; ++j)
    {
        if (frequencies[j] > 120.0f && frequencies[j] < 8000.0f)
        {
            alignSum += d[j];
            ++alignCount;
        }
    }

    const float offset = alignCount > 0 ? (float) (alignSum / alignCount) : 0.0f;
    for (auto& v : d)
        v -= offset;

    // Points far below either spectrum's maximum are noise floor, not tone: they never attract a band.
    if (count > 0)
    {
        const float vMax = *std::max_element (voiceDb.begin(), voiceDb.begin() + (std::ptrdiff_t) count);
        const float rMax = *std::max_element (referenceDb.begin(), referenceDb.begin() + (std::ptrdiff_t) count);

        for (size_t j = 0; j < count; ++j)
            if (voiceDb[j] < vMax - floorBelowMaxDb || referenceDb[j] < rMax - floorBelowMaxDb)
                d[j] = 0.0f;
    }

    if (targetOut != nullptr)
        *targetOut = d;

    std::vector<MatchBand> proposals;

    if (count == 0 || ! (sampleRate > 0.0))
        return proposals;

    const ResponseModel model (frequencies, count, sampleRate);

    // Each proposal's current response is kept, so only a proposal whose gain changed is evaluated again.
    std::vector<std::vector<float>> responses;
    std::vector<float> residual = d;

    const auto recomputeResidual = [&]
    {
        residual = d;
        for (const auto& response : responses)
            for (size_t j = 0; j < count; ++j)
                residual[j] -= response[j];
    };

    // A peak below 70 Hz or above 10 kHz merges into the shelf of its side. When that shelf is already
    // at its limit in the peak's direction the merge changes nothing, and the same peak would be found
    // again in every later iteration: such a peak is passed over, leaving the search to the rest.
    const auto mergesWithoutEffect = [&] (size_t j)
    {
        const float hz = frequencies[j];
        const int32_t shelfType = hz < 70.0f ? ferrin::bandTypeLowShelf
                                : hz > 10000.0f ? ferrin::bandTypeHighShelf : ferrin::bandTypeBell;
        if (shelfType == ferrin::bandTypeBell)
            return false;

        const float gain = clampGain (residual[j]);
        return std::any_of (proposals.begin(), proposals.end(), [&] (const MatchBand& p)
                            { return p.type == shelfType && clampGain (p.gainDb + gain) == p.gainDb; });
    };

    for (int iteration = 0; iteration < maxBands; ++iteration)
    {
        int peak = -1;
        float peakMagnitude = 0.0f;
        for (size_t j = 0; j < count; ++j)
        {
            if (frequencies[j] >= 40.0f && frequencies[j] <= 16000.0f && std::abs (residual[j]) > peakMagnitude
                && ! mergesWithoutEffect (j))
            {
                peakMagnitude = std::abs (residual[j]);
                peak = (int) j;
            }
        }

        if (peak < 0 || peakMagnitude < smallestPeakDb)
            break;

        const float peakValue = residual[(size_t) peak];
        const float half = peakMagnitude / 2.0f;
        const auto belongs = [&] (int j)
        {
            const float r = residual[(size_t) j];
            return r * peakValue > 0.0f && std::abs (r) > half;
        };

        // The edges are the first points outside the region on either side.
        int lower = peak;
        while (lower > 0 && belongs (lower))
            --lower;

        int upper = peak;
        while (upper < (int) count - 1 && belongs (upper))
            ++upper;

        MatchBand proposal;
        proposal.gainDb = clampGain (peakValue);

        const float peakHz = frequencies[(size_t) peak];
        if (peakHz < 70.0f)
        {
            proposal.type = ferrin::bandTypeLowShelf;
            proposal.frequencyHz = 110.0f;
            proposal.q = shelfQ;
        }
        else if (peakHz > 10000.0f)
        {
            proposal.type = ferrin::bandTypeHighShelf;
            proposal.frequencyHz = 8000.0f;
            proposal.q = shelfQ;
        }
        else
        {
            proposal.type = ferrin::bandTypeBell;
            proposal.frequencyHz = peakHz;
            proposal.q = widthToQ (std::log2 (frequencies[(size_t) upper] / frequencies[(size_t) lower]));
        }

        // One shelf per side: a further low or high peak deepens the shelf already proposed.
        bool merged = false;
        if (proposal.type != ferrin::bandTypeBell)
        {
            for (size_t i = 0; i < proposals.size(); ++i)
            {
                if (proposals[i].type == proposal.type)
                {
                    proposals[i].gainDb = clampGain (proposals[i].gainDb + proposal.gainDb);
                    model.curveDb (proposals[i], proposals[i].gainDb, responses[i]);
                    merged = true;
                }
            }
        }

        if (! merged)
        {
            proposals.push_back (proposal);
            responses.emplace_back();
            model.curveDb (proposal, proposal.gainDb, responses.back());
        }

        recomputeResidual();
    }

    // Refinement: least-squares steps on each gain against the residual, the band shape held fixed.
    std::vector<float> refinedResponse, weights (count);
    for (int pass = 0; pass < refinementPasses; ++pass)
    {
        for (size_t i = 0; i < proposals.size(); ++i)
        {
            auto& p = proposals[i];
            const auto& before = responses[i];
            const float g = p.gainDb;

            const float scale = std::max (std::abs (g), 0.05f);
            double num = 0.0, den = 0.0;
            for (size_t j = 0; j < count; ++j)
            {
                weights[j] = std::abs (before[j]) / scale;
                num += weights[j] * residual[j];
                den += weights[j] * weights[j];
            }

            if (den <= 1.0e-9)
                continue;

            p.gainDb = clampGain (g + 0.8f * (float) (num / den));
            model.curveDb (p, p.gainDb, refinedResponse);

            for (size_t j = 0; j < count; ++j)
                residual[j] -= refinedResponse[j] - before[j];

            responses[i].swap (refinedResponse);
        }
    }

    // An amount outside 0..1 (or NaN) would push the gains past what was fitted.
    const float safeAmount = std::isnan (amount) ? 0.0f : std::clamp (amount, 0.0f, 1.0f);
    for (auto& p : proposals)
        p.gainDb = clampGain (safeAmount * p.gainDb);

    proposals.erase (std::remove_if (proposals.begin(), proposals.end(),
                                     [] (const MatchBand& p) { return std::abs (p.gainDb) < smallestGainDb; }),
                     proposals.end());
    return proposals;
}
