/*
 * Connects the editor's pill buttons to what they switch. Auto gain lives in a processor
 * parameter, while the other pills act on state of the screen or the match panel. Compare opens a
 * menu whose answer arrives in a callback and ends in compareMenuResult. wirePills hooks the
 * panel's onClose only if matchPanel already exists, so the panel has to be created first.
 */
#include "editor/FerrinScreen.h"
#include "editor/MatchPanel.h"
#include "processor/FerrinProcessor.h"

void FerrinScreen::wirePills()
{
    // The pill shows the parameter, whoever changed it; a click only asks for the opposite.
    if (auto* autoGain = processor.parameters.getParameter ("autogain"))
    {
        autoGainAttachment = std::make_unique<juce::ParameterAttachment> (*autoGain, [this] (float value)
        {
            autoGainPill.isOn = value > 0.5f;
            autoGainPill.repaint();
        });
        // The attachment otherwise reports only changes, so without this call the pill would not
        // show the value the parameter already has.
        autoGainAttachment->sendInitialUpdate();
    }

    autoGainPill.onClick = [this]
    {
        // isOn is left alone here, because the attachment's callback updates it once the parameter
        // has changed.
        if (autoGainAttachment != nullptr)
            autoGainAttachment->setValueAsCompleteGesture (autoGainPill.isOn ? 0.0f : 1.0f);
    };

    resonancePill.onClick = [this]
    {
        resonanceFinderOn = ! resonanceFinderOn;
        resonancePill.isOn = resonanceFinderOn;
        resonancePill.repaint();

        if (! resonanceFinderOn)
            resonances.clear();

        repaint();
    };

    grabPill.onClick = [this]
    {
        grabOn = ! grabOn;
        grabPill.isOn = grabOn;
        grabPill.repaint();

        // Switching off releases the frozen analyser and drops the points; switching on freezes
        // nothing by itself.
        if (! grabOn)
        {
            analyser.frozen = false;
            grabFrozen = false;
            grabPoints.clear();
        }

        repaint();
    };

    comparePill.onClick = [this] { showCompareMenu(); };

    matchPill.onClick = [this]
    {
        if (matchPanel == nullptr)
            return;

        // The panel's own visibility decides, not the pill's isOn, which merely follows it.
        if (matchPanel->isVisible())
        {
            matchPanel->setVisible (false);
            matchPill.isOn = false;
        }
        else
        {
            matchPanel->setVisible (true);
            matchPanel->toFront (false);
            matchPanel->refreshStatus();
            matchPanel->repaint();
            matchPill.isOn = true;
        }

        matchPill.repaint();
        repaint();
    };

    if (matchPanel != nullptr)
        matchPanel->onClose = [this]
        {
            matchPill.isOn = false;
            matchPill.repaint();
            repaint();
        };
}

void FerrinScreen::showCompareMenu()
{
    auto list = listOtherInstances (instanceRegistry(), processor.instanceId);

    juce::PopupMenu menu;
    menu.addSectionHeader ("COMPARE WITH (VOICE VS BEAT)");
    menu.addItem (1000, "Off", true, compareInstanceId < 0);

    if (list.empty())
        menu.addItem (-1, "(open VEK-FERRIN on the beat or another track)", false, false);

    // Ids start at 1 because the menu reports 0 when it is dismissed: the third instance gets id 3
    // and is read back as list[2].
    for (size_t i = 0; i < list.size(); ++i)
        menu.addItem ((int) i + 1, list[i].name, true, list[i].id == compareInstanceId);

    // The callback keeps its own copy of the list: instances that come or go meanwhile must not
    // shift what an item id means.
    juce::Component::SafePointer<FerrinScreen> safe (this);

    if (showMenu)
        showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&comparePill),
                  [safe, list] (int result)
                  {
                      // The screen may be destroyed while the menu is open; the safe pointer is
                      // then null and the answer is dropped.
                      if (auto* screen = safe.getComponent())
                          screen->compareMenuResult (list, result);
                  });
}

void FerrinScreen::compareMenuResult (const std::vector<InstanceInfo>& list, int result)
{
    if (result == 0)
        return;

    if (result == 1000)
        compareInstanceId = -1;
    else if (result > 0 && result <= (int) list.size())
        compareInstanceId = list[(size_t) result - 1].id;
    else
        return;

    // Spectrum and clashes belong to the previous choice and must not be shown against the new
    // one.
    compareSpectrum.clear();
    clashRanges.clear();
    updateCompareLabel();
}
