#pragma once

#include "editor/ActionButton.h"
#include "editor/InstanceFeeds.h"
#include "editor/MatchFitting.h"
#include "editor/MenuOpener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class AudioFormatManager;
}

class FerrinProcessor;
class FerrinScreen;

/** The EQ MATCH overlay of the screen: a reference (a file read by the panel's own thread, or
    another instance's learned spectrum), the own voice learned while it plays, and band
    proposals that APPLY adds as new bands. */
class MatchPanel : public juce::Component, public juce::Thread
{
public:
    MatchPanel (FerrinProcessor& processor, FerrinScreen& screen);
    ~MatchPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void run() override;

    void showPanel();
    void refreshStatus();
    void tick();

    void chooseReferenceFile();
    void referenceFileChosen (const juce::File& file);
    void showInstanceMenu();
    void linkInstance (const std::vector<InstanceInfo>& list, int result);
    void toggleLearning();
    void applyMatch();
    void closePanel();
    void settingsChanged();

    /** The status line as painted (the stored text, or the computed status when it is empty). */
    juce::String getStatusText() const;

    /** Opens the FROM INSTANCE menu; tests replace it to answer without a window. */
    MenuOpener showMenu = asyncMenuOpener();
    /** Opens the LOAD FILE dialog and calls back with the chosen file (an empty one when cancelled);
        tests replace it. */
    std::function<void (std::function<void (const juce::File&)> chosen)> openFileChooser;

    std::function<void()> onClose;
    std::vector<float> displayFrequencies;
    std::vector<float> referenceCurve;
    std::vector<float> voiceCurve;
    std::vector<float> targetCurve;
    std::vector<MatchBand> proposals;
    FerrinProcessor& processor;
    FerrinScreen& screen;
    ActionButton loadFileButton { "LOAD FILE", ActionButton::textKind };
    ActionButton fromInstanceButton { "FROM INSTANCE", ActionButton::textKind };
    ActionButton learnButton { "LEARN", ActionButton::textKind };
    ActionButton applyButton { "APPLY", ActionButton::textKind };
    ActionButton closeButton { "CLOSE", ActionButton::textKind };
    juce::Slider amountSlider;
    juce::Slider bandsSlider;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File referenceFile;
    std::vector<float> referenceSpectrum;
    double referenceSampleRate = 44100.0;
    juce::String referenceName;
    juce::String statusText;
    int32_t linkedInstanceId = -1;
    int32_t learningTicks = 0;   // ticks while learning; a refresh on every twelfth
    std::atomic<bool> reading { false };
    std::atomic<bool> statusDirty { false };
    std::atomic<bool> cancelRequested { false };
    juce::CriticalSection lock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatchPanel)
};

/** The LOAD FILE dialog: "Reference track", the audio patterns, the system's native dialog. */
std::unique_ptr<juce::FileChooser> makeReferenceChooser();

/** The audio formats the reference reader reads in this build. */
void registerReferenceFormats (juce::AudioFormatManager& formats);

/** The dialog's patterns for these formats: one "*.ext" per file extension they read, ";"-separated. */
juce::String referenceFilePatterns (const juce::AudioFormatManager& formats);
