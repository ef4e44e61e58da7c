/*
 * Lays out and paints the plugin's interface and keeps its parts in step with the processor.
 * Button clicks, keys and band picks on the screen act on the processor and then go through
 * selectBand, which checks the band and hands it to both the screen and the band strip. Changes
 * made elsewhere, such as by the host, are picked up by polling in timerTick, so that has to be
 * called regularly. Painting has a short path for repaints that stay within the screen's area,
 * which relies on the screen and its card keeping their relative positions.
 */
#include "editor/FerrinContent.h"

#include "kit/DrawingHelpers.h"
#include "kit/Palette.h"
#include "kit/SharedGfx.h"
#include "processor/FerrinProcessor.h"
#include "processor/ParameterLayout.h"

namespace
{
constexpr int contentWidth = 1100;
constexpr int contentHeight = 700;

constexpr float footerY = 664.0f;
constexpr float footerHeight = 36.0f;
constexpr float footerInset = 26.0f;
constexpr float footerFontHeight = 10.5f;
constexpr float footerTracking = 3.5f;
constexpr float cardRadius = 14.0f;
// Tied to the screen's bounds in resized(): the card starts 11 pixels left of the screen and 10
// above it. Move one without the other and the rim and corner painting no longer matches.
const juce::Rectangle<float> screenCardArea { 21.0f, 104.0f, 1058.0f, 458.0f };
// Around the screen (32, 114, 1036 x 438) the card's opaque inside reaches 9 pixels out, and the
// screen's corners (radius 12) lie inside squares of 13.
constexpr int screenRim = 2;
constexpr int screenCornerSize = 13;

bool isBandSwitchedOn (FerrinProcessor& processor, int band)
{
    // The range is checked first so that no parameter id is built for a band that does not exist.
    // Switches are stored as floats, hence the 0.5 threshold.
    if (band < 0 || band >= numParameterBands)
        return false;
    const auto* on = processor.parameters.getRawParameterValue (bandParameterId (band, "on"));
    return on != nullptr && on->load() >= 0.5f;
}
} // namespace

FerrinContent::FerrinContent (FerrinProcessor& p, std::function<void()> onThemeChanged)
    : processor (p),
      header ("VEK-FERRIN", "ZUZARODEV URARI VI"),
      screen (p),
      bandPanel (p, &screen),
      phaseSelector (p.parameters, "phase", { "ZERO LATENCY", "LINEAR PHASE" })
{
    // Later children lie in front. The history, A/B and copy buttons sit inside the header's
    // 92-pixel strip, so they must be added after the header to be seen and clicked.
    for (auto* child : std::initializer_list<juce::Component*> { &header, &screen, &bandPanel, &undoButton,
                                                                 &redoButton, &slotAButton, &slotBButton,
                                                                 &copyButton, &phaseSelector })
        addAndMakeVisible (child);

    header.themeToggle.onChange = std::move (onThemeChanged);
    header.presetBox.setName (processor.presetManager.getCurrentPresetName());

    // The preset menu may answer after this content is gone.
    juce::Component::SafePointer<FerrinContent> safeThis (this);
    // The click itself can use `this`, because the button is part of this content. Only the inner
    // callback can outlive it and so holds nothing but the safe pointer. showMenu is read at click
    // time, so a replacement set after construction is used.
    header.presetBox.onClick = [this, safeThis]
    {
        processor.presetManager.showPresetMenu (&header.presetBox, [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->refreshPresetName();
        }, showMenu);
    };
    header.prevButton.onClick = [this]
    {
        processor.presetManager.stepPreset (-1);
        refreshPresetName();
    };
    header.nextButton.onClick = [this]
    {
        processor.presetManager.stepPreset (1);
        refreshPresetName();
    };
    header.settingsButton.onClick = [this] { showSettingsMenu(); };

    screen.onBandSelected = [this] (int band) { selectBand (band); };

    // Every pixel is painted: by the content or, where the content leaves it out, by the screen.
    setOpaque (true);

    // The card beneath the screen's corners goes into the screen's cached panel, which then covers
    // every pixel and is copied without blending.
    screen.paintBackdrop = [this] (juce::Graphics& g)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The screen paints in its own coordinates. Shifting the origin by (-32, -114) puts the
        // card's corner (21, 104) at (-11, -10), so it lines up with the card painted by the
        // content.
        g.setOrigin (-screen.getPosition());
        vek::drawCard (g, screenCardArea, cardRadius);
    };

    undoButton.onClick = [this]
    {
        processor.undo();
        // Undo may have switched the selected band off or changed its settings. Selecting it again
        // either clears the selection or hands the band to the strip anew.
        selectBand (selectedBand);
        refreshHistoryButtons();
    };
    redoButton.onClick = [this]
    {
        processor.redo();
        selectBand (selectedBand);
        refreshHistoryButtons();
    };
    slotAButton.onClick = [this]
    {
        // The processor only offers a toggle, so a click on the slot already in use must not reach
        // it, or it would switch away to the other one.
        if (processor.getActiveCompareSlot() != 0)
        {
            processor.toggleCompareSlot();
            selectBand (selectedBand);
        }
        refreshHistoryButtons();
    };
    slotBButton.onClick = [this]
    {
        if (processor.getActiveCompareSlot() != 1)
        {
            processor.toggleCompareSlot();
            selectBand (selectedBand);
        }
        refreshHistoryButtons();
    };
    copyButton.onClick = [this]
    {
        processor.copyToOtherCompareSlot();
        refreshHistoryButtons();
    };

    openRenameDialog = [this] (const juce::String& currentName, std::function<void (int, const juce::String&)> done)
    {
        openRenameAlert (this, currentName, std::move (done));
    };

    setWantsKeyboardFocus (true);
    selectBand (-1);
    // Triggers resized(), which places the children.
    setSize (contentWidth, contentHeight);
    refreshHistoryButtons();
}

