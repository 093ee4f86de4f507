// What the sidebar's menus and the window's single keys ask of the model.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarHost.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"

namespace velk {

namespace {

// Returns a pointer into the host's own list, so it holds only as long as that list is not
// changed. Null when no root has the id, which callers must check.
const RootRecord* rootWithID(const std::vector<RootRecord>& roots, std::int64_t id) {
    const auto found = std::find_if(roots.begin(), roots.end(), [&](const RootRecord& root) { return root.id == id; });
    return found == roots.end() ? nullptr : &*found;
}

}  // namespace

void SidebarCoordinator::toggleFavorite(const std::vector<std::int64_t>& ids) {
    host_.collectionActions().toggleFavorite(ids);
}

// Does nothing without an open store or when the id is no longer among the roots. Nothing is
// removed here: the request only carries the root and its summary to the host.
void SidebarCoordinator::requestRootRemoval(std::int64_t rootID) {
    LibraryStore* store = host_.store();
    if (!store) return;
    const RootRecord* root = rootWithID(host_.roots(), rootID);
    if (!root) return;
    // Read on the spot: the alert shows what the library holds now.
    host_.setRootRemoval(RootRemovalRequest{*root, store->removal().removalSummary(rootID)});
}

void SidebarCoordinator::showRootInFileManager(std::int64_t rootID) {
    const RootRecord* root = rootWithID(host_.roots(), rootID);
    if (!root) return;
    // With an error code the check does not throw: a missing or unreachable path simply counts as
    // no folder.
    std::error_code error;
    const std::filesystem::path folder(root->path);
    // A folder replaced by a file must never be handed to something that opens files.
    if (!std::filesystem::is_directory(folder, error)) return;
    host_.platform().showFolders({folder});
}

// True only for the settings item. Every other action returns false, also when it did its work, so
// the result does not tell whether anything changed. The root actions (locate, rescan, show in
// file manager, remove) do nothing without a `rootID`.
bool SidebarCoordinator::runSidebarMenuItem(const SidebarMenuItem& item, std::optional<std::int64_t> rootID) {
    using Action = SidebarMenuItem::Action;
    // An item without a section falls back to filters, so an item that collapses, moves, hides or
    // shows must carry its own section or it would act on the filters.
    const SidebarSection section = item.section.value_or(SidebarSection::filters);
    switch (item.action) {
    case Action::divider:
    case Action::showHidden: return false;
    case Action::addFolder: host_.chooseFolder(); return false;
    case Action::toggleCollapsed:
        state_.modifyLayout(
                [&](SidebarLayout& layout) { layout.setCollapsed(section, !layout.isCollapsed(section)); });
        return false;
    case Action::moveUp:
    case Action::moveDown: {
        // Taken before the layout is modified, so the move works with the sections shown at the
        // time of the click. Moving up passes -1, moving down 1.
        const auto shown = state_.layout().shown(availableSidebarSections());
        const std::int64_t by = item.action == Action::moveUp ? -1 : 1;
        state_.modifyLayout([&](SidebarLayout& layout) { layout.move(section, by, shown); });
        return false;
    }
    // Hiding goes through setSidebar, while showing clears the hidden flag in the layout directly.
    case Action::hide: setSidebar(section, true); return false;
    case Action::show:
        state_.modifyLayout([&](SidebarLayout& layout) { layout.setHidden(section, false); });
        return false;
    case Action::settings: host_.setSettingsTab(SettingsTab::sidebar); return true;
    case Action::locate:
        if (rootID) host_.openLocateFolder(*rootID);
        return false;
    case Action::rescan:
        // Scans the one root the menu was opened on, not the whole library.
        if (rootID) host_.startIndexing(IndexingSchedule::Scan::roots({*rootID}));
        return false;
    case Action::showInFileManager:
        if (rootID) showRootInFileManager(*rootID);
        return false;
    case Action::remove:
        if (rootID) requestRootRemoval(*rootID);
        return false;
    }
    return false;
}

// Built anew from the selection, the sample table and the search text at each call, so the context
// describes one moment and should not be kept.
KeyContext SidebarCoordinator::sampleKeyContext() const {
    KeyContext context;
    context.hasActionTargets = !host_.selectionState().actionTargets().empty();
    const auto selected = host_.selectionState().selectedID();
    context.hasSelectedSample = selected.has_value();
    if (selected) {
        // A selected id may have no record in the table. Then `hasSelectedSample` is true while
        // `selectedIsKnown` and `selectedIsFieldRecording` keep their defaults.
        if (const SampleRecord* record = host_.sampleByID()[*selected]) {
            context.selectedIsKnown = true;
            context.selectedIsFieldRecording = record->isFieldRecording();
        }
    }
    context.searchEmpty = host_.library().searchTextValue().empty();
    return context;
}

// The chosen row comes from this coordinator, the open rows from the `nesting` passed in. Without
// a nesting the answer is false, as for a row with nothing nested.
bool SidebarCoordinator::setNested(bool open, SidebarNesting* nesting) {
    return nesting && nesting->setNestedItems(sidebarSelection(), open, host_);
}

}  // namespace velk
