// The editor's cost on the message thread.

#include "bench/BenchBands.h"
#include "bench/BenchSignals.h"
#include "editor/FerrinEditor.h"
#include "editor/FerrinScreen.h"
#include "processor/FerrinProcessor.h"
#include "processor/ParameterLayout.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

using benchbands::setPlain;

namespace
{
/** About 33 ms of stereo noise through the processor, as a host plays between two ticks. */
class NoiseFeed
{
public:
    NoiseFeed (FerrinProcessor& p, int blockSize)
        : processor (p), noise (benchsignals::noise (blockSize, 7)), buffer (2, blockSize) {}

    void operator()()
    {
        for (int i = 0; i < 3; ++i) // about 33 ms at 48 kHz
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), buffer.getNumSamples());
            processor.processBlock (buffer, midi);
        }
    }

private:
    FerrinProcessor& processor;
    std::vector<float> noise;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

/** 24 bands on (every third dynamic), one selected, and 33 ms of noise processed before every
    tick, so each tick analyses fresh frames as it does while a host plays. Timed: the tick only;
    the screen repaint it asks for is not drawn (no window). */
void BM_EditorTick (benchmark::State& state)
{
    FerrinProcessor processor;
    benchbands::setUpBands (processor, 24);

    const int blockSize = 512;
    processor.prepareToPlay (48000.0, blockSize);
    FerrinEditor editor (processor);
    auto& content = *editor.getFerrinContent();
    content.selectBand (4);

    NoiseFeed feed (processor, blockSize);

    for (int i = 0; i < 40; ++i) // fill the analyser's history first
    {
        feed();
        content.timerTick();
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        feed();
        state.ResumeTiming();
        content.timerTick();
    }
}
} // namespace

BENCHMARK (BM_EditorTick)->Unit (benchmark::kMicrosecond);

//==============================================================================
namespace
{
constexpr int screenX = 32; // the screen's bounds in the editor's content
constexpr int screenY = 114;
constexpr int screenWidth = 1036;
constexpr int screenHeight = 438;
constexpr int editorWidth = 1100;

/** A screen as a busy session has it: 24 bands on (cuts at both ends, bells, shelves, a notch and
    a tilt, every third dynamic), live spectra from real processing, one band selected and under
    the mouse, so its dynamic range and the info box are drawn too. */
struct BusyScreen
{
    BusyScreen()
    {
        processor.prepareToPlay (48000.0, 512);

        const int middleTypes[] = { ferrin::bandTypeBell, ferrin::bandTypeBell, ferrin::bandTypeLowShelf, ferrin::bandTypeBell,
                                    ferrin::bandTypeHighShelf, ferrin::bandTypeNotch, ferrin::bandTypeBell, ferrin::bandTypeTiltShelf };
        for (int b = 0; b < 24; ++b)
        {
            const auto type = b == 0 ? (int) ferrin::bandTypeLowCut : (b == 23 ? (int) ferrin::bandTypeHighCut : middleTypes[b % 8]);
            const bool cut = type == ferrin::bandTypeLowCut || type == ferrin::bandTypeHighCut;
            setPlain (processor, bandParameterId (b, "type"), (float) type);
            setPlain (processor, bandParameterId (b, "freq"), 30.0f * std::pow (600.0f, (float) b / 23.0f));
            setPlain (processor, bandParameterId (b, "gain"), (b % 2 == 0 ? 1.0f : -1.0f) * (float) (1 + b % 3));
            setPlain (processor, bandParameterId (b, "q"), type == ferrin::bandTypeNotch ? 6.0f : 1.0f + 0.3f * (float) (b % 4));
            setPlain (processor, bandParameterId (b, "slope"), cut ? 3.0f : 1.0f);
            setPlain (processor, bandParameterId (b, "st"), (float) (b % 5));
            setPlain (processor, bandParameterId (b, "dyn"), b % 3 == 0 ? 1.0f : 0.0f);
            setPlain (processor, bandParameterId (b, "drng"), -6.0f);
            setPlain (processor, bandParameterId (b, "on"), 1.0f);
        }

        const auto noise = benchsignals::noise (512, 3);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 24; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), 512);
            processor.processBlock (buffer, midi);
        }

        screen.setBounds (0, 0, screenWidth, screenHeight);
        screen.updateAnalysis();
        screen.selectedBand = 12;
        screen.hoveredBand = 12;
    }

    FerrinProcessor processor;
    FerrinScreen screen { processor };
};

