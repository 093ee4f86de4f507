// Operations of other concerns that the model's wiring and side effects
// call. Each concern replaces its lines here when it lands; until then the
// list operations keep the library list working and the rest only note that
// they were called.

#include <algorithm>
#include <string>

#include "VelkCore/Features/Library/Library/Filtering/LibraryOrder.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

void AppModel::notePlaceholder(std::string call) {
    // A long session refilters often: keep only the latest calls.
    constexpr std::size_t kept = 1024;
    if (placeholderCalls_.size() >= kept)
        placeholderCalls_.erase(placeholderCalls_.begin(), placeholderCalls_.begin() + kept / 2);
    placeholderCalls_.push_back(std::move(call));
}

void AppModel::reloadCollections() { notePlaceholder("reloadCollections"); }

void AppModel::storeDrumGrooves() { notePlaceholder("storeDrumGrooves"); }

void AppModel::suggestCollectionName(const CollectionsState::Seed& seed) {
    std::string call = "suggestCollectionName";
    if (seed) {
        call += ' ';
        call += std::to_string(seed->size());
    }
    notePlaceholder(std::move(call));
}


bool AppModel::usesEffects() const {
    return effects_->hasActiveChain();
}

namespace {

int count(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

}  // namespace

int AppModel::placesRefilters() const { return count(placeholderCalls_, "refilterPlaces"); }

std::vector<std::string> AppModel::analysisLoads() const {
    const std::string prefix = "loadAnalysisSnapshotAsync ";
    std::vector<std::string> versions;
    for (const auto& call : placeholderCalls_)
        if (call.starts_with(prefix)) versions.push_back(call.substr(prefix.size()));
    return versions;
}

}  // namespace velk
