/*
 * Turns a reference sound and the learned voice into EQ band proposals and adds them to the screen
 * on request. A reference file is averaged into a spectrum on a worker thread, while a linked
 * instance supplies its learned spectrum directly. Both sides are smoothed onto one frequency
 * grid, and refreshStatus fits proposals to their difference. The worker hands over its spectrum,
 * sample rate and status text under the lock, then raises an atomic flag that tick turns into a
 * refresh. Curves and proposals are not touched by the worker, so they need no lock.
 */
#include "editor/MatchPanel.h"

#include "editor/FerrinScreen.h"
#include "editor/SpectrumAnalyser.h"
#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"
#include "processor/FerrinProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{

constexpr int blockFrames = SpectrumAnalyser::fftSize;   // 8192
// Half a block, so neighbouring analysis blocks overlap by 50%.
constexpr int hopFrames = blockFrames / 2;
// Longer files are analysed only up to this point: at 44100 Hz that is the first 26,460,000
// samples.
constexpr double maxReadSeconds = 600.0;
// With fewer learned frames than this, a learned spectrum gives no curve, and without both curves
// there are no proposals.
constexpr int minLearnedFrames = 8;

// 220 points spaced evenly in pitch rather than in Hz: i = 0 gives 30 Hz and i = 219 gives 30 *
// 600 = 18000 Hz. The divisor 219 is the size minus one, so it must change along with the size.
std::vector<float> makeDisplayFrequencies()
{
    std::vector<float> f (220);

    for (size_t i = 0; i < f.size(); ++i)
        f[i] = 30.0f * std::pow (600.0f, (float) i / 219.0f);

    return f;
}

void setUpSlider (juce::Slider& slider, double low, double high, double value)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (matchCurveColour));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0x99ffd166));
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x33808a9c));
    slider.setRange (low, high, 1.0);
    slider.setValue (value, juce::dontSendNotification);
}

/** The name shown for a file: what follows the last separator, without the extension. Either
    separator counts, so a path from any platform shows its file name. */
juce::String shownFileName (const juce::String& path)
{
    // Without a separator both searches return -1, so the name starts at index 0. Only the last
    // dot is cut: "C:\mixes\song.final.wav" shows as "song.final".
    const int slash = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    auto name = path.substring (slash + 1);
    const int dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

} // namespace

// The slider callbacks are attached after the start values are set, so building the panel doesn't
// trigger a refresh.
MatchPanel::MatchPanel (FerrinProcessor& p, FerrinScreen& s)
    : juce::Thread ("VEK-FERRIN match"),
      displayFrequencies (makeDisplayFrequencies()),
      processor (p),
      screen (s)
{
    for (auto* c : std::initializer_list<juce::Component*> { &loadFileButton, &fromInstanceButton, &learnButton,
                                                             &applyButton, &closeButton, &amountSlider, &bandsSlider })
        addAndMakeVisible (c);

    setUpSlider (amountSlider, 0.0, 100.0, 70.0);
    setUpSlider (bandsSlider, 1.0, 12.0, 6.0);
    amountSlider.onValueChange = [this] { settingsChanged(); };
    bandsSlider.onValueChange = [this] { settingsChanged(); };

    loadFileButton.onClick = [this] { chooseReferenceFile(); };
    fromInstanceButton.onClick = [this] { showInstanceMenu(); };
    learnButton.onClick = [this] { toggleLearning(); };
    applyButton.onClick = [this] { applyMatch(); };
    closeButton.onClick = [this] { closePanel(); };

    applyButton.enabled = false;

    openFileChooser = [this] (std::function<void (const juce::File&)> chosen)
    {
        // Kept in a member because the dialog is asynchronous: a local chooser would be destroyed
        // on return, while the dialog is still open.
        fileChooser = makeReferenceChooser();
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
    };
}

