// The area around the sample list: its banner, overlays and badge, and the
// empty list's buttons.
#include "VelkCore/Features/Library/List/Filtering/LibraryPhase.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Features/Search/SoundSearchState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/Library/LibraryContainerValues.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowHost.hpp"

namespace velk {

LibraryContainerInputs WindowCoordinator::libraryContainerInputs() const {
    LibraryContainerInputs in;
    // get_if gives null unless the search state is Failed at this moment, so failedSearch keeps
    // its initial value in every other state.
    if (const auto* failed = std::get_if<SoundSearchState::Failed>(&host_.soundSearchState().state()))
        in.failedSearch = failed->message;
    in.searchPending = host_.searchPending();
    in.modelGettingReady = host_.listeningModelGettingReady();
    in.rowsEmpty = host_.visibleRows().empty();
    const auto pool = host_.poolLayout();
    // The layout is tested before it is read. No layout and a layout with an empty folder list
    // both give false; one folder is enough for true.
    in.poolHasFolders = pool && !pool->folders.empty();
    in.indexing = host_.indexingState().isIndexing();
    in.libraryOpening = host_.libraryPhase().isOpening();
    in.placesMode = host_.library().viewMode() == ViewMode::places;
    return in;
}

void WindowCoordinator::performEmptyListAction(EmptyListState::Action action) {
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when an action is added.
    switch (action) {
        case EmptyListState::Action::clearSearch: host_.setSearchText(""); break;
        case EmptyListState::Action::clearFilters: host_.library().setDescriptorFilter(DescriptorFilter()); break;
        case EmptyListState::Action::showAllSamples:
            host_.selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});
            break;
        case EmptyListState::Action::addFolder: host_.chooseFolder(); break;
        case EmptyListState::Action::addDemo: host_.chooseDemoFolder(); break;
    }
}

void WindowCoordinator::chooseEmptyListKind(DescriptorFilter::Kind kind) {
    // Starts from the filter in place, not from an empty one as clearFilters does, so the user's
    // other filter choices are the base of the new value.
    host_.library().setDescriptorFilter(withKind(host_.library().descriptorFilterValue(), kind));
}

}  // namespace velk
