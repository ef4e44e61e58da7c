/*
 * Builds a demo window from kit parts, renders it in both themes at two widths and writes each
 * frame as a PNG. The content lays itself out once in design coordinates, and the editor frame
 * around it scales the whole to the requested width. Theme, accents and the parameter value are
 * set before the editor is built, so that the snapshot shows them. Apart from the picture, the
 * test checks the image width, a minimum file size and one background pixel.
 */
#include "KitTestSupport.h"

#include "kit/DrawingHelpers.h"
#include "kit/Header.h"
#include "kit/ScaledEditor.h"
#include "kit/Segmented.h"
#include "kit/SharedGfx.h"

#ifndef FERRIN_PICTURE_DIR
 #define FERRIN_PICTURE_DIR "pictures"
#endif

namespace
{
// A demo window made only of kit parts, laid out in the 1100 x 700 design space.
class DemoContent : public juce::Component
{
public:
    explicit DemoContent (juce::AudioProcessorValueTreeState& state)
        : selector (state, "phase", { "ZERO LATENCY", "LINEAR PHASE" })
    {
        addAndMakeVisible (header);
        header.presetBox.setName ("Airy Lead Vocal");

        // Values are in the slider's own units: -18 to 18 for bipolar rows, 0 to 1 for the others.
        // A value of 4.5 therefore sits at (4.5 + 18) / 36 = 0.625 of the sweep.
        const struct
        {
            const char* name;
            double value;
            bool bipolar;
            bool enabled;
        } knobs[] = { { "GAIN", 4.5, true, true },   { "FREQ", 0.62, false, true }, { "Q", 0.3, false, true },
                      { "RANGE", -7.0, true, true }, { "MIX", 0.8, false, false } };

        for (const auto& k : knobs)
        {
            auto* slider = sliders.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag,
                                                          juce::Slider::NoTextBox));
            if (k.bipolar)
            {
                slider->setRange (-18.0, 18.0);
                // Set only for bipolar knobs, because the look-and-feel reacts to the presence of
                // the property; storing false on the others would make them bipolar too.
                slider->getProperties().set ("bipolar", true);
            }
            else
            {
                slider->setRange (0.0, 1.0);
            }
            slider->setValue (k.value, juce::dontSendNotification);
            slider->setEnabled (k.enabled);
            // Captions and sliders grow in step, so one index serves both in paint() and
            // resized().
            captions.add (k.name);
            addAndMakeVisible (slider);
        }

        apply.setButtonText ("APPLY");
        apply.getProperties().set ("primary", true);
        addAndMakeVisible (apply);
        learn.setButtonText ("LEARN");
        addAndMakeVisible (learn);
        addAndMakeVisible (selector);
        // Must stay last: setting the size calls resized(), which dereferences sliders[0], so the
        // knobs have to exist by then.
        setSize (1100, 700);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& p = vek::currentPalette();
        g.fillAll (p.background);
        vek::drawCard (g, { 21, 104, 1058, 300 }, 14);
        vek::drawScreenPanel (g, { 32, 114, 1036, 280 }, 10);
        vek::drawCard (g, { 21, 420, 1058, 230 }, 14);

        g.setColour (p.grid);
        // The panel is 1036 wide, so a tenth is 103.6. Nine lines, from x = 135.6 to 964.4, split
        // it into ten columns, and the two edges get none.
        for (int i = 1; i < 10; ++i)
            g.fillRect (32.0f + 103.6f * (float) i, 114.0f, 1.0f, 280.0f);

        g.setColour (p.textDim);
        // Uses the same 60 + 150 * i cells, 130 wide, as the knobs in resized(); change both
        // together or the captions drift away from their knobs.
        for (int i = 0; i < captions.size(); ++i)
            vek::drawTrackedText (g, captions[i], { 60.0f + 150.0f * (float) i, 606, 130, 16 }, vek::kitFont (11, 2),
                                  2.5f, juce::Justification::centred);

