/*
 * Registers the File, Edit and View commands that act on the library as a whole, and the reader
 * that gathers the facts their rules test. The registrar at the end runs registerLibraryMenus once
 * at program start; after that the registry holds the lambdas and calls them when they are needed.
 * The reader copies state from the coordinators into LibraryMenuFacts, the enabled rules look at
 * that copy, and the actions go back to the live model. State can therefore change between drawing
 * an item and performing it, which is why shuffling is checked on both sides.
 */
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;

// Inside the facts reader a local variable of the same name hides this function: there `library`
// is the struct being filled, while in the rules `library(facts)` reads it back.
const LibraryMenuFacts& library(const MenuFacts& facts) { return facts.get<LibraryMenuFacts>(); }
using menus::open;

// No connected drives are known yet, so switching views keeps the sidebar selection.
MenuEntry viewMode(std::string id, int order, std::string title, MenuKey key, ViewMode mode) {
    // The mode is captured by value because the entry outlives this call. With no enabled rule,
    // the registry draws the item enabled unless the caller's canPerform denies it.
    return {.id = std::move(id), .menu = "View", .group = 200, .order = order, .title = std::move(title),
            .key = std::move(key),
            .perform = [mode](AppModel& model, const std::string&) { area<LibraryState>(model).setViewMode(mode); }};
}

// The menu bar draws the seed; the model checks again that shuffling holds.
void shuffle(AppModel& model, const std::string& argument) {
    // Zero stands for "no seed": it is the starting value and is refused below, so an argument of
    // "0" does nothing either.
    std::uint64_t seed = 0;
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), seed);
    // The whole argument has to be a number. "42" shuffles with 42, while "42x" stops before the
    // end, and "-1", an empty argument or a value beyond 64 bits gives an error, so nothing is
    // shuffled.
    if (error == std::errc() && end == argument.data() + argument.size() && seed != 0)
        area<SearchCoordinator>(model).shuffleWith(seed);
}

