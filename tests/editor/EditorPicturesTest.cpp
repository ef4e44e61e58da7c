// Pictures of the whole editor, rendered headless into the build's picture folder: both themes at
// the design width and at 1.5 times it, with "Vocal Starter" and live spectra of a voice, and the
// empty editor with its usage hint.

#include "editor/EditorTestSupport.h"
#include "editor/FerrinEditor.h"
#include "kit/Palette.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace editortest;

namespace
{
const juce::File voiceRecording ("/usr/share/sounds/alsa/Front_Center.wav");

int factoryPresetIndex (const FerrinProcessor& p, const juce::String& name)
{
    for (int i = 0; i < p.presetManager.getNumFactoryPresets(); ++i)
        if (p.presetManager.getFactoryPresetName (i) == name)
            return i;
    return -1;
}

/** Feeds the voice through the processor in blocks and ticks the editor at its own pace (about one
    tick per 33 ms of audio), as a host playing the track with the window open would. */
void playVoice (FerrinProcessor& processor, FerrinEditor& editor, double seconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (voiceRecording));
    ASSERT_NE (reader, nullptr) << voiceRecording.getFullPathName();

    const int blockSize = 512;
    const auto rate = reader->sampleRate;
    processor.prepareToPlay (rate, blockSize);
    const auto samplesPerTick = (juce::int64) (rate * 0.033);
    const auto total = juce::jmin (reader->lengthInSamples, (juce::int64) (seconds * rate));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::int64 sinceTick = 0;
    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        buffer.clear();
        reader->read (&buffer, 0, blockSize, pos, true, false);
        buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
        processor.processBlock (buffer, midi);
        sinceTick += blockSize;
        if (sinceTick >= samplesPerTick)
        {
            sinceTick -= samplesPerTick;
            editor.timerCallback();
        }
    }
}

juce::Image renderEditor (FerrinEditor& editor) { return render (editor); }
} // namespace

class EditorPictures : public EditorFixture
{
};

TEST_F (EditorPictures, VocalStarterWithLiveVoiceInBothThemesAndTwoWidths)
{
    if (! voiceRecording.existsAsFile())
        GTEST_SKIP() << "no voice recording at " << voiceRecording.getFullPathName();

    const auto preset = factoryPresetIndex (processor, "Vocal Starter");
    ASSERT_GE (preset, 0);

    for (int width : { 1100, 1650 })
        for (bool light : { false, true })
        {
            SCOPED_TRACE (juce::String (width) + (light ? " light" : " dark"));
            auto owner = std::make_unique<FerrinProcessor>();
            auto& p = *owner;
            p.presetManager.applyFactoryPreset (preset);

            // Band 5 of the preset is its dynamic Bell: select it and show its info box.
            const int band = 4;
            ASSERT_GT (p.parameters.getRawParameterValue (bandParameterId (band, "on"))->load(), 0.5f);
            ASSERT_GT (p.parameters.getRawParameterValue (bandParameterId (band, "dyn"))->load(), 0.5f);

            vek::isLightTheme.store (light);
            FerrinEditor editor (p);
            editor.setSize (width, juce::roundToInt ((float) width * 700.0f / 1100.0f));
            editor.refreshTheme();
            auto& content = *editor.getFerrinContent();
            content.refreshPresetName();
            content.selectBand (band);
            ASSERT_EQ (content.selectedBand, band);

            playVoice (p, editor, 1.1);
            ASSERT_TRUE (content.screen.analyser.hasReceivedData());
            ASSERT_FALSE (content.screen.outputSpectrum.empty());

            auto& screen = content.screen;
            const juce::Point<float> handle (screen.handleX (band), screen.handleY (band));
            screen.mouseEnter (mouseEvent (screen, handle, {}));
            screen.mouseMove (mouseEvent (screen, handle, {}));
            EXPECT_EQ (screen.hoveredBand, band);

            const auto image = renderEditor (editor);
            EXPECT_EQ (image.getWidth(), width);
            savePicture (image, "editor_" + juce::String (light ? "light" : "dark") + "_" + juce::String (width));

            // The header shows the preset's name.
            EXPECT_EQ (content.header.presetBox.presetName, "Vocal Starter");
        }
}

TEST_F (EditorPictures, EmptyEditorShowsTheUsageHint)
{
    vek::isLightTheme.store (false);
    FerrinEditor editor (processor);
    editor.timerCallback();
    ASSERT_EQ (processor.countActiveBands(), 0);

    const auto image = renderEditor (editor);
    savePicture (image, "editor_empty");

    // The hint's first line is centred across the screen at H / 2 - 92 .. - 76 in screen pixels.
    auto& screen = editor.getFerrinContent()->screen;
    const auto top = screen.getY() + screen.getHeight() / 2 - 92;
    const auto dim = vek::currentPalette().textDim;
    int hintPixels = 0;
    for (int y = top; y < top + 16; ++y)
        for (int x = screen.getX(); x < screen.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - dim.getRed()) < 30 && std::abs (c.getGreen() - dim.getGreen()) < 30
                && std::abs (c.getBlue() - dim.getBlue()) < 30 && c.getBrightness() > 0.25f)
                ++hintPixels;
        }
    EXPECT_GT (hintPixels, 100);
}
