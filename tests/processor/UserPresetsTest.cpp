/*
 * Checks user presets from the files on disk up to the menu and the save dialog. Presets are saved
 * to a folder, listed, stepped through and loaded back, while the tests compare the parameters,
 * the current preset name and the folder's content. The fixture gives each test its own home
 * directory and processor, so files and names do not leak from one test to the next. Menu and
 * dialog are driven by calling their result handlers directly with an item id or a button result,
 * and callbacks count what those handlers set off.
 */
#include "processor/FerrinProcessor.h"
#include "processor/PresetMenu.h"
#include "processor/SafeXml.h"
#include "processor/UserPresetFiles.h"

#include "support/ScopedTempHome.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
float plainValue (FerrinProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

void setPlain (FerrinProcessor& processor, const juce::String& id, float value)
{
    setParameterNotifyingHost (*processor.parameters.getParameter (id), value);
}

// The values stand in parameter order, so getParameterIndex finds an entry, and two results can be
// compared as whole vectors to show that nothing moved.
std::vector<float> normalisedValues (const FerrinProcessor& processor)
{
    std::vector<float> values;
    for (const auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

// Drops the folder part, which differs with each temporary home, but keeps the order, so a
// comparison checks the sorting as well.
juce::StringArray names (const juce::Array<juce::File>& files)
{
    juce::StringArray result;
    for (const auto& file : files)
        result.add (file.getFileName());
    return result;
}

// Every test gets its own HOME, so its presets folder starts empty.
class UserPresets : public ::testing::Test
{
protected:
    // Has to stay ahead of the processor: members are built in the order of their declaration, so
    // the home directory is in place before the processor is made, and it goes away after the
    // processor is gone.
    ScopedTempHome home;
    FerrinProcessor processor;
    PresetManager& manager = processor.presetManager;

    juce::File folder() const { return presetsFolder(); }

    // Writes the text under the name as given, without the name cleaning and the format of
    // saveUserPreset, so a test can place files that a save would not produce.
    juce::File writeFile (const juce::String& name, const juce::String& text)
    {
        auto file = folder().getChildFile (name);
        file.replaceWithText (text);
        return file;
    }
};
} // namespace

TEST_F (UserPresets, FolderLivesInTheUsersDocuments)
{
    const auto presets = folder();
    EXPECT_EQ (presets, home.documents().getChildFile ("KORVAL").getChildFile ("VEK-FERRIN").getChildFile ("Presets"));
    EXPECT_TRUE (presets.isDirectory());
}

TEST_F (UserPresets, SavedFileHoldsEveryParameterOutsideTheKeepList)
{
    setPlain (processor, "b1_on", 1.0f);
    setPlain (processor, "b1_gain", 3.0f);
    setPlain (processor, "b2_freq", 1234.5f);

    ASSERT_TRUE (saveUserPreset (manager, "Vox"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Vox");

    const auto file = folder().getChildFile ("Vox.vekp");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 60);

    const auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "VEKPRESET");
    // Ends the test on a mismatch, because the next lines read the attributes by position.
    ASSERT_EQ (root->getNumAttributes(), 2);
    EXPECT_EQ (root->getAttributeName (0), "product");
    EXPECT_EQ (root->getAttributeValue (0), "VEK-FERRIN");
    EXPECT_EQ (root->getAttributeName (1), "ferrin");
    EXPECT_EQ (root->getAttributeValue (1), "2");

    // In parameter order, kept ids left out.
    juce::StringArray expectedIds;
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        if (! manager.isKept (id))
            expectedIds.add (id);
    }
    // These are the 390 parameters less the 28 on the keep list. A new parameter changes the
    // number unless its id is kept.
    ASSERT_EQ (expectedIds.size(), 362);

    juce::StringArray ids;
    for (auto* child : root->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "P");
        ids.add (child->getStringAttribute ("id"));
    }
    EXPECT_EQ (ids, expectedIds);

    EXPECT_EQ (root->getChildByAttribute ("id", "b1_gain")->getStringAttribute ("v"), "3.0");
    // The frequency has been through the normalised range as a float, so it may be off in the last
    // digits, while the gain above must be written as exactly 3.0.
    EXPECT_NEAR (root->getChildByAttribute ("id", "b2_freq")->getDoubleAttribute ("v"), 1234.5, 0.01);
}

