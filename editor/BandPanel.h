#pragma once

#include "editor/ActionButton.h"
#include "editor/MenuChip.h"
#include "editor/MenuOpener.h"
#include "editor/MiniKnob.h"
#include "editor/SmallToggle.h"

#include <memory>

class FerrinProcessor;
class FerrinScreen;

/** The strip under the screen that edits the selected band, with the global OUTPUT and SCALE
    knobs always at its right end. Every control is bound to a parameter by id. */
class BandPanel : public juce::Component
{
public:
    BandPanel (FerrinProcessor& processor, FerrinScreen* screen);
    ~BandPanel() override;

    void setBand (int newBand);
    void rebuild();
    void refresh();
    void stepBand (int delta);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void showTypeMenu();
    void showSlopeMenu();
    void showStereoMenu();
    void applyTypeChoice (int result, int forBand);
    void applySlopeChoice (int result, int forBand);
    void applyStereoChoice (int result, int forBand);
    void onDynamicToggled (bool nowOn);
    void onSoloToggled (bool nowOn);
    static void setControlState (juce::Component* control, bool visible, bool enabled);

    /** Opens the chip menus; tests replace it to answer without a window. */
    MenuOpener showMenu = asyncMenuOpener();

    int32_t band = -1;
    FerrinProcessor* processor;
    FerrinScreen* screen;

    ActionButton prevButton { "<", ActionButton::textKind };
    ActionButton nextButton { ">", ActionButton::textKind };
    ActionButton deleteButton { "DELETE", ActionButton::textKind };
    MenuChip typeChip;
    MenuChip slopeChip;
    MenuChip stereoChip;

    std::unique_ptr<MiniKnob> freqKnob, gainKnob, qKnob, thresholdKnob, rangeKnob, attackKnob, releaseKnob;
    std::unique_ptr<SmallToggle> dynamicToggle, autoToggle, sidechainToggle, soloToggle, bypassToggle;

    MiniKnob outputKnob;
    MiniKnob scaleKnob;

private:
    bool shownBandOn = false;

    /** Shows a chip's menu; the answer goes to `apply` with the band the menu was opened for. */
    void showChipMenu (const juce::PopupMenu& menu, MenuChip& chip, void (BandPanel::*apply) (int result, int forBand));

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
