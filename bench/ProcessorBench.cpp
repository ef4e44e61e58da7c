// The whole processBlock of the processor (parameter values, snapshot, engine, meters, analyser
// feeds) at the host block sizes 32, 64, 256 and 1024, for the configurations that
// host_cost_compare.sh measures inside Ardour: 24 bells log-spaced 60 Hz .. 12 kHz at +-3 dB, Q 1,
// static or dynamic (threshold -40 dB, range -6 dB), and linear phase High and Max, on stereo
// pink noise at -13 dBFS RMS. Items are stereo sample frames, so ns per item is ns per stereo
// sample; the 32-sample cost against the 1024 one shows what each block costs above the samples.
// Per run: mean_block_us, p999_over_mean and worst_over_mean of the block times, and
// cycle_peak_over_mean, the costliest place of the convolver's 256-sample cycle against the others.

#include "processor/FerrinProcessor.h"
#include "processor/ParameterLayout.h"
#include "engine/KernelBuilder.h"
#include "engine/PartitionedConvolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int bands = 24;

enum class Setup { staticBells, dynamicBells, linearHigh, linearMax };

/** Stereo pink noise (Kellet's filter on white noise), scaled to an RMS of -13 dBFS. */
std::vector<float> pinkNoise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> white (0.0f, 1.0f);
    std::vector<float> v ((size_t) length);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double power = 0.0;

    for (auto& x : v)
    {
        const float w = white (rng);
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        x = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
        b6 = w * 0.115926f;
        power += (double) x * x;
    }

    const auto scale = (float) (std::pow (10.0, -13.0 / 20.0) / std::sqrt (power / (double) length));
    for (auto& x : v)
        x *= scale;

    return v;
}