        g.setColour (p.border);
        g.fillRect (0, 664, getWidth(), 1);
        g.setColour (p.textDim);
        const juce::Rectangle<float> footer (26, 664, (float) getWidth() - 52, 36);
        vek::drawTrackedText (g, "SHAPE EVERY FREQUENCY.", footer, vek::kitFont (10.5f, 0), 3.5f,
                              juce::Justification::centredLeft);
        vek::drawTrackedText (g, "KIT DEMO   v2.0.0", footer, vek::kitFont (10.5f, 0), 3.5f,
                              juce::Justification::centredRight);
    }

    void resized() override
    {
        header.setBounds (0, 0, getWidth(), 92);
        for (int i = 0; i < sliders.size(); ++i)
            sliders[i]->setBounds (60 + 150 * i, 450, 130, 150);
        // Overrides the cell the loop has just given to knob 0, so it has to follow the loop. Its
        // centre stays at x = 125 (40 + 85, as 60 + 65 before), which keeps it above its caption.
        sliders[0]->setBounds (40, 436, 170, 170); // one large knob with the fine tick ring
        apply.setBounds (860, 470, 160, 40);
        learn.setBounds (860, 530, 160, 40);
        selector.setBounds (556, 669, 262, 26);
    }

    vek::vek_default::Header header { "VEK-FERRIN", "ZUZARODEV URARI VI" };
    juce::OwnedArray<juce::Slider> sliders;
    juce::StringArray captions;
    juce::TextButton apply, learn;
    vek::vek_default::Segmented selector;
};

class DemoEditor : public vek::vek_default::ScaledEditor
{
public:
    // The base class is constructed before the content member exists, so the content is handed
    // over in the body and not through the base constructor.
    explicit DemoEditor (kittest::TestProcessor& p) : ScaledEditor (p), content (p.state) { setContent (&content); }
    // Members are destroyed before the base class, so the content leaves the frame while both are
    // still whole.
    ~DemoEditor() override { removeChildComponent (&content); }

    DemoContent content;
};

struct PictureCase
{
    bool light;
    int width;
};

class KitPictures : public ::testing::TestWithParam<PictureCase>
{
protected:
    // The editor reads a stored theme when it opens. Without a theme file in this home it keeps
    // the flag the test has set; a stored one would override the light or dark case.
    kittest::ScopedTempHome home;
    kittest::ScopedLookState keep;
};

TEST_P (KitPictures, demoFrameIsWrittenAsPng)
{
    const auto c = GetParam();
    vek::isLightTheme = c.light;
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    vek::accentColours().second = juce::Colour (0xff4fb8ff);

    kittest::TestProcessor processor;
    // The value is normalised, so 1.0 is the top of the parameter's range.
    processor.state.getParameter ("phase")->setValueNotifyingHost (1.0f);
    DemoEditor editor (processor);
    editor.setSize (c.width, juce::roundToInt ((float) c.width * 700.0f / 1100.0f));

    // At scale 1 an image pixel is an editor pixel, which the width check and the sampling
    // position below rely on.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), c.width);

    const juce::File folder (FERRIN_PICTURE_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("kit_demo_" + juce::String (c.light ? "light" : "dark") + "_"
                                           + juce::String (c.width) + ".png");
    // A JUCE file stream opens an existing file at its end, so without this a second run would
    // append its PNG to the old one.
    file.deleteFile();
    {
        // The stream closes with this scope, so everything is on disk before the size is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_GT (file.getSize(), 10000);

    // The window is filled with the theme's background where nothing else is drawn (between the cards).
    const auto s = (float) c.width / 1100.0f;
    // In design units the first card ends at y = 404 and the second starts at 420, and both start
    // at x = 21, so (3, 412) touches neither. At width 1650 the scale is 1.5 and the sample is
    // pixel (4, 618).
    EXPECT_LE (kittest::colourDistance (image.getPixelAt ((int) (3 * s), (int) (412 * s)),
                                        vek::currentPalette().background), 12);
}

INSTANTIATE_TEST_SUITE_P (Kit, KitPictures,
                          ::testing::Values (PictureCase { false, 1100 }, PictureCase { true, 1100 },
                                             PictureCase { false, 1650 }, PictureCase { true, 1650 }));
} // namespace
