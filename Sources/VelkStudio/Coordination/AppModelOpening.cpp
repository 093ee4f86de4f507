#include "VelkStudio/Coordination/AppModel.hpp"

#include <algorithm>

#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"

namespace velk {

std::optional<int> AppModel::storedClusterCount(const std::optional<std::string>& text) {
    const std::optional<std::int64_t> count = ClusterCount::fromStored(text);
    if (!count) return std::nullopt;
    return static_cast<int>(*count);
}

std::optional<std::string> AppModel::addFolderArgument(const std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), "--add-folder");
    if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
    return *(found + 1);
}

// Recorded until the analysis loader lands in this file.
void AppModel::loadAnalysisSnapshotAsync(const std::string& modelVersion) { analysisLoads_.push_back(modelVersion); }

void AppModel::refilterPlaces() { ++placesRefilters_; }

}  // namespace velk