MatchPanel::~MatchPanel()
{
    // The read loop tests this flag before each block. The thread has to end before the members it
    // uses are destroyed, hence the wait of up to 4 s.
    cancelRequested = true;
    stopThread (4000);
}

//==============================================================================
void MatchPanel::refreshStatus()
{
    const double rate = processor.engine.getSampleRate();
    voiceCurve.clear();
    proposals.clear();
    targetCurve.clear();

    if (linkedInstanceId < 0)
    {
        // The worker replaces the spectrum and its sample rate together under this lock; reading
        // them outside it could pair one file's bins with another file's rate.
        const juce::ScopedLock sl (lock);
        referenceCurve = referenceSpectrum.empty()
                             ? std::vector<float>()
                             : smoothSpectrumOctaves (referenceSpectrum, referenceSampleRate, displayFrequencies, 1.0f / 3.0f);
    }
    else
    {
        double referenceRate = 48000.0;
        auto* linked = subscribeInstanceFeed (instanceRegistry(), linkedInstanceId, referenceRate);

        if (linked == nullptr)
        {
            // The linked instance can vanish between refreshes. Dropping the id returns the panel
            // to the file branch, so the next refresh doesn't look the instance up again.
            linkedInstanceId = -1;
            referenceName = {};
            referenceCurve.clear();
            const juce::ScopedLock sl (lock);
            statusText = "That instance was closed";
        }
        else if (linked->getLearnedFrames() < minLearnedFrames)
        {
            referenceCurve.clear();
        }
        else
        {
            referenceCurve = smoothSpectrumOctaves (linked->getLearnedSpectrum(), referenceRate, displayFrequencies, 1.0f / 3.0f);
        }
    }

    if (screen.analyser.getLearnedFrames() >= minLearnedFrames)
        voiceCurve = smoothSpectrumOctaves (screen.analyser.getLearnedSpectrum(), rate, displayFrequencies, 1.0f / 3.0f);

    if (referenceCurve.empty() || voiceCurve.empty())
        return;

    // The amount slider runs from 0 to 100 and the fitting takes 0 to 1, so the starting value of
    // 70 is passed as 0.7. The voice curve goes first and the reference second; swapping them
    // would reverse the correction.
    proposals = computeMatchBands (voiceCurve, referenceCurve, displayFrequencies, (int32_t) bandsSlider.getValue(),
                                   (float) amountSlider.getValue() / 100.0f, rate, &targetCurve);
}

void MatchPanel::showPanel()
{
    setVisible (true);
    toFront (false);
    refreshStatus();
    repaint();
}

void MatchPanel::tick()
{
    // The exchange reads and clears the flag in one step, so a finish signalled by the worker just
    // after it stays set for the next tick.
    if (statusDirty.exchange (false))
        refreshStatus();

    const bool learning = screen.analyser.learning;
    learnButton.lit = learning;
    learnButton.text = learning ? "STOP" : "LEARN";

    if (learning)
    {
        // Keeps the linked instance's feed analysed (and learning) while nobody else pulls it.
        if (linkedInstanceId >= 0)
        {
            double unusedRate = 48000.0;
            subscribeInstanceFeed (instanceRegistry(), linkedInstanceId, unusedRate);
        }

        // Each panel counts its own ticks: a shared count would let one of two learning panels
        // take every multiple of 12. The proposals follow about every 0.4 s.
        if (++learningTicks % 12 == 0)
            refreshStatus();
    }

    // Set after the refreshes above, so the button reflects the proposals of this same tick.
    applyButton.enabled = ! proposals.empty();

    learnButton.repaint();
    applyButton.repaint();
    repaint();
}

//==============================================================================
void MatchPanel::chooseReferenceFile()
{
    // The dialog answers later, when the panel may already be deleted; the safe pointer is null
    // then and the answer is dropped.
    juce::Component::SafePointer<MatchPanel> safe (this);

    if (openFileChooser)
        openFileChooser ([safe] (const juce::File& file)
                         {
                             if (auto* panel = safe.getComponent())
                                 panel->referenceFileChosen (file);
                         });
}