TEST_F (UserPresets, TypedNamesBecomeLegalFileNames)
{
    // Characters that do not belong in a file name are dropped, and spaces at the ends go after
    // that: "Lead :" loses its colon and then the space that is left at the end. When nothing
    // remains, as with "?:*", the save is refused and the preset name stays.
    const struct { const char* typed; const char* saved; } cases[] = {
        { "  Lead: final?  ", "Lead final" },
        { "Take.2", "Take.2" },
        { "a/b\\c", "abc" },
        { "Lead :", "Lead" },
        { "line\nbreak", "linebreak" },
        { "~root", "~root" },           // stays in the folder, not in a home folder
        { "", nullptr },
        { "   ", nullptr },
        { "?:*", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed).quoted());
        manager.setCurrentPresetName ("Before");

        const bool saved = saveUserPreset (manager, c.typed);
        EXPECT_EQ (saved, c.saved != nullptr);

        if (c.saved != nullptr)
        {
            EXPECT_EQ (manager.getCurrentPresetName(), c.saved);
            // (Joined by hand: getChildFile takes "~root" for a home folder.)
            EXPECT_TRUE (juce::File (folder().getFullPathName() + "/" + c.saved + ".vekp").existsAsFile());
        }
        else
        {
            EXPECT_EQ (manager.getCurrentPresetName(), "Before");
        }
    }

    // One file for each of the six rows with a saved name; the three refused rows must leave
    // nothing behind.
    EXPECT_EQ (listUserPresets().size(), 6);
}

TEST_F (UserPresets, SaveAndLoadRoundTripLeavesTheKeepListAlone)
{
    setPlain (processor, "b3_on", 1.0f);
    setPlain (processor, "b3_type", 2.0f);
    setPlain (processor, "b3_gain", -4.5f);
    setPlain (processor, "b12_on", 1.0f);      // a band the old layout never had
    setPlain (processor, "b2_st", 4.0f);
    setPlain (processor, "autogain", 1.0f);
    ASSERT_TRUE (saveUserPreset (manager, "Mine"));

    const auto saved = normalisedValues (processor);

    // Change everything a preset owns, and the kept parameters too.
    manager.applyFactoryPreset (0);
    // These five parameters are kept ones. They change after the save, so a load that wrote them
    // would put their earlier values back.
    setPlain (processor, "output", 6.0f);
    setPlain (processor, "ms", 1.0f);
    setPlain (processor, "phase", 1.0f);
    setPlain (processor, "lpres", 3.0f);
    setPlain (processor, "b7_solo", 1.0f);

    ASSERT_TRUE (manager.loadPresetFile (folder().getChildFile ("Mine.vekp")));
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");

    // A file of the current format is not converted: band 12 stays on, "ms" and placements stay.
    const auto loaded = normalisedValues (processor);
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        if (! manager.isKept (id))
        {
            // Both vectors are in parameter order, so one index finds the same parameter in each.
            // The small allowance covers the trip through decimal text.
            EXPECT_NEAR (loaded[(size_t) p->getParameterIndex()], saved[(size_t) p->getParameterIndex()], 1.0e-6f) << id;
        }
    }

    EXPECT_FLOAT_EQ (plainValue (processor, "output"), 6.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "ms"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "phase"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "lpres"), 3.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "b7_solo"), 1.0f);
}

TEST_F (UserPresets, SavingUnderAnExistingNameReplacesTheFile)
{
    // Three gains tell the outcomes apart at the end: 2 from the first save, -7 from the second,
    // and 0 if the load did nothing.
    setPlain (processor, "b1_gain", 2.0f);
    ASSERT_TRUE (saveUserPreset (manager, "Vox"));
    setPlain (processor, "b1_gain", -7.0f);
    ASSERT_TRUE (saveUserPreset (manager, "Vox"));

    EXPECT_EQ (names (listUserPresets()), juce::StringArray ({ "Vox.vekp" }));

    setPlain (processor, "b1_gain", 0.0f);
    ASSERT_TRUE (manager.loadPresetFile (folder().getChildFile ("Vox.vekp")));
    EXPECT_FLOAT_EQ (plainValue (processor, "b1_gain"), -7.0f);
}

TEST_F (UserPresets, ListingIsSortedIgnoringCaseAndSkipsEverythingElse)
{
    // The extension counts in capitals too, but a file called just vekp has none. Folder.vekp is a
    // directory and inner.vekp lies one level down, so neither is listed.
    const juce::String preset = "<VEKPRESET product=\"VEK-FERRIN\" ferrin=\"2\"/>";
    writeFile ("gamma.vekp", preset);
    writeFile ("Beta.vekp", preset);
    writeFile ("alpha.VEKP", preset);
    writeFile ("notes.txt", preset);
    writeFile ("vekp", preset);
    folder().getChildFile ("Folder.vekp").createDirectory();
    folder().getChildFile ("Sub").getChildFile ("inner.vekp").create();

    // A sort that minds case would put Beta first, as capitals come before small letters.
    EXPECT_EQ (names (listUserPresets()), juce::StringArray ({ "alpha.VEKP", "Beta.vekp", "gamma.vekp" }));
}

