/*
 * Builds the settings menu, carries out the chosen item and runs the rename dialog. Choices travel
 * as item ids: buildSettingsMenu encodes each one as an offset plus a value, and
 * handleSettingsMenuResult decodes it with the same constants, so both must change together. Menu
 * and dialog answer later through callbacks, which hold a safe pointer because the content may be
 * gone by then.
 */
#include "editor/FerrinContent.h"

#include "processor/FerrinProcessor.h"
#include "processor/InstanceNames.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetManager.h"

namespace
{
namespace item
{
// Ids must be unique and not 0, which JUCE returns for a dismissed menu. In use are 1, 2, 5,
// 10..12, 26, 32, 38 and 50..53.
constexpr int resetBands = 1;
constexpr int rename = 2;
constexpr int webSite = 5;
constexpr int firstSpeed = 10;   // 10 Slow, 11 Medium, 12 Fast
constexpr int rangeOffset = 20;  // 20 + range in dB
constexpr int firstResolution = 50; // 50 Low .. 53 Max
} // namespace item

// handleSettingsMenuResult tests for these three values one by one, so a new range has to be added
// there too. A range of 30 would get id 50, which already belongs to "Low".
constexpr int displayRanges[] = { 6, 12, 18 };
constexpr const char* speedNames[] = { "Slow", "Medium", "Fast" };
constexpr const char* resolutionNames[] = { "Low", "Medium", "High", "Max" };

constexpr double unpreparedSampleRate = 48000.0;
constexpr int maximumKernelLength = 16384;

int currentResolutionIndex (const FerrinProcessor& processor)
{
    const auto* raw = processor.parameters.getRawParameterValue ("lpres");
    return raw != nullptr ? juce::roundToInt (raw->load()) : 0;
}
} // namespace

juce::String makerWebSiteLabel()
{
    return "ODRIK web site";
}

juce::URL makerWebSiteAddress()
{
    return juce::URL ("https://odrik.example/");
}

// Half the kernel plus 256 samples, in milliseconds. Index 0 at 48 kHz: 2048 samples, (1024 + 256)
// * 1000 / 48000 = 26.7, shown as 27. Index 3 at 96 kHz: 16384 * 2 is capped at 16384, (8192 +
// 256) * 1000 / 96000 = 88.
int linearPhaseLatencyMs (int resolution, double sampleRate)
{
    // The same kernel length the processor reports latency for.
    if (! (sampleRate > 0.0))
        sampleRate = unpreparedSampleRate;

    // The limit keeps the shift within 0..3, so the base is 2048, 4096, 8192 or 16384 whatever
    // index comes in.
    const int base = 2048 << juce::jlimit (0, 3, resolution);
    // Longer kernels at higher rates keep their duration roughly the same, until the cap: at 96
    // kHz indexes 2 and 3 both reach 16384 and show the same latency.
    const int factor = sampleRate > 100000.0 ? 4 : (sampleRate > 50000.0 ? 2 : 1);
    const int kernelLength = juce::jmin (base * factor, maximumKernelLength);
    return juce::roundToInt ((kernelLength / 2 + 256) * 1000.0 / sampleRate);
}

//==============================================================================
juce::PopupMenu FerrinContent::buildSettingsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (item::resetBands, "Reset all bands (flat)");
    menu.addItem (item::rename, "Rename this instance...  (" + processor.getInstanceDisplayName() + ")");
    menu.addSeparator();

    juce::PopupMenu speedMenu;
    for (int i = 0; i < 3; ++i)
        speedMenu.addItem (item::firstSpeed + i, speedNames[i], true, screen.analyser.speed == i);
    menu.addSubMenu ("Analyzer speed", speedMenu);

    juce::PopupMenu rangeMenu;
    // A juce::String built from a plain char pointer expects ASCII, so these UTF-8 bytes need the
    // explicit pointer type.
    const juce::String plusMinus (juce::CharPointer_UTF8 ("\xc2\xb1"));
    for (auto range : displayRanges)
        rangeMenu.addItem (item::rangeOffset + range, plusMinus + juce::String (range) + " dB", true,
                           screen.displayRange == range);
    menu.addSubMenu ("Display range", rangeMenu);

    juce::PopupMenu resolutionMenu;
    // Not above zero until the engine has a rate; linearPhaseLatencyMs then works with 48 kHz.
    const auto sampleRate = processor.engine.getSampleRate();
    const auto current = currentResolutionIndex (processor);
    for (int i = 0; i < 4; ++i)
        resolutionMenu.addItem (item::firstResolution + i,
                                juce::String (resolutionNames[i]) + "   (" + juce::String (linearPhaseLatencyMs (i, sampleRate))
                                    + " ms latency)",
                                true, current == i);
    menu.addSubMenu ("Linear phase resolution", resolutionMenu);

    menu.addSeparator();
    menu.addItem (item::webSite, makerWebSiteLabel());
    return menu;
}

