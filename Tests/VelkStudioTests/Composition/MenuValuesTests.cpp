#include <gtest/gtest.h>

#include <set>

#include "VelkStudio/Composition/InstalledBuild.hpp"
#include "VelkStudio/Composition/MenuValues.hpp"

namespace velk {
namespace {

const auto everything = [](MenuCommand) { return true; };

const Menu& menuNamed(const std::vector<Menu>& menus, const std::string& title) {
    for (const auto& menu : menus) {
        if (menu.title == title) return menu;
    }
    throw std::runtime_error("no menu " + title);
}

const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
    for (const auto& item : items) {
        if (item.title == title) return &item;
        if (const auto* inner = find(item.items, title)) return inner;
    }
    return nullptr;
}

const MenuItem& item(const std::vector<Menu>& menus, const std::string& menu, const std::string& title) {
    const auto* found = find(menuNamed(menus, menu).items, title);
    if (!found) throw std::runtime_error("no item " + title);
    return *found;
}

bool enabled(const MenuInputs& inputs, const std::string& menu, const std::string& title) {
    return item(buildMenuBar(inputs, everything), menu, title).enabled;
}

std::vector<std::string> titles(const Menu& menu) {
    std::vector<std::string> result;
    for (const auto& entry : menu.items) {
        if (entry.kind != MenuItem::Kind::separator) result.push_back(entry.title);
    }
    return result;
}

// A target record; a noise amount means a stored trim that has one.
MenuInputs::Target record(bool field, double duration, std::optional<double> noise = std::nullopt,
                          bool cuesInFile = false) {
    MenuInputs::Target target;
    target.fieldRecording = field;
    target.duration = duration;
    target.hasStoredTrim = noise.has_value();
    target.noiseReduction = noise;
    target.cuesInOwnFile = cuesInFile;
    return target;
}

// Inputs under which every item of File, Sample and Melody would be enabled.
MenuInputs everythingPossible() {
    MenuInputs in;
    in.canLocateFolder = in.loopHasContent = in.hasRoots = in.storeOpen = in.canRestore = true;
    in.targets = {1, 2};
    in.connectedProfiles = {{"mpc", "MPC"}};
    in.otherDrives = {{"d1", "Stick"}};
    in.setUpProfiles = {{"mpc", "MPC One"}};
    in.focusedID = 1;
    in.focusedRecord = record(true, 3, std::nullopt, true);
    in.targetRecords = {record(true, 3, 0.5, true), record(true, 3, std::nullopt, true)};
    in.hasSnapshot = in.hasExampleSearcher = in.editorOpen = in.canZoomIn = in.canZoomOut = true;
    in.hasEffectsTargets = in.canSplit = true;
    in.joinTargets = 2;
    in.collectionChosen = true;
    in.melodyPanelOpen = true;
    in.currentTrackNotes = 4;
    in.selectedNotes = 2;
    in.undoName = "Rename";
    in.redoName = "Tag";
    return in;
}

TEST(MenuBar, BarOrderAndDesktopPlaces) {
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
    EXPECT_EQ(menuKey("x", true, false, true).text(), "Ctrl+Meta+X");

    // No two items share a key.
    std::set<std::string> keys;
    std::function<void(const std::vector<MenuItem>&)> collect = [&](const std::vector<MenuItem>& items) {
        for (const auto& entry : items) {
            if (entry.key) {
                EXPECT_TRUE(keys.insert(entry.key->text()).second) << entry.key->text();
            }
            collect(entry.items);
        }
    };
    for (const auto& menu : menus) collect(menu.items);
}

TEST(MenuBar, FrozenLibraryKeepsOnlyItsOwnRules) {
    auto in = everythingPossible();
    in.frozen = true;
    in.noiseJobsRunning = true;
    const auto menus = buildMenuBar(in, everything);

    std::vector<std::string> fileEnabled;
    for (const auto& entry : menuNamed(menus, "File").items) {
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
        if (entry.title == "Add to Drum Machine") pastNoise = true;
        EXPECT_EQ(entry.enabled, !pastNoise) << entry.title;
    }

    const auto& melody = menuNamed(menus, "Melody");
    for (const auto& entry : melody.items) {
        if (entry.kind == MenuItem::Kind::separator) continue;
        const bool selectionOnly = entry.title == "Select All Notes" || entry.title == "Deselect Notes";
        EXPECT_EQ(entry.enabled, selectionOnly) << entry.title;
    }

    EXPECT_FALSE(item(menus, "Edit", "Undo Rename").enabled);
    EXPECT_FALSE(item(menus, "Edit", "Redo Tag").enabled);
}

TEST(MenuBar, ViewRules) {
    MenuInputs in;
    in.canShuffle = true;
    EXPECT_TRUE(enabled(in, "View", "Shuffle Library"));
    in.libraryView = false;
    EXPECT_FALSE(enabled(in, "View", "Shuffle Library"));
    in.libraryView = true;
    in.canShuffle = false;
    EXPECT_FALSE(enabled(in, "View", "Shuffle Library"));

    in.choosingBounceTarget = true;
    for (const auto* title : {"Show Effects", "Show Drum Machine", "Show Melody"}) {
        EXPECT_FALSE(enabled(in, "View", title)) << title;
    }
    EXPECT_FALSE(enabled(in, "View", "Find Duplicates…"));
    in.hasLibraryRecords = true;
    EXPECT_TRUE(enabled(in, "View", "Find Duplicates…"));

    in.inspectorShown = true;
    EXPECT_NO_THROW(item(buildMenuBar(in, everything), "View", "Hide Inspector"));

    // Development builds never check for updates; releases only while idle.
    EXPECT_FALSE(enabled(in, "Help", "Check for Updates…"));
    in.releaseBuild = true;
    EXPECT_TRUE(enabled(in, "Help", "Check for Updates…"));
    in.updateIdle = false;
    EXPECT_FALSE(enabled(in, "Help", "Check for Updates…"));
}

TEST(MenuBar, HelpItemsInOrderWithTheWelcomeOffWhileItIsUp) {
    MenuInputs in;
    const Menu help = menuNamed(buildMenuBar(in, everything), "Help");
    EXPECT_EQ(titles(help), (std::vector<std::string>{"About Tessmere", "Check for Updates…", "Tessmere Help",
                                                      "Welcome to Tessmere", "Keyboard Shortcuts", "Release Notes",
                                                      "Acknowledgements", "Privacy Policy", "Ask a Question…",
                                                      "Report a Problem…", "Email Support…", "Copy Diagnostics"}));
    // Dividers after the update check and after the privacy policy.
    EXPECT_EQ(help.items[2].kind, MenuItem::Kind::separator);
    EXPECT_EQ(help.items[9].kind, MenuItem::Kind::separator);
    EXPECT_EQ(item({help}, "Help", "Tessmere Help").key->text(), "Ctrl+?");
    EXPECT_EQ(item({help}, "Help", "Tessmere Help").command, MenuCommand::help);
    EXPECT_TRUE(enabled(in, "Help", "Welcome to Tessmere"));
    in.welcomeClosed = false;
    EXPECT_FALSE(enabled(in, "Help", "Welcome to Tessmere"));
}

TEST(MenuBar, FileDeviceItems) {
    auto in = everythingPossible();
    in.connectedProfiles = {{"mpc", "MPC"}, {"op1", "OP-1"}};
    const auto file = titles(menuNamed(buildMenuBar(in, everything), "File"));
    const auto copy = std::find(file.begin(), file.end(), "Copy To…");
    ASSERT_NE(copy, file.end());
    EXPECT_EQ(*(copy + 1), "Send to MPC…");
    EXPECT_EQ(*(copy + 2), "Send to OP-1…");
    EXPECT_EQ(*(copy + 3), "Set Up Drive");

    in.setUpProfiles.clear();
    EXPECT_FALSE(enabled(in, "File", "Set Up Drive"));
    in = everythingPossible();
    in.targets.clear();
    for (const auto* title : {"Copy To…", "Send to MPC…", "Show in File Manager"}) {
        EXPECT_FALSE(enabled(in, "File", title)) << title;
    }
    in = everythingPossible();
    in.loopExportRunning = true;
    EXPECT_FALSE(enabled(in, "File", "Export Loop…"));
}

TEST(MenuBar, SampleTitlesAndRules) {
    MenuInputs in;
    EXPECT_FALSE(enabled(in, "Sample", "Play Preview"));
    in.playing = true;
    EXPECT_TRUE(enabled(in, "Sample", "Stop Preview"));

    // A focused id the table does not know.
    in = MenuInputs{};
    in.focusedID = 9;
    for (const auto* title : {"Play Preview", "Build a Kit From This…", "Add Cue at Marker"}) {
        EXPECT_TRUE(enabled(in, "Sample", title)) << title;
    }
    for (const auto* title : {"Show Spectrogram", "Waveform Tool", "Timeline"}) {
        EXPECT_FALSE(enabled(in, "Sample", title)) << title;
    }

    in = everythingPossible();
    in.joinTargets = 1;
    EXPECT_FALSE(enabled(in, "Sample", "Join Samples…"));
    in.joinTargets = 3;
    in.joinRunning = true;
    EXPECT_FALSE(enabled(in, "Sample", "Join Samples…"));

    in = everythingPossible();
    for (auto& target : in.targetRecords) target.favorite = target.hidden = true;
    auto menus = buildMenuBar(in, everything);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Remove from Favorites"), nullptr);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Show in Library Again"), nullptr);
    in.targetRecords[1].favorite = in.targetRecords[1].hidden = false;
    menus = buildMenuBar(in, everything);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Add to Favorites"), nullptr);
    EXPECT_NE(find(menuNamed(menus, "Sample").items, "Hide from Library"), nullptr);
    in.targetRecords.clear();  // ids the table does not know
    EXPECT_NE(find(menuNamed(buildMenuBar(in, everything), "Sample").items, "Add to Favorites"), nullptr);

    in = everythingPossible();
    in.melodyTracks = 4;
    in.drumPatternFull = true;
    EXPECT_FALSE(enabled(in, "Sample", "Add to Melody"));
    EXPECT_FALSE(enabled(in, "Sample", "Add to Drum Machine"));

    in = everythingPossible();
    EXPECT_EQ(find(menuNamed(buildMenuBar(in, everything), "Sample").items, "Stop Noise Reduction"), nullptr);
    in.collectionChosen = false;
    EXPECT_EQ(find(menuNamed(buildMenuBar(in, everything), "Sample").items, "Remove from This Collection"), nullptr);
}