// No model is at hand while this runs, so whatever needs one waits in a lambda that receives it
// later. Group numbers are shared with the other files that fill the same menu: the View groups
// 200, 500 and 600 used here interleave with 100, 300 and 400 from the panel entries, so a new
// group must be chosen with both in mind.
void registerLibraryMenus() {
    MenuRegistry::addFactsReader([](MenuFacts& facts, AppModel& model) {
        auto& library = facts.edit<LibraryMenuFacts>();
        const auto& backup = area<BackupCoordinator>(model);
        library.libraryView = area<LibraryState>(model).viewMode() == ViewMode::library;
        // This flag is what menus::open and menus::edits test, so it reaches beyond the entries of
        // this file.
        library.frozen = backup.isLibraryFrozen();
        library.storeOpen = area<AppServices>(model).store != nullptr;
        library.backingUp = backup.isBackingUpLibrary();
        library.canRestore = backup.canRestoreLibrary();
        library.canShuffle = area<SearchCoordinator>(model).canShuffle();
        library.canLocateFolder = area<FoldersCoordinator>(model).canLocateFolder();
        library.hasRoots = !area<LibraryDataCoordinator>(model).roots().empty();
        library.demoBusy = area<WindowCoordinator>(model).isDemoBusy();
        // The two facts below are set only when a snapshot exists and are not reset otherwise.
        // They rely on readFacts starting from new facts, where both are false.
        if (area<LibraryOpeningCoordinator>(model).hasLibrarySnapshot()) {
            library.hasSnapshot = true;
            library.hasLibraryRecords = !area<LibraryDataCoordinator>(model).libraryRecords().empty();
        }
    });

    // `open` already has the signature of a rule, so it is passed as it is; a frozen library
    // disables the item.
    MenuRegistry::add({.id = "addFolder", .menu = "File", .group = 100, .order = 10, .title = "Add Folder…",
                       .key = cmd("O"), .enabled = open,
                       .perform = [](AppModel& model, const std::string&) {
                           area<FoldersCoordinator>(model).chooseFolder();
                       }});
    MenuRegistry::add({.id = "locateFolder", .menu = "File", .group = 100, .order = 20,
                       .title = "Locate Moved Folder…",
                       .enabled = [](const MenuFacts& facts) { return library(facts).canLocateFolder; },
                       // No folder is named, so the sheet lists every folder that went missing.
                       .perform = [](AppModel& model, const std::string&) {
                           area<FoldersCoordinator>(model).openLocateFolder(std::nullopt);
                       }});
    // Disabled while the window reports demo work in progress, as well as for a frozen library.
    MenuRegistry::add({.id = "addDemoSounds", .menu = "File", .group = 100, .order = 30, .title = "Add Demo Sounds…",
                       .enabled = [](const MenuFacts& facts) { return !library(facts).demoBusy && open(facts); },
                       .perform = [](AppModel& model, const std::string&) {
                           area<FirstRunCoordinator>(model).chooseDemoFolder();
                       }});
    // Needs at least one root folder, since without one there is nothing to scan.
    MenuRegistry::add({.id = "rescan", .menu = "File", .group = 400, .order = 10, .title = "Rescan Library",
                       .key = cmdShift("R"),
                       .enabled = [](const MenuFacts& facts) { return library(facts).hasRoots && open(facts); },
                       .perform = [](AppModel& model, const std::string&) {
                           area<IndexingCoordinator>(model).rescanLibrary();
                       }});
    // A backup needs an open store and no other backup running. The rule does not ask for `open`,
    // so being frozen does not disable this item by itself.
    MenuRegistry::add({.id = "backUp", .menu = "File", .group = 400, .order = 20, .title = "Back Up Library…",
                       .enabled = [](const MenuFacts& facts) {
                           return library(facts).storeOpen && !library(facts).backingUp;
                       },
                       .perform = [](AppModel& model, const std::string&) {
                           area<BackupCoordinator>(model).backUpLibrary();
                       }});
    MenuRegistry::add({.id = "restore", .menu = "File", .group = 400, .order = 30, .title = "Restore Library…",
                       .enabled = [](const MenuFacts& facts) { return library(facts).canRestore; },
                       .perform = [](AppModel& model, const std::string&) {
                           area<BackupCoordinator>(model).restoreLibrary();
                       }});

    MenuRegistry::add({.id = "find", .menu = "Edit", .group = 200, .order = 10, .title = "Find…", .key = cmd("F"),
                       .perform = [](AppModel& model, const std::string&) {
                           area<LibraryState>(model).bumpSearchFocus();
                       }});

    // The three views share group 200, so no separator falls between them, and their orders leave
    // gaps of ten for later entries.
    MenuRegistry::add(viewMode("showLibrary", 10, "Library", cmd("1"), ViewMode::library));
    MenuRegistry::add(viewMode("showMap", 20, "Map", cmd("2"), ViewMode::map));
    MenuRegistry::add(viewMode("showPlaces", 30, "Places", cmd("3"), ViewMode::places));
    // The enabled rule reads the copied facts and also wants the library view to be showing;
    // canPerform asks the coordinator directly and does not look at the view.
    MenuRegistry::add({.id = "shuffle", .menu = "View", .group = 500, .order = 10, .title = "Shuffle Library",
                       .key = cmd("R"),
                       .enabled = [](const MenuFacts& facts) {
                           return library(facts).libraryView && library(facts).canShuffle;
                       },
                       .perform = shuffle,
                       .canPerform = [](AppModel& model) { return area<SearchCoordinator>(model).canShuffle(); }});
    // hasLibraryRecords can be true only with a snapshot, so this single fact covers both "not
    // loaded yet" and "loaded but empty".
    MenuRegistry::add({.id = "findDuplicates", .menu = "View", .group = 600, .order = 10, .title = "Find Duplicates…",
                       .key = cmdShift("F"),
                       .enabled = [](const MenuFacts& facts) { return library(facts).hasLibraryRecords; },
                       // The sheet starts the search once it is up.
                       .perform = [](AppModel& model, const std::string&) {
                           area<DuplicatesCoordinator>(model).setShowDuplicates(true);
                       }});
}

}  // namespace

// Defines a static object whose constructor calls the function during static initialisation. C++
// does not fix the order of such objects between source files, so the registration here must not
// count on another file's menus or entries being there already.
VELK_MENU_ENTRIES(registerLibraryMenus);

}  // namespace velk
