/*
 * Registers New Collection in the File menu and the Sample menu's commands for favorites,
 * collections, categories, moods, tags, cues and hiding. Titles and enabled states come from
 * SelectionMenuFacts and LibraryActionMenuFacts, which are copies. The commands themselves read
 * the selection again through actionTargets or SelectionState and pass the ids to the coordinator
 * in charge. Submenus are filled by SampleMenuCoordinator, reached through a pointer to one of its
 * methods.
 */
#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkStudio/Coordination/Menus/LibraryActionMenuEntries.hpp"

#include <algorithm>
#include <functional>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;
using Target = SelectionMenuFacts::Target;

using menus::selection;
using menus::open;
using menus::edits;

// Whether every known target has `flag`; none known reads as no.
bool all(const MenuFacts& facts, bool Target::*flag) {
    // The flag is a pointer to a member, so one function serves both favorite and hidden. The
    // empty check is needed because all_of is true for an empty range, which would turn the titles
    // to "Remove from Favorites" with nothing known. With three records of which two are favorites
    // the answer is false.
    const auto& records = selection(facts).targetRecords;
    return !records.empty() &&
           std::all_of(records.begin(), records.end(), [flag](const Target& target) { return target.*flag; });
}

using Perform = std::function<void(AppModel&, const std::string&)>;

// The condition is a plain function pointer and can't capture; perform is a std::function and may.
MenuEntry action(std::string id, int group, int order, std::string title, bool (*enabled)(const MenuFacts&),
                 Perform perform) {
    return {.id = std::move(id), .menu = "Sample", .group = group, .order = order, .title = std::move(title),
            .enabled = enabled, .perform = std::move(perform)};
}

// The samples the window's actions act on now, as the right-click menu's.
std::vector<std::int64_t> actionTargets(AppModel& model) { return area<SelectionState>(model).actionTargets(); }

// Whether every known target is hidden, read when the item runs: the facts may be older.
bool allTargetsHidden(AppModel& model, const std::vector<std::int64_t>& ids) {
    const SampleTable& table = area<LibraryDataCoordinator>(model).sampleByID();
    // Tells "all known ones are hidden" from "none is known". For ids 4 and 9, with 4 hidden and 9
    // missing from the table, the result is true; if both are missing it is false.
    bool known = false;
    for (const std::int64_t id : ids) {
        const SampleRecord* record = table[id];
        if (!record) continue;
        // One visible sample settles it, so a mixed selection counts as not hidden and will be
        // hidden as a whole.
        if (!record->hidden) return false;
        known = true;
    }
    return known;
}

// Keeps just whether a collection is chosen, not which one; the remove command asks for the
// collection itself when it runs.
void readLibraryActionFacts(MenuFacts& facts, AppModel& model) {
    facts.edit<LibraryActionMenuFacts>().collectionChosen =
        area<CollectionsState>(model).selectionValue().has_value();
}

// A submenu filled from the sample menu as it opens, for the samples acted on then.
using SampleSubmenu = std::vector<SampleMenuEntry> (SampleMenuCoordinator::*)(const std::vector<std::int64_t>&);

// The pointer to a member picks which menu to build, so the collection, category and mood submenus
// share this code. They differ otherwise in id, order and title.
MenuEntry fromSampleMenu(std::string id, int order, std::string title, SampleSubmenu menu) {
    return {.id = std::move(id), .menu = "Sample", .group = 200, .order = order, .kind = MenuItem::Kind::submenu,
            .title = std::move(title), .enabled = edits,
            .submenuEntries = [menu](AppModel& model) {
                // Both the coordinator and the targets are looked up on each call, so the rows fit
                // the selection at that moment, not the one at registration.
                return (area<SampleMenuCoordinator>(model).*menu)(area<SelectionState>(model).actionTargets());
            }};
}

