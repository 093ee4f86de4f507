// Cue edits on the database side and the database half of writing a sound's
// cues into its file.

#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStoreError.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"

namespace velk {

namespace {

// Edits cue rows in the database and carries a sound's stored cues into its file. Each edit
// changes cue_points in a transaction and, through markFile, adds or raises the sound's row in
// cue_outbox when the file keeps its own cues. The generation in that row ties edits to file
// writes: writeCuesToFile reads it first, writes the file, and then deletes the row only if the
// generation is still the one it read. This lookup lets database errors through, so an edit ends
// with the error instead of taking the cue for missing.
std::optional<CuePoint> readCue(SQLiteDB& db, std::int64_t id) {
    auto rows = db.query("SELECT id, sample_id, position_frames, label FROM cue_points WHERE id = ?", {id},
                         [](Row& row) { return CuePoint{row.int_(0), row.int_(1), row.int_(2), row.text(3)}; });
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

}  // namespace

// To the caller a failed read looks the same as a missing cue; the edits below call readCue
// directly and do get the error.
std::optional<CuePoint> LibraryCues::cue(std::int64_t id) {
    return readOrEmpty("a cue point", [&] { return readCue(db_, id); });
}

CueStorage LibraryCues::cueStorage(std::int64_t sampleID) {
    try {
        auto rows = db_.query("SELECT s.ext, r.transient FROM samples s JOIN roots r ON r.id = s.root_id WHERE s.id = ?",
                               {sampleID},
                               [](Row& row) { return CueStorages::make(row.text(0), row.int_(1) != 0); });
        // No row means that the sound or its root is unknown. `database` then makes markFile leave
        // cue_outbox alone.
        return rows.empty() ? CueStorage::database : rows.front();
    } catch (const DBError& error) {
        logFailedRead("a sample's cue storage", error);
        return CueStorage::database;
    }
}

namespace {

// Marks the sound's file as owing a write of its cues, when it keeps them.
void markFile(LibraryCues& cues, SQLiteDB& db, std::int64_t sampleID) {
    if (cues.cueStorage(sampleID) != CueStorage::inFile) return;
    // The first change inserts generation 1, the next one raises it to 2. A file write that began
    // at 1 then finds no row to clear, and the sound stays marked.
    db.run("INSERT INTO cue_outbox(sample_id, generation) VALUES(?, 1)\n"
           "ON CONFLICT(sample_id) DO UPDATE SET generation = generation + 1",
           {sampleID});
}

}  // namespace

CuePoint LibraryCues::insertCue(std::int64_t sampleID, std::int64_t frame, const std::string& label,
                                 std::optional<std::int64_t> id) {
    if (id && !samples_.existingSampleIDs({sampleID}).contains(sampleID)) throw LibraryStoreError::sampleGone();
    return db_.transaction([&] {
        // A null id makes SQLite choose one; a given id brings a removed cue back under its old
        // number.
        db_.run("INSERT INTO cue_points(id, sample_id, position_frames, label)\nVALUES(?, ?, ?, ?)",
                 {id ? SQLValue(*id) : SQLValue(), sampleID, frame, label});
        // Has to be read before markFile, whose own insert into cue_outbox can change the last row
        // id.
        const std::int64_t stored = id ? *id : db_.lastInsertRowID();
        markFile(*this, db_, sampleID);
        return CuePoint{stored, sampleID, frame, label};
    });
}

void LibraryCues::updateCue(std::int64_t id, std::optional<std::int64_t> frame,
                             const std::optional<std::string>& label) {
    db_.transaction([&] {
        // Read inside the transaction, because the values not given and the sound to mark both
        // come from this row. With only a frame given, the label is written back as it was read.
        const auto stored = readCue(db_, id);
        if (!stored) return;
        db_.run("UPDATE cue_points SET position_frames = ?, label = ? WHERE id = ?",
                 {frame.value_or(stored->positionFrames), label.value_or(stored->label), id});
        // The mark also grows when the new values equal the old ones.
        markFile(*this, db_, stored->sampleID);
    });
}

void LibraryCues::deleteCue(std::int64_t id) {
    db_.transaction([&] {
        // Once the row is deleted, nothing here could tell which sound to mark, so it is read
        // first.
        const auto stored = readCue(db_, id);
        if (!stored) return;
        db_.run("DELETE FROM cue_points WHERE id = ?", {id});
        markFile(*this, db_, stored->sampleID);
    });
}

std::vector<std::int64_t> LibraryCues::samplesNeedingCueWrite() {
    return readOrEmpty("the cue writes waiting", [&] {
        // SQLite does not reorder a CROSS JOIN, so the search starts at the marks and looks up one
        // sample for each. A mark whose sample has another status is left out here but stays in
        // the table.
        return db_.query("SELECT o.sample_id FROM cue_outbox o CROSS JOIN samples s ON s.id = o.sample_id\n"
                          "WHERE s.status = 'ok' ORDER BY o.sample_id",
                          {}, [](Row& row) { return row.int_(0); });
    });
}

std::optional<std::int64_t> LibraryCues::cueGeneration(std::int64_t sampleID) {
    return readOrEmpty("a cue write mark", [&] {
        return db_.scalarInt("SELECT generation FROM cue_outbox WHERE sample_id = ?", {sampleID});
    });
}

void LibraryCues::clearCueWrite(std::int64_t sampleID, std::int64_t generation) {
    // With the mark at 3 and 2 passed in, this matches no row and the mark remains; that is no
    // error.
    db_.run("DELETE FROM cue_outbox WHERE sample_id = ? AND generation = ?", {sampleID, generation});
}

std::optional<std::filesystem::path> LibraryCues::writeCuesToFile(const SampleFile& file, bool keepBackup,
                                                                   FileSystemCalls& calls) {
    // Must come before the cues are read. An edit between the two reads then reaches the file and
    // merely leaves a newer mark, which costs a second write. In the other order, the mark of an
    // edit that the file lacks could be cleared.
    const std::optional<std::int64_t> generation = cueGeneration(file.id);
    // Read so that a failure stops here: an empty list would erase every cue
    // in the user's file and clear the mark.
    std::vector<FileCue> fileCues;
    for (const CuePoint& cue : db_.query("SELECT id, sample_id, position_frames, label\nFROM cue_points "
                                          "WHERE sample_id = ? ORDER BY position_frames, id",
                                          {file.id}, [](Row& row) {
                                              return CuePoint{row.int_(0), row.int_(1), row.int_(2), row.text(3)};
                                          })) {
        fileCues.push_back({cue.positionFrames, cue.label});
    }
    auto backup = WavCueWriter::write(fileCues, file.url, keepBackup, calls);

    struct stat status {};
    // The file already holds the new cues at this point. An error from here on leaves the mark in
    // place, so the write is still owed.
    if (::stat(file.url.c_str(), &status) != 0) throw PosixError("stat", errno);
    const auto size = std::int64_t(status.st_size);
    const double mtime = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
    const auto fingerprint = FileFingerprint::computeURL(file.url);
    // The new file facts and the cleared mark go in together, so the database never shows the mark
    // gone while the old size and time still stand.
    db_.transaction([&] {
        samples_.updateFileAttributes(file.id, size, mtime, fingerprint);
        if (generation) clearCueWrite(file.id, *generation);
    });
    return backup;
}

std::optional<std::filesystem::path> LibraryCues::writeCuesToFile(const SampleRecord& sample, bool keepBackup) {
    return writeCuesToFile(SampleFile(sample), keepBackup);
}

}  // namespace velk
