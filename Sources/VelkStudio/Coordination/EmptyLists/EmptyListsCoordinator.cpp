// The texts shown in place of empty lists.

#include "VelkStudio/Coordination/EmptyLists/EmptyListsCoordinator.hpp"

#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/EmptyLists/EmptyListsHost.hpp"

namespace velk {

// The first match wins, in the order drive, folder, collection, tag, smart filter. With both a
// folder and a tag selected, the text speaks of the folder.
EmptyListState::Scope EmptyListsCoordinator::emptyListScope() const {
    using Scope = EmptyListState::Scope;
    const LibraryState& inputs = host_.library();
    if (inputs.usbSelectionValue()) return Scope{Scope::Place::usb, {}};
    if (const auto& folder = inputs.folderSelectionValue()) {
        // The selected folder may no longer be in the tree; a general phrase then stands in for
        // its name. Collections below are treated the same way.
        if (const FolderNode* node = FolderNode::find(*folder, host_.folderTree())) return Scope::folder(node->name);
        return Scope::folder("this folder");
    }
    const CollectionsState& collections = host_.collections();
    if (const auto collection = collections.selectionValue()) {
        if (const auto record = collections.collection(*collection)) return Scope::collection(record->name);
        return Scope::collection("This collection");
    }
    if (const auto& tag = inputs.tagFilterValue()) return Scope::tag(*tag);
    switch (inputs.smartFilterValue()) {
        case SmartFilter::all: return Scope{Scope::Place::all, {}};
        // Both lists depend on samples having been used, so they share one scope.
        case SmartFilter::mostUsed:
        case SmartFilter::recentlyGrabbed: return Scope{Scope::Place::used, {}};
        case SmartFilter::neverUsed: return Scope{Scope::Place::neverUsed, {}};
        case SmartFilter::neverPlayed: return Scope{Scope::Place::neverPlayed, {}};
        case SmartFilter::notPlayedRecently: return Scope{Scope::Place::notPlayedRecently, {}};
        case SmartFilter::favorites: return Scope{Scope::Place::favorites, {}};
        case SmartFilter::hidden: return Scope{Scope::Place::hidden, {}};
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // that checks enum switches can point out a filter that lacks a case.
    return Scope{Scope::Place::all, {}};
}

// Gathers the search, filters, scope and type counts and leaves the choice of text to
// EmptyListState::make.
EmptyListState EmptyListsCoordinator::emptyListState() const {
    const LibraryState& inputs = host_.library();
    // A search by example has no text.
    const std::string query = inputs.search().example() ? std::string() : inputs.search().text();
    // A selected drive rules this out, since its list may be empty while the library's own state
    // says nothing about it.
    const bool libraryIsEmpty = !inputs.usbSelectionValue() && !host_.hasLibraryRecords();
    return EmptyListState::make(query, inputs.descriptorFilterIsActive(), emptyListScope(), libraryIsEmpty,
                                inputs.descriptorFilterValue().currentKind(), host_.libraryView().emptyTypeCounts);
}

// Clearing the search is offered first, ahead of the standard actions, and only when it would
// change something: a text of blanks alone counts as no search, and so does a search by example.
EmptyListState EmptyListsCoordinator::placesEmptyListState() const {
    EmptyListState state = EmptyListState::placesHiddenByFilters();
    const SearchMode& search = host_.library().search();
    if (!search.example() && !UnicodeText::trimmingWhitespaces(search.text()).empty())
        state.actions.insert(state.actions.begin(), EmptyListState::Action::clearSearch);
    return state;
}

// The empty string after the switch covers a value that is none of the listed actions.
std::string EmptyListsCoordinator::actionTitle(EmptyListState::Action action) {
    switch (action) {
        case EmptyListState::Action::clearSearch: return "Clear Search";
        case EmptyListState::Action::clearFilters: return "Clear Filters";
        case EmptyListState::Action::showAllSamples: return "Show All Samples";
        case EmptyListState::Action::addFolder: return "Add Folder\u2026";
        case EmptyListState::Action::addDemo: return "Add Demo Sounds\u2026";
    }
    return {};
}

}  // namespace velk