void FerrinContent::showSettingsMenu()
{
    juce::Component::SafePointer<FerrinContent> safeThis (this);
    showMenu (buildSettingsMenu(), juce::PopupMenu::Options().withTargetComponent (&header.settingsButton),
              [safeThis] (int id)
              {
                  if (safeThis != nullptr && id != 0)
                      safeThis->handleSettingsMenuResult (id);
              });
}

// An id that matches no branch is ignored.
void FerrinContent::handleSettingsMenuResult (int id)
{
    if (id == item::resetBands)
    {
        // Only "on" goes: a band switched on again comes back as it was. The gestures follow each
        // other closely, so the processor records them as one undo step.
        for (int band = 0; band < numParameterBands; ++band)
        {
            if (auto* on = processor.parameters.getParameter (bandParameterId (band, "on")))
            {
                on->beginChangeGesture();
                // Takes the normalised value, where 0 is off.
                on->setValueNotifyingHost (0.0f);
                on->endChangeGesture();
            }
        }
        selectBand (-1);
    }
    else if (id == item::rename)
    {
        showRenameDialog();
    }
    else if (id >= item::firstSpeed && id < item::firstSpeed + 3)
    {
        // Speed and display range are set directly on the screen, not through a parameter as the
        // resolution is.
        screen.analyser.speed = id - item::firstSpeed;
    }
    else if (id == item::rangeOffset + 6 || id == item::rangeOffset + 12 || id == item::rangeOffset + 18)
    {
        screen.displayRange = id - item::rangeOffset;
        screen.repaint();
    }
    else if (id >= item::firstResolution && id < item::firstResolution + 4)
    {
        if (auto* resolution = processor.parameters.getParameter ("lpres"))
            setParameterNotifyingHost (*resolution, (float) (id - item::firstResolution));
    }
    else if (id == item::webSite)
    {
        if (openWebSite)
            openWebSite (makerWebSiteAddress());
    }
}

//==============================================================================
void FerrinContent::showRenameDialog()
{
    // Calling an empty std::function would throw.
    if (! openRenameDialog)
        return;

    juce::Component::SafePointer<FerrinContent> safeThis (this);
    // Starts from the stored name, not the display name; otherwise pressing OK unchanged could
    // store the track name as the instance's own.
    openRenameDialog (processor.getInstanceName(), [safeThis] (int result, const juce::String& enteredName)
    {
        if (safeThis != nullptr)
            safeThis->renameDialogFinished (result, enteredName);
    });
}

void FerrinContent::renameDialogFinished (int result, const juce::String& enteredName)
{
    // 1 is the OK button's result in openRenameAlert; CANCEL gives 0 and leaves the name alone.
    if (result != 1)
        return;

    // An empty name is kept as empty: the display name then falls back to the track name.
    processor.setInstanceName (cleanInstanceName (enteredName));
}

void FerrinContent::openRenameAlert (juce::Component* associated, const juce::String& currentName,
                                     std::function<void (int, const juce::String&)> done)
{
    // Not deleted here: the final `true` passed to enterModalState makes JUCE delete the window
    // once it is dismissed.
    auto* window = new juce::AlertWindow ("Rename", "Name shown in COMPARE and EQ MATCH on other tracks:",
                                          juce::MessageBoxIconType::NoIcon, associated);
    window->addTextEditor ("name", currentName, {});
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The manager calls back before it deletes the window, so its text is still there.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safeWindow, done = std::move (done)] (int result)
                             {
                                 // If the window is gone after all, the callback still runs, with
                                 // an empty text.
                                 const auto text = safeWindow != nullptr ? safeWindow->getTextEditorContents ("name")
                                                                         : juce::String();
                                 done (result, text);
                             }),
                             true);
}
