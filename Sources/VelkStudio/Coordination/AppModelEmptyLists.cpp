// The duplicate search and the texts shown in place of empty lists.

#include <memory>

#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"
#include "VelkCore/Features/Library/Library/Sidebar/FolderNode.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

// Runs the duplicate search in the background and works out what an empty list says. The search
// reads the store it was started with, and its groups are published only while that same store is
// still open. For the empty texts, emptyListScope names the place being browsed and emptyListState
// joins it with the query, the filters and whether the library holds anything at all. The list of
// places has its own, simpler state, and actionTitle words the actions that such a state offers.
void AppModel::findDuplicates() {
    LibraryStore* store = services_->store.get();
    if (!store) return;
    // When begin answers false the call ends here, without starting another task.
    if (!duplicateSearch_.modify([](DuplicateSearch& search) { return search.begin(); })) return;
    const std::set<std::int64_t>& unavailable = unavailableRootIDs_.untracked();
    // Copied, because the task outlives this call and the model's set may change meanwhile.
    DuplicateFinder::RootIDSet roots(unavailable.begin(), unavailable.end());
    // The search always ends with a result, empty when the library could
    // not be read, so the sheet never waits forever.
    holdStoreTask(BackgroundTask::runPublishing<AppModel, std::vector<DuplicateGroup>>(
        queue_, weak_from_this(),
        [store, roots = std::move(roots)](const TaskHandle&) { return DuplicateFinder::find(*store, roots); },
        [store](AppModel& model) { return model.services().store.get() == store; },
        [](AppModel& model, std::vector<DuplicateGroup> groups) {
            model.duplicateSearch_.modify([&](DuplicateSearch& search) { (void)search.finish(groups); });
        }));
}

// The order of the tests is the order of precedence: USB, folder, collection, tag, then smart
// filter. With both a folder and a tag set, the folder names the scope.
EmptyListState::Scope AppModel::emptyListScope() const {
    using Scope = EmptyListState::Scope;
    const LibraryState& inputs = *library_;
    if (inputs.usbSelectionValue()) return Scope{Scope::Place::usb, {}};
    if (const auto& folder = inputs.folderSelectionValue()) {
        // The selected folder may not be in the tree; general words then stand in for its name, as
        // they do for a collection below.
        if (const FolderNode* node = FolderNode::find(*folder, folderTree_.get())) return Scope::folder(node->name);
        return Scope::folder("this folder");
    }
    if (const auto collection = collections_->selectionValue()) {
        if (const auto record = collections_->collection(*collection)) return Scope::collection(record->name);
        return Scope::collection("This collection");
    }
    if (const auto& tag = inputs.tagFilterValue()) return Scope::tag(*tag);
    switch (inputs.smartFilterValue()) {
        case SmartFilter::all: return Scope{Scope::Place::all, {}};
        case SmartFilter::mostUsed:
        // mostUsed falls through to here, so both filters share one scope.
        case SmartFilter::recentlyGrabbed: return Scope{Scope::Place::used, {}};
        case SmartFilter::neverUsed: return Scope{Scope::Place::neverUsed, {}};
        case SmartFilter::neverPlayed: return Scope{Scope::Place::neverPlayed, {}};
        case SmartFilter::notPlayedRecently: return Scope{Scope::Place::notPlayedRecently, {}};
        case SmartFilter::favorites: return Scope{Scope::Place::favorites, {}};
        case SmartFilter::hidden: return Scope{Scope::Place::hidden, {}};
    }
    // The switch has no default label, so a compiler can warn about a filter added without a case.
    // A value outside the cases counts as the whole library.
    return Scope{Scope::Place::all, {}};
}

EmptyListState AppModel::emptyListState() const {
    const LibraryState& inputs = *library_;
    // A search by example has no text.
    const std::string query = inputs.search().example() ? std::string() : inputs.search().text();
    // A USB selection rules this out, since the empty list then says nothing about the library.
    const bool libraryIsEmpty = !inputs.usbSelectionValue() && libraryRecords().empty();
    return EmptyListState::make(query, inputs.descriptorFilterIsActive(), emptyListScope(), libraryIsEmpty,
                                inputs.descriptorFilterValue().currentKind(), libraryView_.get().emptyTypeCounts);
}

EmptyListState AppModel::placesEmptyListState() const {
    EmptyListState state = EmptyListState::placesHiddenByFilters();
    const SearchMode& search = library_->search();
    // A text of blanks alone counts as no search, so clearing it isn't offered. Where it is
    // offered, it comes first.
    if (!search.example() && !UnicodeText::trimmingWhitespaces(search.text()).empty())
        state.actions.insert(state.actions.begin(), EmptyListState::Action::clearSearch);
    return state;
}

std::string AppModel::actionTitle(EmptyListState::Action action) {
    switch (action) {
        case EmptyListState::Action::clearSearch: return "Clear Search";
        case EmptyListState::Action::clearFilters: return "Clear Filters";
        case EmptyListState::Action::showAllSamples: return "Show All Samples";
        case EmptyListState::Action::addFolder: return "Add Folder\u2026";
        case EmptyListState::Action::addDemo: return "Add Demo Sounds\u2026";
    }
    // Reached only by a value outside the cases above.
    return {};
}

}  // namespace velk