void MatchPanel::referenceFileChosen (const juce::File& file)
{
    // A cancelled dialog delivers an empty file, which leaves the current reference as it was. A
    // choice made during a read is ignored.
    if (file.getFullPathName().isEmpty() || reading)
        return;

    if (! file.exists() || file.isDirectory())
        return;

    // The worker clears the reading flag shortly before it returns, so the thread may still be
    // finishing here. It has to be over before referenceFile changes and startThread is called.
    stopThread (3000);

    referenceFile = file;
    linkedInstanceId = -1;
    referenceName = shownFileName (file.getFullPathName());

    {
        const juce::ScopedLock sl (lock);
        statusText = "Reading the reference...";
    }

    referenceCurve.clear();
    proposals.clear();
    // The flags are set before the thread starts. Set afterwards, they could overwrite those of a
    // very quick read: reading would stay true and the finish signal would be lost.
    cancelRequested = false;
    reading = true;
    statusDirty = false;
    startThread();
    repaint();
}

// Averages the power spectra of overlapping blocks of the file. The work sits in a lambda, so each
// early return still reaches the publishing step below, which treats an empty result as failure or
// cancellation.
void MatchPanel::run()
{
    std::vector<float> result;
    juce::String error;
    double resultRate = 44100.0;

    [&]
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (referenceFile));

        if (reader == nullptr || reader->sampleRate <= 0.0)
        {
            error = "Can't read this file";
            return;
        }

        const double rate = reader->sampleRate;
        resultRate = rate;
        // The smaller of the time limit and the file length, in samples per channel.
        const auto total = juce::jmin ((juce::int64) (rate * maxReadSeconds), reader->lengthInSamples);
        const int channels = juce::jmax ((int) reader->numChannels, 1);

        if (total < blockFrames)
        {
            error = "The file is too short or silent";
            return;
        }

        juce::AudioBuffer<float> buffer (channels, blockFrames);
        std::vector<float> window ((size_t) blockFrames);

        // Hann window: 0 at n = 0, rising to 1 at n = 4096. Blocks half a length apart have
        // weights that add up to 1, so the samples between the ends of the file count evenly.
        for (int n = 0; n < blockFrames; ++n)
            window[(size_t) n] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) n / (float) blockFrames);

        juce::dsp::FFT fft (SpectrumAnalyser::fftOrder);
        // Twice the block length, because JUCE's real transform works in place and writes
        // interleaved real and imaginary parts.
        std::vector<float> work ((size_t) blockFrames * 2);
        std::vector<double> sums ((size_t) SpectrumAnalyser::numBins, 0.0);
        int frames = 0;

        // Only whole blocks are read, so a remainder shorter than a hop at the end is left out.
        for (juce::int64 p = 0; p + blockFrames <= total; p += hopFrames)
        {
            if (cancelRequested || threadShouldExit())
                return;   // no error: "Cancelled"

            buffer.clear();
            reader->read (&buffer, 0, blockFrames, p, true, channels > 1);

            float e = 0.0f;

            for (int n = 0; n < blockFrames; ++n)
            {
                float m = 0.0f;

                for (int c = 0; c < channels; ++c)
                    m += buffer.getSample (c, n);

                m /= (float) channels;
                work[(size_t) n] = m * window[(size_t) n];
                // Energy is taken before windowing. Blocks with a mean square below 1e-7 (-70 dB)
                // are skipped, so pauses don't pull the average down: a steady 0.001 gives 1e-6
                // and counts, 0.0002 gives 4e-8 and doesn't.
                e += m * m;
            }

            // A NaN block (a broken float file) counts as silent rather than poisoning the average.
            if (! (e / (float) blockFrames >= 1e-7f) || ! std::isfinite (e))
                continue;

            // The second half still holds output from the previous transform, so it is zeroed
            // before the next one.
            std::fill (work.begin() + blockFrames, work.end(), 0.0f);
            fft.performRealOnlyForwardTransform (work.data(), true);

            for (size_t k = 0; k < sums.size(); ++k)
            {
                const float re = work[2 * k], im = work[2 * k + 1];
                // The two factors multiply to 1 / 4194304. A full-scale sine centred on a bin has
                // magnitude 2048 after the window, and 2048 squared is 4194304, so it reads 1.0,
                // which is 0 dB.
                sums[k] += (double) ((re * re + im * im) * (1.0f / 8192.0f) * (1.0f / 512.0f));
            }

            ++frames;
        }

        // Counts blocks that were loud enough, not file length. Four blocks need at least 8192 + 3
        // * 4096 = 20480 samples, so a 10000-sample file passes the earlier length test and stops
        // here.
        if (frames < 4)
        {
            error = "The file is too short or silent";
            return;
        }

        result.resize (sums.size());

        // Power is averaged first and converted to dB afterwards. The added 1e-14 keeps the
        // logarithm finite: an empty bin gives -140 dB.
        for (size_t k = 0; k < sums.size(); ++k)
            result[k] = (float) std::log10 (sums[k] / frames + 1e-14) * 10.0f;
    }();

    {
        const juce::ScopedLock sl (lock);

        if (result.empty())
        {
            // A failed or cancelled read also discards the previous file's spectrum, so no
            // proposals are made from a reference whose name is no longer shown.
            referenceSpectrum.clear();
            statusText = error.isNotEmpty() ? error : juce::String ("Cancelled");
        }
        else
        {
            referenceSpectrum = std::move (result);
            referenceSampleRate = resultRate;
            statusText = {};
        }
    }

    reading = false;
    // Raised last, once the result is stored. tick clears the flag when it sees it, so raising it
    // earlier could spend the refresh on old data.
    statusDirty = true;
}

