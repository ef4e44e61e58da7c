// Random mouse, wheel and key events on the whole content, with editor ticks, late menu answers
// and host automation in between. Whatever happens, no parameter leaves its range, no gesture
// stays open once the buttons are up, and no band that is off stays selected past a tick.

#include "editor/EditorTestSupport.h"
#include "editor/FerrinContent.h"
#include "editor/MatchPanel.h"

#include <cmath>
#include <algorithm>
#include <array>
#include <deque>
#include <random>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr int numRounds = 20000; // the sanitizer build is several times slower
#else
// A round's draws do not depend on this total, so on one standard library both run lengths start
// with the same sequence of random numbers, and the shorter run covers the first half of it.
constexpr int numRounds = 40000;
#endif

using juce::ModifierKeys;

// The helpers below draw from one shared generator. Adding, removing or reordering a single draw
// therefore changes what comes after it in the run, and a failure seen before such a change may no
// longer show up at the same round.
class EditorFuzzTest : public editortest::EditorFixture
{
protected:
    // The seed is fixed so that a failing round number printed by an assertion can be reached
    // again by running the same build. The standard leaves the distribution algorithms open, so
    // another standard library may give other events.
    std::mt19937 random { 20261226u };

    // Both ends are included, so callers that pick an index pass size - 1, and lo must not be
    // greater than hi. That is why the pending menu answers are tested for empty before an index
    // is drawn.
    int uniform (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }
    float uniformF (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); }
    bool chance (double p) { return std::bernoulli_distribution (p) (random); }

    // The three modifier keys are drawn independently, so combinations occur. With withButton set,
    // exactly one mouse button is added: a draw of 0 to 6 gives left (70 %), 7 or 8 right (20 %),
    // and 9 middle (10 %). Hover and wheel events pass false and carry keys alone.
    ModifierKeys randomModifiers (bool withButton)
    {
        int flags = 0;
        if (chance (0.25)) flags |= ModifierKeys::shiftModifier;
        if (chance (0.15)) flags |= ModifierKeys::ctrlModifier;
        if (chance (0.10)) flags |= ModifierKeys::altModifier;
        if (withButton)
        {
            const int button = uniform (0, 9);
            flags |= button < 7 ? ModifierKeys::leftButtonModifier
                                : (button < 9 ? ModifierKeys::rightButtonModifier : ModifierKeys::middleButtonModifier);
        }
        return ModifierKeys (flags);
    }

    /** Mostly near band handles and markers, where the rules are; sometimes anywhere, even outside. */
    juce::Point<float> randomScreenPoint (FerrinScreen& screen)
    {
        const auto w = (float) screen.getWidth(), h = (float) screen.getHeight();
        const int kind = uniform (0, 9);
        if (kind < 4)
        {
            // Four kinds in ten aim at a band. If the drawn band is off it has no handle to hit,
            // so control falls through to the last return and the point lands anywhere on the
            // screen. With few bands on, most of these attempts end that way.
            const int b = uniform (0, 23);
            if (screen.isBandOn (b))
            {
                // Three times in ten the aim is the band's dynamics handle, which shares its x
                // with the main handle, so one handleX serves both.
                const auto y = chance (0.3) ? screen.dynamicsHandleY (b) : screen.handleY (b);
                return { screen.handleX (b) + uniformF (-12.0f, 12.0f), y + uniformF (-12.0f, 12.0f) };
            }
        }
        // Points up to 200 pixels beyond each edge test positions a press inside the component
        // would not normally have.
        if (kind == 9)
            return { uniformF (-200.0f, w + 200.0f), uniformF (-200.0f, h + 200.0f) };
        return { uniformF (0.0f, w), uniformF (0.0f, h) };
    }

    // where and round serve the failure text alone. An ASSERT in a helper leaves the helper, not
    // the test that called it, so the rounds continue after a failure recorded here.
    void checkParameters (const char* where, int round)
    {
        for (auto* p : processor.getParameters())
        {
            // The cast gives access to the ID and the range; a parameter of another type fails the
            // check instead of being skipped.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            const auto normalised = p->getValue();
            ASSERT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f)
                << where << " round " << round << " " << ranged->getParameterID() << " = " << normalised;
            // The normalised value above and this plain value are read separately, so both are
            // checked. The slack of 0.0001, in the parameter's own unit, absorbs float rounding
            // when a value is converted at the end of its range.
            const auto raw = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (raw) && raw >= range.start - 1e-4f && raw <= range.end + 1e-4f)
                << where << " round " << round << " " << ranged->getParameterID() << " raw " << raw;
        }
    }
};

