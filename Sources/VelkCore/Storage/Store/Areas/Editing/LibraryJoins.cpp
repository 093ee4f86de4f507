// The library's record of the files the program joined and the sounds each holds.

#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"

#include <unordered_map>

#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/StorePaths.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// Records finished joins in joined_files and joined_parts and reads them back by path.
// recordJoinedOutputs does the slow work first, hashing the outputs and looking up where the
// sources lie now, and then checks each output once more while it writes the rows in one
// transaction. Writers and readers both pass paths through this function, since a path in another
// form would not find its rows. A part stores its source's path and name beside a sample id that
// may be null, so it can be shown without the sample.
std::string keyOf(const std::filesystem::path& url) { return StorePaths::standardized(url.native()); }

// Where the sources' samples lie now, by sample id, as standardised paths.
std::unordered_map<std::int64_t, std::string> currentSourcePaths(SQLiteDB& db, const std::vector<JoinSource>& sources) {
    std::vector<std::int64_t> ids;
    for (const auto& source : sources)
        if (source.sampleID) ids.push_back(*source.sampleID);
    std::unordered_map<std::int64_t, std::string> paths;
    // SQLite limits the bound values of one statement, so a long list of ids is spread over
    // several queries.
    for (const auto& chunk : StoreSQL::chunkedIDs(ids)) {
        std::string sql =
            "SELECT s.id, r.path, s.rel_path FROM samples s JOIN roots r ON r.id = s.root_id\nWHERE s.id IN (";
        std::vector<SQLValue> values;
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            // Three ids give "?,?,?", one placeholder for each value added below.
            sql += i == 0 ? "?" : ",?";
            values.emplace_back(chunk[i]);
        }
        sql += ")";
        db.forEach(sql, values, [&](Row& row) {
            // An id without a sample row gets no entry, which recordJoinedOutputs treats as a
            // source that is not in the library.
            paths[row.int_(0)] = StorePaths::standardized(StorePaths::joined(row.text(1), row.text(2)));
        });
    }
    return paths;
}

}  // namespace

void LibraryJoins::recordJoinedOutputs(const std::vector<JoinedOutput>& outputs, const std::vector<JoinSource>& sources,
                                       const CancelToken* cancel) {
    // Read before the lock: a joined file is hashed whole.
    std::vector<JoinedFileFingerprint::Snapshot> snapshots;
    // Fills `snapshots` in the order of `outputs`; the transaction below relies on both having the
    // same index.
    for (const auto& output : outputs) {
        auto snapshot = JoinedFileFingerprint::snapshot(
            output.url, [cancel] { return cancel && cancel->isCancelled(); });
        // Comes before the test of the snapshot, so that a hash stopped by the user ends as a
        // cancellation and not as a failed verification.
        checkCancelled(cancel);
        if (!snapshot) throw JoinError::verificationFailed();
        snapshots.push_back(std::move(*snapshot));
    }
    // Also read ahead of the transaction. A sample removed in between is dealt with by the
    // subselect in the insert of the part.
    const auto current = currentSourcePaths(db_, sources);
    db_.transaction([&] {
        for (std::size_t n = 0; n < outputs.size(); ++n) {
            const JoinedOutput& output = outputs[n];
            // The file must still be the one just hashed.
            if (JoinedFileFingerprint::identity(output.url) != snapshots[n].identity)
                throw JoinError::verificationFailed();
            const std::string path = keyOf(output.url);
            db_.run("INSERT INTO joined_files(path, fingerprint, verified) VALUES(?, ?, 1)",
                     {path, snapshots[n].digest});
            for (std::size_t k = 0; k < output.regions.size(); ++k) {
                const JoinedRegion& region = output.regions[k];
                // The index is signed, so a negative one must be refused before the cast to
                // size_t. With three sources, 0 to 2 pass. Throwing inside the transaction also
                // drops the rows of outputs already handled.
                if (region.sourceIndex < 0 || region.sourceIndex >= std::int64_t(sources.size()))
                    throw JoinError::invalidSettings();
                const JoinSource& source = sources[std::size_t(region.sourceIndex)];
                const std::string sourcePath = keyOf(source.url);
                std::optional<std::int64_t> sampleID;
                if (source.sampleID) {
                    const auto found = current.find(*source.sampleID);
                    // The id is kept only when the library still has that sample at the path the
                    // join read. If the sample has moved since, the part keeps just the path and
                    // name.
                    if (found != current.end() && found->second == sourcePath) sampleID = source.sampleID;
                }
                // The subselect gives NULL for an absent id and for a sample deleted since the
                // paths were read, so no part points at a missing row. The ordinal is the region's
                // index, by which joinedParts sorts.
                db_.run("INSERT INTO joined_parts(joined_path, ordinal, source_id, source_path, name,\n"
                         "                         source_start, start_frame, end_frame)\n"
                         "VALUES(?, ?, (SELECT id FROM samples WHERE id = ?), ?, ?, ?, ?, ?)",
                         {path, std::int64_t(k), sampleID, sourcePath, source.name, region.sourceStartFrame,
                          region.startFrame, region.endFrame});
            }
        }
    });
}

bool LibraryJoins::isJoinedFile(const std::filesystem::path& url) {
    return readOrEmpty("a joined file", [&] {
        // A row that a scan or a rewrite has set to unverified answers false here, although the
        // row and its parts still exist.
        return db_.scalarInt("SELECT 1 FROM joined_files WHERE path = ? AND verified = 1", {keyOf(url)}).has_value();
    });
}

std::vector<JoinedPart> LibraryJoins::joinedParts(const std::filesystem::path& url) {
    return readOrEmpty("the parts of a joined file", [&] {
        // The verified flag is not looked at, so the parts of an unverified file are returned too.
        return db_.query("SELECT source_id, source_path, name, source_start, start_frame, end_frame\n"
                          "FROM joined_parts WHERE joined_path = ? ORDER BY ordinal",
                          {keyOf(url)}, [](Row& row) {
                              JoinedPart part;
                              // A null leaves sourceID unset: the part is not tied to a sample,
                              // and only its path and name describe the source.
                              if (!row.isNull(0)) part.sourceID = row.int_(0);
                              part.sourceURL = row.text(1);
                              part.name = row.text(2);
                              part.sourceStartFrame = row.int_(3);
                              part.startFrame = row.int_(4);
                              part.endFrame = row.int_(5);
                              return part;
                          });
    });
}

}  // namespace velk