//==============================================================================
void MatchPanel::showInstanceMenu()
{
    auto list = listOtherInstances (instanceRegistry(), processor.instanceId);

    juce::PopupMenu menu;
    menu.addSectionHeader ("OTHER VEK-FERRIN IN THIS SESSION");

    if (list.empty())
        menu.addItem (-1, "(open VEK-FERRIN on another track)", false, false);

    // Item ids start at 1 because a dismissed menu reports 0. linkInstance subtracts the 1 again,
    // so result 2 picks list[1].
    for (size_t i = 0; i < list.size(); ++i)
        menu.addItem ((int) i + 1, list[i].name, true, list[i].id == linkedInstanceId);

    juce::Component::SafePointer<MatchPanel> safe (this);

    if (showMenu)
        showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&fromInstanceButton),
                  [safe, list] (int result)
                  {
                      if (auto* panel = safe.getComponent())
                          panel->linkInstance (list, result);
                  });
}

void MatchPanel::linkInstance (const std::vector<InstanceInfo>& list, int result)
{
    if (result < 1 || result > (int) list.size())
        return;

    const auto& chosen = list[(size_t) result - 1];
    linkedInstanceId = chosen.id;
    referenceName = chosen.name;

    {
        const juce::ScopedLock sl (lock);
        referenceSpectrum.clear();
        statusText = "Press LEARN while both tracks play";
    }

    // Results of the former reference are dropped at once; new ones appear with a later refresh,
    // such as those tick makes while learning.
    referenceCurve.clear();
    proposals.clear();
    repaint();
}

// Starts or stops learning on the own analyser and, when linked, on the other instance too. The
// own analyser's state decides the direction for both, so they end up in step.
void MatchPanel::toggleLearning()
{
    auto& own = screen.analyser;
    SpectrumAnalyser* linked = nullptr;

    if (linkedInstanceId >= 0)
    {
        double unusedRate = 48000.0;
        linked = subscribeInstanceFeed (instanceRegistry(), linkedInstanceId, unusedRate);
    }

    if (own.learning)
    {
        own.learning = false;

        if (linked != nullptr)
            linked->learning = false;

        // Stopping refits straight away, so the proposals include the frames learned since the
        // last periodic refresh.
        refreshStatus();
    }
    else
    {
        // Both sides start a fresh long-term spectrum at the same moment.
        own.resetLearning();

        if (linked != nullptr)
            linked->resetLearning();
    }

    repaint();
}

