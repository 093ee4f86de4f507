#pragma once

#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

class LibraryCues;
class SQLiteDB;

// Saving the results of indexing.
class LibraryIndexResults {
public:
    LibraryIndexResults(SQLiteDB& db, LibraryCues& cues)
        : db_(db), cues_(cues) {}
    LibraryIndexResults(const LibraryIndexResults&) = delete;
    LibraryIndexResults& operator=(const LibraryIndexResults&) = delete;

    // Writes one batch of indexing results in one transaction: all of it or
    // nothing. Successes refresh the row, its segments, derivations, cues and
    // file metadata; failures mark the row failed with their text. Samples
    // removed meanwhile are skipped. Throws DBError, or SampleWriteError when
    // an embedding's width is not the one its model makes.
    void save(const std::vector<IndexResult>& results);

private:
    SQLiteDB& db_;
    LibraryCues& cues_;
};

}  // namespace velk
