// A window with the product's editor on a processor fed in real time from a looping voice
// recording (or nothing), for measuring what an open editor costs. The standalone program cannot
// be fed clocked audio on a machine without a sound card, so bench/editor_cpu.sh uses this for the
// cases with live audio.
//
// Usage: ferrin_editor_cpu_host [--width W] [--bands N] [--audio file.wav]

#include "bench/BenchBands.h"
#include "processor/FerrinProcessor.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
/** Calls processBlock at the pace of a 48 kHz audio device with blocks of 512, the recording
    looping through the main input. */
class Feeder : public juce::Thread
{
public:
    // The recording is moved in and belongs to the thread; the processor is only referenced and
    // must outlive the Feeder. The source needs at least one sample, because run() reads index 0
    // and takes the position modulo its length.
    Feeder (FerrinProcessor& p, juce::AudioBuffer<float> s) : juce::Thread ("feeder"), processor (p), source (std::move (s)) {}
    // Stops the thread here, while source still exists, since run() reads it until it sees the
    // exit flag; the wait is limited to 2000 ms.
    ~Feeder() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        // The schedule is a running deadline advanced by a fixed step, so errors in single sleeps
        // do not add up.
        auto next = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = source.getSample (0, position);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
                // Wraps within a block too, so a recording shorter than 512 samples repeats inside
                // one buffer.
                position = (position + 1) % source.getNumSamples();
            }
            processor.processBlock (buffer, midi);

            // One block lasts 1000 * 512 / 48000 = 10.67 ms. After a late block the wait is zero
            // or less, and blocks follow without sleeping until the schedule is met again.
            next += 1000.0 * blockSize / sampleRate;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                juce::Thread::sleep ((int) wait);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

private:
    FerrinProcessor& processor;
    juce::AudioBuffer<float> source;
};

// Reads the whole file into memory and averages its channels; a file that cannot be opened or has
// no samples gives an empty buffer, which initialise() tests for.
juce::AudioBuffer<float> readMono (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&all, 0, all.getNumSamples(), 0, true, true);
    juce::AudioBuffer<float> mono (1, all.getNumSamples());
    // addFrom() accumulates, and a new AudioBuffer is not zeroed.
    mono.clear();
    // Each channel is weighted by 1 / channel count, so stereo samples 0.8 and 0.4 become 0.6.
    for (int ch = 0; ch < all.getNumChannels(); ++ch)
        mono.addFrom (0, 0, all, ch, 0, all.getNumSamples(), 1.0f / (float) all.getNumChannels());
    return mono;
}

class Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow ("VEK-FERRIN cpu host", juce::Colours::black, juce::DocumentWindow::allButtons) {}
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class EditorCpuHost : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "ferrin_editor_cpu_host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        auto args = juce::StringArray::fromTokens (commandLine, true);
        // Gives the token after the option's name, or the fallback when the name is missing or
        // comes last. fromTokens() keeps the quotes around a quoted path, hence unquoted().
        auto option = [&] (const char* name, const juce::String& fallback)
        {
            const auto i = args.indexOf (name);
            return i >= 0 && i + 1 < args.size() ? args[i + 1].unquoted() : fallback;
        };
        const int width = option ("--width", "1100").getIntValue();
        const int bands = juce::jlimit (0, 24, option ("--bands", "0").getIntValue());
        const auto audio = option ("--audio", {});

        processor = std::make_unique<FerrinProcessor>();
        benchbands::setUpBands (*processor, bands);
        processor->prepareToPlay (Feeder::sampleRate, Feeder::blockSize);

        window = std::make_unique<Window>();
        window->setUsingNativeTitleBar (true);
        auto* editor = processor->createEditor();
        // Keeps the 1100 by 700 proportion: a width of 550 gives a height of 350.
        editor->setSize (width, juce::roundToInt ((float) width * 700.0f / 1100.0f));
        window->setContentOwned (editor, true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);

        if (audio.isNotEmpty())
        {
            auto source = readMono (juce::File (audio));
            if (source.getNumSamples() > 0)
            {
                feeder = std::make_unique<Feeder> (*processor, std::move (source));
                feeder->startThread();
            }
            else
            {
                std::fprintf (stderr, "cannot read %s\n", audio.toRawUTF8());
            }
        }
    }

    void shutdown() override
    {
        // The feeder stops first because its thread calls the processor; the window then deletes
        // the editor it owns, and the processor that the editor was created from goes last.
        feeder.reset();
        window.reset();
        processor.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<FerrinProcessor> processor;
    std::unique_ptr<Window> window;
    std::unique_ptr<Feeder> feeder;
};
} // namespace

START_JUCE_APPLICATION (EditorCpuHost)
