/*
 * Keeps a bounded list of call texts and answers questions by searching it, so counts and loads
 * cover only the calls still kept.
 */
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

#include <algorithm>

#include "VelkStudio/Coordination/PendingAreas/PendingAreasHost.hpp"

namespace velk {

void PendingAreasCoordinator::notePlaceholder(std::string call) {
    // A long session refilters often: keep only the latest calls.
    constexpr std::size_t kept = 1024;
    // At 1024 entries the oldest 512 go, leaving 513 with the new one; the next cut comes 512
    // calls later.
    if (placeholderCalls_.size() >= kept)
        placeholderCalls_.erase(placeholderCalls_.begin(), placeholderCalls_.begin() + kept / 2);
    placeholderCalls_.push_back(std::move(call));
}

int PendingAreasCoordinator::placesRefilters() const {
    return static_cast<int>(std::count(placeholderCalls_.begin(), placeholderCalls_.end(), "refilterPlaces"));
}

std::vector<std::string> PendingAreasCoordinator::analysisLoads() const {
    // The trailing space belongs to the prefix: "loadAnalysisSnapshotAsync clap-2" yields
    // "clap-2".
    const std::string prefix = "loadAnalysisSnapshotAsync ";
    std::vector<std::string> versions;
    for (const auto& call : placeholderCalls_)
        if (call.starts_with(prefix)) versions.push_back(call.substr(prefix.size()));
    return versions;
}

}  // namespace velk