void setPlain (FerrinProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void configure (FerrinProcessor& processor, Setup setup)
{
    for (int b = 0; b < bands; ++b)
    {
        const auto id = [b] (const char* suffix) { return bandParameterId (b, suffix); };
        setPlain (processor, id ("on"), 1.0f);
        setPlain (processor, id ("type"), 0.0f);
        setPlain (processor, id ("freq"), (float) (60.0 * std::pow (200.0, b / 23.0)));
        setPlain (processor, id ("gain"), b % 2 == 0 ? 3.0f : -3.0f);
        setPlain (processor, id ("q"), 1.0f);

        if (setup == Setup::dynamicBells)
        {
            setPlain (processor, id ("dyn"), 1.0f);
            setPlain (processor, id ("dauto"), 0.0f);
            setPlain (processor, id ("dthr"), -40.0f);
            setPlain (processor, id ("drng"), -6.0f);
        }
    }

    if (setup == Setup::linearHigh || setup == Setup::linearMax)
    {
        setPlain (processor, "phase", 1.0f);
        setPlain (processor, "lpres", setup == Setup::linearHigh ? 2.0f : 3.0f);
    }
}

struct HostSide
{
    HostSide (Setup setup, int block)
        : processor (std::make_unique<FerrinProcessor>()), length (block),
          left (pinkNoise ((int) rate * 8, 1)), right (pinkNoise ((int) rate * 8, 2)),
          buffer (2, block)
    {
        configure (*processor, setup);
        processor->setPlayConfigDetails (2, 2, rate, block);
        processor->prepareToPlay (rate, block);
    }

    void play()
    {
        buffer.copyFrom (0, 0, left.data() + position, length);
        buffer.copyFrom (1, 0, right.data() + position, length);
        position = (position + length) % ((int) left.size() - length);
        processor->processBlock (buffer, midi);
    }

    void playFor (double seconds)
    {
        for (int n = 0; n < (int) (seconds * rate); n += length)
            play();
    }

    bool waitForKernel()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (processor->engine.getBuilder().getGeneration() == 0 && std::chrono::steady_clock::now() < deadline)
        {
            play();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return processor->engine.getBuilder().getGeneration() > 0;
    }

    std::unique_ptr<FerrinProcessor> processor;
    int length;
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

void runProcessBlock (benchmark::State& state, Setup setup)
{
    HostSide host (setup, (int) state.range (0));

    if ((setup == Setup::linearHigh || setup == Setup::linearMax) && ! host.waitForKernel())
    {
        state.SkipWithError ("no kernel from the builder");
        return;
    }

    // Two seconds in: the gains, glides and detectors have settled into their steady work.
    host.playFor (2.0);

    std::vector<double> blockUs;
    blockUs.reserve (1 << 17);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        host.play();
        const auto end = std::chrono::steady_clock::now();

        if (blockUs.size() < blockUs.capacity())
            blockUs.push_back (std::chrono::duration<double, std::micro> (end - start).count());

        benchmark::DoNotOptimize (host.buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * host.length);

    if (! blockUs.empty())
    {
        // Typical cost by place in the linear-phase convolver's 256-sample cycle: the median of
        // each place's blocks against their mean. Unlike the 99.9th percentile it does not see
        // the machine's own interruptions, which land on any block.
        const auto places = std::min (blockUs.size(), (size_t) std::max (1, ferrin::PartitionedConvolver::blockSize / host.length));
        std::vector<double> medians;

        for (size_t place = 0; place < places; ++place)
        {
            std::vector<double> these;
            for (size_t i = place; i < blockUs.size(); i += places)
                these.push_back (blockUs[i]);

            std::nth_element (these.begin(), these.begin() + (std::ptrdiff_t) (these.size() / 2), these.end());
            medians.push_back (these[these.size() / 2]);
        }

        double medianSum = 0.0;
        for (auto m : medians)
            medianSum += m;

        state.counters["cycle_peak_over_mean"] = *std::max_element (medians.begin(), medians.end()) / (medianSum / (double) places);

        double total = 0.0;
        for (auto us : blockUs)
            total += us;

        const double mean = total / (double) blockUs.size();
        std::sort (blockUs.begin(), blockUs.end());
        state.counters["mean_block_us"] = mean;
        state.counters["worst_over_mean"] = blockUs.back() / mean;
        state.counters["p999_over_mean"] = blockUs[(size_t) ((double) (blockUs.size() - 1) * 0.999)] / mean;
    }
}
} // namespace

static void BM_ProcessBlock24Bells (benchmark::State& state) { runProcessBlock (state, Setup::staticBells); }
static void BM_ProcessBlock24DynamicBells (benchmark::State& state) { runProcessBlock (state, Setup::dynamicBells); }
static void BM_ProcessBlockLinearHigh (benchmark::State& state) { runProcessBlock (state, Setup::linearHigh); }
static void BM_ProcessBlockLinearMax (benchmark::State& state) { runProcessBlock (state, Setup::linearMax); }

BENCHMARK (BM_ProcessBlock24Bells)->Arg (32)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlock24DynamicBells)->Arg (32)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlockLinearHigh)->Arg (32)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (BM_ProcessBlockLinearMax)->Arg (32)->Arg (64)->Arg (256)->Arg (1024);

// A minute of 32-, 64- and 128-sample host blocks: the worst and the 99.9th-percentile block
// against the mean show whether the convolver's work lands in a few blocks.
BENCHMARK (BM_ProcessBlockLinearHigh)->Name ("BM_ProcessBlockLinearHigh_Minute")->Arg (32)->Iterations (90000);
BENCHMARK (BM_ProcessBlockLinearHigh)->Name ("BM_ProcessBlockLinearHigh_Minute")->Arg (64)->Iterations (45000);
BENCHMARK (BM_ProcessBlockLinearHigh)->Name ("BM_ProcessBlockLinearHigh_Minute")->Arg (128)->Iterations (22500);
BENCHMARK (BM_ProcessBlockLinearMax)->Name ("BM_ProcessBlockLinearMax_Minute")->Arg (32)->Iterations (90000);
BENCHMARK (BM_ProcessBlockLinearMax)->Name ("BM_ProcessBlockLinearMax_Minute")->Arg (64)->Iterations (45000);
BENCHMARK (BM_ProcessBlockLinearMax)->Name ("BM_ProcessBlockLinearMax_Minute")->Arg (128)->Iterations (22500);
