#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

class LibrarySamples;
class SQLiteDB;

// Trims and sound edits.
class LibraryTrims {
public:
    LibraryTrims(SQLiteDB& db, LibrarySamples& samples)
        : db_(db), samples_(samples) {}
    LibraryTrims(const LibraryTrims&) = delete;
    LibraryTrims& operator=(const LibraryTrims&) = delete;

    // Values are written as given: clamping to a file is the caller's, and
    // the table's checks refuse a negative start or fade-out, an end before
    // the start and a noise reduction outside 0...1 (DBError).

    // Sample id and its trim; nothing removes the row.
    using TrimChanges = std::vector<std::pair<std::int64_t, std::optional<SampleTrim>>>;
    // Writes (nothing: removes) the row of a sample that still exists; a
    // removed sample is skipped without an error. Throws DBError.
    void setTrim(const std::optional<SampleTrim>& trim, std::int64_t sampleID);
    // The same for many samples in one transaction: every surviving pair is
    // written, or after an error none. Throws DBError.
    void setTrims(const TrimChanges& changes);

private:
    SQLiteDB& db_;
    LibrarySamples& samples_;
};

}  // namespace velk
