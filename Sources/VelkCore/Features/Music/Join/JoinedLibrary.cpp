/*
 * Collects, in the order given, the ids of records whose relative path is listed under their root,
 * passing over those already marked joined; an empty path map gives an empty list.
 */
#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk::JoinedLibrary {

std::vector<std::int64_t> joinedIDs(const std::vector<SampleRecord>& records, const PathsByRoot& pathsByRoot) {
    std::vector<std::int64_t> ids;
    if (pathsByRoot.empty()) return ids;
    for (const auto& record : records) {
        if (record.isJoined) continue;
        const auto paths = pathsByRoot.find(record.rootID);
        if (paths != pathsByRoot.end() && paths->second.contains(record.relPath)) ids.push_back(record.id);
    }
    return ids;
}

}  // namespace velk::JoinedLibrary