FerrinContent::~FerrinContent() = default;

//==============================================================================
void FerrinContent::paint (juce::Graphics& g)
{
    const auto& palette = vek::currentPalette();
    const auto& accents = vek::accentColours();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto light = vek::isLightTheme.load();

    if (paintOnlyWhatShowsAroundTheScreen (g))
        return;

    g.fillAll (palette.background);

    // The cast selects the withAlpha overload that takes 0..255; a float would be read as 0..1. 41
    // is about 16% opacity, 33 about 13%.
    const auto firstGlow = accents.first.withAlpha ((juce::uint8) (light ? 41 : 33));
    // A radial gradient: the first point is the centre and the distance to the second is the
    // radius. At 1100 wide the centre is (132, 0) and the radius about 710. It ends in the same
    // colour at alpha 0, so the glow fades without shifting in hue.
    g.setGradientFill (juce::ColourGradient (firstGlow, 0.12f * w, 0.0f, firstGlow.withAlpha ((juce::uint8) 0),
                                             0.12f * w + 700.0f, 120.0f, true));
    g.fillAll();

    const auto secondGlow = accents.second.withAlpha ((juce::uint8) 41);
    g.setGradientFill (juce::ColourGradient (secondGlow, 0.92f * w, h, secondGlow.withAlpha ((juce::uint8) 0),
                                             0.92f * w + 800.0f, h - 120.0f, true));
    g.fillAll();

    vek::drawCard (g, screenCardArea, cardRadius);
    // The same rectangle as the band strip's bounds in resized(); the two must change together.
    vek::drawCard (g, { 21.0f, 570.0f, 1058.0f, 88.0f }, cardRadius);

    g.setColour (palette.border);
    g.fillRect (juce::Rectangle<float> (0.0f, footerY, w, 1.0f));

    g.setColour (palette.textDim);
    const auto font = vek::kitFont (footerFontHeight, 0);
    // Both texts share this rectangle, one aligned left and one right. The jmax keeps its width
    // from going negative below 52 pixels.
    const juce::Rectangle<float> footer (footerInset, footerY, juce::jmax (w - 2.0f * footerInset, 0.0f), footerHeight);
    vek::drawTrackedText (g, "SHAPE EVERY FREQUENCY.", footer, font, footerTracking, juce::Justification::centredLeft);
    vek::drawTrackedText (g, "VEK-FERRIN   v2.0.0", footer, font, footerTracking, juce::Justification::centredRight);
}

