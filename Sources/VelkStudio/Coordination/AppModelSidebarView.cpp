// What the sidebar's menus and the window's single keys ask of the model.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "VelkCore/Features/Library/Library/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/SidebarValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/SidebarNesting.hpp"

namespace velk {

namespace {

// The result points into the list passed in, so it is valid only while that list lives unchanged.
// An unknown id gives null.
const RootRecord* rootWithID(const std::vector<RootRecord>& roots, std::int64_t id) {
    const auto found = std::find_if(roots.begin(), roots.end(), [&](const RootRecord& root) { return root.id == id; });
    return found == roots.end() ? nullptr : &*found;
}

}  // namespace

void AppModel::toggleFavorite(const std::vector<std::int64_t>& ids) {
    std::string call = "toggleFavorite ";
    for (std::size_t i = 0; i < ids.size(); ++i) call += (i ? "," : "") + std::to_string(ids[i]);
    notePlaceholder(std::move(call));
}

// Does nothing without an open store or when the folder is no longer in the list, so no alert
// appears for a root that is gone.
void AppModel::requestRootRemoval(std::int64_t rootID) {
    if (!services_->store) return;
    const RootRecord* root = rootWithID(roots(), rootID);
    if (!root) return;
    // Read on the spot: the alert shows what the library holds now.
    setRootRemoval(RootRemovalRequest{*root, services_->store->removal().removalSummary(rootID)});
}

void AppModel::showRootInFileManager(std::int64_t rootID) {
    const RootRecord* root = rootWithID(roots(), rootID);
    if (!root) return;
    std::error_code error;
    // The error code overload keeps a missing or unreachable path from throwing; it simply counts
    // as not a folder, and nothing opens.
    const std::filesystem::path folder(root->path);
    // A folder replaced by a file must never be handed to something that opens files.
    if (!std::filesystem::is_directory(folder, error)) return;
    platform_->showFolders({folder});
}

// True comes back for the settings item alone, after its tab has been chosen; each other item
// returns false, whether or not it did anything. The folder items need a root id and do nothing
// without one.
bool AppModel::runSidebarMenuItem(const SidebarMenuItem& item, std::optional<std::int64_t> rootID) {
    using Action = SidebarMenuItem::Action;
    // An item without a section falls back to filters. The folder actions never read this value,
    // but collapse, move, hide and show do, so their items must carry a section or they would act
    // on filters.
    const SidebarSection section = item.section.value_or(SidebarSection::filters);
    switch (item.action) {
    case Action::divider:
    case Action::showHidden: return false;
    case Action::addFolder: chooseFolder(); return false;
    case Action::toggleCollapsed:
        // The current state is read inside the change, from the same layout that is written, so
        // the flip cannot work from an older copy.
        sidebar_->modifyLayout(
                [&](SidebarLayout& layout) { layout.setCollapsed(section, !layout.isCollapsed(section)); });
        return false;
    case Action::moveUp:
    case Action::moveDown: {
        // The move is given the sections on show right now, together with a step of one place: -1
        // for up, 1 for down. The list is taken before the layout is opened for change.
        const auto shown = sidebar_->layout().shown(availableSidebarSections());
        const std::int64_t by = item.action == Action::moveUp ? -1 : 1;
        sidebar_->modifyLayout([&](SidebarLayout& layout) { layout.move(section, by, shown); });
        return false;
    }
    case Action::hide: setSidebar(section, true); return false;
    case Action::show:
        sidebar_->modifyLayout([&](SidebarLayout& layout) { layout.setHidden(section, false); });
        return false;
    case Action::settings: environment().setSettingsTab(SettingsTab::sidebar); return true;
    case Action::locate:
        if (rootID) openLocateFolder(*rootID);
        return false;
    case Action::rescan:
        // Scans this one folder only, not the whole library.
        if (rootID) startIndexing(IndexingSchedule::Scan::roots({*rootID}));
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

// Gathers what key routing needs to know about the selection and the search field, as plain values
// taken at the moment of the call.
KeyContext AppModel::sampleKeyContext() const {
    KeyContext context;
    context.hasActionTargets = !selectionState_->actionTargets().empty();
    const auto selected = selectionState_->selectedID();
    context.hasSelectedSample = selected.has_value();
    if (selected) {
        // A focused id can lack a record, so having a selection and knowing the sample are
        // separate flags. With an id but no record, hasSelectedSample is true while the other two
        // keep their defaults.
        if (const SampleRecord* record = sampleByID()[*selected]) {
            context.selectedIsKnown = true;
            context.selectedIsFieldRecording = record->isFieldRecording();
        }
    }
    context.searchEmpty = library_->searchTextValue().empty();
    return context;
}

// Carries out a key that has already been routed. The result tells whether it was used here: pass
// and endSearchEditing change nothing and return false, and the playback, tool, cue and search
// keys return true even when the call they make finds nothing to do.
bool AppModel::performKey(const KeyRoute& route, SidebarNesting* nesting) {
    switch (route.action) {
    case KeyAction::pass:
    case KeyAction::endSearchEditing: return false;
    case KeyAction::togglePlayback: togglePlayback(); return true;
    case KeyAction::toggleFavorite: toggleFavorite(selectionState_->actionTargets()); return true;
    case KeyAction::addCueAtMarker: addCueAtMarker(); return true;
    case KeyAction::toggleTrimTool: toggleSampleEditorTool(WaveformTool::trim); return true;
    case KeyAction::toggleCueTool: toggleSampleEditorTool(WaveformTool::cue); return true;
    case KeyAction::toggleTagTool: toggleSampleEditorTool(WaveformTool::tag); return true;
    case KeyAction::playCue: playCue(route.cueNumber); return true;
    case KeyAction::openNested:
    case KeyAction::closeNested:
        // Both nesting keys share this line, and the comparison turns them into open or close.
        // Without a nesting object the answer is false and nothing is touched; otherwise
        // setNestedItems decides.
        return nesting && nesting->setNestedItems(sidebarSelection(), route.action == KeyAction::openNested, *this);
    case KeyAction::clearSearch: setSearchText(""); return true;
    }
    return false;
}

}  // namespace velk
