// Cue points on the database side: reading them, and taking over the cues a
// changed file brings in during indexing.

#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

namespace velk {

namespace {

// Throws DBError.
std::vector<CuePoint> storedCues(SQLiteDB& db, std::int64_t sampleID) {
    return db.query("SELECT id, sample_id, position_frames, label\nFROM cue_points WHERE sample_id = ? "
                    "ORDER BY position_frames, id",
                    {sampleID}, [](Row& row) { return CuePoint{row.int_(0), row.int_(1), row.int_(2), row.text(3)}; });
}

}  // namespace

std::vector<CuePoint> LibraryCues::cues(std::int64_t sampleID) {
    return readOrEmpty("cue points", [&] { return storedCues(db_, sampleID); });
}

void LibraryCues::importFileCues(std::int64_t sampleID, const std::vector<FileCue>& fileCues, bool fromChangedFile) {
    if (!fromChangedFile) return;
    // Edits made in the program and not yet written into the file win over
    // what the file holds. A failed read may hide such edits, so it skips
    // the import as a waiting write does; the next change of the file
    // brings its cues in.
    try {
        if (db_.scalarInt("SELECT generation FROM cue_outbox WHERE sample_id = ?", {sampleID})) return;
    } catch (const DBError& error) {
        logFailedRead("a cue write mark", error);
        return;
    }
    db_.transaction([&] { replaceCues(sampleID, fileCues); });
}

void LibraryCues::replaceCues(std::int64_t sampleID, const std::vector<FileCue>& fileCues) {
    // Read so that a failure ends the import: an empty list here would
    // duplicate every stored cue.
    const std::vector<CuePoint> existing = storedCues(db_, sampleID);
    std::vector<bool> matched(existing.size(), false);
    for (const FileCue& cue : fileCues) {
        // The first unmatched row with the same frame and the same label
        // (exactly: "a" is not "A") stays as it is and keeps its id.
        std::size_t i = 0;
        for (; i < existing.size(); ++i) {
            if (!matched[i] && existing[i].positionFrames == cue.frame && existing[i].label == cue.label) break;
        }
        if (i < existing.size()) {
            matched[i] = true;
            continue;
        }
        db_.run("INSERT INTO cue_points(sample_id, position_frames, label) VALUES(?, ?, ?)",
                 {sampleID, cue.frame, cue.label});
    }
    for (std::size_t i = 0; i < existing.size(); ++i) {
        if (!matched[i]) db_.run("DELETE FROM cue_points WHERE id = ?", {existing[i].id});
    }
}

}  // namespace velk
