#include "VelkStudio/Coordination/Menus/LibraryActionMenuEntries.hpp"

#include <algorithm>

#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;
using Target = SelectionMenuFacts::Target;

using menus::selection;
using menus::open;
using menus::edits;

// Whether every known target has `flag`; none known reads as no.
bool all(const MenuFacts& facts, bool Target::*flag) {
    const auto& records = selection(facts).targetRecords;
    return !records.empty() &&
           std::all_of(records.begin(), records.end(), [flag](const Target& target) { return target.*flag; });
}

MenuEntry action(std::string id, int group, int order, std::string title, bool (*enabled)(const MenuFacts&),
                 std::string laterArea) {
    return {.id = std::move(id), .menu = "Sample", .group = group, .order = order, .title = std::move(title),
            .enabled = enabled, .laterArea = std::move(laterArea)};
}

// A submenu filled from the sample menu as it opens, for the samples acted on then.
using SampleSubmenu = std::vector<SampleMenuEntry> (SampleMenuCoordinator::*)(const std::vector<std::int64_t>&);

MenuEntry fromSampleMenu(std::string id, int order, std::string title, SampleSubmenu menu) {
    return {.id = std::move(id), .menu = "Sample", .group = 200, .order = order, .kind = MenuItem::Kind::submenu,
            .title = std::move(title), .enabled = edits,
            .submenuEntries = [menu](AppModel& model) {
                return (area<SampleMenuCoordinator>(model).*menu)(area<SelectionState>(model).actionTargets());
            }};
}

void registerLibraryActionMenus() {
    MenuRegistry::add({.id = "newCollection", .menu = "File", .group = 100, .order = 40, .title = "New Collection…",
                       .key = cmd("N"), .enabled = open, .laterArea = "collections"});

    MenuRegistry::add({.id = "toggleFavorite", .menu = "Sample", .group = 200, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           return std::string(all(facts, &Target::favorite) ? "Remove from Favorites"
                                                                            : "Add to Favorites");
                       },
                       .enabled = edits, .laterArea = "library actions"});
    MenuRegistry::add(
        fromSampleMenu("addToCollection", 20, "Add to Collection", &SampleMenuCoordinator::collectionMenu));
    MenuRegistry::add([] {
        auto entry = action("removeFromCollection", 200, 30, "Remove from This Collection", edits, "collections");
        entry.shown = [](const MenuFacts& facts) { return facts.get<LibraryActionMenuFacts>().collectionChosen; };
        return entry;
    }());
    MenuRegistry::add(fromSampleMenu("setCategory", 40, "Set Category", &SampleMenuCoordinator::categoryMenu));
    MenuRegistry::add(fromSampleMenu("setMood", 50, "Set Mood", &SampleMenuCoordinator::moodMenu));
    MenuRegistry::add(action("addTag", 200, 60, "Add Tag…", edits, "file tags"));
    MenuRegistry::add(action("useKeywordsAsTags", 200, 70, "Use Keywords as Tags", edits, "file tags"));
    MenuRegistry::add(action("writeTags", 200, 80, "Write Tags into Files…", [](const MenuFacts& facts) {
        const auto& records = selection(facts).targetRecords;
        const bool cuesInFile = std::any_of(records.begin(), records.end(),
                                            [](const Target& target) { return target.cuesInOwnFile; });
        return cuesInFile && open(facts);
    }, "file tags"));
    MenuRegistry::add(action("addCueAtMarker", 200, 90, "Add Cue at Marker", [](const MenuFacts& facts) {
        return selection(facts).focusedID.has_value() && open(facts);
    }, "cues"));
    MenuRegistry::add({.id = "toggleHidden", .menu = "Sample", .group = 300, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           return std::string(all(facts, &Target::hidden) ? "Show in Library Again"
                                                                          : "Hide from Library");
                       },
                       .enabled = edits, .laterArea = "library actions"});
}

}  // namespace

VELK_MENU_ENTRIES(registerLibraryActionMenus);

}  // namespace velk
