/*
 * Builds the chunked row store and serves lookups, edits and drop matching from it. The
 * constructor fills the id map and the chunks once; afterwards an id goes through the map to a
 * row, and a row divides into a chunk and an offset. Every edit ends in set, which keeps each
 * row's id as it was, so the map, the count and the largest id stay right without being rebuilt.
 * Matching dropped files only reads, and returns copies of the records.
 */
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

namespace velk {

// The ids are read out first because the records are moved into the chunks below and are empty
// shells afterwards.
SampleTable::SampleTable(std::vector<SampleRecord> records) : count_(static_cast<std::int64_t>(records.size())) {
    std::vector<std::int64_t> ids;
    ids.reserve(records.size());
    for (const auto& record : records) {
        ids.push_back(record.id);
        // The first id is taken as it is rather than compared with the initial 0, so a table
        // holding only negative ids still reports its own largest.
        maxID_ = ids.size() == 1 ? record.id : std::max(maxID_, record.id);
    }
    rows_ = std::make_shared<const IDRowMap>(ids);
    // Rounds up, so a partly filled last chunk is counted: 1025 records give (1025 + 511) / 512 =
    // 3 chunks, of 512, 512 and 1.
    chunks_.reserve(static_cast<std::size_t>((count_ + chunkSize - 1) / chunkSize));
    for (std::int64_t start = 0; start < count_; start += chunkSize) {
        const auto end = std::min(start + chunkSize, count_);
        chunks_.emplace_back(Chunk(std::make_move_iterator(records.begin() + start),
                                   std::make_move_iterator(records.begin() + end)));
    }
}

const SampleRecord* SampleTable::recordAt(std::int64_t row) const {
    if (row < 0 || row >= count_) return nullptr;
    return &at(row);
}

const SampleRecord* SampleTable::operator[](std::int64_t id) const {
    const auto row = rowForID(id);
    return row ? &at(*row) : nullptr;
}

// The row must be in range; nothing is checked here. The chunk is detached from other copies
// before the reference is handed out, so a write through it does not show in them.
SampleRecord& SampleTable::mutableAt(std::int64_t row) {
    auto& chunk = chunks_[static_cast<std::size_t>(row / chunkSize)].edit();
    return chunk[static_cast<std::size_t>(row % chunkSize)];
}

bool SampleTable::set(std::int64_t id, const std::optional<SampleRecord>& record) {
    if (!record || record->id != id) return false;
    const auto row = rowForID(id);
    if (!row) return false;
    mutableAt(*row) = *record;
    return true;
}

// The change works on a copy, not on the stored record, so that set can still refuse the result:
// if the change alters the id, nothing is stored and false comes back. A change that throws leaves
// the table as it was.
bool SampleTable::modify(std::int64_t id, const std::function<void(SampleRecord&)>& change) {
    const SampleRecord* current = (*this)[id];
    if (current == nullptr) return false;
    SampleRecord edited = *current;
    change(edited);
    return set(id, edited);
}

namespace {

// Dropped files and records are compared with dot segments resolved and no
// trailing "/" ("/" itself stays).
std::string normalizedPath(const std::filesystem::path& path) { return normalisedFolderPath(path.string()); }

// The last component of a normalized path ("" for "/").
std::string lastNormalizedComponent(std::string_view normalized) {
    if (normalized == "/") return "/";
    const auto slash = normalized.rfind('/');
    return std::string(slash == std::string_view::npos ? normalized : normalized.substr(slash + 1));
}

// Cuts at the last dot only, so "Kick.01.wav" becomes "Kick.01". A name whose only dot comes
// first, such as ".wav", is kept whole instead of becoming empty.
std::string withoutExtension(const std::string& component) {
    const auto dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0) return component;
    return component.substr(0, dot);
}

}  // namespace

std::vector<SampleRecord> SampleTable::samplesAtDroppedFiles(const std::vector<std::filesystem::path>& files,
                                                             const std::vector<std::int64_t>& dragged) const {
    std::vector<SampleRecord> result;
    if (files.empty()) {
        if (dragged.empty()) return result;
        if (const SampleRecord* last = (*this)[dragged.back()]) result.push_back(*last);
        return result;
    }

    std::vector<const SampleRecord*> draggedRecords;  // latest dragged first
    for (auto id = dragged.rbegin(); id != dragged.rend(); ++id) {
        if (const SampleRecord* record = (*this)[*id]) draggedRecords.push_back(record);
    }

    // The vector keeps the drop order, repeats included, for building the result; the set holds
    // each path once for lookup.
    std::vector<std::string> wantedPaths;
    wantedPaths.reserve(files.size());
    StringSet wanted;
    StringSet candidateNames;
    for (const auto& file : files) {
        wantedPaths.push_back(normalizedPath(file));
        wanted.insert(wantedPaths.back());
        const auto component = lastNormalizedComponent(wantedPaths.back());
        // Both forms go in, so a record is a candidate whether its name carries the extension or
        // not.
        candidateNames.insert(component);
        candidateNames.insert(withoutExtension(component));
    }

    // One pass; a record's path is built only when its name could match.
    StringMap<const SampleRecord*> byPath;
    for (std::int64_t row = 0; row < count_; ++row) {
        const SampleRecord& record = at(row);
        if (!candidateNames.contains(record.name)) continue;
        // The keys found are a subset of the wanted paths, so equal sizes mean that every path has
        // its record and the remaining rows can't add one.
        if (byPath.size() >= wanted.size()) break;
        auto path = normalizedPath(record.url());
        // try_emplace leaves an existing entry alone, which is what makes the lower row win when
        // two records share a path.
        if (wanted.contains(path)) byPath.try_emplace(std::move(path), &record);
    }

    std::unordered_set<std::int64_t> taken;
    for (const auto& path : wantedPaths) {
        const SampleRecord* found = nullptr;
        if (auto hit = byPath.find(path); hit != byPath.end()) {
            found = hit->second;
        } else {
            const auto component = lastNormalizedComponent(path);
            for (const SampleRecord* record : draggedRecords) {
                if (lastNormalizedComponent(normalizedPath(record->url())) == component) {
                    found = record;
                    break;
                }
            }
        }
        // Two dropped paths can lead to the same record, for instance one by path and one by file
        // name; the second insert fails and adds nothing.
        if (found != nullptr && taken.insert(found->id).second) result.push_back(*found);
    }
    return result;
}

bool SampleAvailability::isNotFound(const SampleRecord& record,
                                    const std::unordered_set<std::int64_t>& unavailableRootIDs) {
    return record.status == SampleStatus::missing || unavailableRootIDs.contains(record.rootID);
}

std::string SampleCount::summary(std::int64_t shown, std::int64_t total, std::string_view locale) {
    // The noun follows the total, not the number shown: 1 shown of 12 reads "1 of 12 samples".
    std::string totalText = Plural::count(total, "%lld sample", "%lld samples", locale);
    if (shown == total) return totalText;
    return Plural::grouped(shown, locale) + " of " + totalText;
}

}  // namespace velk
