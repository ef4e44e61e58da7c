/*
 * Drives a segmented selector against a real parameter and checks both directions: a mouse release
 * writes the parameter, and a parameter change moves the selected index. The tests hand built
 * mouse events straight to the control, so no window is opened. The processor comes before the
 * selector in each test because the selector works on the processor's parameter tree and must be
 * destroyed first. A table of releases covers segment boundaries and outer edges, and separate
 * tests cover toggling, an unknown parameter id and painting.
 */
#include "KitTestSupport.h"

#include "kit/Segmented.h"

namespace
{
// Counts what the host would see of one parameter: gestures and value changes.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so the parameter must outlive this object, and
    // writes made before it exists are not counted.
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

struct ReleaseCase
{
    const char* parameterId;
    int options;
    float start;
    juce::Point<float> release;
    float expected;
    bool writes;
};

class KitSegmentedRelease : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P (KitSegmentedRelease, writesTheIndexAsOneGestureOnlyOnAChange)
{
    const auto c = GetParam();
    kittest::TestProcessor processor;
    auto* parameter = processor.state.getParameter (c.parameterId);
    // The start value is written before the selector and the listener exist, so it does not show
    // up in the counts below.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.start));

    juce::StringArray options;
    for (int i = 0; i < c.options; ++i)
        options.add ("OPTION " + juce::String (i + 1));
    vek::vek_default::Segmented selector (processor.state, c.parameterId, options);
    selector.setSize (262, 26);
    // The last case has no options and still expects 2 here, so the index mirrors the parameter
    // and is not limited by the number of labels.
    EXPECT_EQ (selector.getSelectedIndex(), juce::roundToInt (c.start));

    HostView host (*parameter);
    // The press at { 20, 10 } is inside the control, which leaves the release point to decide the
    // result. It differs from the release point in each case, so the event counts as a drag and
    // must still select.
    selector.mouseUp (kittest::mouseUpAt (selector, c.release, juce::ModifierKeys::leftButtonModifier, { 20, 10 }));

    EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), c.expected);
    EXPECT_EQ (host.begins, c.writes ? 1 : 0);
    EXPECT_EQ (host.ends, c.writes ? 1 : 0);
    EXPECT_EQ (host.changes, c.writes ? 1 : 0);
    EXPECT_EQ (selector.getSelectedIndex(), juce::roundToInt (c.expected));
}

// Right and bottom edges are exclusive: x 261 and y 25 still hit, x 262 and y 26 miss. Three
// segments are 262 / 3 = 87.33 px wide, so x 130 is in the middle one and x 175 just past the
// boundary at 174.67.
INSTANTIATE_TEST_SUITE_P (Kit, KitSegmentedRelease,
                          ::testing::Values (
                              // Two segments on 262 px: x 130 is the first, x 131 the second.
                              ReleaseCase { "phase", 2, 0.0f, { 130, 13 }, 0.0f, false },
                              ReleaseCase { "phase", 2, 0.0f, { 131, 13 }, 1.0f, true },
                              ReleaseCase { "phase", 2, 0.0f, { 261, 25 }, 1.0f, true },
                              ReleaseCase { "phase", 2, 1.0f, { 0, 0 }, 0.0f, true },
                              ReleaseCase { "phase", 2, 1.0f, { 200, 13 }, 1.0f, false },
                              // Released outside after a press inside: nothing.
                              ReleaseCase { "phase", 2, 0.0f, { 262, 13 }, 0.0f, false },
                              ReleaseCase { "phase", 2, 0.0f, { 200, 26 }, 0.0f, false },
                              ReleaseCase { "phase", 2, 0.0f, { 200, -1 }, 0.0f, false },
                              ReleaseCase { "phase", 2, 1.0f, { -1, 13 }, 1.0f, false },
                              // Three segments.
                              ReleaseCase { "speed", 3, 1.0f, { 10, 13 }, 0.0f, true },
                              ReleaseCase { "speed", 3, 1.0f, { 130, 13 }, 1.0f, false },
                              ReleaseCase { "speed", 3, 1.0f, { 175, 13 }, 2.0f, true },
                              // No options: a click writes 0.
                              ReleaseCase { "speed", 0, 2.0f, { 200, 13 }, 0.0f, true }));

TEST (KitSegmented, followsHostChangesThroughTheAttachment)
{
    kittest::TestProcessor processor;
    vek::vek_default::Segmented selector (processor.state, "phase", { "ZERO LATENCY", "LINEAR PHASE" });
    EXPECT_EQ (selector.getSelectedIndex(), 0);

    auto* parameter = processor.state.getParameter ("phase");
    parameter->setValueNotifyingHost (1.0f);
    // No message loop runs between the write and this check, so the change has to reach the
    // selector within the call.
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    parameter->setValueNotifyingHost (0.0f);
    EXPECT_EQ (selector.getSelectedIndex(), 0);
}

TEST (KitSegmented, toggleModeSwitchesBetweenOffAndOn)
{
    kittest::TestProcessor processor;
    auto* parameter = processor.state.getParameter ("power");
    vek::vek_default::Segmented selector (processor.state, "power", { "POWER" });
    // With one label the segment index could only be 0, so reaching 1 depends on this flag. It is
    // set before the first click.
    selector.toggleMode = true;
    selector.setSize (100, 26);

    selector.mouseUp (kittest::mouseUpAt (selector, { 50, 10 }));
    EXPECT_EQ (parameter->getValue(), 1.0f);
    selector.mouseUp (kittest::mouseUpAt (selector, { 50, 10 }));
    EXPECT_EQ (parameter->getValue(), 0.0f);
}

TEST (KitSegmented, unknownParameterGivesAnInertSelector)
{
    kittest::TestProcessor processor;
#if JUCE_DEBUG
    // The skip returns from the test body, so debug builds do not construct the selector below.
    GTEST_SKIP() << "asserts in debug builds";
#endif
    vek::vek_default::Segmented selector (processor.state, "nope", { "A", "B" });
    selector.setSize (100, 26);
    // x 80 of 100 falls in the second of two segments, so an index still at 0 shows that the click
    // had no effect.
    selector.mouseUp (kittest::mouseUpAt (selector, { 80, 10 }));
    EXPECT_EQ (selector.getSelectedIndex(), 0);
}

TEST (KitSegmented, litSegmentCarriesTheAccentGradient)
{
    kittest::ScopedLookState keep;
    vek::isLightTheme = false;
    // Both gradient ends get the same colour, so a pixel of the lit segment can be compared with
    // one value wherever it lies in the gradient.
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    vek::accentColours().second = juce::Colour (0xffff4fc4);

    kittest::TestProcessor processor;
    processor.state.getParameter ("phase")->setValueNotifyingHost (1.0f);
    vek::vek_default::Segmented selector (processor.state, "phase", { "ZERO LATENCY", "LINEAR PHASE" });
    selector.setSize (262, 26);

    auto image = kittest::blankImage (262, 26, vek::darkPalette().background);
    {
        juce::Graphics g (image);
        selector.paintEntireComponent (g, false);
    }
    const juce::Colour pink (0xffff4fc4);
    // The lit second segment starts at x 131. The first two samples lie towards its opposite
    // corners, the third in the unlit first segment.
    EXPECT_LT (kittest::colourDistance (image.getPixelAt (140, 6), pink), 10);
    EXPECT_LT (kittest::colourDistance (image.getPixelAt (250, 20), pink), 10);
    EXPECT_LT (kittest::colourDistance (image.getPixelAt (10, 6), vek::darkPalette().control), 4);
}
} // namespace
