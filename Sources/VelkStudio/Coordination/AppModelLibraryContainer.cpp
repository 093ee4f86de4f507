/*
 * Gathers what the library container needs to choose its content, and carries out what its empty
 * list offers. The inputs are read afresh from the search, the list, the pool, indexing and the
 * view mode on each call, and nothing is stored here.
 */
#include "VelkCore/Features/Library/Library/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/LibraryContainerValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

LibraryContainerInputs AppModel::libraryContainerInputs() const {
    LibraryContainerInputs in;
    if (const auto* failed = std::get_if<SoundSearchState::Failed>(&soundSearchState().state()))
        in.failedSearch = failed->message;
    in.searchPending = searchPending();
    in.rowsEmpty = visibleRows().empty();
    // A pool layout that does not exist yet counts as having no folders.
    in.poolHasFolders = poolLayout_ && !poolLayout_->folders.empty();
    in.indexing = indexingState_->isIndexing();
    in.libraryOpening = libraryPhase().isOpening();
    in.placesMode = library_->viewMode() == ViewMode::places;
    return in;
}

void AppModel::performEmptyListAction(EmptyListState::Action action) {
    switch (action) {
        case EmptyListState::Action::clearSearch: setSearchText(""); break;
        case EmptyListState::Action::clearFilters: library_->setDescriptorFilter(DescriptorFilter()); break;
        case EmptyListState::Action::showAllSamples:
            selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});
            break;
        case EmptyListState::Action::addFolder: chooseFolder(); break;
        case EmptyListState::Action::addDemo: chooseDemoFolder(); break;
    }
}

void AppModel::chooseEmptyListKind(DescriptorFilter::Kind kind) {
    // Starts from the current filter and changes its kind, unlike the clearFilters action, which
    // replaces the filter with an empty one.
    library_->setDescriptorFilter(withKind(library_->descriptorFilterValue(), kind));
}

}  // namespace velk
