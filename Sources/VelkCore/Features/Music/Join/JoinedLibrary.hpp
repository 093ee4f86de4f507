#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

// One sound of a joined file as the library recorded it.
struct JoinedPart {
    std::optional<std::int64_t> sourceID;  // none when not in the library, moved or deleted
    std::filesystem::path sourceURL;
    std::string name;
    std::int64_t sourceStartFrame = 0;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;

    bool operator==(const JoinedPart&) const = default;
};

namespace JoinedLibrary {

using PathsByRoot = std::unordered_map<std::int64_t, std::unordered_set<std::string>>;

// In the order given, the ids of the records (any range of SampleRecord)
// not yet marked joined whose relative path is a joined file's under their root.
template <class Records>
std::vector<std::int64_t> joinedIDs(const Records& records, const PathsByRoot& pathsByRoot) {
    std::vector<std::int64_t> ids;
    if (pathsByRoot.empty()) return ids;
    for (const SampleRecord& record : records) {
        if (record.isJoined) continue;
        const auto paths = pathsByRoot.find(record.rootID);
        if (paths != pathsByRoot.end() && paths->second.contains(record.relPath)) ids.push_back(record.id);
    }
    return ids;
}

}  // namespace JoinedLibrary

}  // namespace velk
