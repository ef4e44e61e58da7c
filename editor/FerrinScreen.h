#pragma once

#include "editor/InstanceFeeds.h"
#include "editor/MenuOpener.h"
#include "editor/PillButton.h"
#include "editor/SpectrumAnalyser.h"
#include "engine/EngineSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class FerrinProcessor;
class MatchPanel;

/** Colours the screen shares with the EQ MATCH panel. */
inline constexpr juce::uint32 matchCurveColour = 0xffffd166;
inline constexpr juce::uint32 clashColour = 0xffff4f6e;
inline constexpr juce::uint32 compareColour = 0xffffa23d;

/** One band's drawn curve, kept until the band, the width, the rate or its drawn gain change. */
struct BandView
{
    ferrin::BandSettings settings;
    float drawnGainDb = 0.0f;
    double sampleRate = 0.0;
    int32_t pointCount = 0;
    bool valid = false;
    std::vector<float> curveDb;
};

/** The display in the middle of the editor: live spectra, the EQ curve with one handle per band
    that is on, the analysis overlays (compare, clash ranges, resonances, GRAB points, match
    curves), the toolbar pills and the EQ MATCH panel. Band parameters are never held here: every
    read goes to the processor's parameter tree by id. Message thread only. */
class FerrinScreen : public juce::Component
{
public:
    explicit FerrinScreen (FerrinProcessor& processor);
    ~FerrinScreen() override;

    // Mouse gestures.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // Geometry: one mapping used by painting and every mouse rule.
    ferrin::BandSettings getBandView (int band) const;
    bool isBandOn (int band) const;
    float frequencyToX (float hz) const;
    float xToFrequency (float x) const;
    float gainToY (float db) const;
    float yToGain (float y) const;
    float levelToY (float db) const;
    float handleX (int band) const;
    float handleY (int band) const;
    float dynamicsHandleY (int band) const;
    int hitTestBand (juce::Point<float> p) const;
    int hitTestDynamicsHandle (juce::Point<float> p) const;

    /** Raw (plain) value of a parameter by id; 0 when there is none. */
    float rawValue (const juce::String& parameterId) const;
    /** Raw value of band parameter `suffix` of band index b. */
    float bandValue (int band, const char* suffix) const;

    //==============================================================================
    // Painting helpers.
    const std::vector<float>& getBandCurve (int band);
    float drawnGain (int band) const;
    juce::Path makeSpectrumPath (const std::vector<float>& spectrum, bool closeToBottom) const;
    void drawLegendItem (juce::Graphics& g, const juce::String& caption, int kind, float& legendX) const;
    void drawBandInfo (juce::Graphics& g, int band);
    void drawCursorReadout (juce::Graphics& g);

    //==============================================================================
    // Band editing: every band edit of the editor goes through these four.
    int addBand (int type, float frequencyHz, float gainDb, float q, bool dynamic, float rangeDb);
    void removeBand (int band);
    void setBandEditing (int band, bool begin);
    void setBandParameter (const juce::String& parameterId, float value);

    //==============================================================================
    // Gestures and menus.
    void updateHover (juce::Point<float> p);
    void showBandMenu (int band);
    void bandMenuResult (int band, int itemId);
    void showCompareMenu();
    void compareMenuResult (const std::vector<InstanceInfo>& list, int result);
    /** Sets the pills' click handlers and the AUTO GAIN attachment (constructor only). */
    void wirePills();

    /** Opens the band and COMPARE menus; tests replace it to answer without a window. */
    MenuOpener showMenu = asyncMenuOpener();

    //==============================================================================
    // Analysis, once per editor tick.
    void updateAnalysis();
    void updateCompareLabel();
    std::vector<std::pair<float, float>> findClashRanges() const;
    std::vector<float> findResonances() const;

    //==============================================================================
    std::function<void (int)> onBandSelected;
    int32_t selectedBand = -1;

    PillButton autoGainPill;
    PillButton resonancePill;
    PillButton grabPill;
    PillButton comparePill;
    PillButton matchPill;

    std::unique_ptr<MatchPanel> matchPanel;

    int32_t displayRange = 12;
    SpectrumAnalyser analyser;
    int32_t compareInstanceId = -1;
    std::array<BandView, 24> bandViews;
    FerrinProcessor& processor;

    std::vector<float> inputSpectrum;
    std::vector<float> outputSpectrum;
    std::vector<float> compareSpectrum;
    std::vector<float> frozenSpectrum;
    std::vector<float> longTermPower;
    std::vector<int> grabPoints;

    int32_t hoveredBand = -1;
    int32_t hoveredDynamicsHandle = -1;
    int32_t dragBand = -1;
    int32_t dynamicsDragBand = -1;
    int32_t hoveredGrabPoint = -1;
    int32_t hoveredResonance = -1;
    int32_t hoveredClash = -1;
    float dragOffsetX = 0.0f;
    float dragOffsetY = 0.0f;
    float dragStartQ = 1.0f;
    float dragStartY = 0.0f;
    float dragStartX = 0.0f;
    float dragStartFrequency = 1000.0f;
    float dragStartGain = 0.0f;
    bool qDragMode = false;
    bool grabOn = false;
    bool grabFrozen = false;
    bool resonanceFinderOn = false;
    bool mouseInside = false;
    juce::Point<float> lastMousePosition;

    std::vector<float> resonances;
    std::vector<std::pair<float, float>> clashRanges;
    int32_t analysisTick = 0;     // COMPARE's count (clash search every third)
    int32_t resonanceTick = 0;    // the finder's own count (search every tenth)

    std::unique_ptr<juce::ParameterAttachment> autoGainAttachment;

private:
    // Painting: the panel, grid and axis labels change only with the size, the range, the theme and
    // the drawing scale, so they are drawn once into an image and copied on every other paint.
    juce::Image backgroundCache;
    int32_t backgroundRange = 0;
    bool backgroundLight = false;
    void drawBackground (juce::Graphics& g);
    void paintBackground (juce::Graphics& g) const;

    // Gestures: the bands whose change gestures a drag opened, closed on mouse-up even after removeBand
    // cleared dragBand; a drag start shared by handle clicks and creating double-clicks.
    int32_t gestureBand = -1;
    int32_t gestureDynamicsBand = -1;
    void startHandleDrag (int band, juce::Point<float> p, bool qModifier, bool qModeGiven = false);
    void endOpenDrags();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrinScreen)
};

/** Refills the screen's `grabPoints` from its `frozenSpectrum`. */
void findGrabPeaks (FerrinScreen& screen);
