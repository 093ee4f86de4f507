// What the filter bar asks of the model beyond the browse filter itself.

#include <string>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/FilterBarValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

// Decides from the rows, the search and the smart filter whether the list can be shuffled, and
// stores the seed only if so. It also leaves a search by example and handles the offer of the
// listening model.
bool AppModel::canShuffle() const {
    const SearchMode& search = library_->search();
    // The prefix is needed, as the bare name would find this method itself.
    return velk::canShuffle(!visibleRows().empty(), search.text(), search.example() != nullptr,
                            library_->smartFilterValue());
}

bool AppModel::shuffleWith(std::uint64_t seed) {
    if (!canShuffle()) return false;
    library_->setShuffleSeed(seed);
    return true;
}

void AppModel::backToLibrary() {
    if (services_->findSimilarTask) services_->findSimilarTask->cancel();
    // Stepped before the early return, so a search still running is outdated even when no example
    // is set yet.
    ++findSimilarGeneration_;
    if (!library_->search().example()) return;
    library_->modifySearch([](SearchMode& mode) { mode.clearExample(); });
    refilter();
}

std::string AppModel::listeningModelOfferText() const {
    return "Searching by description needs the listening model, which is not on this computer yet.";
}

void AppModel::downloadListeningModel() {
    setListeningModelOfferVisible(false);
    listeningOffers_.calls.emplace_back("downloadListeningModel");
}

}  // namespace velk