TEST(MenuBar, NoiseToolZoomAndTagWritingRules) {
    using T = MenuInputs::Target;
    struct Case {
        const char* name;
        std::vector<T> records;
        bool reduce, remove;
    };
    const T full = record(true, 2, 1.0);
    const T untrimmed = record(true, 2);
    const Case cases[] = {
        {"all at full reduction", {full, full}, false, true},
        {"one without a trim", {full, untrimmed}, true, true},
        {"only untrimmed", {untrimmed}, true, false},
        {"no field recordings", {record(false, 2)}, false, false},
        {"zero duration", {record(true, 0, 0.5)}, false, false},
    };
    for (const auto& c : cases) {
        auto in = everythingPossible();
        in.targetRecords = c.records;
        EXPECT_EQ(enabled(in, "Sample", "Reduce Noise"), c.reduce) << c.name;
        EXPECT_EQ(enabled(in, "Sample", "Remove Noise Reduction"), c.remove) << c.name;
    }

    auto in = everythingPossible();
    in.targetRecords = {record(true, 2), record(false, 2)};
    EXPECT_FALSE(enabled(in, "Sample", "Write Tags into Files…"));

    in = everythingPossible();
    in.focusedRecord->fieldRecording = false;
    in.editorTool = "cue";
    const auto menus = buildMenuBar(in, everything);
    EXPECT_FALSE(item(menus, "Sample", "Tag").enabled);
    EXPECT_TRUE(item(menus, "Sample", "Trim").enabled);
    EXPECT_EQ(item(menus, "Sample", "Cue").checked, true);
    EXPECT_EQ(item(menus, "Sample", "Trim").checked, false);

    in = everythingPossible();
    in.canZoomOut = false;
    EXPECT_FALSE(enabled(in, "Sample", "Zoom Out"));
    EXPECT_FALSE(enabled(in, "Sample", "Fit Whole Recording"));
    EXPECT_TRUE(enabled(in, "Sample", "Zoom In"));
}