// Stepping runs in a ring: the factory presets, then the sorted user files. Going back from
// Default, the first entry, lands on the last file, Zed, and then on abc; two steps forward pass
// Zed and wrap round to Default.
TEST_F (UserPresets, SavedPresetsJoinTheStepOrder)
{
    ASSERT_TRUE (saveUserPreset (manager, "Zed"));
    ASSERT_TRUE (saveUserPreset (manager, "abc"));

    manager.applyFactoryPreset (0);
    manager.stepPreset (-1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Zed");
    manager.stepPreset (-1);
    EXPECT_EQ (manager.getCurrentPresetName(), "abc");
    manager.stepPreset (+1);
    manager.stepPreset (+1);
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
}

TEST_F (UserPresets, FilesThatAreNoPresetsAreIgnored)
{
    setPlain (processor, "b1_gain", 5.0f);
    manager.setCurrentPresetName ("Kept");

    // Each entry has its own reason to be refused: a foreign root, a missing end tag, bytes that
    // are no text, two texts that must not reach the framework's reader, a missing file and a
    // directory.
    const juce::File files[] {
        writeFile ("Foreign.vekp", "<?xml version=\"1.0\"?><OTHERPRODUCT><P id=\"b1_gain\" v=\"-3\"/></OTHERPRODUCT>"),
        writeFile ("Broken.vekp", "<VEKPRESET><P id=\"b1_gain\" v=\"-3\"/>"),
        writeFile ("Binary.vekp", juce::String::fromUTF8 ("\x01\x02\xff\xfe<", 5)),
        // The framework's reader would hang on this one and recurse on the next.
        writeFile ("Instruction.vekp", "<?xml version=\"1.0\"?><VEKPRESET><?x?>text<P id=\"b1_gain\" v=\"-3\"/></VEKPRESET>"),
        writeFile ("Entity.vekp", "<!DOCTYPE VEKPRESET [<!ENTITY x \"&x;&x;\">]><VEKPRESET><P id=\"b1_gain\" v=\"&x;\"/></VEKPRESET>"),
        folder().getChildFile ("Missing.vekp"),
        folder(),
    };

    const auto before = normalisedValues (processor);
    for (const auto& file : files)
    {
        EXPECT_FALSE (manager.loadPresetFile (file)) << file.getFileName();
        EXPECT_EQ (normalisedValues (processor), before);
        EXPECT_EQ (manager.getCurrentPresetName(), "Kept");
    }
}

TEST_F (UserPresets, DeeplyNestedFilesAreRefusedEvenOnASmallStack)
{
    const struct { int depth; bool loads; } cases[] = {
        { 2, true }, { maxStoredXmlDepth, true }, { maxStoredXmlDepth + 1, false }, { 5000, false }, { 100000, false },
    };

    for (const auto& c : cases)
    {
        const auto file = writeFile ("Deep " + juce::String (c.depth) + ".vekp",
                                     "<?xml version=\"1.0\"?><VEKPRESET product=\"VEK-FERRIN\" ferrin=\"2\"><P id=\"b1_gain\" v=\"4\"/>"
                                         + ferrin::testing::nestedElements (c.depth - 1) + "</VEKPRESET>");

        setPlain (processor, "b1_gain", -9.0f);
        manager.setCurrentPresetName ("Kept");
        const auto before = normalisedValues (processor);
        bool loaded = false;

        // Only the load runs on the small stack; the file is written outside it. The load has to
        // be finished when this call returns, since the flag is read right after.
        ferrin::testing::runOnSmallStack (256 * 1024, [&] { loaded = manager.loadPresetFile (file); });

        EXPECT_EQ (loaded, c.loads) << c.depth;
        if (c.loads)
        {
            EXPECT_FLOAT_EQ (plainValue (processor, "b1_gain"), 4.0f) << c.depth;
        }
        else
        {
            EXPECT_EQ (normalisedValues (processor), before) << c.depth;
            EXPECT_EQ (manager.getCurrentPresetName(), "Kept") << c.depth;
        }
    }
}

//==============================================================================
TEST_F (UserPresets, MenuListsFactoryAndUserPresetsWithTicks)
{
    writeFile ("Telephone.vekp", "<VEKPRESET/>");
    writeFile ("mine.vekp", "<VEKPRESET/>");
    manager.setCurrentPresetName ("Telephone");

    const auto menu = buildPresetMenu (manager, listUserPresets());

    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            items.add ("[" + item.text + "]");
        else if (item.isSeparator)
            items.add ("---");
        else
            items.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : "")
                       + (item.isEnabled ? "" : " (disabled)"));
    }

    // A header, 23 factory presets, a second header, 2 user files, then a separator and two
    // commands make 30 lines. A mismatch ends the test, since the lines below index up to 29.
    ASSERT_EQ (items.size(), 1 + 23 + 1 + 2 + 3);
    EXPECT_EQ (items[0], "[FACTORY]");
    EXPECT_EQ (items[1], "1 Default");
    // Factory items count from 1, so id 10 is the preset with index 9. User items count from 1000
    // in the order of the list.
    EXPECT_EQ (items[10], "10 Telephone *");
    EXPECT_EQ (items[23], "23 Beat Pocket (Sidechain)");
    EXPECT_EQ (items[24], "[MY PRESETS]");
    EXPECT_EQ (items[25], "1000 mine");
    EXPECT_EQ (items[26], "1001 Telephone *");   // a user file of a factory name is ticked too
    EXPECT_EQ (items[27], "---");
    EXPECT_EQ (items[28], "5000 Save preset...");
    EXPECT_EQ (items[29], "5001 Open presets folder");

    // Without user files there is no "MY PRESETS" section.
    const auto bare = buildPresetMenu (manager, {});
    int headers = 0;
    for (juce::PopupMenu::MenuItemIterator it (bare); it.next();)
        headers += it.getItem().isSectionHeader ? 1 : 0;
    EXPECT_EQ (headers, 1);
}

