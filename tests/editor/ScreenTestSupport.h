#pragma once

// Shared by the screen's tests: a processor with one screen at the editor's layout size, band
// set-up by parameter, a driven screen whose menus are caught, and pixel searches.

#include "editor/EditorHelpers.h"
#include "editor/FerrinScreen.h"
#include "kit/Palette.h"
#include "processor/ParameterLayout.h"
#include "support/PixelSearch.h"

#include "EditorTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace screentest
{
inline constexpr int screenWidth = 1036;
inline constexpr int screenHeight = 438;

// Short band type names for the case tables.
inline constexpr int bell = ferrin::bandTypeBell;
inline constexpr int lowShelf = ferrin::bandTypeLowShelf;
inline constexpr int highShelf = ferrin::bandTypeHighShelf;
inline constexpr int lowCut = ferrin::bandTypeLowCut;
inline constexpr int highCut = ferrin::bandTypeHighCut;
inline constexpr int notch = ferrin::bandTypeNotch;
inline constexpr int bandPass = ferrin::bandTypeBandPass;
inline constexpr int tilt = ferrin::bandTypeTiltShelf;

/** What a test wants of one band; every other band parameter stays at its default. */
struct BandSpec
{
    int type = ferrin::bandTypeBell;
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.71f;
    int slope = 1;
    int placement = 0;
    bool dynamic = false;
    float rangeDb = 0.0f;
    bool bypassed = false;
    bool solo = false;
};

/** Bands set up and read back by parameter, as the host would. */
class BandFixture : public editortest::EditorFixture
{
protected:
    void setBand (int band, const BandSpec& spec)
    {
        setPlain (bandParameterId (band, "type"), (float) spec.type);
        setPlain (bandParameterId (band, "freq"), spec.frequencyHz);
        setPlain (bandParameterId (band, "gain"), spec.gainDb);
        setPlain (bandParameterId (band, "q"), spec.q);
        setPlain (bandParameterId (band, "slope"), (float) spec.slope);
        setPlain (bandParameterId (band, "st"), (float) spec.placement);
        setPlain (bandParameterId (band, "dyn"), spec.dynamic ? 1.0f : 0.0f);
        setPlain (bandParameterId (band, "drng"), spec.rangeDb);
        setPlain (bandParameterId (band, "byp"), spec.bypassed ? 1.0f : 0.0f);
        setPlain (bandParameterId (band, "solo"), spec.solo ? 1.0f : 0.0f);
        setPlain (bandParameterId (band, "on"), 1.0f);
    }

    void switchOff (int band) { setPlain (bandParameterId (band, "on"), 0.0f); }

    static juce::String id (int band, const char* suffix) { return bandParameterId (band, suffix); }
    float value (int band, const char* suffix) const { return plain (id (band, suffix)); }
};

/** One screen in the editor's look, for painting and geometry. */
class ScreenFixture : public BandFixture
{
protected:
    ScreenFixture()
    {
        vek::isLightTheme.store (false);
        vek::accentColours().first = juce::Colour (0xffff4fc4);
        vek::accentColours().second = juce::Colour (0xff4fb8ff);
        screen.setBounds (0, 0, screenWidth, screenHeight);
    }

    FerrinScreen screen { processor };
};

/** A screen driven by gestures and menus. The test may close it (`screen.reset()`) and open a
    new one; the history runs on `clockMs`, which the test moves on. Menus are caught rather than
    shown: the last one is kept with its target and its answer. */
class DrivenScreenFixture : public BandFixture
{
protected:
    void SetUp() override { openScreen(); }

    void openScreen()
    {
        processor.historyClock = [this] { return clockMs; };
        screen = std::make_unique<FerrinScreen> (processor);
        screen->setSize (screenWidth, screenHeight);
        screen->onBandSelected = [this] (int band) { selections.push_back (band); };
        screen->showMenu = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                   std::function<void (int)> done)
        {
            shownMenu = menu;
            shownTarget = options.getTargetComponent();
            answer = std::move (done);
            ++menusShown;
        };
    }

    double clockMs = 10000.0;
    std::unique_ptr<FerrinScreen> screen;
    std::vector<int> selections;
    juce::PopupMenu shownMenu;
    juce::Component* shownTarget = nullptr;
    std::function<void (int)> answer;
    int menusShown = 0;
};