TEST(MenuBar, MelodyNeedsAnOpenPanel) {
    auto in = everythingPossible();
    in.melodyPanelOpen = false;
    for (const auto& entry : menuNamed(buildMenuBar(in, everything), "Melody").items) {
        if (entry.kind != MenuItem::Kind::separator) {
            EXPECT_FALSE(entry.enabled) << entry.title;
        }
    }
    in = everythingPossible();
    in.currentTrackNotes = std::nullopt;
    EXPECT_FALSE(enabled(in, "Melody", "Select All Notes"));
    in.currentTrackNotes = 3;
    in.selectedNotes = 0;
    EXPECT_TRUE(enabled(in, "Melody", "Select All Notes"));
    EXPECT_FALSE(enabled(in, "Melody", "Deselect Notes"));
    EXPECT_FALSE(enabled(in, "Melody", "Delete Selected Notes"));
}

TEST(MenuBar, CommandsTheModelLacksStayDisabled) {
    const auto menus = buildMenuBar(everythingPossible(), [](MenuCommand command) {
        return command != MenuCommand::join && command != MenuCommand::setUpDrive;
    });
    EXPECT_FALSE(item(menus, "Sample", "Join Samples…").enabled);
    EXPECT_FALSE(item(menus, "File", "MPC One").enabled);
    EXPECT_TRUE(item(menus, "File", "Set Up Drive").enabled);
    EXPECT_TRUE(item(menus, "Sample", "Split Recording…").enabled);
}

