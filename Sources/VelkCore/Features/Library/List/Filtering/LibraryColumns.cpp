/*
 * Turns the sample records into one array per field, indexed by row number, and later patches
 * single rows in place. The constructor runs the row pass and the text build, side by side from
 * the concurrent threshold on, and both must finish before the object is usable. The row pass and
 * `update` both derive their values through `RowFacts`, so a patched row can't drift from a
 * rebuilt one. Tags take a second path: the build's tag lists and their inverted index stay fixed,
 * and an edited row gets its own list, which `tagIDsOfRow` prefers.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "VelkCore/Model/Vocabulary/NameVocabulary.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

// Aborts rather than throws, so no caller can carry on with an id that doesn't fit its column.
[[noreturn]] void columnsContractFailure(const char* what) {
    std::fprintf(stderr, "LibraryColumns: %s\n", what);
    std::abort();
}

// Saturates instead of wrapping: a count of 3,000,000,000 is stored as 2,147,483,647, so very
// large counts still sort as large.
std::int32_t clamped32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// Codes 0 to 253 are vocabulary positions; 254 and 255 are taken by the two markers, which is why
// position 254 already falls to `otherCategory`. Such a row also gets `hasExtraNames`, since the
// code alone no longer tells its name.
std::uint8_t categoryCode(const SampleRecord& record) {
    const auto category = record.effectiveCategory();
    if (!category) return LibraryColumns::noCategory;
    const auto& positions = SoundVocabulary::position();
    const auto found = positions.find(*category);
    if (found == positions.end() || found->second < 0 || found->second > 253) return LibraryColumns::otherCategory;
    return static_cast<std::uint8_t>(found->second);
}

// The new id is the current size, so ids run from 0 without gaps and double as positions. The
// largest id given out is 2,147,483,646.
std::int32_t nextID(std::size_t size, const char* what) {
    if (size >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) columnsContractFailure(what);
    return static_cast<std::int32_t>(size);
}

}  // namespace

// Everything of one row that `update` recomputes, derived exactly as the build does.
struct LibraryColumns::RowFacts {
    // A missing last-used or last-played time is stored as 0. For use, `grabbed` keeps the
    // difference between no time and a time of 0. `used` comes from the count instead, so the two
    // flags can differ.
    bool hidden, favorite, used, grabbed;
    std::int32_t useCount;
    double lastUsed;
    bool played;
    std::int32_t playCount;
    double lastPlayed;
    bool missing;
    std::uint8_t category;
    std::uint64_t moodBits, soundBits;
    // Must stay declared after `category`: members are initialized in declaration order, and this
    // one reads `category`.
    bool hasExtraNames;

    explicit RowFacts(const SampleRecord& record)
        : hidden(record.hidden),
          favorite(record.favorite),
          used(record.useCount > 0),
          grabbed(record.lastUsed.has_value()),
          useCount(clamped32(record.useCount)),
          lastUsed(record.lastUsed.value_or(0)),
          played(record.playCount > 0),
          playCount(clamped32(record.playCount)),
          lastPlayed(record.lastPlayed.value_or(0)),
          missing(record.status == SampleStatus::missing),
          category(categoryCode(record)),
          moodBits(record.moodSet().bits()),
          soundBits(record.soundSet.bits()),
          hasExtraNames(category == otherCategory || record.moodSet().hasOtherNames() ||
                        record.soundSet.hasOtherNames()) {}
};

// An id is a position in both `names` and `folded`, so it's taken before either grows and the two
// are always appended together. Ids are never reused or reordered, which keeps ids held in row
// lists valid when `update` adds a name.
std::int32_t LibraryColumns::TagNames::idFor(const std::string& name) {
    if (auto found = byName.find(name); found != byName.end()) return found->second;
    const std::int32_t id = nextID(names.size(), "too many tag names");
    names.push_back(name);
    folded.push_back(fold(name));
    byName.emplace(name, id);
    return id;
}

LibraryColumns::LibraryColumns(const std::vector<SampleRecord>& records, std::int64_t libraryCount,
                               const Metadata& metadata, std::int64_t metadataRevision)
    : metadataRevision_(metadataRevision), count_(static_cast<std::int64_t>(records.size())) {
    // Keeps the library part within the table: with 100 records, a given count of 120 becomes 100
    // and -3 becomes 0.
    libraryCount_ = std::min(count_, std::max<std::int64_t>(0, libraryCount));
    if (count_ < concurrentThreshold) {
        buildRows(records);
        text_ = std::make_shared<const Text>(buildText(records, metadata));
        return;
    }
    // Large libraries build the text beside the row pass.
    Text text;
    // The task writes to the local `text` and reads the caller's records and metadata by
    // reference, so every way out of this scope has to wait for it first.
    HandOff::Group<tbb::task_group> group;
    group.run([&] { text = buildText(records, metadata); });
    try {
        buildRows(records);
    } catch (...) {
        // Without this wait the exception would unwind `text` while the task may still be writing
        // to it.
        group.wait();
        throw;
    }
    group.wait();
    text_ = std::make_shared<const Text>(std::move(text));
}

// Everything is gathered in local arrays and moved into the members only after the last row.
// Relies on `count_` being set already, as the bit sets take their size from it.
void LibraryColumns::buildRows(const std::vector<SampleRecord>& records) {
    const std::size_t n = records.size();
    std::vector<std::int64_t> ids(n), roots(n);
    BitSet hidden(count_, false), favorite(count_, false), used(count_, false), grabbed(count_, false);
    BitSet played(count_, false), missing(count_, false), extra(count_, false);
    std::vector<std::int32_t> useCount(n, 0), playCount(n, 0), folderOfRow(n, 0);
    std::vector<double> lastUsed(n, 0), lastPlayed(n, 0);
    std::vector<std::uint8_t> category(n, noCategory);
    std::vector<std::uint64_t> moods(n, 0), sounds(n, 0);
    Folders folders;
    StringMap<std::int32_t> folderOf;
    TagNames tags;
    RowTags rowTags;
    rowTags.starts.reserve(n + 1);

    for (std::size_t r = 0; r < n; ++r) {
        const SampleRecord& record = records[r];
        const auto row = static_cast<std::int64_t>(r);
        ids[r] = record.id;
        roots[r] = record.rootID;
        const RowFacts facts(record);
        // The bit sets start out all false, so only true flags need a write.
        if (facts.hidden) hidden[row] = true;
        if (facts.favorite) favorite[row] = true;
        if (facts.used) used[row] = true;
        if (facts.grabbed) grabbed[row] = true;
        useCount[r] = facts.useCount;
        lastUsed[r] = facts.lastUsed;
        if (facts.played) played[row] = true;
        playCount[r] = facts.playCount;
        lastPlayed[r] = facts.lastPlayed;
        if (facts.missing) missing[row] = true;
        category[r] = facts.category;
        moods[r] = facts.moodBits;
        sounds[r] = facts.soundBits;
        if (facts.hasExtraNames) extra[row] = true;

        // Folders are numbered in order of first appearance: rows in "Drums/Kicks", "Bass" and
        // "Drums/Kicks" get 0, 1 and 0.
        std::string folder = SampleRecord::folderFor(record.relPath);
        if (auto seen = folderOf.find(folder); seen != folderOf.end()) {
            folderOfRow[r] = seen->second;
        } else {
            const std::int32_t index = nextID(folders.folders.size(), "too many folders");
            // The stored form ends in a slash, so a prefix test for "Drums/" can't match
            // "Drums2/". `folderOf` keeps the form without the slash, because that's what each row
            // is looked up by.
            folders.folders.push_back(folder + "/");
            folders.indexByPath.emplace(folders.folders.back(), index);
            folderOf.emplace(std::move(folder), index);
            folderOfRow[r] = index;
        }

        // Records where the row's tags begin before adding them. Rows with 2, 0 and 1 tags give
        // the starts 0, 2, 2, and the closing entry after the loop adds 3, so a row without tags
        // is an empty slice.
        rowTags.starts.push_back(static_cast<std::int64_t>(rowTags.ids.size()));
        for (const auto& name : record.tags) rowTags.ids.push_back(tags.idFor(name));
    }
    rowTags.starts.push_back(static_cast<std::int64_t>(rowTags.ids.size()));

    ids_ = std::make_shared<const std::vector<std::int64_t>>(std::move(ids));
    rootID_ = std::make_shared<const std::vector<std::int64_t>>(std::move(roots));
    hidden_ = CopyOnWrite(std::move(hidden));
    favorite_ = CopyOnWrite(std::move(favorite));
    used_ = CopyOnWrite(std::move(used));
    grabbed_ = CopyOnWrite(std::move(grabbed));
    useCount_ = CopyOnWrite(std::move(useCount));
    lastUsed_ = CopyOnWrite(std::move(lastUsed));
    played_ = CopyOnWrite(std::move(played));
    playCount_ = CopyOnWrite(std::move(playCount));
    lastPlayed_ = CopyOnWrite(std::move(lastPlayed));
    missing_ = CopyOnWrite(std::move(missing));
    categoryIndex_ = CopyOnWrite(std::move(category));
    moodBits_ = CopyOnWrite(std::move(moods));
    soundBits_ = CopyOnWrite(std::move(sounds));
    hasExtraNames_ = CopyOnWrite(std::move(extra));
    folderOfRow_ = std::make_shared<const std::vector<std::int32_t>>(std::move(folderOfRow));
    folders_ = std::make_shared<const Folders>(std::move(folders));
    // Has to come before `tags` and `rowTags` are moved away below, since it reads both.
    tagIndex_ = std::make_shared<const TagIndex>(invertedIndex(rowTags, tags.names.size()));
    tags_ = CopyOnWrite(std::move(tags));
    rowTags_ = std::make_shared<const RowTags>(std::move(rowTags));
    // The new tag lists already hold each record's current tags, so no edit may remain on top of
    // them.
    tagEdits_ = {};
    tagEdited_ = CopyOnWrite(BitSet(count_, false));
    hasTagEdits_ = false;
}

// A counting sort from tags per row to rows per tag. With two tags and the row lists {1, 0} and
// {1}, the counts become the starts 0, 1, 3 and the rows come out as 0 | 0, 1. Rows within a tag
// are ascending; a tag listed twice in a record lists its row twice. Without any tags both arrays
// stay empty, so readers can't assume a first start.
LibraryColumns::TagIndex LibraryColumns::invertedIndex(const RowTags& rowTags, std::size_t tagCount) {
    TagIndex index;
    if (rowTags.ids.empty()) return index;
    index.starts.assign(tagCount + 1, 0);
    // Counting one slot to the right makes the running sum below yield each tag's start rather
    // than its end.
    for (const std::int32_t id : rowTags.ids) ++index.starts[static_cast<std::size_t>(id) + 1];
    for (std::size_t t = 0; t < tagCount; ++t) index.starts[t + 1] += index.starts[t];
    index.rows.resize(rowTags.ids.size());
    // A write position per tag, kept apart so that `starts` stays intact.
    std::vector<std::int64_t> next(index.starts.begin(), index.starts.end() - 1);
    const std::size_t rows = rowTags.starts.size() - 1;
    for (std::size_t row = 0; row < rows; ++row) {
        for (auto at = rowTags.starts[row]; at < rowTags.starts[row + 1]; ++at) {
            const auto id = static_cast<std::size_t>(rowTags.ids[static_cast<std::size_t>(at)]);
            index.rows[static_cast<std::size_t>(next[id]++)] = static_cast<std::int32_t>(row);
        }
    }
    return index;
}

template <class Column, class Value>
void LibraryColumns::store(CopyOnWrite<Column>& column, std::int64_t row, const Value& value) {
    // Compares first because `edit()` may copy a column that other copies share; an unchanged
    // value must not cost that.
    if ((*column)[index(row)] != value) column.edit()[index(row)] = value;
}

void LibraryColumns::storeBit(CopyOnWrite<BitSet>& column, std::int64_t row, bool value) {
    if ((*column)[row] != value) column.edit()[row] = value;
}

void LibraryColumns::update(std::int64_t row, const SampleRecord& record) {
    if (row < 0 || row >= count_) return;
    const RowFacts facts(record);
    storeBit(hidden_, row, facts.hidden);
    storeBit(favorite_, row, facts.favorite);
    storeBit(used_, row, facts.used);
    store(useCount_, row, facts.useCount);
    storeBit(grabbed_, row, facts.grabbed);
    store(lastUsed_, row, facts.lastUsed);
    storeBit(played_, row, facts.played);
    store(playCount_, row, facts.playCount);
    store(lastPlayed_, row, facts.lastPlayed);
    storeBit(missing_, row, facts.missing);
    store(categoryIndex_, row, facts.category);
    store(moodBits_, row, facts.moodBits);
    store(soundBits_, row, facts.soundBits);
    storeBit(hasExtraNames_, row, facts.hasExtraNames);

    std::vector<std::int32_t> ids;
    ids.reserve(record.tags.size());
    for (const auto& name : record.tags) {
        // Looks the name up through the read-only view, so the name table is opened for editing
        // only for a name it lacks. Such a name gets an id beyond those the inverted index was
        // built with.
        if (auto known = tags_->byName.find(name); known != tags_->byName.end()) {
            ids.push_back(known->second);
        } else {
            ids.push_back(tags_.edit().idFor(name));
        }
    }
    const auto current = tagIDsOfRow(row);
    // Compares in order, so the same tags in another order count as a change. `current` may point
    // into the edit stored for this row, so it must not be used after the assignment below.
    if (std::equal(ids.begin(), ids.end(), current.begin(), current.end())) return;
    tagEdits_.edit()[row] = std::move(ids);
    // The flag goes with an entry in `tagEdits_`: `tagIDsOfRow` uses `at`, which throws for a
    // flagged row without one. A row edited back to its built tags stays flagged and keeps its own
    // list.
    storeBit(tagEdited_, row, true);
    hasTagEdits_ = true;
}

}  // namespace velk
