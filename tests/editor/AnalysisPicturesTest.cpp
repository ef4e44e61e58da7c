// Pictures of the analysis overlays in the whole editor content, both themes: EQ MATCH after a
// match, COMPARE with clash ranges, GRAB frozen with its points, the resonance markers.

#include "editor/AnalysisTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/FerrinContent.h"
#include "kit/LookAndFeel.h"
#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"

#include <juce_dsp/juce_dsp.h>

using namespace editortest;
using namespace analysistest;

namespace
{
// A voice shorter than 192000 samples, four seconds at 48 kHz, is replaced by noise, so the tests
// have a signal to analyse either way.
std::vector<float> voiceOrNoise()
{
    auto voice = loadVoice();
    if (voice.size() < 48000 * 4)
        voice = noise (48000 * 8, 0.3f, 1);
    return voice;
}

// Holds the editor content on one processor. Tests feed it audio and timer steps through tick,
// then store the result with savePair.
class AnalysisPictures : public EditorFixture
{
protected:
    // The editor frame's look, which the content would have inside a real window.
    vek::vek_default::LookAndFeel lookAndFeel;
    // Declared after lookAndFeel so that it is destroyed first: the content still refers to that
    // look until it goes.
    std::unique_ptr<FerrinContent> content;
    // Points into content, so it is valid only from SetUp on and while content lives.
    FerrinScreen* screen = nullptr;
    std::vector<float> voice = voiceOrNoise();
    size_t position = 0;

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        content = std::make_unique<FerrinContent> (processor, [] {});
        content->setLookAndFeel (&lookAndFeel);
        screen = &content->screen;
    }

    // One editor step: 1600 samples, a thirtieth of a second at 48 kHz, go through the main
    // processor and then the extra sources, and the content's timer work follows by direct call.
    // 150 ticks thus stand for five seconds of sound.
    void tick (std::vector<std::pair<FerrinProcessor*, const std::vector<float>*>> sources, bool wait = false)
    {
        play (processor, voice, position, 1600);
        for (auto& [p, audio] : sources)
            play (*p, *audio, position, 1600);
        // Moved on only after the last source has played, so voice and extra sources start each
        // tick at the same sample position.
        position += 1600;
        if (wait)
            waitOneTick();
        content->timerTick();
    }

    void savePair (const juce::String& name)
    {
        // The theme flag is shared and the loop ends on light, so code that renders again
        // afterwards has to choose its theme first.
        for (const bool light : { false, true })
        {
            vek::isLightTheme.store (light);
            vek::vek_default::applyThemeColours (lookAndFeel);
            // The colours are changed inside the look that is already installed, so the components
            // have to be told before the picture is drawn.
            content->sendLookAndFeelChange();
            const auto file = savePicture (render (*content), name + (light ? "_light" : "_dark"));
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        }
    }

    /** The screen's pixel colour at a point of the screen, in the content's picture. */
    juce::Colour screenPixel (const juce::Image& image, float x, float y) const
    {
        return image.getPixelAt (screen->getX() + (int) x, screen->getY() + (int) y);
    }
};

TEST_F (AnalysisPictures, MatchPanelAfterAMatch)
{
    auto& panel = *screen->matchPanel;
    screen->matchPill.mouseUp (mouseEvent (screen->matchPill, { 4.0f, 4.0f }));
    panel.toggleLearning();
    for (int t = 0; t < 150; ++t)
        tick ({});
    panel.toggleLearning();

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // The gains are linear factors: 2.0 lifts 3 kHz by about 6 dB and 0.63 lowers 300 Hz by about
    // 4 dB. The reference is otherwise the same voice, which gives the match a known difference to
    // find.
    juce::dsp::IIR::Filter<float> presence (Coefficients::makePeakFilter (48000.0, 3000.0f, 1.0f, 2.0f));
    juce::dsp::IIR::Filter<float> body (Coefficients::makePeakFilter (48000.0, 300.0f, 1.0f, 0.63f));
    std::vector<float> reference (voice.size());
    for (size_t i = 0; i < voice.size(); ++i)
        reference[i] = body.processSample (presence.processSample (voice[i]));
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Lead reference.wav");
    ASSERT_TRUE (writeWav (file, reference, 48000.0));
    panel.referenceFileChosen (file);
    // The chosen file may still be being read when referenceFileChosen returns. The results are
    // looked at only once reading clears and one further tick has run.
    ASSERT_TRUE (waitFor ([&] { return ! panel.reading.load(); }, 20000));
    tick ({});

    ASSERT_FALSE (panel.proposals.empty());
    ASSERT_FALSE (panel.targetCurve.empty());
    EXPECT_EQ (panel.referenceName, "Lead reference");
    savePair ("match_panel");

    // The panel's border is drawn in the match colour at its place on the screen.
    vek::isLightTheme.store (false);
    const auto image = render (*content);
    const auto border = screenPixel (image, (float) panel.getX() + 186.0f, (float) panel.getY() + 1.0f);
    // Tests for a yellowish tone by margins over blue instead of an exact colour, so blending at
    // the border's edge does not matter as much.
    EXPECT_GT ((int) border.getRed(), (int) border.getBlue() + 50) << border.toDisplayString (true);
    EXPECT_GT ((int) border.getGreen(), (int) border.getBlue() + 30) << border.toDisplayString (true);
}