using pixeltest::colourDistance;

/** One line of text as a paint drew it: the glyphs of one font on one baseline, left to right.
    Whitespace draws no glyph, so `text` holds the visible characters only. */
struct DrawnLine
{
    juce::String text;
    float x = 0.0f, baseline = 0.0f, height = 0.0f;
};

/** A software renderer that also keeps every glyph it is asked to draw, with its font and origin. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back ({ glyphNumber, getFont(), t.getTranslationX(), t.getTranslationY() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    struct Glyph
    {
        int number;
        juce::Font font;
        float x, y;
    };
    std::vector<Glyph> glyphs;
};

/** The character a font draws as this glyph ('?' for one outside the characters the editor uses). */
inline juce::juce_wchar characterOfGlyph (const juce::Font& font, int glyph)
{
    static const juce::String characters = juce::String ("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                         "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~")
                                           + juce::String::charToString ((juce::juce_wchar) 0x00b7)
                                           + juce::String::charToString ((juce::juce_wchar) 0x2212);
    for (auto c : characters)
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        font.getGlyphPositions (juce::String::charToString (c), numbers, offsets);
        if (! numbers.isEmpty() && numbers[0] == glyph && glyph != 0)
            return c;
    }
    return '?';
}

/** The lines of text a component's own paint (not its children's) draws, in drawing order. */
inline std::vector<DrawnLine> linesDrawnBy (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        component.paint (g);
    }

    std::vector<DrawnLine> lines;
    const GlyphRecorder::Glyph* previous = nullptr;
    for (const auto& glyph : recorder.glyphs)
    {
        const auto height = glyph.font.getHeight();
        // A new line at another font, another baseline, or a gap wider than a few characters.
        const bool sameLine = previous != nullptr && previous->font == glyph.font && std::abs (previous->y - glyph.y) < 0.5f
                              && glyph.x > previous->x && glyph.x - previous->x < 2.2f * height;
        if (! sameLine)
            lines.push_back ({ {}, glyph.x, glyph.y, height });
        lines.back().text += juce::String::charToString (characterOfGlyph (glyph.font, glyph.number));
        previous = &glyph;
    }
    return lines;
}

/** The text as a line shows it: without its spaces, which draw nothing. */
inline juce::String visibleText (const juce::String& text) { return text.removeCharacters (" "); }

/** Every line's text, for failure messages. */
inline juce::String describe (const std::vector<DrawnLine>& lines)
{
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add ("\"" + line.text + "\"");
    return texts.joinIntoString (" ");
}

/** Bounding box of the pixels within `tolerance` of `colour` inside `area`; empty when none. */
inline juce::Rectangle<int> colourBounds (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area,
                                          int tolerance = 12)
{
    return pixeltest::boundsWhere (image, area, [&] (juce::Colour c) { return colourDistance (c, colour) <= tolerance; });
}

/** Pixels inside `area` that differ from `reference` (same size) by more than `tolerance`. */
inline int changedPixels (const juce::Image& image, const juce::Image& reference, juce::Rectangle<int> area,
                          int tolerance = 24)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), reference.getPixelAt (x, y)) > tolerance)
                ++count;

    return count;
}

/** Mean brightness (0..255) of one pixel row between two columns. */
inline float rowBrightness (const juce::Image& image, int y, int x0, int x1)
{
    float sum = 0.0f;
    for (int x = x0; x < x1; ++x)
        sum += image.getPixelAt (x, y).getPerceivedBrightness() * 255.0f;
    return sum / (float) juce::jmax (1, x1 - x0);
}
} // namespace screentest
