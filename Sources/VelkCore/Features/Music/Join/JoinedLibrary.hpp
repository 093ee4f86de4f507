#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velk {

struct SampleRecord;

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

// In the order given, the ids of the records not yet marked joined whose
// relative path is a joined file's under their root.
std::vector<std::int64_t> joinedIDs(const std::vector<SampleRecord>& records, const PathsByRoot& pathsByRoot);

}  // namespace JoinedLibrary

}  // namespace velk