bool FerrinContent::paintOnlyWhatShowsAroundTheScreen (juce::Graphics& g) const
{
    // While the spectra move the screen alone is repainted at every tick. Of the content only the
    // screen card shows there: through the screen's rounded corners and in a rim around it (which a
    // scaled window's whole-pixel repaint area may reach). The card is opaque in both places, so
    // the background and glows beneath it would be painted for nothing.
    const auto screenArea = screen.getBounds();
    const auto rim = screenArea.expanded (screenRim);
    // The clip bounds enclose the whole area to repaint. If they reach past (30, 112, 1040 x 442),
    // something other than the card may show, and paint() has to do the full job.
    if (! rim.contains (g.getClipBounds()))
        return false;

    juce::RectangleList<int> visible (rim);
    // The first strip drops the screen's middle columns over its full height, the second its
    // middle rows over its full width. What remains is the 2-pixel rim and four corner squares of
    // 13 x 13.
    visible.subtract (screenArea.reduced (screenCornerSize, 0));
    visible.subtract (screenArea.reduced (0, screenCornerSize));

    juce::Graphics::ScopedSaveState state (g);
    // False when nothing of the rim or corners needs repainting. The answer below is still true,
    // since the screen itself covers those pixels.
    if (g.reduceClipRegion (visible))
        vek::drawCard (g, screenCardArea, cardRadius);
    return true;
}

void FerrinContent::resized()
{
    header.setBounds (0, 0, getWidth(), 92);
    undoButton.setBounds (130, 29, 34, 34);
    redoButton.setBounds (168, 29, 34, 34);
    slotAButton.setBounds (214, 29, 30, 34);
    slotBButton.setBounds (246, 29, 30, 34);
    copyButton.setBounds (280, 29, 34, 34);
    screen.setBounds (32, 114, 1036, 438);
    bandPanel.setBounds (21, 570, 1058, 88);
    phaseSelector.setBounds (556, 669, 262, 26);
}

bool FerrinContent::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        // Without a selection the key is the host's.
        if (selectedBand < 0)
            return false;
        // The selection is not cleared here; once the band's "on" parameter is off, timerTick()
        // clears it at the latest.
        screen.removeBand (selectedBand);
        return true;
    }

    if (! mods.isCtrlDown())
        return false;

    const bool isZ = (code == 'Z' || code == 'z');
    const bool isY = (code == 'Y' || code == 'y');
    if (! isZ && ! isY)
        return false;

    // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y, with or without Shift, redo. The key counts as used
    // even when there is nothing to undo or redo.
    if (isZ && ! mods.isShiftDown())
        processor.undo();
    else
        processor.redo();

    selectBand (selectedBand);
    refreshHistoryButtons();
    return true;
}

//==============================================================================
void FerrinContent::timerTick()
{
    screen.updateAnalysis();

    // A band can be switched off without passing through selectBand, for instance by host
    // automation; the strip must not go on editing it.
    if (selectedBand >= 0 && ! isBandSwitchedOn (processor, selectedBand))
        selectBand (-1);

    const auto count = processor.countActiveBands();
    // activeBandCount starts at -1, so the first tick repaints the strip.
    if (count != activeBandCount)
    {
        activeBandCount = count;
        bandPanel.repaint();
    }

    bandPanel.refresh();
    refreshHistoryButtons();
}

void FerrinContent::selectBand (int band)
{
    // A band that is off or past the last index becomes -1, so callers may pass a selection that
    // has gone stale.
    if (band >= 0 && ! isBandSwitchedOn (processor, band))
        band = -1;

    selectedBand = band;
    // Written straight to the field, so onBandSelected is not called back from here.
    screen.selectedBand = band;
    bandPanel.setBand (band);
    screen.repaint();
}

void FerrinContent::refreshHistoryButtons()
{
    // Polled every tick: a button is repainted only when its state changed.
    const auto update = [] (ActionButton& button, bool& state, bool value)
    {
        if (state != value)
        {
            state = value;
            button.repaint();
        }
    };
    const auto slot = processor.getActiveCompareSlot();
    update (undoButton, undoButton.enabled, processor.canUndo());
    update (redoButton, redoButton.enabled, processor.canRedo());
    update (slotAButton, slotAButton.lit, slot == 0);
    update (slotBButton, slotBButton.lit, slot == 1);
}

// Called after a preset was chosen or stepped to. Unlike undo, it drops the selection even if the
// same band is still on.
void FerrinContent::refreshPresetName()
{
    header.presetBox.setName (processor.presetManager.getCurrentPresetName());
    selectBand (-1);
}