void MatchPanel::applyMatch()
{
    if (proposals.empty())
        return;

    int added = 0;

    for (const auto& band : proposals)
    {
        // A negative result means the band could not be added. Bands added before it stay, so with
        // six proposals and four free places the status reports 4 bands.
        if (screen.addBand (band.type, band.frequencyHz, band.gainDb, band.q, false, 0.0f) < 0)
            break;

        ++added;
    }

    {
        const juce::ScopedLock sl (lock);
        statusText = added > 0 ? "Added " + juce::String (added) + (added == 1 ? " band" : " bands") + ". Undo with Ctrl+Z."
                               : juce::String ("No free bands left (24 max)");
    }

    repaint();
}

void MatchPanel::closePanel()
{
    setVisible (false);

    // Goes through toggleLearning rather than just clearing the flag, so a linked instance stops
    // learning as well.
    if (screen.analyser.learning)
        toggleLearning();

    if (onClose)
        onClose();
}

void MatchPanel::settingsChanged()
{
    refreshStatus();
    repaint();
}

// A stored message takes priority over the computed line until an empty text is stored, as a
// successful file read does.
juce::String MatchPanel::getStatusText() const
{
    {
        const juce::ScopedLock sl (lock);

        if (statusText.isNotEmpty())
            return statusText;
    }

    return proposals.empty() ? juce::String ("Needs a reference and your voice")
                             : juce::String ((int) proposals.size()) + " bands ready (yellow curve)";
}

//==============================================================================
void MatchPanel::resized()
{
    const int w = getWidth();
    loadFileButton.setBounds (16, 58, 104, 24);
    fromInstanceButton.setBounds (126, 58, 126, 24);
    learnButton.setBounds (16, 122, 104, 24);
    amountSlider.setBounds (90, 164, 170, 18);
    bandsSlider.setBounds (90, 186, 170, 18);
    applyButton.setBounds (16, 216, 104, 26);
    closeButton.setBounds (w - 96, 216, 80, 26);
}

