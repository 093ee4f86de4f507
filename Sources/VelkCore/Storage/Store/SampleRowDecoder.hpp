#pragma once

// Turns result rows of the sample readers into records. Shared by the
// one-statement query and the bulk reader; include only from their .cpp files.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"

namespace velk::SampleRows {

// Lists kept in one text column are joined with U+001F.
inline constexpr char unitSeparator = '\x1f';

// "pending", "ok", "failed", "missing"; NULL and any other text read as pending.
SampleStatus sampleStatus(const Row& row, int column);

// The names of a separator-joined column: NULL gives none, empty pieces dropped.
std::vector<std::string> nameList(const Row& row, int column);

// Stable sort by the user's language, ignoring case.
void sortTags(std::vector<std::string>& tags);

// Where the columns sit in a statement's rows. Columns 0 to 11 are the same
// in both statements; -1 marks columns the bulk statement does not have.
struct Layout {
    int usage;        // count, then maximum time, then cue count
    int measures;     // loudness .. hidden (13 columns)
    int names;        // tags, automatic moods, sounds
    int manualMoods;  // manual moods, regular flag, play count, last played

    static constexpr Layout full() { return {12, 15, 28, 31}; }
    static constexpr Layout bulk() { return {-1, 12, -1, 25}; }
};

// Per-call state: root paths, folder categories and the joined files.
class Decoder {
public:
    Decoder(Layout layout, const LibrarySampleQuery::JoinedPathsByRoot& joined, bool hasJoined)
        : layout_(layout), joined_(joined), hasJoined_(hasJoined) {}

    SampleRecord decode(const Row& row);

private:
    Layout layout_;
    const LibrarySampleQuery::JoinedPathsByRoot& joined_;
    bool hasJoined_;
    std::int64_t previousRoot_ = -1;
    const std::string* previousPath_ = nullptr;
    std::unordered_map<std::int64_t, std::string> rootPaths_;
    std::unordered_map<std::string, std::string> folderCategories_;
};

}  // namespace velk::SampleRows