class RecordingMenus final : public MenuModel {
public:
    MenuInputs menuInputs() const override { return inputs; }
    bool canPerform(MenuCommand) const override { return true; }
    void perform(MenuCommand command, const std::string&) override { performed.push_back(command); }
    MenuInputs inputs;
    std::vector<MenuCommand> performed;
};

TEST(UndoChain, TextFieldFirstThenListThenBeep) {
    RecordingMenus model;
    model.inputs.undoName = "Rename";
    std::vector<bool> asked;
    const auto textTakes = [&](bool redo) { asked.push_back(redo); return true; };
    const auto textDeclines = [&](bool redo) { asked.push_back(redo); return false; };

    EXPECT_EQ(runUndoChain(false, textTakes, model.inputs, model), UndoOutcome::text);
    EXPECT_TRUE(model.performed.empty());
    EXPECT_EQ(runUndoChain(false, textDeclines, model.inputs, model), UndoOutcome::list);
    EXPECT_EQ(model.performed, std::vector<MenuCommand>{MenuCommand::undo});
    EXPECT_EQ(runUndoChain(true, textDeclines, model.inputs, model), UndoOutcome::beep);  // nothing to redo
    EXPECT_EQ(asked, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(model.performed.size(), 1u);
}

TEST(ShuffleSeed, NeverZeroAndVaries) {
    std::mt19937_64 generator(7);
    std::set<std::uint64_t> seeds;
    for (int i = 0; i < 100; ++i) {
        const auto seed = drawShuffleSeed(generator);
        EXPECT_NE(seed, 0u);
        seeds.insert(seed);
    }
    EXPECT_EQ(seeds.size(), 100u);
}

TEST(InstalledBuild, ClassifiesVersionTexts) {
    using B = InstalledBuild;
    struct Case {
        const char* shortVersion;
        const char* build;
        B expected;
    };
    const Case cases[] = {
        {"1.2.3", "45", B{B::Version{1, 2, 3, 45}}},
        {"1.2", "45", B{B::Development{"1.2"}}},
        {"1.2.3", "45a", B{B::Development{"1.2.3"}}},
        {"1.2.3", "", B{B::Development{"1.2.3"}}},
        {"1.-2.3", "4", B{B::Development{"1.-2.3"}}},
        {"1.2.3.4", "4", B{B::Development{"1.2.3.4"}}},
        {"", "45", B{B::Unbundled{}}},
    };
    for (const auto& c : cases) {
        const auto build = B::classify(c.shortVersion, c.build);
        EXPECT_EQ(build, c.expected) << c.shortVersion << " / " << c.build;
        EXPECT_EQ(build.isRelease(), build.releaseVersion().has_value());
    }
}

}  // namespace
}  // namespace velk
