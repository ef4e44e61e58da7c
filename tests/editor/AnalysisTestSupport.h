#pragma once

// Audio helpers of the analysis, compare and EQ MATCH tests.

#include "processor/FerrinProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace analysistest
{
/** Plays a mono signal through a processor in blocks of 256 (both channels). */
inline void play (FerrinProcessor& processor, const std::vector<float>& audio, size_t start, size_t count)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (size_t done = 0; done < count; done += 256)
    {
        const int n = (int) std::min<size_t> (256, count - done);
        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const float s = audio.empty() ? 0.0f : audio[(start + done + (size_t) i) % audio.size()];
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }

        processor.processBlock (buffer, midi);
    }
}

/** White noise of the given peak level. */
inline std::vector<float> noise (size_t length, float gain, int seed)
{
    juce::Random random (seed);
    std::vector<float> out (length);
    for (auto& s : out)
        s = gain * (random.nextFloat() * 2.0f - 1.0f);
    return out;
}

/** The feeds of other instances are pulled at most every 20 ms: a tick must let that pass. */
inline void waitOneTick() { std::this_thread::sleep_for (std::chrono::milliseconds (22)); }

/** The speech recordings of alsa-utils one after the other (mono, 48 kHz), or empty. */
inline std::vector<float> loadVoice()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<float> voice;

    auto files = juce::File ("/usr/share/sounds/alsa").findChildFiles (juce::File::findFiles, false, "*.wav");
    files.sort();

    for (const auto& file : files)
    {
        if (file.getFileName().startsWithIgnoreCase ("Noise"))
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->sampleRate != 48000.0)
            continue;

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            float sum = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                sum += buffer.getSample (c, n);
            voice.push_back (sum / (float) buffer.getNumChannels());
        }
    }

    return voice;
}

/** Writes the audio, on each of `numChannels` channels, with one of the framework's writers; false
    when it cannot. */
inline bool writeAudio (juce::AudioFormat& format, const juce::File& file, const std::vector<float>& audio,
                        double rate, int bits, int quality = 0, int numChannels = 1)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) numChannels,
                                                                             bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();   // the writer owns it now

    const std::vector<const float*> channels ((size_t) numChannels, audio.data());
    return writer->writeFromFloatArrays (channels.data(), numChannels, (int) audio.size());
}

inline bool writeWav (const juce::File& file, const std::vector<float>& audio, double rate, int bits = 16, int numChannels = 1)
{
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, audio, rate, bits, 0, numChannels);
}

/** Waits until `done` holds or the time is up; true when it holds. */
inline bool waitFor (const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}
} // namespace analysistest
