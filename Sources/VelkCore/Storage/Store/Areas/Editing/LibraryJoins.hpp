#pragma once

#include <filesystem>
#include <vector>


namespace velk {

class CancelToken;
struct JoinSource;
struct JoinedOutput;
struct JoinedPart;
class SQLiteDB;

// Recorded joined files and their parts.
class LibraryJoins {
public:
    explicit LibraryJoins(SQLiteDB& db)
        : db_(db) {}
    LibraryJoins(const LibraryJoins&) = delete;
    LibraryJoins& operator=(const LibraryJoins&) = delete;

    // Records every output of a finished join with one part per region, in
    // one transaction: all or nothing. A part keeps its source's sample id
    // only while the sample's file is still the source's file. Throws
    // JoinError::verificationFailed when an output cannot be read or changed
    // after it was read (nothing is written), JoinError::invalidSettings for
    // a region without a source, DBError, or CancellationError.
    void recordJoinedOutputs(const std::vector<JoinedOutput>& outputs, const std::vector<JoinSource>& sources,
                             const CancelToken* cancel = nullptr);
    // A recorded and verified joined file; false on any database error.
    bool isJoinedFile(const std::filesystem::path& url);
    // Its parts in region order; empty for none and on any database error.
    std::vector<JoinedPart> joinedParts(const std::filesystem::path& url);

private:
    SQLiteDB& db_;
};

}  // namespace velk
