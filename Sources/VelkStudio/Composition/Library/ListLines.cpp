/*
 * Maps the rows a table shows to samples, joined parts, timestamps and pool folders, and maps
 * sample ids back to rows. There are three shapes: plain, where a row is simply a position in the
 * list; lines, where expanded samples are followed by child rows held in kinds_; and outline,
 * where a pool's folders are rows too. rebuild chooses the shape from the pool and the expansion
 * sets, and has to run after those change. The queries then recognise the shape by outline_ being
 * set or kinds_ being non-empty.
 */
#include "VelkStudio/Composition/Library/ListLines.hpp"

#include <algorithm>

namespace velk {

namespace {

// The index in the result is the position in the list, so a map built from it turns an id into a
// position.
std::vector<std::int64_t> idsOf(const SampleRowList& rows) {
    std::vector<std::int64_t> ids(static_cast<std::size_t>(rows.size()));
    for (std::int64_t p = 0; p < rows.size(); ++p) ids[static_cast<std::size_t>(p)] = rows[p].id;
    return ids;
}

}  // namespace

// ---- ListRowLookup

ListRowLookup ListRowLookup::plain(std::shared_ptr<const SampleRowList> rows) {
    ListRowLookup lookup;
    lookup.rows_ = std::move(rows);
    return lookup;
}

ListRowLookup ListRowLookup::found(std::function<std::optional<std::int64_t>(std::int64_t)> rowOf) {
    ListRowLookup lookup;
    lookup.found_ = std::move(rowOf);
    return lookup;
}

// Finds the row of an id at a cost that suits the number of questions asked. While linearLookups_
// is below 8 it scans, which spares a few lookups the price of a map over the whole list; after
// that it builds the map once and keeps it. Lookups that find nothing count as well.
std::optional<std::int64_t> ListRowLookup::operator[](std::int64_t id) {
    if (found_) return found_(id);
    if (!rows_) return std::nullopt;
    if (map_) return (*map_)[id];
    if (linearLookups_ < 8) {
        ++linearLookups_;
        const auto tableRow = rows_->table.rowForID(id);
        if (!tableRow) return std::nullopt;
        // The list holds table rows, not ids, so the id is first turned into its table row. A
        // record can be in the table and still be absent from this list, for example when filtered
        // out.
        const auto at = std::find(rows_->rows.begin(), rows_->rows.end(), static_cast<std::int32_t>(*tableRow));
        if (at == rows_->rows.end()) return std::nullopt;
        return at - rows_->rows.begin();
    }
    map_.emplace(idsOf(*rows_));
    return (*map_)[id];
}

// ---- ListLines

ListLines::ListLines() : rows_(std::make_shared<const SampleRowList>()), lookup_(ListRowLookup::plain(rows_)) {}

// Replaces the rows and derives everything else anew. The old row list is not modified but
// released, so another holder of that pointer can go on reading it.
void ListLines::rebuild(SampleRowList rows, const PoolPlacement& placement) {
    rows_ = std::make_shared<const SampleRowList>(std::move(rows));
    // All derived state is cleared before a shape is chosen. A leftover outline_ or kinds_ would
    // make the queries answer for the previous shape.
    kinds_.clear();
    partsShown_.clear();
    momentsShown_.clear();
    lineOfPosition_.clear();
    positionOfID_.reset();
    partRows_.clear();
    outline_.reset();
    outlineRows_.clear();
    // A pool takes precedence, so expanded samples get no child rows in an outline.
    if (pool) {
        rebuildOutline(placement);
    } else {
        rebuildLines();
    }
}

void ListLines::refreshRecords(SampleTable table) {
    // Only the records are exchanged while the row numbers are carried over, so the new table must
    // keep its records at the same table rows. Lines are not laid out again, and a change that
    // adds or removes child rows needs rebuild.
    rows_ = std::make_shared<const SampleRowList>(rows_->rows, std::move(table));
    // A plain lookup holds the row list itself and would go on reading the old one. The other
    // lookups read this object's members when called and need no renewal.
    if (isPlain()) lookup_ = ListRowLookup::plain(rows_);
}

void ListLines::rebuildOutline(const PoolPlacement& placement) {
    const SampleRowList& list = *rows_;
    std::vector<std::pair<std::vector<std::string>, std::int64_t>> items;
    items.reserve(static_cast<std::size_t>(list.size()));
    for (std::int64_t p = 0; p < list.size(); ++p) {
        // Without a placement function each sample gets an empty folder path.
        items.emplace_back(placement ? placement(list[p]) : std::vector<std::string>{}, p);
    }
    outline_ = PoolOutline::rows(pool->root, pool->folders, items, pool->closed);
    for (std::size_t row = 0; row < outline_->size(); ++row) {
        if (const std::int64_t* position = (*outline_)[row].sample()) {
            // Rows are visited in ascending order, so the front of each list is the first row
            // showing that sample. Folder rows have no sample and are passed over.
            outlineRows_[list[*position].id].push_back(static_cast<std::int64_t>(row));
        }
    }
    // The closure captures this object's address and is valid only while the object stays there.
    // The same holds for the lookup that rebuildLines makes.
    lookup_ = ListRowLookup::found([this](std::int64_t id) -> std::optional<std::int64_t> {
        const auto found = outlineRows_.find(id);
        if (found == outlineRows_.end()) return std::nullopt;
        return found->second.front();
    });
}

// Lays out child rows under expanded samples, or falls back to the plain shape when no expanded
// sample in the list calls for them. Sample A with two parts open, followed by B, gives the rows
// A, part, part, B, and lineOfPosition_ becomes 0, 3.
void ListLines::rebuildLines() {
    const SampleRowList& list = *rows_;
    bool needsLines = false;
    if (!expandedJoined.empty() || !expandedTimestamps.empty()) {
        // The positions are needed anyway once there are lines; build them
        // once and keep them for the lookup.
        positionOfID_.emplace(idsOf(list));
        // rowOf is negative for an id outside the list. Open timestamps of such samples are
        // forgotten for good, whereas ids in expandedJoined are kept and open again when the
        // sample returns.
        std::erase_if(expandedTimestamps, [&](std::int64_t id) { return positionOfID_->rowOf(id) < 0; });
        for (const std::int64_t id : expandedJoined) {
            const std::int64_t p = positionOfID_->rowOf(id);
            if (p >= 0 && list[p].isJoined) {
                needsLines = true;
                break;
            }
        }
        if (!needsLines) {
            for (const std::int64_t id : expandedTimestamps) {
                const auto match = segmentMatches.find(id);
                if (match != segmentMatches.end() && match->second.canExpand()) {
                    needsLines = true;
                    break;
                }
            }
        }
    }
    if (!needsLines) {
        // childRange takes a missing map to mean that there are no child rows, and the plain
        // lookup brings its own.
        positionOfID_.reset();
        lookup_ = ListRowLookup::plain(rows_);
        return;
    }

    const std::int64_t count = list.size();
    kinds_.reserve(static_cast<std::size_t>(count));
    lineOfPosition_.resize(static_cast<std::size_t>(count));
    // Only the expanded rows are visited twice; the rest is one pass.
    std::unordered_map<std::int64_t, std::int64_t> ownerOf;  // position of each expanded sample
    for (const std::int64_t id : expandedJoined) {
        const std::int64_t p = positionOfID_->rowOf(id);
        if (p >= 0) ownerOf[p] = id;
    }
    for (const std::int64_t id : expandedTimestamps) {
        const std::int64_t p = positionOfID_->rowOf(id);
        if (p >= 0) ownerOf[p] = id;
    }
    for (std::int64_t p = 0; p < count; ++p) {
        // The line number is read before the push, when the size of kinds_ is still the index of
        // the line about to be added. The part and timestamp indexes below rely on the same order.
        lineOfPosition_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(kinds_.size());
        kinds_.push_back({Kind::sample, static_cast<std::int32_t>(p), 0});
        if (!ownerOf.contains(p)) continue;
        const SampleRecord& record = list[p];
        // Both conditions are tested again because ownerOf mixes the two kinds of expansion, and
        // expandedJoined may name a sample that is not joined.
        if (record.isJoined && expandedJoined.contains(record.id)) {
            const auto parts = joinedParts.find(record.id);
            if (parts != joinedParts.end()) {
                for (const JoinedPart& part : parts->second) {
                    // Only a part whose source has a record in the table can be found by id. The
                    // others still get their line, just no entry in partRows_.
                    if (part.sourceID && list.table[*part.sourceID]) {
                        partRows_[*part.sourceID].push_back(static_cast<std::int64_t>(kinds_.size()));
                    }
                    kinds_.push_back({Kind::part, static_cast<std::int32_t>(p),
                                      static_cast<std::int32_t>(partsShown_.size())});
                    partsShown_.push_back(part);
                }
            }
        }
        if (expandedTimestamps.contains(record.id)) {
            const auto match = segmentMatches.find(record.id);
            // The sound is tested because it is dereferenced for each moment below.
            if (match != segmentMatches.end() && match->second.canExpand() && match->second.sound) {
                for (const TimeSpan& span : match->second.timestamps) {
                    kinds_.push_back({Kind::timestamp, static_cast<std::int32_t>(p),
                                      static_cast<std::int32_t>(momentsShown_.size())});
                    momentsShown_.push_back({record.id, *match->second.sound, span});
                }
            }
        }
    }
    // Answers with the topmost line that shows the id, be it the sample's own or a part under
    // another sample. If B is also the first part of A in the rows A, part, part, B, the answer is
    // 1 and not 3.
    lookup_ = ListRowLookup::found([this](std::int64_t id) -> std::optional<std::int64_t> {
        std::optional<std::int64_t> first;
        if (const std::int64_t p = positionOfID_->rowOf(id); p >= 0) first = lineOfPosition_[static_cast<std::size_t>(p)];
        if (const auto parts = partRows_.find(id); parts != partRows_.end()) {
            const std::int64_t part = parts->second.front();
            if (!first || part < *first) first = part;
        }
        return first;
    });
}

std::int64_t ListLines::rowCount() const {
    if (outline_) return static_cast<std::int64_t>(outline_->size());
    if (!kinds_.empty()) return static_cast<std::int64_t>(kinds_.size());
    // An empty kinds_ means the plain shape, or an empty list, and in both the rows are the
    // samples themselves.
    return rows_->size();
}

// Gives the record a row stands for. A part yields its source's record, or null when that is not
// in the table, and a folder yields null.
const SampleRecord* ListLines::sample(std::int64_t row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    const SampleRowList& list = *rows_;
    if (outline_) {
        const std::int64_t* position = (*outline_)[static_cast<std::size_t>(row)].sample();
        return position ? &list[*position] : nullptr;
    }
    if (kinds_.empty()) return &list[row];
    const Line& line = kinds_[static_cast<std::size_t>(row)];
    if (line.kind == Kind::part) {
        const JoinedPart& part = partsShown_[static_cast<std::size_t>(line.index)];
        return part.sourceID ? list.table[*part.sourceID] : nullptr;
    }
    // For a timestamp line the position is that of the sample it belongs to, so its record is the
    // owner's.
    return &list[line.position];
}

std::optional<JoinedPart> ListLines::joinedPart(std::int64_t row) const {
    // In the plain shape kinds_ is empty, so this bound also turns away every row there.
    if (outline_ || row < 0 || row >= static_cast<std::int64_t>(kinds_.size())) return std::nullopt;
    const Line& line = kinds_[static_cast<std::size_t>(row)];
    if (line.kind != Kind::part) return std::nullopt;
    return partsShown_[static_cast<std::size_t>(line.index)];
}

std::optional<TimestampLine> ListLines::timestamp(std::int64_t row) const {
    if (outline_ || row < 0 || row >= static_cast<std::int64_t>(kinds_.size())) return std::nullopt;
    const Line& line = kinds_[static_cast<std::size_t>(row)];
    if (line.kind != Kind::timestamp) return std::nullopt;
    return momentsShown_[static_cast<std::size_t>(line.index)];
}

const ListLines::Folder* ListLines::folder(std::int64_t row) const {
    if (!outline_ || row < 0 || row >= static_cast<std::int64_t>(outline_->size())) return nullptr;
    return (*outline_)[static_cast<std::size_t>(row)].folder();
}

std::optional<LibraryTableRow> ListLines::line(std::int64_t row) const {
    if (outline_ || row < 0 || row >= rowCount()) return std::nullopt;
    if (kinds_.empty()) return LibraryTableRow{LibraryTableRow::Sample{row}};
    const Line& line = kinds_[static_cast<std::size_t>(row)];
    switch (line.kind) {
        case Kind::sample: return LibraryTableRow{LibraryTableRow::Sample{line.position}};
        case Kind::part: return LibraryTableRow{LibraryTableRow::Part{partsShown_[static_cast<std::size_t>(line.index)]}};
        case Kind::timestamp:
            return LibraryTableRow{LibraryTableRow::Timestamp{momentsShown_[static_cast<std::size_t>(line.index)]}};
    }
    return std::nullopt;
}

bool ListLines::shouldSelectRow(std::int64_t row, const std::unordered_set<std::int64_t>& unavailableRootIDs) const {
    if (folder(row)) return false;
    const SampleRecord* record = sample(row);
    // A part without a record cannot be selected.
    if (!record) return !joinedPart(row);
    return !SampleAvailability::isNotFound(*record, unavailableRootIDs);
}

std::optional<std::int64_t> ListLines::rowOf(std::int64_t id) {
    return lookup_[id];
}

// Collects every row to redraw or mark for a sample, in ascending order, where rowOf gives just
// the first.
std::vector<std::int64_t> ListLines::rowsShowing(std::int64_t id) {
    std::vector<std::int64_t> rows;
    if (outline_) {
        if (const auto found = outlineRows_.find(id); found != outlineRows_.end()) rows = found->second;
        return rows;
    }
    if (kinds_.empty()) {
        if (const auto row = lookup_[id]) rows.push_back(*row);
        return rows;
    }
    if (const std::int64_t p = positionOfID_->rowOf(id); p >= 0) {
        std::int64_t row = lineOfPosition_[static_cast<std::size_t>(p)];
        rows.push_back(row);
        // Walks the child rows up to the next sample. Timestamps show this sample and are
        // included, while its parts show other samples and are not.
        for (++row; row < rowCount() && kinds_[static_cast<std::size_t>(row)].kind != Kind::sample; ++row) {
            if (kinds_[static_cast<std::size_t>(row)].kind == Kind::timestamp) rows.push_back(row);
        }
    }
    if (const auto parts = partRows_.find(id); parts != partRows_.end()) {
        rows.insert(rows.end(), parts->second.begin(), parts->second.end());
    }
    // The sample's own line is added first, though a part line may stand above it: for B in the
    // rows A, part, part, B this collects 3, then 1.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The child rows as a half-open range: 1 to 3 for A in the rows A, part, part, B. A collapsed
// sample gives an empty range, with both ends just below it.
std::optional<std::pair<std::int64_t, std::int64_t>> ListLines::childRange(std::int64_t id) const {
    if (kinds_.empty() || !positionOfID_) return std::nullopt;
    const std::int64_t p = positionOfID_->rowOf(id);
    if (p < 0) return std::nullopt;
    const std::int64_t first = lineOfPosition_[static_cast<std::size_t>(p)] + 1;
    std::int64_t end = first;
    while (end < rowCount() && kinds_[static_cast<std::size_t>(end)].kind != Kind::sample) ++end;
    return std::pair{first, end};
}

std::optional<TimestampDisclosure> ListLines::timestampDisclosure(const SampleRecord& record) const {
    const auto match = segmentMatches.find(record.id);
    if (match == segmentMatches.end() || !match->second.canExpand()) return std::nullopt;
    // The 1 is the limit that the count of hidden moments is taken from, so five matches leave
    // four hidden while collapsed.
    return TimestampDisclosure{static_cast<int>(match->second.timestamps.size()), 1,
                               expandedTimestamps.contains(record.id)};
}

std::optional<bool> ListLines::joinedExpanded(const SampleRecord& record) const {
    // No value means that the row has no joined parts to disclose, which differs from false, a
    // joined sample that is collapsed.
    if (!record.isJoined) return std::nullopt;
    return expandedJoined.contains(record.id);
}

}  // namespace velk
