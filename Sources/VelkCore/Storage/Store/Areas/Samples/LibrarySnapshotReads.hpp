#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

class SQLiteDB;

// Side tables read whole for the library snapshot.
class LibrarySnapshotReads {
public:
    explicit LibrarySnapshotReads(SQLiteDB& db)
        : db_(db) {}
    LibrarySnapshotReads(const LibrarySnapshotReads&) = delete;
    LibrarySnapshotReads& operator=(const LibrarySnapshotReads&) = delete;

    // Each reads on `in`, or the write connection when none is given. The
    // plain forms log a failed read once and give an empty map; the
    // ...ReportingError forms throw the DBError instead, for callers that
    // must not mistake an unreadable table for an empty one.

    // Sample id to its stored trim and sound edit; the edit is clamped.
    std::unordered_map<std::int64_t, SampleTrim> trims(SQLiteDB* in = nullptr);
    std::unordered_map<std::int64_t, SampleTrim> trimsReportingError(SQLiteDB* in = nullptr);
    // Recording places of the samples on added folders (not on drives).
    std::unordered_map<std::int64_t, GeoPoint> locations(SQLiteDB* in = nullptr);
    std::unordered_map<std::int64_t, GeoPoint> locationsReportingError(SQLiteDB* in = nullptr);
    // Sample id to the lower-cased search text of its file metadata.
    std::unordered_map<std::int64_t, std::string> fileMetadataSearchTextReportingError(SQLiteDB* in = nullptr);

private:
    SQLiteDB& db_;
};

}  // namespace velk
