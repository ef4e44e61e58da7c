// The screen's analysis searches and the EQ MATCH panel's tick at the editor's default size
// (a 1036-pixel screen: 519 display points). Each runs on its own cadence of the 33 ms tick:
// clash ranges every 3rd, resonances every 10th, the match refresh every 12th while learning.

#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"
#include "processor/FerrinProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int screenWidth = 1036, screenHeight = 438;
constexpr int displayPoints = screenWidth / 2 + 1;

/** A processor and its screen, built once: the framework's GUI support must outlive them. */
struct ScreenRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<FerrinProcessor> processor = std::make_unique<FerrinProcessor>();
    std::unique_ptr<FerrinScreen> screen;

    ScreenRig()
    {
        screen = std::make_unique<FerrinScreen> (*processor);
        screen->setSize (screenWidth, screenHeight);
    }

    ~ScreenRig()
    {
        screen.reset();
        processor.reset();
    }

    // Never destroyed: a static destructor would run after the bench main has shut JUCE down.
    static ScreenRig& get()
    {
        static auto* rig = new ScreenRig();
        return *rig;
    }

    /** A voice-like display spectrum: falling with frequency, with peaks and ripple. */
    static std::vector<float> spectrum (float offset, int seed)
    {
        juce::Random random (seed);
        std::vector<float> v ((size_t) displayPoints);
        for (int i = 0; i < displayPoints; ++i)
        {
            const float x = (float) i / (float) displayPoints;
            v[(size_t) i] = offset - 30.0f * x + 6.0f * std::sin (40.0f * x) + 3.0f * random.nextFloat();
        }
        return v;
    }
};

void BM_FindClashRanges (benchmark::State& state)
{
    auto& screen = *ScreenRig::get().screen;
    screen.outputSpectrum = ScreenRig::spectrum (-30.0f, 1);
    screen.compareSpectrum = ScreenRig::spectrum (-28.0f, 2);

    for (auto _ : state)
    {
        auto ranges = screen.findClashRanges();
        benchmark::DoNotOptimize (ranges.data());
    }
}
BENCHMARK (BM_FindClashRanges)->Unit (benchmark::kMicrosecond);

void BM_FindResonances (benchmark::State& state)
{
    auto& screen = *ScreenRig::get().screen;
    const auto levels = ScreenRig::spectrum (-30.0f, 3);
    screen.longTermPower.resize (levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        screen.longTermPower[i] = std::pow (10.0f, levels[i] / 10.0f);

    for (auto _ : state)
    {
        auto found = screen.findResonances();
        benchmark::DoNotOptimize (found.data());
    }
}
BENCHMARK (BM_FindResonances)->Unit (benchmark::kMicrosecond);

void BM_FindGrabPeaks (benchmark::State& state)
{
    auto& screen = *ScreenRig::get().screen;
    screen.frozenSpectrum = ScreenRig::spectrum (-30.0f, 4);

    for (auto _ : state)
    {
        findGrabPeaks (screen);
        benchmark::DoNotOptimize (screen.grabPoints.data());
    }
}
BENCHMARK (BM_FindGrabPeaks)->Unit (benchmark::kMicrosecond);

// The panel's tick while learning with a file reference: every call updates the buttons, every
// 12th refits the proposals (both spectra smoothed, then the fitting), so the mean per call is
// the panel's share of one tick.
void BM_MatchPanelTick (benchmark::State& state)
{
    auto& rig = ScreenRig::get();
    auto& screen = *rig.screen;
    auto& panel = *screen.matchPanel;

    rig.processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (5);
    screen.analyser.resetLearning();

    for (int tick = 0; tick < 40; ++tick)
    {
        for (int b = 0; b < 7; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            rig.processor->processBlock (buffer, midi);
        }
        screen.analyser.pull (rig.processor->engine.displayFifo);
    }

    {
        const juce::ScopedLock sl (panel.lock);
        panel.referenceSpectrum.resize (SpectrumAnalyser::numBins);
        for (size_t k = 0; k < panel.referenceSpectrum.size(); ++k)
            panel.referenceSpectrum[k] = -40.0f - 12.0f * std::log2 (1.0f + (float) k / 200.0f);
        panel.referenceSampleRate = 48000.0;
    }

    panel.setVisible (true);
    panel.refreshStatus();
    if (panel.proposals.empty())
        state.SkipWithError ("no proposals");

    for (auto _ : state)
        panel.tick();

    screen.analyser.learning = false;
    panel.setVisible (false);
}
BENCHMARK (BM_MatchPanelTick)->Unit (benchmark::kMicrosecond);
} // namespace
