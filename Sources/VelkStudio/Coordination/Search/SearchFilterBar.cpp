// What the filter bar asks of the model beyond the browse filter itself.

#include <string>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/FilterBarValues.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchHost.hpp"

namespace velk {

// Decides whether the filter bar may shuffle, stores the seed, and leads back from a search by
// example. It works on library state reached through the host. Where the host has model packs, the
// listening-model offer is left to them.
bool SearchCoordinator::canShuffle() const {
    const SearchMode& search = host_.library().search();
    return velk::canShuffle(host_.hasVisibleRows(), search.text(), search.example() != nullptr,
                            host_.library().smartFilterValue());
}

bool SearchCoordinator::shuffleWith(std::uint64_t seed) {
    // A refused shuffle returns before the seed is touched, so the earlier order stays.
    if (!canShuffle()) return false;
    host_.library().setShuffleSeed(seed);
    return true;
}

void SearchCoordinator::backToLibrary() {
    // Comes before the early return, because a comparison can still be running while no example is
    // set yet.
    cancelFindSimilar();
    if (!host_.library().search().example()) return;
    host_.library().modifySearch([](SearchMode& mode) { mode.clearExample(); });
    host_.refilter();
}

std::string SearchCoordinator::listeningModelOfferText() const {
    if (auto* packs = host_.modelPacks()) return packs->listeningModelOfferText();
    return "Searching by description needs the listening model, which is not on this computer yet.";
}

void SearchCoordinator::downloadListeningModel() {
    listeningOffers_.calls.emplace_back("downloadListeningModel");
    // With packs, the offer's visibility is theirs to change; without them it is only hidden here.
    if (auto* packs = host_.modelPacks()) return packs->downloadListeningModel();
    setListeningModelOfferVisible(false);
}

}  // namespace velk
