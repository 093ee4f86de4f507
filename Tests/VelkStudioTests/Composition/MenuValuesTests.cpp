/*
 * Builds the whole menu bar from a set of facts and checks titles, order, shortcut keys, check
 * marks and enabled states by looking items up by title. Tests start from empty facts or from
 * facts that allow nearly everything, change a few of them through the small reference helpers,
 * and build again. A bar that is already built does not follow later changes to the facts, so each
 * change needs a new build before it can be checked. The last two tests leave the bar: one follows
 * an undo request from the text field to the undo list to a beep, the other draws shuffle seeds.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"

#include <set>

#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/Menus/AppMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/DeviceMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/DrumsAndMelodyMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/LibraryActionMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/PanelMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/SampleMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Menus/UndoMenuEntries.hpp"

namespace velk {
namespace {

// Accepts every command, so an item's state in these tests comes from the facts alone.
const auto everything = [](const std::string&) { return true; };

std::vector<Menu> buildMenuBar(const MenuFacts& facts, const std::function<bool(const std::string&)>& canPerform) {
    return MenuRegistry::buildMenuBar(facts, canPerform);
}


// Each helper returns a reference into the facts it is given, so assigning through it changes
// those facts in place. They also work on freshly made facts, where nothing has been set yet.
LibraryMenuFacts& library(MenuFacts& in) { return in.edit<LibraryMenuFacts>(); }
SelectionMenuFacts& selection(MenuFacts& in) { return in.edit<SelectionMenuFacts>(); }
SampleMenuFacts& sample(MenuFacts& in) { return in.edit<SampleMenuFacts>(); }
DrumsAndMelodyMenuFacts& loop(MenuFacts& in) { return in.edit<DrumsAndMelodyMenuFacts>(); }
DeviceMenuFacts& devices(MenuFacts& in) { return in.edit<DeviceMenuFacts>(); }
PanelMenuFacts& panels(MenuFacts& in) { return in.edit<PanelMenuFacts>(); }
AppMenuFacts& app(MenuFacts& in) { return in.edit<AppMenuFacts>(); }
UndoMenuFacts& undo(MenuFacts& in) { return in.edit<UndoMenuFacts>(); }
LibraryActionMenuFacts& actions(MenuFacts& in) { return in.edit<LibraryActionMenuFacts>(); }

// The reference points into the vector passed in, so that vector must outlive it. An unknown title
// throws, which ends the test at once instead of giving it an empty menu to check.
const Menu& menuNamed(const std::vector<Menu>& menus, const std::string& title) {
    for (const auto& menu : menus) {
        if (menu.title == title) return menu;
    }
    throw std::runtime_error("no menu " + title);
}

// Searches depth first and returns the first match, an item before the contents of its own
// submenu. A null result means the title is nowhere in the tree, which the tests use to check that
// an item is absent and not merely disabled.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
    for (const auto& item : items) {
        if (item.title == title) return &item;
        if (const auto* inner = find(item.items, title)) return inner;
    }
    return nullptr;
}

// Throws on an unknown title, so a misspelt one cannot pass for a disabled item. The result points
// into the menus and lives only as long as they do.
const MenuItem& item(const std::vector<Menu>& menus, const std::string& menu, const std::string& title) {
    const auto* found = find(menuNamed(menus, menu).items, title);
    if (!found) throw std::runtime_error("no item " + title);
    return *found;
}

// Builds a new bar on each call, so changes to the facts show at once. The bar is a temporary, but
// the flag is copied out before it is destroyed.
bool enabled(const MenuFacts& inputs, const std::string& menu, const std::string& title) {
    return item(buildMenuBar(inputs, everything), menu, title).enabled;
}

// Takes the top level only and skips separators, so submenu entries do not shift the positions in
// the returned list.
std::vector<std::string> titles(const Menu& menu) {
    std::vector<std::string> result;
    for (const auto& entry : menu.items) {
        if (entry.kind != MenuItem::Kind::separator) result.push_back(entry.title);
    }
    return result;
}

// A target record; a noise amount means a stored trim that has one.
SelectionMenuFacts::Target record(bool field, double duration, std::optional<double> noise = std::nullopt,
                          bool cuesInFile = false) {
    SelectionMenuFacts::Target target;
    target.fieldRecording = field;
    target.duration = duration;
    // Both trim fields come from the same argument: 0.5 gives a stored trim with that amount, and
    // leaving it out gives neither.
    target.hasStoredTrim = noise.has_value();
    target.noiseReduction = noise;
    target.cuesInOwnFile = cuesInFile;
    return target;
}

// Inputs under which every item of File, Sample and Melody would be enabled.
MenuFacts everythingPossible() {
    MenuFacts in;
    library(in).canLocateFolder = library(in).hasRoots = library(in).storeOpen = library(in).canRestore = true;
    loop(in).loopHasContent = true;
    selection(in).targets = {1, 2};
    devices(in).connectedProfiles = {{"mpc", "MPC"}};
    devices(in).otherDrives = {{"d1", "Stick"}};
    devices(in).setUpProfiles = {{"mpc", "MPC One"}};
    selection(in).focusedID = 1;
    selection(in).focusedRecord = record(true, 3, std::nullopt, true);
    // One target has noise reduction and the other has none, so removing it and applying it are
    // both possible at the same time.
    selection(in).targetRecords = {record(true, 3, 0.5, true), record(true, 3, std::nullopt, true)};
    library(in).hasSnapshot = true;
    sample(in).hasExampleSearcher = sample(in).editorOpen = sample(in).canZoomIn = sample(in).canZoomOut = true;
    sample(in).hasEffectsTargets = sample(in).canSplit = true;
    // Two is enough to join; a single target leaves Join Samples disabled.
    sample(in).joinTargets = 2;
    actions(in).collectionChosen = true;
    loop(in).melodyPanelOpen = true;
    loop(in).currentTrackNotes = 4;
    loop(in).selectedNotes = 2;
    // These names become part of the titles, so tests have to look for "Undo Rename" and "Redo
    // Tag".
    undo(in).undoName = "Rename";
    undo(in).redoName = "Tag";
    return in;
}

TEST(MenuBar, BarOrderAndDesktopPlaces) {
    // Even with empty facts all six menus are there; facts change what is in them, not the bar
    // itself.
    const auto menus = buildMenuBar({}, everything);
    std::vector<std::string> bar;
    for (const auto& menu : menus) bar.push_back(menu.title);
    EXPECT_EQ(bar, (std::vector<std::string>{"File", "Edit", "View", "Melody", "Sample", "Help"}));
    EXPECT_EQ(item(menus, "Edit", "Settings…").key->text(), "Ctrl+,");
    EXPECT_EQ(item(menus, "File", "Quit").key->text(), "Ctrl+Q");
}

TEST(MenuBar, KeysMapThroughOneTableWithTwoRemaps) {
    const auto menus = buildMenuBar(everythingPossible(), everything);
    struct Case {
        const char* menu;
        const char* title;
        const char* key;
    };
    const Case cases[] = {
        {"Sample", "Loop Playback", "Ctrl+Shift+L"},       // Ctrl+Alt+L locks the screen
        {"File", "Show in File Manager", "Ctrl+Alt+R"},    // Ctrl+Meta+R belongs to the desktop
        {"Sample", "Show Sample Editor", "Ctrl+Shift+S"},
        {"Sample", "Join Samples…", "Ctrl+Alt+J"},
        {"Melody", "Select All Notes", "Ctrl+Alt+A"},
        {"Sample", "Zoom In", "Ctrl+="},
        {"Edit", "Redo Tag", "Ctrl+Shift+Z"},
        {"File", "Open Drum MIDI File…", "Ctrl+Alt+O"},
    };
    for (const auto& c : cases) EXPECT_EQ(item(menus, c.menu, c.title).key->text(), c.key) << c.title;
    // A letter without a remap keeps its Meta key, and the text shows it in upper case.
    EXPECT_EQ(menuKey("x", true, false, true).text(), "Ctrl+Meta+X");

    // No two items share a key.
    std::set<std::string> keys;
    // The lambda calls itself through the captured variable, which therefore needs a declared
    // std::function type; auto could not be used inside its own initializer.
    std::function<void(const std::vector<MenuItem>&)> collect = [&](const std::vector<MenuItem>& items) {
        for (const auto& entry : items) {
            if (entry.key) {
                // Inserting a text that is already in the set returns false, so the second item
                // with the same key fails and is named by that key.
                EXPECT_TRUE(keys.insert(entry.key->text()).second) << entry.key->text();
            }
            collect(entry.items);
        }
    };
    for (const auto& menu : menus) collect(menu.items);
}

TEST(MenuBar, FrozenLibraryKeepsOnlyItsOwnRules) {
    auto in = everythingPossible();
    library(in).frozen = true;
    sample(in).noiseJobsRunning = true;
    const auto menus = buildMenuBar(in, everything);

    std::vector<std::string> fileEnabled;
    for (const auto& entry : menuNamed(menus, "File").items) {
        // Quit is skipped whatever its state, so the list below says nothing about it.
        if (entry.kind != MenuItem::Kind::separator && entry.enabled && entry.title != "Quit") {
            fileEnabled.push_back(entry.title);
        }
    }
    EXPECT_EQ(fileEnabled, (std::vector<std::string>{"Locate Moved Folder…", "Show in File Manager",
                                                     "Back Up Library…", "Restore Library…"}));

    // Sample: items 1 to 14 keep their rules, 15 to 26 go dark.
    bool pastNoise = false;
    for (const auto& entry : menuNamed(menus, "Sample").items) {
        if (entry.kind == MenuItem::Kind::separator) continue;
        // The flag flips before the check, so Add to Drum Machine is itself the first item
        // expected to be disabled.
        if (entry.title == "Add to Drum Machine") pastNoise = true;
        EXPECT_EQ(entry.enabled, !pastNoise) << entry.title;
    }

    const auto& melody = menuNamed(menus, "Melody");
    for (const auto& entry : melody.items) {
        if (entry.kind == MenuItem::Kind::separator) continue;
        // The panel is open and two of four notes are selected, so without the freeze the note
        // items would have something to act on. Only the two that change the selection stay
        // enabled.
        const bool selectionOnly = entry.title == "Select All Notes" || entry.title == "Deselect Notes";
        EXPECT_EQ(entry.enabled, selectionOnly) << entry.title;
    }

    // Both names are set, so it is the frozen library that blocks undo and redo; the titles still
    // carry the names.
    EXPECT_FALSE(item(menus, "Edit", "Undo Rename").enabled);
    EXPECT_FALSE(item(menus, "Edit", "Redo Tag").enabled);
}

TEST(MenuBar, ViewRules) {
    // The same facts are carried through the whole test, so each step builds on the ones before
    // it.
    MenuFacts in;
    library(in).canShuffle = true;
    // Shuffling needs both a library that can be shuffled and the library view. The view flag is
    // on by default, which is why setting one fact is enough here.
    EXPECT_TRUE(enabled(in, "View", "Shuffle Library"));
    library(in).libraryView = false;
    EXPECT_FALSE(enabled(in, "View", "Shuffle Library"));
    library(in).libraryView = true;
    library(in).canShuffle = false;
    EXPECT_FALSE(enabled(in, "View", "Shuffle Library"));

    panels(in).choosingBounceTarget = true;
    for (const auto* title : {"Show Effects", "Show Drum Machine", "Show Melody"}) {
        EXPECT_FALSE(enabled(in, "View", title)) << title;
    }
    EXPECT_FALSE(enabled(in, "View", "Find Duplicates…"));
    // The bounce choice is still active at this point, so it blocks the panel items but not the
    // search for duplicates, which only waits for records.
    library(in).hasLibraryRecords = true;
    EXPECT_TRUE(enabled(in, "View", "Find Duplicates…"));

    panels(in).inspectorShown = true;
    // The lookup throws when the title is missing, so not throwing proves that the item now reads
    // "Hide Inspector".
    EXPECT_NO_THROW(item(buildMenuBar(in, everything), "View", "Hide Inspector"));

    // Offered while idle in every build: one that never checks says why.
    EXPECT_TRUE(enabled(in, "Help", "Check for Updates…"));
    app(in).releaseBuild = true;
    EXPECT_TRUE(enabled(in, "Help", "Check for Updates…"));
    app(in).updateIdle = false;
    EXPECT_FALSE(enabled(in, "Help", "Check for Updates…"));
}

TEST(MenuBar, HelpItemsInOrderWithTheWelcomeOffWhileItIsUp) {
    MenuFacts in;
    // The menu is copied because the bar it comes from is a temporary; a reference would dangle
    // after this line.
    const Menu help = menuNamed(buildMenuBar(in, everything), "Help");
    // The items that open an address are there only where the build names it.
    const auto named = [](const std::string& address) { return !address.empty(); };
    // Collects the titles between the two dividers. Its size varies with the addresses the build
    // names, and the position of the second divider is worked out from it.
    std::vector<std::string> middle;
    if (named(HelpLinks::guide())) middle.push_back("Tessmere Help");
    for (const char* title : {"Welcome to Tessmere", "Keyboard Shortcuts", "Release Notes", "Acknowledgements"})
        middle.push_back(title);
    if (named(HelpLinks::privacy())) middle.push_back("Privacy Policy");
    std::vector<std::string> expected = {"About Tessmere", "Check for Updates…"};
    expected.insert(expected.end(), middle.begin(), middle.end());
    if (named(HelpLinks::askQuestion())) expected.push_back("Ask a Question…");
    if (named(PublicRepository::slug())) expected.push_back("Report a Problem…");
    if (named(SupportContacts::supportEmail())) expected.push_back("Email Support…");
    expected.push_back("Copy Diagnostics");
    EXPECT_EQ(titles(help), expected);
    // Dividers after the update check and after the privacy policy's group.
    EXPECT_EQ(help.items[2].kind, MenuItem::Kind::separator);
    // Two items and a divider come first, so the middle group starts at index 3. With the guide
    // and privacy addresses both named it has six entries and the divider is at 9; with neither it
    // has four and the divider is at 7.
    EXPECT_EQ(help.items[3 + middle.size()].kind, MenuItem::Kind::separator);
    if (named(HelpLinks::guide())) {
        EXPECT_EQ(item({help}, "Help", "Tessmere Help").key->text(), "Ctrl+?");
        EXPECT_EQ(item({help}, "Help", "Tessmere Help").command, "help");
    }
    EXPECT_TRUE(enabled(in, "Help", "Welcome to Tessmere"));
    // The flag is true by default, as the check above relies on, and turning it off stands for a
    // welcome that is still showing.
    app(in).welcomeClosed = false;
    EXPECT_FALSE(enabled(in, "Help", "Welcome to Tessmere"));
}

TEST(MenuBar, FileDeviceItems) {
    auto in = everythingPossible();
    // Two connected devices must give two Send items, in the order of the profiles.
    devices(in).connectedProfiles = {{"mpc", "MPC"}, {"op1", "OP-1"}};
    const auto file = titles(menuNamed(buildMenuBar(in, everything), "File"));
    const auto copy = std::find(file.begin(), file.end(), "Copy To…");
    // The next lines step on from this position, so the test has to stop here if the item was not
    // found.
    ASSERT_NE(copy, file.end());
    EXPECT_EQ(*(copy + 1), "Send to MPC…");
    EXPECT_EQ(*(copy + 2), "Send to OP-1…");
    EXPECT_EQ(*(copy + 3), "Set Up Drive");

    // The other drive is still listed, so a drive without a profile to set it up with does not
    // enable the item.
    devices(in).setUpProfiles.clear();
    EXPECT_FALSE(enabled(in, "File", "Set Up Drive"));
    in = everythingPossible();
    // The focused sample and the target records stay in place, so these items depend on the target
    // ids and not on the focus.
    selection(in).targets.clear();
    for (const auto* title : {"Copy To…", "Send to MPC…", "Show in File Manager"}) {
        EXPECT_FALSE(enabled(in, "File", title)) << title;
    }
    in = everythingPossible();
    // The loop still has content, so the running export alone is what disables the item.
    loop(in).loopExportRunning = true;
    EXPECT_FALSE(enabled(in, "File", "Export Loop…"));
}

TEST(MenuBar, SampleTitlesAndRules) {
    MenuFacts in;
    EXPECT_FALSE(enabled(in, "Sample", "Play Preview"));
    // Nothing is focused here: stopping needs only a running preview, while starting one needs a
    // sample.
    sample(in).playing = true;
    EXPECT_TRUE(enabled(in, "Sample", "Stop Preview"));

    // A focused id the table does not know.
    in = MenuFacts{};
    // An id is set but no record comes with it. Items that need only the id stay enabled, while
    // those that depend on the record's details are disabled.
    selection(in).focusedID = 9;
    for (const auto* title : {"Play Preview", "Build a Kit From This…", "Add Cue at Marker"}) {
        EXPECT_TRUE(enabled(in, "Sample", title)) << title;
    }
    for (const auto* title : {"Show Spectrogram", "Waveform Tool", "Timeline"}) {
        EXPECT_FALSE(enabled(in, "Sample", title)) << title;
    }

    in = everythingPossible();
    sample(in).joinTargets = 1;
    EXPECT_FALSE(enabled(in, "Sample", "Join Samples…"));
    // Three targets would be enough, so the join already running is the only reason left for the
    // item to be off.
    sample(in).joinTargets = 3;
    sample(in).joinRunning = true;
    EXPECT_FALSE(enabled(in, "Sample", "Join Samples…"));

    in = everythingPossible();
    // The title offers removal only when every target is a favourite, and likewise for hidden.
    // Once one of the two targets is not, the titles return to adding and hiding.
    for (auto& target : selection(in).targetRecords) target.favorite = target.hidden = true;
    auto menus = buildMenuBar(in, everything);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Remove from Favorites"), nullptr);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Show in Library Again"), nullptr);
    selection(in).targetRecords[1].favorite = selection(in).targetRecords[1].hidden = false;
    menus = buildMenuBar(in, everything);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Add to Favorites"), nullptr);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Hide from Library"), nullptr);
    selection(in).targetRecords.clear();  // ids the table does not know
    // With no records, "all are favourites" would hold trivially; the empty case must still read
    // "Add to Favorites".
    EXPECT_NE(find(menuNamed(buildMenuBar(in, everything), "Sample").items, "Add to Favorites"), nullptr);

    in = everythingPossible();
    // Four tracks fill the melody, whereas the drum machine reports being full through its own
    // flag.
    loop(in).melodyTracks = 4;
    loop(in).drumPatternFull = true;
    EXPECT_FALSE(enabled(in, "Sample", "Add to Melody"));
    EXPECT_FALSE(enabled(in, "Sample", "Add to Drum Machine"));

    in = everythingPossible();
    // These two items are left out of the menu when they do not apply, so the checks look for
    // absence and not for a disabled state.
    EXPECT_EQ(find(menuNamed(buildMenuBar(in, everything), "Sample").items, "Stop Noise Reduction"), nullptr);
    actions(in).collectionChosen = false;
    EXPECT_EQ(find(menuNamed(buildMenuBar(in, everything), "Sample").items, "Remove from This Collection"), nullptr);
}

TEST(MenuBar, NoiseToolZoomAndTagWritingRules) {
    using T = SelectionMenuFacts::Target;
    struct Case {
        const char* name;
        std::vector<T> records;
        bool reduce, remove;
    };
    const T full = record(true, 2, 1.0);
    const T untrimmed = record(true, 2);
    // A target at 1.0 has nothing left to reduce but something to remove; an untrimmed one is the
    // reverse. One suitable target among several is enough, as the mixed row shows. Recordings
    // that are not field recordings or have zero duration count for neither, even with a stored
    // amount of 0.5.
    const Case cases[] = {
        {"all at full reduction", {full, full}, false, true},
        {"one without a trim", {full, untrimmed}, true, true},
        {"only untrimmed", {untrimmed}, true, false},
        {"no field recordings", {record(false, 2)}, false, false},
        {"zero duration", {record(true, 0, 0.5)}, false, false},
    };
    for (const auto& c : cases) {
        auto in = everythingPossible();
        selection(in).targetRecords = c.records;
        EXPECT_EQ(enabled(in, "Sample", "Reduce Noise"), c.reduce) << c.name;
        EXPECT_EQ(enabled(in, "Sample", "Remove Noise Reduction"), c.remove) << c.name;
    }

    auto in = everythingPossible();
    // Neither record has cues in its own file, unlike the two they replace, and the field
    // recording among them is not enough to enable the item.
    selection(in).targetRecords = {record(true, 2), record(false, 2)};
    EXPECT_FALSE(enabled(in, "Sample", "Write Tags into Files…"));

    in = everythingPossible();
    // Only the Tag tool needs a field recording; Trim stays available. The check mark follows the
    // editor's current tool, so it is on Cue alone of the two checked here.
    selection(in).focusedRecord->fieldRecording = false;
    sample(in).editorTool = "cue";
    const auto menus = buildMenuBar(in, everything);
    EXPECT_FALSE(item(menus, "Sample", "Tag").enabled);
    EXPECT_TRUE(item(menus, "Sample", "Trim").enabled);
    EXPECT_EQ(item(menus, "Sample", "Cue").checked, true);
    EXPECT_EQ(item(menus, "Sample", "Trim").checked, false);

    in = everythingPossible();
    // Fit Whole Recording shares this condition with Zoom Out, while Zoom In has its own flag and
    // is unaffected.
    sample(in).canZoomOut = false;
    EXPECT_FALSE(enabled(in, "Sample", "Zoom Out"));
    EXPECT_FALSE(enabled(in, "Sample", "Fit Whole Recording"));
    EXPECT_TRUE(enabled(in, "Sample", "Zoom In"));
}

TEST(MenuBar, MelodyNeedsAnOpenPanel) {
    auto in = everythingPossible();
    // The notes and their selection stay set, so the closed panel alone must disable the whole
    // menu.
    loop(in).melodyPanelOpen = false;
    // The bar is kept: a range-for over a member of a temporary's element
    // would read the menu after the bar is gone.
    const auto menus = buildMenuBar(in, everything);
    for (const auto& entry : menuNamed(menus, "Melody").items) {
        if (entry.kind != MenuItem::Kind::separator) {
            EXPECT_FALSE(entry.enabled) << entry.title;
        }
    }
    in = everythingPossible();
    // No count at all leaves nothing to select. With three notes and none selected, selecting
    // works but deselecting and deleting do not.
    loop(in).currentTrackNotes = std::nullopt;
    EXPECT_FALSE(enabled(in, "Melody", "Select All Notes"));
    loop(in).currentTrackNotes = 3;
    loop(in).selectedNotes = 0;
    EXPECT_TRUE(enabled(in, "Melody", "Select All Notes"));
    EXPECT_FALSE(enabled(in, "Melody", "Deselect Notes"));
    EXPECT_FALSE(enabled(in, "Melody", "Delete Selected Notes"));
}

TEST(MenuBar, CommandsTheModelLacksStayDisabled) {
    // The facts allow everything, so an item disabled here can only be off because its command was
    // refused.
    const auto menus = buildMenuBar(everythingPossible(), [](const std::string& command) {
        return command != "join" && command != "setUpDrive";
    });
    EXPECT_FALSE(item(menus, "Sample", "Join Samples…").enabled);
    EXPECT_FALSE(item(menus, "File", "MPC One").enabled);
    // The refusal reaches the drive entry, but the Set Up Drive item above it stays enabled.
    EXPECT_TRUE(item(menus, "File", "Set Up Drive").enabled);
    EXPECT_TRUE(item(menus, "Sample", "Split Recording…").enabled);
}

// Stands in for the real model: tests write the facts straight into its public field, every
// command is allowed, and performed commands are logged in order. The second argument of perform
// is not kept.
class RecordingMenus final : public MenuModel {
public:
    MenuFacts menuFacts() const override { return inputs; }
    bool canPerform(const std::string&) const override { return true; }
    void perform(const std::string& command, const std::string&) override { performed.push_back(command); }
    MenuFacts inputs;
    std::vector<std::string> performed;
};

TEST(UndoChain, TextFieldFirstThenListThenBeep) {
    RecordingMenus model;
    undo(model.inputs).undoName = "Rename";
    std::vector<bool> asked;
    // Both callbacks log the redo flag they are asked with and differ only in their answer: true
    // means the text field handled the request and the chain ends there.
    const auto textTakes = [&](bool redo) { asked.push_back(redo); return true; };
    const auto textDeclines = [&](bool redo) { asked.push_back(redo); return false; };

    EXPECT_EQ(runUndoChain(false, textTakes, undo(model.inputs).undoName, model), UndoOutcome::text);
    EXPECT_TRUE(model.performed.empty());
    EXPECT_EQ(runUndoChain(false, textDeclines, undo(model.inputs).undoName, model), UndoOutcome::list);
    EXPECT_EQ(model.performed, std::vector<std::string>{"undo"});
    // No redo name was ever set, so the chain ends in a beep. The log below shows that the text
    // field was still asked first, with true for redo.
    EXPECT_EQ(runUndoChain(true, textDeclines, undo(model.inputs).redoName, model), UndoOutcome::beep);  // nothing to redo
    EXPECT_EQ(asked, (std::vector<bool>{false, false, true}));
    // Still one command, the earlier undo: the beep performed nothing.
    EXPECT_EQ(model.performed.size(), 1u);
}

TEST(ShuffleSeed, NeverZeroAndVaries) {
    // A fixed start value gives the generator the same sequence on each run, so the check for
    // distinct seeds does not depend on luck.
    std::mt19937_64 generator(7);
    std::set<std::uint64_t> seeds;
    for (int i = 0; i < 100; ++i) {
        const auto seed = drawShuffleSeed(generator);
        EXPECT_NE(seed, 0u);
        seeds.insert(seed);
    }
    // The set drops duplicates, so a size of 100 means that no two draws were equal.
    EXPECT_EQ(seeds.size(), 100u);
}

}  // namespace
}  // namespace velk