TEST_F (UserPresets, MenuResults)
{
    const auto a = writeFile ("A.vekp", "<VEKPRESET ferrin=\"2\"><P id=\"b1_gain\" v=\"4.0\"/></VEKPRESET>");
    const auto b = writeFile ("B.vekp", "<VEKPRESET ferrin=\"2\"><P id=\"b1_gain\" v=\"-2.0\"/></VEKPRESET>");

    struct Case
    {
        int itemId;
        const char* name;   // current preset name afterwards
        float b1Gain;
        int changedCalls, dialogCalls, folderCalls;
    };

    // The refresh runs for the preset ids in this table even when nothing gets loaded, as with 999
    // and 1002. It does not run for a dismissed menu, for ids that are no items, or for the two
    // commands.
    const Case cases[] {
        { 0, "Start", 1.0f, 0, 0, 0 },           // dismissed
        { 3, "Rap Clarity", NAN, 1, 0, 0 },
        { 999, "Start", 1.0f, 1, 0, 0 },         // no such factory preset: nothing, but the refresh runs
        { 1000, "A", 4.0f, 1, 0, 0 },
        { 1001, "B", -2.0f, 1, 0, 0 },
        { 1002, "Start", 1.0f, 1, 0, 0 },        // C.vekp came later: out of the list the menu showed
        { 5000, "Start", 1.0f, 0, 1, 0 },
        { 5001, "Start", 1.0f, 0, 0, 1 },
        { 5002, "Start", 1.0f, 0, 0, 0 },
        { -1, "Start", 1.0f, 0, 0, 0 },
    };

    const juce::Array<juce::File> shown { a, b };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        manager.setCurrentPresetName ("Start");
        setPlain (processor, "b1_gain", 1.0f);

        int changed = 0, dialogs = 0, folders = 0;
        juce::File openedFolder;
        juce::Component target;

        PresetMenuState state (manager, shown, &target, [&] { ++changed; });
        // Stands in for the real dialog and leaves done uncalled, which is why the refresh count
        // for 5000 stays at 0.
        state.openSaveDialog = [&] (PresetManager& m, juce::Component* t, std::function<void()> done)
        {
            ++dialogs;
            EXPECT_EQ (&m, &manager);
            EXPECT_EQ (t, &target);
            EXPECT_TRUE (done != nullptr);
        };
        state.openFolder = [&] (const juce::File& f) { ++folders; openedFolder = f; };

        // Items from 1000 use the list the menu showed, not a new listing.
        folder().getChildFile ("C.vekp").replaceWithText ("<VEKPRESET ferrin=\"2\"/>");

        // Id 1002 means index 1002 - 1000 = 2, one past the two files shown, so it must load
        // nothing although C.vekp exists by now.
        state.handlePresetMenuResult (c.itemId);

        EXPECT_EQ (manager.getCurrentPresetName(), c.name);
        if (! std::isnan (c.b1Gain))
        {
            EXPECT_FLOAT_EQ (plainValue (processor, "b1_gain"), c.b1Gain);
        }
        EXPECT_EQ (changed, c.changedCalls);
        EXPECT_EQ (dialogs, c.dialogCalls);
        EXPECT_EQ (folders, c.folderCalls);
        if (c.folderCalls > 0)
        {
            EXPECT_EQ (openedFolder, folder());
        }
    }
}