void registerLibraryActionMenus() {
    MenuRegistry::addFactsReader(readLibraryActionFacts);
    // An empty top-level collection, as the sidebar's New Collection row makes.
    MenuRegistry::add({.id = "newCollection", .menu = "File", .group = 100, .order = 40, .title = "New Collection…",
                       .key = cmd("N"), .enabled = open, .perform = [](AppModel& model, const std::string&) {
                           auto& collections = area<CollectionsState>(model);
                           // No parent makes the collection top-level, and the empty seed below
                           // means no selected samples go into it. The command hands these two
                           // values to CollectionsState and does nothing else.
                           collections.setNewCollectionParent(std::nullopt);
                           collections.setNewCollectionSeed(std::vector<std::int64_t>{});
                       }});

    // The title offers removal when every known target is a favorite; a mixed selection reads "Add
    // to Favorites". The title is worked out from the facts, while toggleFavorite gets just the
    // ids and no direction.
    MenuRegistry::add({.id = "toggleFavorite", .menu = "Sample", .group = 200, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           return std::string(all(facts, &Target::favorite) ? "Remove from Favorites"
                                                                            : "Add to Favorites");
                       },
                       .enabled = edits, .perform = [](AppModel& model, const std::string&) {
                           area<SidebarCoordinator>(model).toggleFavorite(actionTargets(model));
                       }});
    MenuRegistry::add(
        fromSampleMenu("addToCollection", 20, "Add to Collection", &SampleMenuCoordinator::collectionMenu));
    MenuRegistry::add([] {
        auto entry = action("removeFromCollection", 200, 30, "Remove from This Collection", edits,
                            [](AppModel& model, const std::string&) {
                                // Read again here because the facts that showed the item may be
                                // older. If no collection is chosen any more, there is nothing to
                                // remove from and the command stops.
                                const auto collection = area<CollectionsState>(model).selectionValue();
                                if (!collection) return;
                                area<SampleMenuCoordinator>(model).removeFromCollection(actionTargets(model),
                                                                                        *collection);
                            });
        // Hides the item completely when no collection is chosen, while edits merely dims it.
        // action() has no parameter for this, so it is set on the finished entry.
        entry.shown = [](const MenuFacts& facts) { return facts.get<LibraryActionMenuFacts>().collectionChosen; };
        return entry;
    }());
    MenuRegistry::add(fromSampleMenu("setCategory", 40, "Set Category", &SampleMenuCoordinator::categoryMenu));
    MenuRegistry::add(fromSampleMenu("setMood", 50, "Set Mood", &SampleMenuCoordinator::moodMenu));
    // Writes no tag itself: it hands the targets to EditorState as those of the tag prompt.
    MenuRegistry::add(action("addTag", 200, 60, "Add Tag…", edits, [](AppModel& model, const std::string&) {
        area<EditorState>(model).setTagPromptTargets(actionTargets(model));
    }));
    MenuRegistry::add(action("useKeywordsAsTags", 200, 70, "Use Keywords as Tags", edits,
                             [](AppModel& model, const std::string&) {
                                 area<FileTagsCoordinator>(model).importFileKeywords(actionTargets(model));
                             }));
    // One known target with cues in its own file is enough, so one among five enables the item,
    // and no known records leaves it dimmed. The command then passes all the targets to writeTags,
    // not just those with cues.
    MenuRegistry::add(action("writeTags", 200, 80, "Write Tags into Files…", [](const MenuFacts& facts) {
        const auto& records = selection(facts).targetRecords;
        const bool cuesInFile = std::any_of(records.begin(), records.end(),
                                            [](const Target& target) { return target.cuesInOwnFile; });
        return cuesInFile && open(facts);
    }, [](AppModel& model, const std::string&) { area<SampleMenuCoordinator>(model).writeTags(actionTargets(model)); }));
    // Depends on the focused sample, not on the targets like its neighbors, and the call passes no
    // ids.
    MenuRegistry::add(action("addCueAtMarker", 200, 90, "Add Cue at Marker", [](const MenuFacts& facts) {
        return selection(facts).focusedID.has_value() && open(facts);
    }, [](AppModel& model, const std::string&) { area<CueCoordinator>(model).addCueAtMarker(); }));
    MenuRegistry::add({.id = "toggleHidden", .menu = "Sample", .group = 300, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           return std::string(all(facts, &Target::hidden) ? "Show in Library Again"
                                                                          : "Hide from Library");
                       },
                       .enabled = edits, .perform = [](AppModel& model, const std::string&) {
                           // The ids are read once and used for both the test and the action, so
                           // the two can't differ.
                           const auto ids = actionTargets(model);
                           auto& actions = area<LibraryActionsCoordinator>(model);
                           // The direction is decided from the library table, not from the title
                           // the user saw. If a sample became visible after the facts were read,
                           // the item may still say "Show in Library Again" and yet hide the
                           // selection.
                           if (allTargetsHidden(model, ids)) actions.unhide(ids);
                           else actions.hide(ids);
                       }});
}

}  // namespace

VELK_MENU_ENTRIES(registerLibraryActionMenus);

}  // namespace velk
