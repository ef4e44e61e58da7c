#pragma once

#include "editor/ActionButton.h"
#include "editor/BandPanel.h"
#include "editor/FerrinScreen.h"
#include "editor/MenuOpener.h"
#include "kit/Header.h"
#include "kit/Segmented.h"

#include <functional>

class FerrinProcessor;

/** The whole interface in its 1100 x 700 design space: header, screen, band strip, history and
    A/B buttons and the phase selector. The editor frame scales it as a whole. */
class FerrinContent : public juce::Component
{
public:
    FerrinContent (FerrinProcessor& processor, std::function<void()> onThemeChanged);
    ~FerrinContent() override;

    void paint (juce::Graphics& g) override;
    /** A repaint within the screen's area paints only the card where it shows; true when done. */
    bool paintOnlyWhatShowsAroundTheScreen (juce::Graphics& g) const;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void timerTick();
    void selectBand (int band);
    void refreshHistoryButtons();
    void refreshPresetName();

    void showSettingsMenu();
    void handleSettingsMenuResult (int id);
    void showRenameDialog();
    void renameDialogFinished (int result, const juce::String& enteredName);

    /** The settings menu as it would be shown now (rebuilt on every click). */
    juce::PopupMenu buildSettingsMenu() const;

    /** Opens the settings menu; tests replace it to answer without a window. */
    MenuOpener showMenu = asyncMenuOpener();
    /** Opens the rename dialog with the current name and calls back with (result, text); the
        default is the real asynchronous AlertWindow. Tests replace it. */
    std::function<void (const juce::String& currentName, std::function<void (int, const juce::String&)> done)> openRenameDialog;
    /** Opens the maker's web site; tests replace it. */
    std::function<void (const juce::URL&)> openWebSite = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    FerrinProcessor& processor;
    vek::vek_default::Header header;
    FerrinScreen screen;
    BandPanel bandPanel;
    ActionButton undoButton { {}, ActionButton::undoKind };
    ActionButton redoButton { {}, ActionButton::redoKind };
    ActionButton slotAButton { "A", ActionButton::textKind };
    ActionButton slotBButton { "B", ActionButton::textKind };
    ActionButton copyButton { {}, ActionButton::copyKind };
    vek::vek_default::Segmented phaseSelector;
    int32_t selectedBand = -1;
    int32_t activeBandCount = -1;

private:
    /** The real rename dialog: an asynchronous AlertWindow that deletes itself when dismissed. */
    static void openRenameAlert (juce::Component* associated, const juce::String& currentName,
                                 std::function<void (int, const juce::String&)> done);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrinContent)
};

/** The maker's web site as the settings menu names and opens it. */
juce::String makerWebSiteLabel();
juce::URL makerWebSiteAddress();

/** The latency in ms that linear-phase resolution index 0..3 costs at a sample rate. */
int linearPhaseLatencyMs (int resolution, double sampleRate);