/** One full paint of the screen and its pills at the editor's width (the screen scales with it),
    at the screen's place in the editor: at 1.6 times that place is a fractional device pixel, which
    is what a real window paints with. */
void BM_ScreenPaint (benchmark::State& state)
{
    auto busy = std::make_unique<BusyScreen>();
    const auto scale = (float) state.range (0) / (float) editorWidth;
    const auto placement = juce::AffineTransform::translation ((float) screenX, (float) screenY).scaled (scale);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) (screenX + screenWidth) * scale),
                       juce::roundToInt ((float) (screenY + screenHeight) * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (placement);
        busy->screen.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }

    state.SetLabel ("screen " + std::to_string (juce::roundToInt ((float) screenWidth * scale)) + "x"
                    + std::to_string (juce::roundToInt ((float) screenHeight * scale)) + " px");
}
} // namespace

BENCHMARK (BM_ScreenPaint)->Arg (1100)->Arg (1760)->Unit (benchmark::kMillisecond);

//==============================================================================
namespace
{
/** Collects what the editor asks to repaint, as a window would, without painting anything. */
class DirtyRegion : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> region;
};

/** One editor tick and the paint it causes: the whole editor (24 bands on, every third dynamic,
    band 5 selected) at the window width of the argument, in a parent that stands for the window
    and collects the areas repainted; after the tick those areas are painted from the editor down,
    as the window would. Idle (second argument 0): nothing comes between ticks. Moving (1): 33 ms
    of noise are processed before every tick, so the spectra and the dynamics move. Untimed: the
    processing. The counter "painted" is the share of the editor's area painted per tick. */
void BM_EditorTickAndPaint (benchmark::State& state)
{
    const int width = (int) state.range (0);
    const bool moving = state.range (1) != 0;

    FerrinProcessor processor;
    benchbands::setUpBands (processor, 24, -6.0f);

    const int blockSize = 512;
    processor.prepareToPlay (48000.0, blockSize);
    auto editor = std::make_unique<FerrinEditor> (processor);
    editor->stopTimer(); // the benchmark ticks it
    editor->setSize (width, juce::roundToInt ((float) width * 700.0f / 1100.0f));
    auto& content = *editor->getFerrinContent();
    content.selectBand (4);

    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.setVisible (true);
    auto* dirty = new DirtyRegion();
    window.setCachedComponentImage (dirty);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    NoiseFeed feed (processor, blockSize);

    auto tickAndPaint = [&]
    {
        dirty->region.clear();
        editor->timerCallback();
        if (dirty->region.isEmpty())
            return 0.0;

        juce::Graphics g (image);
        g.reduceClipRegion (dirty->region);
        editor->paintEntireComponent (g, true);

        auto inside = dirty->region;
        inside.clipTo (editor->getLocalBounds());
        inside.consolidate();
        double area = 0.0;
        for (const auto& r : inside)
            area += (double) r.getWidth() * r.getHeight();
        return area / ((double) editor->getWidth() * editor->getHeight());
    };

    // The analyser's history filled, then the settled state the loop starts from.
    for (int i = 0; i < 40; ++i)
    {
        feed();
        tickAndPaint();
    }
    tickAndPaint();

    double painted = 0.0;
    for (auto _ : state)
    {
        if (moving)
        {
            state.PauseTiming();
            feed();
            state.ResumeTiming();
        }
        painted += tickAndPaint();
        benchmark::ClobberMemory();
    }

    state.counters["painted"] = benchmark::Counter (painted / (double) state.iterations());
    state.SetLabel (std::string (moving ? "moving spectra " : "idle ") + std::to_string (editor->getWidth()) + "x"
                    + std::to_string (editor->getHeight()));
    window.setCachedComponentImage (nullptr);
    window.removeChildComponent (editor.get());
}
} // namespace

BENCHMARK (BM_EditorTickAndPaint)
    ->Args ({ 1100, 0 })
    ->Args ({ 1100, 1 })
    ->Args ({ 1650, 0 })
    ->Args ({ 1650, 1 })
    ->Unit (benchmark::kMillisecond);
