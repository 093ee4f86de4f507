#include "VelkStudio/Coordination/AppModel.hpp"

#include <algorithm>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

std::optional<int> AppModel::storedClusterCount(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto parsed = NumberText::parseInt(*text);
    if (!parsed) return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(*parsed, minClusterCount, maxClusterCount));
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