TEST_F (EditorFuzzTest, RandomInputNeverBreaksTheRules)
{
    // The processor's history reads its time from this variable, so time moves by the amounts the
    // loop adds and not by how fast the machine runs the test.
    double clockMs = 1.0e6;
    processor.historyClock = [&clockMs] { return clockMs; };
    processor.prepareToPlay (48000.0, 256);

    FerrinContent content (processor, [] {});
    content.setSize (1100, 700);
    auto& screen = content.screen;

    // Menus are answered later, in random order, some after their band or popup reason is gone.
    std::deque<std::function<void (int)>> pendingAnswers;
    std::vector<int> lastMenuIds;
    // Stands in for showing a menu: it records the item IDs and queues a closure that will deliver
    // the choice later. Each closure holds its own copy of the IDs, so a menu opened afterwards
    // does not change what an earlier answer can pick.
    const auto opener = [&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void (int)> done)
    {
        lastMenuIds.clear();
        // The true makes the iterator enter submenus too, so their items can be picked like those
        // on the top level.
        juce::PopupMenu::MenuItemIterator it (menu, true);
        while (it.next())
            if (it.getItem().itemID != 0)
                lastMenuIds.push_back (it.getItem().itemID);
        // A negative pick or an empty menu answers 0, which is what JUCE reports for a dismissed
        // menu. Any other pick is wrapped to the item count: with IDs 3, 5 and 9, a pick of 1000
        // gives 1000 % 3 = 1 and so answers 5.
        pendingAnswers.push_back ([ids = lastMenuIds, done = std::move (done)] (int pick) mutable
                                  { done (ids.empty() || pick < 0 ? 0 : ids[(size_t) pick % ids.size()]); });
    };
    // The four places that open menus share one opener and so one queue, which lets answers from
    // different components overtake each other.
    screen.showMenu = opener;
    content.showMenu = opener;
    content.bandPanel.showMenu = opener;
    screen.matchPanel->showMenu = opener;
    // This and the two stubs below do nothing and drop their callbacks, so the run never waits on
    // a file chooser, a dialog or a browser.
    screen.matchPanel->openFileChooser = [] (std::function<void (const juce::File&)>) {};
    content.openRenameDialog = [] (const juce::String&, std::function<void (int, const juce::String&)>) {};
    content.openWebSite = [] (const juce::URL&) {};

    // A spectrum with peaks, so GRAB, the resonance finder and the clash hover have something to find.
    const auto fillSpectra = [&screen]
    {
        const auto n = (size_t) screen.getWidth() / 2 + 1;
        screen.outputSpectrum.assign (n, -60.0f);
        // The eighth power is even, so the negative half waves peak as well: a narrow peak about
        // every pi / 0.07 = 45 entries, rising from -60 to at most -35.
        for (size_t i = 0; i < n; ++i)
            screen.outputSpectrum[i] = -60.0f + 25.0f * std::pow (std::sin ((float) i * 0.07f), 8.0f);
        screen.inputSpectrum = screen.outputSpectrum;
    };

    editortest::GestureCounter gestures (processor);
    const auto allParameters = processor.getParameters();
    bool buttonDown = false;
    juce::Point<float> downAt;
    // As the framework does, events stop reaching a component that is deleted under the mouse
    // (the band strip rebuilds its controls when the selection changes).
    juce::Component::SafePointer<juce::Component> downTarget (&screen);
    int downClicks = 1;

    // Delivers an event as the framework would: to the deepest child under the point, with the
    // position converted to that child's coordinates, or to the panel itself if nothing is hit.
    // The value of what selects the call: 0 is down, 1 is drag, anything else is up. The returned
    // pointer is null if the handler deleted its target.
    const auto sendToBandPanel = [&] (juce::Point<float> inPanel, ModifierKeys mods, int clicks, int what)
    {
        auto* target = content.bandPanel.getComponentAt (inPanel.roundToInt());
        if (target == nullptr)
            target = &content.bandPanel;
        const auto local = target->getLocalPoint (&content.bandPanel, inPanel);
        const auto e = editortest::mouseEvent (*target, local, mods, clicks, local, what == 1);
        juce::Component::SafePointer<juce::Component> safe (target); // a press may rebuild the strip
        if (what == 0) target->mouseDown (e);
        else if (what == 1) target->mouseDrag (e);
        else target->mouseUp (e);
        return safe;
    };

    for (int round = 0; round < numRounds; ++round)
    {
        clockMs += uniformF (0.0f, 300.0f);
        // One draw from 0 to 99 chooses the round's event: 45 % presses, 15 % hovers, 10 % wheel,
        // 8 % keys, 6 % host changes, 6 % menu answers, 4 % overlay changes and 6 % ticks.
        const int kind = uniform (0, 99);

        if (kind < 45)
        {
            // One press: down, a few drags, up, on the screen (mostly) or on the band strip.
            const bool onScreen = chance (0.8);
            // The button drawn here is held for the whole press. A drag that draws new modifier
            // keys copies the button flags from mods, so the keys can change while the button
            // cannot.
            const auto mods = randomModifiers (true);
            // Three presses in ten are double clicks. The second draw applies to the remaining 70
            // %, so triple clicks make up 0.7 * 0.05 = 3.5 %.
            downClicks = chance (0.3) ? 2 : (chance (0.05) ? 3 : 1);
            const auto panelSize = content.bandPanel.getLocalBounds().toFloat();
            const auto start = onScreen ? randomScreenPoint (screen)
                                        : juce::Point<float> (uniformF (0.0f, panelSize.getWidth()),
                                                              uniformF (0.0f, panelSize.getHeight()));
            if (onScreen)
            {
                // A real pointer hovers over a point before it presses there, so the move comes
                // first and carries no button.
                screen.mouseMove (editortest::mouseEvent (screen, start, mods.withoutMouseButtons()));
                screen.mouseDown (editortest::mouseEvent (screen, start, mods, downClicks, start));
                downTarget = &screen;
            }
            else
            {
                downTarget = sendToBandPanel (start, mods, downClicks, 0);
            }
            downAt = start;
            buttonDown = true;

            const int drags = uniform (0, 6);
            auto p = start;
            for (int d = 0; d < drags; ++d)
            {
                // The steps add up to a random walk: six drags can carry the pointer 480 pixels
                // along an axis, well past the component's edge.
                p += { uniformF (-80.0f, 80.0f), uniformF (-80.0f, 80.0f) };
                // Shift may be pressed or released mid-drag.
                const auto dragMods = chance (0.2) ? randomModifiers (false).withFlags (mods.getRawFlags() & ModifierKeys::allMouseButtonModifiers)
                                                   : mods;
                // The target is tested again for each drag, because a tick or the Delete key below
                // may have removed the pressed component since the last one.
                if (downTarget == &screen)
                    screen.mouseDrag (editortest::mouseEvent (screen, p, dragMods, 1, downAt, true));
                else if (downTarget != nullptr)
                    downTarget->mouseDrag (editortest::mouseEvent (*downTarget, p, dragMods, 1, downAt, true));
                // A tick or a Delete while the button is held can change the bands in mid-gesture;
                // the check after the release expects the gestures to be closed even then.
                if (chance (0.1))
                    content.timerTick();
                if (chance (0.05))
                    content.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
            }

            if (downTarget != nullptr)
                downTarget->mouseUp (editortest::mouseEvent (*downTarget, p, mods.withoutMouseButtons(), downClicks, downAt, drags > 0));
            buttonDown = false;

            // Checked after the release and not during the drags, since a gesture may rightly be
            // open while the button is held.
            ASSERT_TRUE (gestures.allClosed()) << "round " << round << " left a gesture open";
        }
        else if (kind < 60)
        {
            screen.mouseMove (editortest::mouseEvent (screen, randomScreenPoint (screen), randomModifiers (false)));
            if (chance (0.1))
                screen.mouseExit (editortest::mouseEvent (screen, { -1.0f, -1.0f }, ModifierKeys()));
        }
        else if (kind < 70)
        {
            juce::MouseWheelDetails w {};
            // One event in ten has no vertical movement at all, which leaves the horizontal delta
            // on its own.
            w.deltaY = chance (0.1) ? 0.0f : uniformF (-3.0f, 3.0f);
            w.deltaX = uniformF (-1.0f, 1.0f);
            w.isReversed = chance (0.3);
            w.isSmooth = chance (0.5);
            screen.mouseWheelMove (editortest::mouseEvent (screen, randomScreenPoint (screen), randomModifiers (false)), w);
        }
        else if (kind < 78)
        {
            static const juce::KeyPress keys[] = {
                juce::KeyPress (juce::KeyPress::deleteKey),
                juce::KeyPress (juce::KeyPress::backspaceKey),
                juce::KeyPress ('z', ModifierKeys::ctrlModifier, 0),
                juce::KeyPress ('Z', ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier), 0),
                juce::KeyPress ('y', ModifierKeys::ctrlModifier, 0),
                juce::KeyPress ('a', {}, 'a'),
                juce::KeyPress (juce::KeyPress::escapeKey),
            };
            content.keyPressed (keys[uniform (0, (int) std::size (keys) - 1)]);
        }
        else if (kind < 84)
        {
            // The host moves a parameter: sometimes a band's "on", sometimes anything at all.
            auto* p = allParameters[uniform (0, allParameters.size() - 1)];
            // Switching bands directly makes them come and go often, including one that is
            // selected or being waited on by a menu.
            if (chance (0.4))
                p = processor.parameters.getParameter (bandParameterId (uniform (0, 23), "on"));
            // The begin and end calls enclose the change as JUCE expects, and keep the gesture
            // count balanced.
            p->beginChangeGesture();
            // One change in five lands exactly on an end of the range, which a uniform draw would
            // hardly ever hit.
            p->setValueNotifyingHost (chance (0.2) ? (float) uniform (0, 1) : uniformF (0.0f, 1.0f));
            p->endChangeGesture();
        }
        else if (kind < 90)
        {
            if (! pendingAnswers.empty())
            {
                const auto index = (size_t) uniform (0, (int) pendingAnswers.size() - 1);
                // The answer leaves the queue before it runs, because running it may open another
                // menu, and the opener then pushes to this same deque.
                auto answer = std::move (pendingAnswers[index]);
                pendingAnswers.erase (pendingAnswers.begin() + (long) index);
                answer (chance (0.15) ? -1 : uniform (0, 1000));
                ASSERT_TRUE (gestures.allClosed()) << "round " << round << ": a menu answer left a gesture open";
            }
        }
        else if (kind < 94)
        {
            // The analysis overlays come and go as the tick would set them.
            screen.grabOn = chance (0.5);
            screen.resonanceFinderOn = chance (0.5);
            screen.resonances = { uniformF (100.0f, 8000.0f), uniformF (100.0f, 8000.0f) };
            // The two frequencies are drawn independently, so they are put in ascending order.
            std::sort (screen.resonances.begin(), screen.resonances.end());
            if (chance (0.5)) screen.clashRanges = { { 200.0f, 800.0f }, { 2000.0f, 2100.0f } };
            else screen.clashRanges.clear();
            fillSpectra();
            if (chance (0.2)) screen.matchPanel->setVisible (! screen.matchPanel->isVisible());
            if (chance (0.1)) screen.displayRange = std::array<int, 3> { 6, 12, 18 }[(size_t) uniform (0, 2)];
        }
        else
        {
            content.timerTick();
            const auto selected = screen.selectedBand;
            // Checked right after a tick because a band that the host or an undo has switched off
            // may stay selected until then. A selection of -1 means no band.
            ASSERT_TRUE (selected == -1 || (selected >= 0 && selected < 24 && screen.isBandOn (selected)))
                << "round " << round << ": band " << selected << " selected while off";
            // The content and the screen each keep a selected band, and a tick must leave the two
            // in agreement.
            ASSERT_EQ (content.selectedBand, selected);
        }

        // Reading the whole parameter set is too much work for each round; at 40000 rounds this
        // makes 800 checks.
        if (round % 50 == 0)
            checkParameters ("round", round);
    }

    ASSERT_FALSE (buttonDown);
    // An answer may open a further menu, so the loop runs until the queue is empty instead of
    // counting the entries it started with. The tick afterwards lets the content take in the last
    // changes.
    while (! pendingAnswers.empty())
    {
        auto answer = std::move (pendingAnswers.front());
        pendingAnswers.pop_front();
        answer (uniform (0, 1000));
    }
    content.timerTick();
    checkParameters ("end", numRounds);
    EXPECT_TRUE (gestures.allClosed());

    int on = 0;
    for (int b = 0; b < 24; ++b)
        on += screen.isBandOn (b) ? 1 : 0;
    EXPECT_LE (on, 24);
    // Guards against a run whose events all miss, which would pass the other checks without
    // testing anything. Redo steps count too, since undo may have moved the edits there.
    EXPECT_GT (processor.getUndoStepCount() + processor.getRedoStepCount(), 0) << "the input did edit something";
}
} // namespace