TEST_F (UserPresets, OpenFolderCreatesAMissingFolder)
{
    home.documents().deleteRecursively();

    juce::File opened;
    // Neither a component nor a refresh callback is given. A target that was null from the start
    // does not count as one that was deleted, so the result is still handled.
    PresetMenuState state (manager, {}, nullptr, nullptr);
    state.openFolder = [&] (const juce::File& f) { opened = f; };
    state.handlePresetMenuResult (presetmenu::openFolderItem);

    EXPECT_TRUE (opened.isDirectory());
    EXPECT_EQ (opened, home.documents().getChildFile ("KORVAL/VEK-FERRIN/Presets"));
}

TEST_F (UserPresets, ResultsAfterTheMenusComponentIsGoneAreIgnored)
{
    int changed = 0;
    auto target = std::make_unique<juce::Component>();
    PresetMenuState state (manager, {}, target.get(), [&] { ++changed; });
    target.reset();

    // Item 5 would otherwise apply a factory preset and run the refresh. With its target deleted,
    // the state must do neither.
    state.handlePresetMenuResult (5);
    EXPECT_EQ (manager.getCurrentPresetName(), "Default");
    EXPECT_EQ (changed, 0);
}

TEST_F (UserPresets, SaveDialog)
{
    struct Case
    {
        const char* current;
        const char* typed;     // null: keep the initial text
        int result;
        const char* savedAs;   // null: nothing saved
    };

    // Without typed text the suggested name is used: Default is replaced by My preset, while Rap
    // Clarity is offered as it is. Text of nothing but spaces is no name, so even result 1 saves
    // nothing.
    const Case cases[] {
        { "Default", nullptr, 1, "My preset" },
        { "Rap Clarity", nullptr, 1, "Rap Clarity" },
        { "Default", "  Lead: final?  ", 1, "Lead final" },
        { "Default", "Cancelled", 0, nullptr },
        { "Default", "  ", 1, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed != nullptr ? c.typed : c.current);
        // Each round gets a fresh home, so the listing below holds just the file of this round.
        // The fixture's own folder stays empty, which the last check of the test relies on.
        ScopedTempHome ownHome;
        manager.setCurrentPresetName (c.current);

        const auto typed = c.typed != nullptr ? juce::String (c.typed) : initialPresetSaveName (manager.getCurrentPresetName());

        int changed = 0;
        juce::Component target;
        PresetSaveDialog dialog { manager, nullptr, &target, true, [&] { ++changed; } };
        dialog.savePresetFile (c.result, typed);

        const auto files = listUserPresets();
        if (c.savedAs != nullptr)
        {
            EXPECT_EQ (names (files), juce::StringArray (juce::String (c.savedAs) + ".vekp"));
            EXPECT_EQ (manager.getCurrentPresetName(), c.savedAs);
            EXPECT_EQ (changed, 1);
        }
        else
        {
            EXPECT_TRUE (files.isEmpty());
            EXPECT_EQ (manager.getCurrentPresetName(), c.current);
            EXPECT_EQ (changed, 0);
        }
    }

    // Once the preset box is gone, so may be the processor: the result is dropped.
    auto target = std::make_unique<juce::Component>();
    PresetSaveDialog late { manager, nullptr, target.get(), true, nullptr };
    target.reset();
    // Result and name would be enough for a save here; what stops it is the deleted target.
    late.savePresetFile (1, "Late");
    EXPECT_TRUE (listUserPresets().isEmpty());
}

TEST_F (UserPresets, SaveWindow)
{
    // An AlertWindow lays itself out on a monitor.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    juce::Component target;
    auto window = createSavePresetWindow ("Default", &target);
    EXPECT_EQ (window->getName(), "Save preset");
    ASSERT_NE (window->getTextEditor ("name"), nullptr);
    EXPECT_EQ (window->getTextEditor ("name")->getText(), "My preset");
    EXPECT_EQ (window->getNumButtons(), 2);

    window->getTextEditor ("name")->setText ("From the window");
    PresetSaveDialog dialog { manager, window.get(), &target, true, nullptr };
    // Called without a text, the dialog takes the name from the window's editor, which is why it
    // was given the window above.
    dialog.savePresetFile (1);
    EXPECT_EQ (manager.getCurrentPresetName(), "From the window");
}