TEST_F (AnalysisPictures, CompareWithClashRanges)
{
    FerrinProcessor beat;
    // Runs at 44.1 kHz against the main processor's 48 kHz, so the same 1600 samples per tick
    // cover slightly more time here.
    beat.prepareToPlay (44100.0, 256);
    beat.setInstanceName ("Beat bus");

    // The beat: darker noise, loud enough to cover the voice in the low mids.
    auto beatAudio = noise (48000 * 4, 0.6f, 12);
    // A one-pole low-pass: each sample moves state 8 % of the way to the input, which at 44.1 kHz
    // puts the cutoff near 600 Hz.
    float state = 0.0f;
    for (auto& s : beatAudio)
        s = state += 0.08f * (s - state);

    // Answers the menu at once with item 1. It has to be in place before showCompareMenu runs, and
    // the pill's text then confirms that item 1 was the beat.
    screen->showMenu = [] (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> done) { done (1); };
    screen->showCompareMenu();
    ASSERT_EQ (screen->comparePill.subText, "Beat bus");

    for (int t = 0; t < 30; ++t)
        tick ({ { &beat, &beatAudio } }, true);

    ASSERT_FALSE (screen->compareSpectrum.empty());
    EXPECT_FALSE (screen->clashRanges.empty());
    savePair ("compare_clash");
}

TEST_F (AnalysisPictures, GrabFrozenWithItsPoints)
{
    // Sound has to run first, because outputSpectrum is copied as the frozen spectrum below.
    for (int t = 0; t < 40; ++t)
        tick ({});

    screen->grabPill.mouseUp (mouseEvent (screen->grabPill, { 4.0f, 4.0f }));
    // As the GRAB hover freezes it.
    screen->analyser.frozen = true;
    screen->grabFrozen = true;
    screen->frozenSpectrum = screen->outputSpectrum;
    findGrabPeaks (*screen);
    // One more tick while frozen: the points must still be there after the regular timer work.
    tick ({});

    ASSERT_FALSE (screen->grabPoints.empty());
    savePair ("grab_frozen");
}

TEST_F (AnalysisPictures, ResonanceMarkers)
{
    // Ringing at 2.4 kHz and 5.2 kHz on top of the voice.
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] += 0.02f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2400.0 * (double) i / 48000.0)
                  + 0.01f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 5200.0 * (double) i / 48000.0);

    screen->resonancePill.mouseUp (mouseEvent (screen->resonancePill, { 4.0f, 4.0f }));
    for (int t = 0; t < 150; ++t)
        tick ({});
    // Continues to a multiple of ten and then one tick past it, so the markers are checked at a
    // fixed place in the count: from 153, seven ticks and one more.
    while (screen->resonanceTick % 10 != 0)
        tick ({});
    tick ({});

    ASSERT_FALSE (screen->resonances.empty());
    // Accepts a twentieth of an octave either way, roughly 2318 to 2485 Hz. The weaker 5.2 kHz
    // tone is not checked.
    const bool near2400 = std::any_of (screen->resonances.begin(), screen->resonances.end(),
                                       [] (float f) { return std::abs (std::log2 (f / 2400.0f)) < 0.05f; });
    EXPECT_TRUE (near2400);
    savePair ("resonance_markers");
}
} // namespace
