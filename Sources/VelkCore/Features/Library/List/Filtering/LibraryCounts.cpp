/*
 * Counts how many samples carry each tag, category and mood, by two routes that must agree. The
 * columnar route adds up bit positions and tag ids and reads a record only where a row has names
 * without a bit; the record route feeds each record to a tally. Both finish through the same
 * helpers, which sort tags by name and list categories and moods in vocabulary order without the
 * zeros. A finished result can then be widened with chosen names at count 0, or kept in a memo
 * under a revision number.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// Tag counts by name as the user reads names: case ignored, otherwise the
// language's order. Entries come in first-seen order, and equal names keep it.
std::vector<LibraryCount> sortedByName(std::vector<LibraryCount> entries) {
    // Stable, so names that compare equal stay in the order they came in, and both routes must
    // hand over tags in first-seen order to give equal results.
    std::stable_sort(entries.begin(), entries.end(), [](const LibraryCount& a, const LibraryCount& b) {
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return entries;
}

// The vocabulary's names that `countOf` gives a count for, in vocabulary order.
template <class CountOf>
std::vector<LibraryCount> listed(const std::vector<std::string>& vocabulary, CountOf&& countOf) {
    std::vector<LibraryCount> list;
    for (const std::string& name : vocabulary) {
        // countOf is called exactly once per name and in order; columnarCounts relies on this to
        // step its position along. An empty result leaves the name out, while a count of 0 is
        // listed.
        if (const std::optional<std::int64_t> count = countOf(name)) list.push_back({name, *count});
    }
    return list;
}

// Turns a zero into no value, which makes `listed` drop the name.
std::optional<std::int64_t> positive(std::int64_t count) {
    return count >= 1 ? std::optional<std::int64_t>(count) : std::nullopt;
}

std::int64_t valueIn(const StringMap<std::int64_t>& map, std::string_view name) {
    const auto found = map.find(name);
    return found == map.end() ? 0 : found->second;
}

// Counts by name, for the record form.
struct Tally {
    std::vector<LibraryCount> tags;  // written form of the first carrier, first-seen order
    // Maps the lowercased tag to its index in `tags`, which stays valid because entries are only
    // appended.
    StringMap<std::size_t> tagByLowercased;
    StringMap<std::int64_t> categories, moods;

    void add(const SampleRecord& record) {
        for (const std::string& tag : record.tags) {
            // An existing entry keeps its index and spelling: Kick followed by kick gives one
            // entry, Kick, with count 2.
            auto [entry, isNew] = tagByLowercased.try_emplace(UnicodeText::lowercased(tag), tags.size());
            if (isNew) tags.push_back({tag, 0});
            ++tags[entry->second].count;
        }
        const std::optional<std::string> category = record.effectiveCategory();
        if (category) ++categories[*category];
        record.soundSet.forEach([&](const std::string& label) {
            // A label equal to the category was counted just above. Without a category the
            // comparison is always unequal, so every label counts.
            if (label != category) ++categories[label];
        });
        record.moodSet().forEach([&](const std::string& mood) { ++moods[mood]; });
    }

    // Moves the tags out, so the tally is used up; the && makes callers write std::move.
    LibraryCounts counts(std::int64_t hiddenCount) && {
        LibraryCounts counts;
        counts.tagCounts = sortedByName(std::move(tags));
        counts.categoryCounts = listed(SoundCategories::displayOrder(),
                                       [&](const std::string& name) { return positive(valueIn(categories, name)); });
        counts.moodCounts =
            listed(SoundMoods::names(), [&](const std::string& name) { return positive(valueIn(moods, name)); });
        counts.hiddenCount = hiddenCount;
        return counts;
    }
};

// Counts over the columns: vocabulary names by position, tags by id, and
// records read only for rows holding names that have no bit.
template <class Rows>
LibraryCounts columnarCounts(const SampleTable& table, const LibraryColumns& columns, const Rows& rows,
                             std::int64_t hiddenCount) {
    const auto& categoryOrder = SoundCategories::displayOrder();
    const auto& moodNames = SoundMoods::names();
    const std::size_t categoryNames = categoryOrder.size();
    const std::size_t moodCount = moodNames.size();
    const auto tagNames = static_cast<std::size_t>(columns.tagNameCount());
    std::vector<std::int64_t> categories(categoryNames, 0), moods(moodCount, 0), tags(tagNames, 0);
    // The number of the first occurrence of each tag id, needed because ids need not follow the
    // order in which rows show them.
    std::vector<std::int64_t> firstSeen(tagNames, std::numeric_limits<std::int64_t>::max());
    std::int64_t occurrence = 0;
    StringMap<std::int64_t> extraCategories, extraMoods;

    const auto& categoryIndex = columns.categoryIndex();
    const auto& soundBits = columns.soundBits();
    const auto& moodBits = columns.moodBits();
    const BitSet& extra = columns.hasExtraNames();
    for (const auto rawRow : rows) {
        const auto row = static_cast<std::int64_t>(rawRow);
        // The given rows may reach outside the columns, and the arrays below are indexed without a
        // check.
        if (row < 0 || row >= columns.count()) continue;
        const auto at = static_cast<std::size_t>(row);
        std::uint64_t bits = soundBits[at];
        const std::uint8_t code = categoryIndex[at];
        // A category that is also a sound label is one bit, so it counts once.
        if (code < 64 && code < categoryNames) bits |= std::uint64_t{1} << code;
        // Each step clears the lowest set bit: binary 1010 counts position 1, becomes 1000, counts
        // position 3 and ends at 0.
        for (; bits != 0; bits &= bits - 1) {
            const auto position = static_cast<std::size_t>(std::countr_zero(bits));
            if (position < categoryNames) ++categories[position];
        }
        for (std::uint64_t rest = moodBits[at]; rest != 0; rest &= rest - 1) {
            const auto position = static_cast<std::size_t>(std::countr_zero(rest));
            if (position < moodCount) ++moods[position];
        }
        // The row's own tags (edits included), not the tag index's offsets.
        for (const std::int32_t id : columns.tagIDsOfRow(row)) {
            const auto tag = static_cast<std::size_t>(id);
            if (tag >= tagNames) continue;
            // A count still at zero marks the first occurrence, so this test must come before the
            // increment.
            if (tags[tag] == 0) firstSeen[tag] = occurrence;
            ++tags[tag];
            ++occurrence;
        }
        // Most of the saving lies here: the record is fetched only when the row holds names that
        // the bits cannot express.
        if (!extra[row] || row >= table.count()) continue;
        const SampleRecord& record = *table.recordAt(row);
        const std::optional<std::string> category = record.effectiveCategory();
        // A category with a code of its own was already counted through its bit; only the
        // catch-all code needs the name from the record.
        if (code == LibraryColumns::otherCategory && category) ++extraCategories[*category];
        for (const std::string& label : record.soundSet.other()) {
            // Same rule as in the tally: a label that repeats the category counts once.
            if (label != category) ++extraCategories[label];
        }
        for (const std::string& mood : record.moodSet().other()) ++extraMoods[mood];
    }

    // Spellings that differ only in case are one entry, written as first seen.
    struct Merged {
        std::string name;
        std::int64_t count;
        std::int64_t firstSeen;
    };
    std::vector<Merged> merged;
    StringMap<std::size_t> byLowercased;
    const auto& names = columns.tagNames();
    for (std::size_t id = 0; id < tagNames; ++id) {
        if (tags[id] == 0) continue;
        // Ids are visited in id order, so the first spelling met here need not be the first one
        // seen in the rows.
        auto [entry, isNew] = byLowercased.try_emplace(UnicodeText::lowercased(names[id]), merged.size());
        if (isNew) {
            merged.push_back({names[id], tags[id], firstSeen[id]});
            continue;
        }
        Merged& into = merged[entry->second];
        into.count += tags[id];
        // The earliest occurrence decides the spelling. If kick has count 3 and was first seen at
        // 7, and Kick has count 4 and was first seen at 2, the entry becomes Kick with count 7 and
        // first seen 2.
        if (firstSeen[id] < into.firstSeen) {
            into.firstSeen = firstSeen[id];
            into.name = names[id];
        }
    }
    // Restores the order in which the tally would have met the tags. Each occurrence has its own
    // number, so there are no ties and a plain sort is enough.
    std::sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.firstSeen < b.firstSeen; });
    std::vector<LibraryCount> tagCounts;
    tagCounts.reserve(merged.size());
    for (auto& entry : merged) tagCounts.push_back({std::move(entry.name), entry.count});

    LibraryCounts counts;
    counts.tagCounts = sortedByName(std::move(tagCounts));
    // Moves in step with the names `listed` walks through, so it has to advance on every call,
    // also for names that end up left out.
    std::size_t position = 0;
    counts.categoryCounts = listed(categoryOrder, [&](const std::string& name) {
        // Extra names add to a count only if the vocabulary contains them, because `listed` asks
        // for no others.
        return positive(categories[position++] + valueIn(extraCategories, name));
    });
    // Back to zero, as the mood names are numbered from their own start.
    position = 0;
    counts.moodCounts = listed(moodNames, [&](const std::string& name) {
        return positive(moods[position++] + valueIn(extraMoods, name));
    });
    counts.hiddenCount = hiddenCount;
    return counts;
}

// The rows first ..< last, without building a list of them.
struct RowRange {
    // Just enough of an iterator for a range-based for. The loop ends on equality, so first must
    // not be greater than last.
    struct iterator {
        std::int64_t row;
        std::int64_t operator*() const { return row; }
        iterator& operator++() { ++row; return *this; }
        bool operator!=(const iterator& other) const { return row != other.row; }
    };
    std::int64_t first, last;
    iterator begin() const { return {first}; }
    iterator end() const { return {last}; }
};

}  // namespace

LibraryCounts LibraryCounts::build(const SampleTable& table, const LibraryColumns& columns) {
    const std::int64_t library = columns.libraryCount();
    // Row numbers in the list form are 32-bit, and a library beyond that range stops the program
    // instead of being counted.
    if (library > std::numeric_limits<std::int32_t>::max()) {
        std::fprintf(stderr, "LibraryCounts: too many library rows\n");
        std::abort();
    }
    std::int64_t hidden = 0;
    for (const std::int64_t row : columns.hidden().setBits()) {
        // Leaving at the first row past the library counts on setBits giving rows in ascending
        // order.
        if (row >= library) break;
        ++hidden;
    }
    return columnarCounts(table, columns, RowRange{0, library}, hidden);
}

// The hidden count is passed through as given and not derived from the rows. A row listed twice is
// counted twice.
LibraryCounts LibraryCounts::build(const SampleTable& table, const LibraryColumns& columns,
                                   const std::vector<std::int32_t>& rows, std::int64_t hiddenCount) {
    return columnarCounts(table, columns, rows, hiddenCount);
}

LibraryCounts LibraryCounts::build(const SampleTable& table, std::int64_t libraryCount) {
    Tally tally;
    std::int64_t hidden = 0;
    // The caller's count may exceed the table, and the loop dereferences each record without a
    // null check.
    const std::int64_t last = std::min(libraryCount, table.count());
    for (std::int64_t row = 0; row < last; ++row) {
        const SampleRecord& record = *table.recordAt(row);
        tally.add(record);
        if (record.hidden) ++hidden;
    }
    return std::move(tally).counts(hidden);
}

LibraryCounts LibraryCounts::build(const SampleTable& table, const std::vector<std::int32_t>& rows,
                                   std::int64_t hiddenCount) {
    Tally tally;
    for (const std::int32_t row : rows) {
        // Rows for which the table has no record are skipped.
        if (const SampleRecord* record = table.recordAt(row)) tally.add(*record);
    }
    return std::move(tally).counts(hiddenCount);
}

// Works on copies and leaves this object as it was; the hidden count is carried over.
LibraryCounts LibraryCounts::keeping(const std::optional<std::string>& category, const std::set<std::string>& moods,
                                     const std::optional<std::string>& tag) const {
    StringMap<std::int64_t> categories, moodMap;
    for (const auto& entry : categoryCounts) categories.emplace(entry.name, entry.count);
    // try_emplace leaves a count that is already there, so 0 is stored only for a name that was
    // not listed.
    if (category) categories.try_emplace(*category, 0);
    for (const auto& entry : moodCounts) moodMap.emplace(entry.name, entry.count);
    for (const auto& mood : moods) moodMap.try_emplace(mood, 0);
    std::vector<LibraryCount> tags = tagCounts;
    // Exactly as written: Kick listed does not keep kick.
    if (tag && std::none_of(tags.begin(), tags.end(), [&](const LibraryCount& entry) { return entry.name == *tag; })) {
        // Added last, so the stable sort puts it after an entry differing only in case: Kick 3,
        // then kick 0.
        tags.push_back({*tag, 0});
    }
    // Unlike `positive`, this returns a stored 0 as a value, which is what keeps a chosen name in
    // the list.
    const auto countIn = [](const StringMap<std::int64_t>& map) {
        return [&map](const std::string& name) -> std::optional<std::int64_t> {
            const auto found = map.find(name);
            return found == map.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
        };
    };
    LibraryCounts kept;
    kept.tagCounts = sortedByName(std::move(tags));
    kept.categoryCounts = listed(SoundCategories::displayOrder(), countIn(categories));
    kept.moodCounts = listed(SoundMoods::names(), countIn(moodMap));
    kept.hiddenCount = hiddenCount;
    return kept;
}

// Looks at the name only, so a tag that `keeping` added with count 0 is found too.
bool LibraryCounts::hasTag(std::string_view name) const {
    return std::any_of(tagCounts.begin(), tagCounts.end(),
                       [&](const LibraryCount& entry) { return UnicodeText::equalIgnoringCase(entry.name, name); });
}

const LibraryCounts& LibraryCountsMemo::counts(std::int64_t revision, const std::function<LibraryCounts()>& build) {
    // Any difference triggers a build, also a revision lower than the stored one. The returned
    // reference shows new contents after a later build or accept.
    if (revision != this->revision) {
        cached = build();
        // Stored after the build, so if that throws, the old counts stay paired with their old
        // revision.
        this->revision = revision;
    }
    return cached;
}

// Takes counts made elsewhere; a following call to `counts` with this revision returns them
// without building.
void LibraryCountsMemo::accept(LibraryCounts counts, std::int64_t revision) {
    cached = std::move(counts);
    this->revision = revision;
}

}  // namespace velk