void MatchPanel::paint (juce::Graphics& g)
{
    const auto& palette = vek::currentPalette();
    const bool light = vek::isLightTheme.load();
    // Two pixels less than the component leave a 1 px margin for the outline. The floor at 0
    // covers a panel that has no size yet.
    const auto W = (float) juce::jmax (getWidth() - 2, 0);
    const auto H = (float) juce::jmax (getHeight() - 2, 0);
    const auto Wi = (int) W;

    g.setColour (juce::Colour (light ? 0x14000000u : 0x66000000u));
    g.fillRoundedRectangle (1.0f, 5.0f, W, H, 12.0f);
    g.setColour (juce::Colour (light ? 0xf7ffffffu : 0xf20b0f16u));
    g.fillRoundedRectangle (1.0f, 1.0f, W, H, 12.0f);
    g.setColour (juce::Colour (0xccffd166));
    g.drawRoundedRectangle (1.0f, 1.0f, W, H, 12.0f, 1.3f);

    auto title = juce::Colour (matchCurveColour);

    if (light)
        title = title.interpolatedWith (juce::Colour (0xff000000), 0.45f);

    g.setColour (title);
    vek::drawTrackedText (g, "EQ MATCH", { 16.0f, 12.0f, 200.0f, 16.0f }, vek::kitFont (11.0f, 2), 3.0f,
                          juce::Justification::centredLeft);

    g.setColour (palette.textDim);
    g.setFont (vek::kitFont (10.5f, 0));
    g.drawText ("Make your voice sound like a reference.", juce::Rectangle<int> (120, 12, Wi - 130, 16),
                juce::Justification::centredRight, true);

    g.setColour (palette.text);
    vek::drawTrackedText (g, "1  REFERENCE", { 16.0f, 38.0f, 200.0f, 14.0f }, vek::kitFont (9.5f, 2), 2.0f,
                          juce::Justification::centredLeft);

    g.setColour (palette.textDim);
    g.setFont (vek::kitFont (10.5f, 0));
    const auto referenceLine = reading ? "Reading " + referenceName + "..."
                                       : (referenceName.isNotEmpty() ? referenceName : juce::String ("A song or another VEK-FERRIN"));
    g.drawText (referenceLine, juce::Rectangle<int> (16, 84, Wi - 30, 14), juce::Justification::centredLeft, true);

    g.setColour (palette.text);
    vek::drawTrackedText (g, "2  YOUR VOICE", { 16.0f, 104.0f, 200.0f, 14.0f }, vek::kitFont (9.5f, 2), 2.0f,
                          juce::Justification::centredLeft);

    // Counts 30 learned frames as one second and rounds down: 95 frames show as 3 s.
    const int seconds = screen.analyser.getLearnedFrames() / 30;
    const auto voiceLine = screen.analyser.learning ? "Learning... " + juce::String (seconds) + " s  (play the loudest part)"
                           : voiceCurve.empty()     ? juce::String ("Play your track and press LEARN")
                                                    : "Learned " + juce::String (seconds) + " s";
    g.setColour (palette.text);
    g.setFont (vek::kitFont (10.5f, 0));
    g.drawText (voiceLine, juce::Rectangle<int> (128, 122, Wi - 140, 24), juce::Justification::centredLeft, true);

    g.setColour (palette.textDim);
    vek::drawTrackedText (g, "AMOUNT", { 16.0f, 164.0f, 70.0f, 18.0f }, vek::kitFont (9.0f, 2), 1.6f,
                          juce::Justification::centredLeft);
    vek::drawTrackedText (g, "BANDS", { 16.0f, 186.0f, 70.0f, 18.0f }, vek::kitFont (9.0f, 2), 1.6f,
                          juce::Justification::centredLeft);

    g.setColour (palette.text);
    g.setFont (vek::kitFont (11.0f, 0));
    g.drawText (juce::String ((int) amountSlider.getValue()) + "%", juce::Rectangle<int> (264, 164, 80, 18),
                juce::Justification::centredLeft, true);
    g.drawText ("up to " + juce::String ((int) bandsSlider.getValue()), juce::Rectangle<int> (264, 186, 80, 18),
                juce::Justification::centredLeft, true);

    juce::String stored;
    {
        const juce::ScopedLock sl (lock);
        stored = statusText;
    }

    // Stored messages are drawn in the full text colour, the computed status in the dim one.
    g.setColour (stored.isNotEmpty() ? palette.text : palette.textDim);
    g.setFont (vek::kitFont (10.5f, 0));
    g.drawText (getStatusText(), juce::Rectangle<int> (126, 216, Wi - 230, 26), juce::Justification::centredLeft, true);
}

std::unique_ptr<juce::FileChooser> makeReferenceChooser()
{
    // Offered from the formats the reader registers, not from a fixed list: a build without FLAC or
    // Ogg Vorbis (the Windows one) must not offer files it then cannot read.
    juce::AudioFormatManager formats;
    registerReferenceFormats (formats);
    return std::make_unique<juce::FileChooser> ("Reference track", juce::File(), referenceFilePatterns (formats), true);
}

// Both the dialog's patterns and the worker's reader take their formats from here, so a format
// added here is offered and readable alike.
void registerReferenceFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
}

juce::String referenceFilePatterns (const juce::AudioFormatManager& formats)
{
    return formats.getWildcardForAllFormats();
}
