#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/PoolOutline.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkCore/Support/Text/TimestampDisclosure.hpp"

namespace velk {

// One matching moment of an expanded field recording.
struct TimestampLine {
    std::int64_t sampleID = 0;
    std::string sound;
    TimeSpan span{0, 0};

    bool operator==(const TimestampLine&) const = default;
};

// One line of the sample list that has child lines: a listed sample (by its
// position in the visible list), a source part of the joined sample above it,
// or a matching moment of the recording above it.
struct LibraryTableRow {
    struct Sample {
        std::int64_t position = 0;
        bool operator==(const Sample&) const = default;
    };
    struct Part {
        JoinedPart part;
        bool operator==(const Part&) const = default;
    };
    struct Timestamp {
        TimestampLine line;
        bool operator==(const Timestamp&) const = default;
    };
    std::variant<Sample, Part, Timestamp> value;

    bool operator==(const LibraryTableRow&) const = default;
};

// Sample id to table row. The plain form answers from the visible rows it was
// made over: eight lookups by a linear search, then, from the ninth, from an
// id map built once. The found form answers from a map made with the lines.
class ListRowLookup {
public:
    ListRowLookup() = default;
    static ListRowLookup plain(std::shared_ptr<const SampleRowList> rows);
    static ListRowLookup found(std::function<std::optional<std::int64_t>(std::int64_t)> rowOf);

    std::optional<std::int64_t> operator[](std::int64_t id);

    int linearLookups() const { return linearLookups_; }
    bool hasMap() const { return map_.has_value(); }

private:
    std::shared_ptr<const SampleRowList> rows_;
    std::optional<IDRowMap> map_;
    std::function<std::optional<std::int64_t>(std::int64_t)> found_;
    int linearLookups_ = 0;
};

// Where a record lies inside the shown pool, as folder names below the pool
// root; the empty path when it lies outside the pool.
using PoolPlacement = std::function<std::vector<std::string>(const SampleRecord&)>;

// The lines of the sample list: a plain list (row n is visible sample n) until
// an expansion is shown, then sample lines with their child lines, or the
// outline of a drive's pool. Lines keep the visible rows they were built from,
// so a row stands for the sample painted there until the next rebuild.
class ListLines {
public:
    using Folder = PoolRow<std::int64_t>::Folder;

    // What the user expanded and what was loaded for it.
    std::set<std::int64_t> expandedJoined;
    std::unordered_map<std::int64_t, std::vector<JoinedPart>> joinedParts;
    std::set<std::int64_t> expandedTimestamps;
    std::unordered_map<std::int64_t, SegmentMatch> segmentMatches;
    std::optional<PoolLayout> pool;

    ListLines();
    // The lookup answers from this object's own lines.
    ListLines(const ListLines&) = delete;
    ListLines& operator=(const ListLines&) = delete;

    // Rebuilds the lines over `rows` (the visible rows and the table they
    // index); `placement` places records when a pool is shown.
    void rebuild(SampleRowList rows, const PoolPlacement& placement = {});

    // The same rows over a table whose records were edited in place (rows
    // keep their places): the lines show the edits without a rebuild.
    void refreshRecords(SampleTable table);

    bool isPlain() const { return kinds_.empty() && !outline_; }
    bool isOutline() const { return outline_.has_value(); }
    std::int64_t rowCount() const;

    // The record a row stands for: its sample, a part's source when the
    // library holds it, a moment's recording; none for folders and outside.
    const SampleRecord* sample(std::int64_t row) const;
    std::optional<JoinedPart> joinedPart(std::int64_t row) const;
    std::optional<TimestampLine> timestamp(std::int64_t row) const;
    const Folder* folder(std::int64_t row) const;
    // The line as a value; none for outline rows and outside the lines.
    std::optional<LibraryTableRow> line(std::int64_t row) const;
    bool isGroupRow(std::int64_t row) const { return folder(row) != nullptr; }
    bool shouldSelectRow(std::int64_t row, const std::unordered_set<std::int64_t>& unavailableRootIDs) const;

    // The first line that shows a sample id.
    std::optional<std::int64_t> rowOf(std::int64_t id);
    ListRowLookup& lookup() { return lookup_; }
    // Every line that stands for the id: its own line, its moments and the
    // part lines made from it.
    std::vector<std::int64_t> rowsShowing(std::int64_t id);
    // The child lines below the first sample line of `id`, as [first, end).
    std::optional<std::pair<std::int64_t, std::int64_t>> childRange(std::int64_t id) const;

    // The disclosure a sample row offers: its moments when they can expand,
    // else, for a joined sample, its parts.
    std::optional<TimestampDisclosure> timestampDisclosure(const SampleRecord& record) const;
    std::optional<bool> joinedExpanded(const SampleRecord& record) const;

    const SampleRowList& rows() const { return *rows_; }

private:
    enum class Kind : std::uint8_t { sample, part, timestamp };
    struct Line {
        Kind kind;
        std::int32_t position;  // the sample's, or the owner's for child lines
        std::int32_t index;     // into partsShown_ or momentsShown_
    };
    void rebuildLines();
    void rebuildOutline(const PoolPlacement& placement);

    std::shared_ptr<const SampleRowList> rows_;
    // Lines with children; empty for a plain list.
    std::vector<Line> kinds_;
    std::vector<JoinedPart> partsShown_;
    std::vector<TimestampLine> momentsShown_;
    std::vector<std::int32_t> lineOfPosition_;
    std::optional<IDRowMap> positionOfID_;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> partRows_;
    // The pool outline, when one is shown.
    std::optional<std::vector<PoolRow<std::int64_t>>> outline_;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> outlineRows_;
    ListRowLookup lookup_;
};

}  // namespace velk
