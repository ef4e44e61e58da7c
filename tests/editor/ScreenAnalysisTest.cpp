// The screen's analysis searches (clash ranges, resonances, GRAB peaks) on synthetic spectra, and
// the toolbar pills that switch them.

#include "editor/EditorTestSupport.h"
#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"

#include <cmath>

using namespace editortest;

namespace
{
constexpr int screenWidth = 1036, screenHeight = 438;
constexpr int points = screenWidth / 2;

float pointHz (int i) { return 20.0f * std::pow (1000.0f, 2.0f * (float) i / (float) screenWidth); }

class ScreenAnalysis : public EditorFixture
{
protected:
    std::unique_ptr<FerrinScreen> screen;

    void SetUp() override
    {
        screen = std::make_unique<FerrinScreen> (processor);
        screen->setSize (screenWidth, screenHeight);
    }

    static void click (juce::Component& c)
    {
        c.mouseUp (mouseEvent (c, c.getLocalBounds().getCentre().toFloat()));
    }
};

//==============================================================================
// Clash ranges. The own voice is flat at -20 dB; the compared track has level regions on a floor
// far below. Both are smoothed over +-5 points before the comparison, which the expected runs
// account for: at the voice's level a region [s, e] clashes on [s - 1, e + 1]; 3 dB below it
// clashes where at least 9 of the 11 smoothed points lie in it, on [s + 3, e - 3].
struct Region
{
    int start, length;
    float belowOwnDb;
};

struct ClashCase
{
    const char* name;
    float ownDb;
    std::vector<Region> regions;
    std::vector<std::pair<int, int>> expected;   // display points
};

TEST_F (ScreenAnalysis, ClashRangesFollowTheRules)
{
    const ClashCase cases[] = {
        { "same level", -20.0f, { { 200, 30, 0.0f } }, { { 199, 230 } } },
        { "3 dB below clashes", -20.0f, { { 200, 30, 3.0f } }, { { 203, 226 } } },
        { "10 dB below does not", -20.0f, { { 200, 30, 10.0f } }, {} },
        { "a run of 5 points is dropped", -20.0f, { { 200, 11, 3.0f } }, {} },
        { "a run of 6 points is kept", -20.0f, { { 200, 12, 3.0f } }, { { 203, 208 } } },
        { "below 150 Hz nothing clashes", -20.0f, { { 60, 30, 0.0f } }, {} },
        { "too quiet material", -75.0f, { { 200, 30, 0.0f } }, {} },
        { "the four best of five, by frequency",
          -20.0f,
          { { 160, 20, 0.0f }, { 200, 8, 0.0f }, { 240, 30, 0.0f }, { 300, 15, 0.0f }, { 360, 25, 0.0f } },
          { { 159, 180 }, { 239, 270 }, { 299, 315 }, { 359, 385 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        screen->outputSpectrum.assign (points, c.ownDb);
        screen->compareSpectrum.assign (points, -200.0f);

        for (const auto& r : c.regions)
            for (int i = r.start; i < r.start + r.length; ++i)
                screen->compareSpectrum[(size_t) i] = c.ownDb - r.belowOwnDb;

        const auto ranges = screen->findClashRanges();
        ASSERT_EQ (ranges.size(), c.expected.size());

        for (size_t i = 0; i < ranges.size(); ++i)
        {
            EXPECT_NEAR (ranges[i].first, pointHz (c.expected[i].first), 0.01f) << i;
            EXPECT_NEAR (ranges[i].second, pointHz (c.expected[i].second), 0.01f) << i;
        }
    }
}

TEST_F (ScreenAnalysis, ClashSearchNeedsBothSpectraOfOneSize)
{
    screen->outputSpectrum.assign (points, -20.0f);
    screen->compareSpectrum.assign (points - 1, -20.0f);
    EXPECT_TRUE (screen->findClashRanges().empty());

    screen->outputSpectrum.assign (9, -20.0f);
    screen->compareSpectrum.assign (9, -20.0f);
    EXPECT_TRUE (screen->findClashRanges().empty());

    screen->outputSpectrum.clear();
    screen->compareSpectrum.clear();
    EXPECT_TRUE (screen->findClashRanges().empty());
}

//==============================================================================
// Resonances: a flat long-term level with single-point peaks of the given height above it.
struct Peak
{
    int point;
    float heightDb;
};

struct ResonanceCase
{
    const char* name;
    float floorDb;
    std::vector<Peak> peaks;
    std::vector<int> expected;   // points whose frequencies are listed, ascending
};

TEST_F (ScreenAnalysis, ResonancesFollowTheRules)
{
    const ResonanceCase cases[] = {
        { "one clear peak", -40.0f, { { 300, 10.0f } }, { 300 } },
        { "too small to count", -40.0f, { { 300, 5.0f } }, {} },   // 5 dB minus its share of the mean
        { "just enough", -40.0f, { { 300, 5.2f } }, { 300 } },
        { "loud enough at -60 dB", -70.0f, { { 300, 10.0f } }, { 300 } },
        { "too quiet at -65 dB", -75.0f, { { 300, 10.0f } }, {} },
        { "outside 150 Hz to 10 kHz", -40.0f, { { 120, 10.0f }, { 480, 10.0f } }, {} },
        { "two equal peaks 0.2 octave apart give one", -40.0f, { { 300, 10.0f }, { 310, 10.0f } }, { -1 } },
        { "the six most prominent of eight",
          -40.0f,
          { { 160, 8.0f }, { 186, 10.0f }, { 212, 12.0f }, { 238, 14.0f }, { 264, 16.0f }, { 290, 18.0f },
            { 316, 20.0f }, { 342, 22.0f } },
          { 212, 238, 264, 290, 316, 342 } },
        { "a weaker peak near a stronger one is left out", -40.0f, { { 300, 20.0f }, { 312, 10.0f }, { 400, 8.0f } }, { 300, 400 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> level (points, c.floorDb);

        for (const auto& p : c.peaks)
            level[(size_t) p.point] += p.heightDb;

        screen->longTermPower.resize (points);
        for (size_t i = 0; i < level.size(); ++i)
            screen->longTermPower[i] = std::pow (10.0f, level[i] / 10.0f);

        const auto found = screen->findResonances();
        ASSERT_EQ (found.size(), c.expected.size());

        for (size_t i = 0; i < found.size(); ++i)
        {
            if (c.expected[i] < 0)   // either of two equal candidates
                EXPECT_TRUE (std::abs (found[i] - pointHz (300)) < 0.01f || std::abs (found[i] - pointHz (310)) < 0.01f);
            else
                EXPECT_NEAR (found[i], pointHz (c.expected[i]), 0.01f) << i;
        }
    }

    screen->longTermPower.assign (9, 1.0f);
    EXPECT_TRUE (screen->findResonances().empty());
}

//==============================================================================
struct GrabCase
{
    const char* name;
    float floorDb;
    std::vector<std::pair<int, float>> values;   // point, level
    std::vector<int> expected;
};

TEST_F (ScreenAnalysis, GrabPeaksFollowTheRules)
{
    const GrabCase cases[] = {
        { "a peak at -70 dB exactly counts", -80.0f, { { 100, -70.0f } }, { 100 } },
        { "one at -70.1 dB does not", -80.0f, { { 100, -70.1f } }, {} },
        { "less than 5 dB above its surroundings", -52.0f, { { 100, -48.0f } }, {} },
        { "5 dB above counts", -53.0f, { { 100, -48.0f } }, { 100 } },
        { "two peaks 5 points apart: the first", -80.0f, { { 100, -50.0f }, { 105, -50.0f } }, { 100 } },
        { "two peaks 6 points apart: both", -80.0f, { { 100, -50.0f }, { 106, -50.0f } }, { 100, 106 } },
        { "a higher neighbour within 6 points wins", -80.0f, { { 100, -50.0f }, { 104, -45.0f } }, { 104 } },
        { "a plateau gives its first point", -80.0f, { { 100, -50.0f }, { 101, -50.0f }, { 102, -50.0f } }, { 100 } },
        { "too near either end", -80.0f, { { 5, -40.0f }, { points - 6, -40.0f } }, {} },
        { "several peaks in order", -80.0f, { { 40, -30.0f }, { 200, -60.0f }, { 400, -20.0f } }, { 40, 200, 400 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        screen->frozenSpectrum.assign (points, c.floorDb);

        for (const auto& [point, level] : c.values)
            screen->frozenSpectrum[(size_t) point] = level;

        screen->grabPoints = { 1, 2, 3 };   // stale points go
        findGrabPeaks (*screen);
        EXPECT_EQ (screen->grabPoints, c.expected);
    }

    screen->frozenSpectrum.assign (12, 0.0f);
    findGrabPeaks (*screen);
    EXPECT_TRUE (screen->grabPoints.empty());
}

//==============================================================================
TEST_F (ScreenAnalysis, LongTermPowerStartsAgainAfterAResize)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    const auto play = [&] (float gain, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, gain * (random.nextFloat() * 2.0f - 1.0f));
            processor.processBlock (buffer, midi);
        }
    };

    play (0.3f, 40);
    screen->updateAnalysis();
    ASSERT_GE (screen->outputSpectrum.size(), (size_t) points);   // one point per two pixels
    ASSERT_EQ (screen->longTermPower.size(), screen->outputSpectrum.size());

    for (size_t i = 0; i < screen->outputSpectrum.size(); ++i)
        EXPECT_NEAR (10.0f * std::log10 (screen->longTermPower[i]), screen->outputSpectrum[i], 0.01f);

    // Quieter material moves the average only by 1.2 % of the distance per tick.
    const auto before = screen->longTermPower;
    play (0.03f, 40);
    screen->updateAnalysis();
    const size_t mid = screen->outputSpectrum.size() / 2;
    const float expected = before[mid] + (std::pow (10.0f, screen->outputSpectrum[mid] / 10.0f) - before[mid]) * 0.012f;
    EXPECT_NEAR (screen->longTermPower[mid], expected, expected * 1e-4f);

    // A frozen analyser leaves every curve as it was.
    const auto frozenOutput = screen->outputSpectrum;
    const auto frozenPower = screen->longTermPower;
    screen->analyser.frozen = true;
    play (0.3f, 40);
    screen->updateAnalysis();
    EXPECT_EQ (screen->outputSpectrum, frozenOutput);
    EXPECT_EQ (screen->longTermPower, frozenPower);
    screen->analyser.frozen = false;

    screen->setSize (800, screenHeight);
    play (0.3f, 40);
    screen->updateAnalysis();
    ASSERT_LT (screen->outputSpectrum.size(), (size_t) points);
    ASSERT_EQ (screen->longTermPower.size(), screen->outputSpectrum.size());

    for (size_t i = 0; i < screen->outputSpectrum.size(); ++i)
        EXPECT_NEAR (10.0f * std::log10 (screen->longTermPower[i]), screen->outputSpectrum[i], 0.01f);
}

TEST_F (ScreenAnalysis, ResonanceSearchRunsEveryTenthTickWhileTheFinderIsOn)
{
    click (screen->resonancePill);
    ASSERT_TRUE (screen->resonanceFinderOn);
    EXPECT_TRUE (screen->resonancePill.isOn);
    EXPECT_TRUE (screen->resonances.empty());   // markers only after the next search

    std::vector<float> level (points, -40.0f);
    level[300] += 12.0f;
    screen->longTermPower.resize (points);
    for (size_t i = 0; i < level.size(); ++i)
        screen->longTermPower[i] = std::pow (10.0f, level[i] / 10.0f);

    // No audio arrives, so the long-term average stays as set.
    screen->updateAnalysis();   // count 0: search
    ASSERT_EQ (screen->resonances.size(), 1u);

    screen->resonances.clear();
    for (int t = 1; t < 10; ++t)
        screen->updateAnalysis();
    EXPECT_TRUE (screen->resonances.empty());

    screen->updateAnalysis();   // count 10
    EXPECT_EQ (screen->resonances.size(), 1u);

    click (screen->resonancePill);   // off: the markers go at once
    EXPECT_FALSE (screen->resonancePill.isOn);
    EXPECT_TRUE (screen->resonances.empty());

    const auto tick = screen->analysisTick;
    const auto resonanceTick = screen->resonanceTick;
    screen->updateAnalysis();
    EXPECT_EQ (screen->analysisTick, tick);   // the counters rest while nothing uses them
    EXPECT_EQ (screen->resonanceTick, resonanceTick);
}

// COMPARE and the finder together: each keeps its own cadence (clash search every third tick,
// resonance search every tenth), whatever counts the other has made before.
TEST_F (ScreenAnalysis, CompareAndFinderEachKeepTheirCadenceTogether)
{
    FerrinProcessor other;

    std::vector<float> level (points, -40.0f);
    level[300] += 12.0f;

    struct Case
    {
        const char* name;
        int compareTicksFirst;   // COMPARE alone for this many ticks before the finder joins
    };
    const Case cases[] = { { "finder joins at once", 0 }, { "after one compare tick", 1 },
                           { "after two compare ticks", 2 }, { "after seven compare ticks", 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        screen = std::make_unique<FerrinScreen> (processor);
        screen->setSize (screenWidth, screenHeight);
        screen->compareInstanceId = other.instanceId;

        for (int t = 0; t < c.compareTicksFirst; ++t)
            screen->updateAnalysis();

        click (screen->resonancePill);
        ASSERT_TRUE (screen->resonanceFinderOn);
        screen->longTermPower.resize (points);

        int searches = 0;
        for (int t = 0; t < 40; ++t)
        {
            // No audio arrives, so the long-term average stays as set.
            for (size_t i = 0; i < level.size(); ++i)
                screen->longTermPower[i] = std::pow (10.0f, level[i] / 10.0f);

            screen->resonances.clear();
            screen->updateAnalysis();
            searches += screen->resonances.empty() ? 0 : 1;
        }

        EXPECT_EQ (searches, 4);
        EXPECT_EQ (screen->compareInstanceId, other.instanceId);
    }
}

//==============================================================================
TEST_F (ScreenAnalysis, AutoGainPillFollowsTheParameterNotTheClick)
{
    GestureCounter gestures (processor);
    const auto index = processor.parameters.getParameter ("autogain")->getParameterIndex();

    EXPECT_EQ (screen->autoGainPill.isOn, plain ("autogain") > 0.5f);
    setPlain ("autogain", 0.0f);
    EXPECT_FALSE (screen->autoGainPill.isOn);

    click (screen->autoGainPill);
    EXPECT_EQ (plain ("autogain"), 1.0f);
    EXPECT_TRUE (screen->autoGainPill.isOn);

    // The host switches it off, then on again behind the pill's back: the pill shows each, and the
    // next click asks for the opposite of what the parameter is.
    setPlain ("autogain", 0.0f);
    EXPECT_FALSE (screen->autoGainPill.isOn);
    setPlain ("autogain", 1.0f);
    EXPECT_TRUE (screen->autoGainPill.isOn);
    click (screen->autoGainPill);
    EXPECT_EQ (plain ("autogain"), 0.0f);
    EXPECT_FALSE (screen->autoGainPill.isOn);

    // Each click is one complete gesture.
    EXPECT_TRUE (gestures.allClosed());
    EXPECT_EQ (gestures.begins[(size_t) index], 5);
}

TEST_F (ScreenAnalysis, AutoGainPillIsLitWhenTheEditorOpensOnAutoGainAlreadyOn)
{
    setPlain ("autogain", 1.0f);
    FerrinScreen opened (processor);
    opened.setSize (screenWidth, screenHeight);
    EXPECT_TRUE (opened.autoGainPill.isOn);

    // So the first click switches it off, as the lit pill promises.
    click (opened.autoGainPill);
    EXPECT_EQ (plain ("autogain"), 0.0f);
    EXPECT_FALSE (opened.autoGainPill.isOn);
}

TEST_F (ScreenAnalysis, GrabPillOffUnfreezesAndDropsThePoints)
{
    click (screen->grabPill);
    EXPECT_TRUE (screen->grabOn);
    EXPECT_TRUE (screen->grabPill.isOn);

    // As the GRAB hover leaves it when it froze the spectrum.
    screen->analyser.frozen = true;
    screen->grabFrozen = true;
    screen->frozenSpectrum.assign (points, -80.0f);
    screen->frozenSpectrum[100] = -30.0f;
    findGrabPeaks (*screen);
    ASSERT_FALSE (screen->grabPoints.empty());

    click (screen->grabPill);
    EXPECT_FALSE (screen->grabOn);
    EXPECT_FALSE (screen->grabPill.isOn);
    EXPECT_FALSE (screen->analyser.frozen);
    EXPECT_FALSE (screen->grabFrozen);
    EXPECT_TRUE (screen->grabPoints.empty());
}

TEST_F (ScreenAnalysis, MatchPillShowsAndHidesThePanelAndCloseTurnsItOff)
{
    ASSERT_NE (screen->matchPanel, nullptr);
    EXPECT_FALSE (screen->matchPanel->isVisible());
    EXPECT_FALSE (screen->matchPill.isOn);

    click (screen->matchPill);
    EXPECT_TRUE (screen->matchPanel->isVisible());
    EXPECT_TRUE (screen->matchPill.isOn);
    EXPECT_EQ (screen->matchPanel->getBounds(), juce::Rectangle<int> (screenWidth - 384, 48, 372, 254));

    click (screen->matchPill);
    EXPECT_FALSE (screen->matchPanel->isVisible());
    EXPECT_FALSE (screen->matchPill.isOn);

    // Hiding with the pill keeps learning; CLOSE stops it.
    click (screen->matchPill);
    click (screen->matchPanel->learnButton);
    EXPECT_TRUE (screen->analyser.learning);
    click (screen->matchPill);
    EXPECT_TRUE (screen->analyser.learning);

    click (screen->matchPill);
    click (screen->matchPanel->closeButton);
    EXPECT_FALSE (screen->matchPanel->isVisible());
    EXPECT_FALSE (screen->matchPill.isOn);
    EXPECT_FALSE (screen->analyser.learning);
}
} // namespace
