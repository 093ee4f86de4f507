#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk::test {

// A plain library record: name and relative path under a root at /lib.
inline SampleRecord browsingRecord(std::int64_t id, std::string name = "s", std::string relPath = "") {
    if (relPath.empty()) relPath = name + ".wav";
    return SampleRecord{.id = id, .rootID = 1, .rootPath = "/lib", .relPath = std::move(relPath),
                        .name = std::move(name), .ext = "wav", .duration = 1, .sampleRate = 48000, .channels = 2,
                        .size = 100, .mtime = 0, .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
}

// The table and columns of one snapshot; rows from `libraryCount` on are drive rows.
struct BrowsingSnapshot {
    LibraryColumns columns;
    SampleTable table;

    explicit BrowsingSnapshot(std::vector<SampleRecord> records, std::optional<std::int64_t> libraryCount = {})
        : columns(records, libraryCount.value_or(static_cast<std::int64_t>(records.size())), {}, 0),
          table(std::move(records)) {}

    // An in-memory edit of one record, in both the table and the columns.
    template <class Change>
    void edit(std::int64_t id, Change&& change) {
        table.modify(id, change);
        columns.update(*table.rowForID(id), *table[id]);
    }
};

}  // namespace velk::test
