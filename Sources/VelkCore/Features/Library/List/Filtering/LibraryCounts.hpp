#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class LibraryColumns;
class SampleTable;

// A tag, category or mood name as shown, and how many samples carry it.
struct LibraryCount {
    std::string name;
    std::int64_t count = 0;

    bool operator==(const LibraryCount&) const = default;
};

// The numbers beside the names the user can filter by, and how many samples
// are hidden. The columnar and the record forms give the same counts.
struct LibraryCounts {
    std::vector<LibraryCount> tagCounts;       // one per tag name ignoring case, by name
    std::vector<LibraryCount> categoryCounts;  // vocabulary names, in display order
    std::vector<LibraryCount> moodCounts;      // vocabulary names, in vocabulary order
    std::int64_t hiddenCount = 0;

    // Library-wide: the library's own rows, without those of connected drives.
    static LibraryCounts build(const SampleTable& table, const LibraryColumns& columns);
    // Over the given rows; rows outside the columns are skipped.
    static LibraryCounts build(const SampleTable& table, const LibraryColumns& columns,
                               const std::vector<std::int32_t>& rows, std::int64_t hiddenCount);
    // Record by record: the first `libraryCount` records.
    static LibraryCounts build(const SampleTable& table, std::int64_t libraryCount);
    // Record by record over the given rows.
    static LibraryCounts build(const SampleTable& table, const std::vector<std::int32_t>& rows,
                               std::int64_t hiddenCount);

    // The same counts with the chosen names listed even when nothing carries
    // them (count 0), so a chosen filter stays in its menu during a search.
    // Names outside the vocabularies are still not listed.
    LibraryCounts keeping(const std::optional<std::string>& category, const std::set<std::string>& moods,
                          const std::optional<std::string>& tag) const;
    // Ignoring case.
    bool hasTag(std::string_view name) const;
    std::int64_t numberOfTags() const { return static_cast<std::int64_t>(tagCounts.size()); }

    bool operator==(const LibraryCounts&) const = default;
};

// The last library-wide counts and the revision they were built for.
struct LibraryCountsMemo {
    std::int64_t revision = std::numeric_limits<std::int64_t>::min();  // nothing cached yet
    LibraryCounts cached;

    // The cached counts when `revision` is the stored one; otherwise built anew and kept.
    const LibraryCounts& counts(std::int64_t revision, const std::function<LibraryCounts()>& build);
    void accept(LibraryCounts counts, std::int64_t revision);
};

}  // namespace velk
