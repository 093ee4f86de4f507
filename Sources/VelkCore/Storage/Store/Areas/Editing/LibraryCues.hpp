#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/SampleFacts.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

class LibrarySamples;
class SQLiteDB;

// Cue points: import from files, edits, and writing them back into files.
class LibraryCues {
public:
    LibraryCues(SQLiteDB& db, LibrarySamples& samples)
        : db_(db), samples_(samples) {}
    LibraryCues(const LibraryCues&) = delete;
    LibraryCues& operator=(const LibraryCues&) = delete;

    // By position, then id; empty on an error.
    std::vector<CuePoint> cues(std::int64_t sampleID);
    // Takes over the cues of a changed file, unless cue edits still wait to be
    // written into it. Nothing happens for an unchanged file. Throws DBError.
    void importFileCues(std::int64_t sampleID, const std::vector<FileCue>& fileCues, bool fromChangedFile);

    // A change of a sound whose file keeps its cues (CueStorage::inFile) also
    // marks the sound in cue_outbox, in the same transaction: the mark's
    // generation starts at 1 and grows with every change, and only a write
    // of the file made at that generation clears it.

    // Nothing when there is no such cue or the read fails.
    std::optional<CuePoint> cue(std::int64_t id);
    // With an id (restoring a removed cue) the sound must still exist, else
    // LibraryStoreError::sampleGone. Returns the stored cue. Throws DBError.
    CuePoint insertCue(std::int64_t sampleID, std::int64_t frame, const std::string& label,
                       std::optional<std::int64_t> id = std::nullopt);
    // What is not given stays; a missing cue is no error. Throws DBError.
    void updateCue(std::int64_t id, std::optional<std::int64_t> frame, const std::optional<std::string>& label);
    void deleteCue(std::int64_t id);
    // `database` also when the sound is unknown or the read fails.
    CueStorage cueStorage(std::int64_t sampleID);
    // Sounds with a mark and status ok, by id; empty on an error.
    std::vector<std::int64_t> samplesNeedingCueWrite();
    // The sound's mark; nothing when there is none or the read fails.
    std::optional<std::int64_t> cueGeneration(std::int64_t sampleID);
    // Clears the mark if it still has that generation. Throws DBError.
    void clearCueWrite(std::int64_t sampleID, std::int64_t generation);
    // Writes the sound's stored cues into its WAV file, then records the
    // file's new size, time and fingerprint and clears the mark read before
    // the write (a change made meanwhile keeps it). Returns the backup's
    // path when one was asked for. A failed read of the cues is thrown
    // (DBError) before the file is touched; the writer's CueWriteError or
    // PosixError leaves file and mark as they were.
    std::optional<std::filesystem::path> writeCuesToFile(const SampleFile& file, bool keepBackup,
                                                         FileSystemCalls& calls = FileSystemCalls::live());
    std::optional<std::filesystem::path> writeCuesToFile(const SampleRecord& sample, bool keepBackup);

private:
    // Makes the stored cues equal to the file's, keeping rows that match.
    void replaceCues(std::int64_t sampleID, const std::vector<FileCue>& fileCues);

    SQLiteDB& db_;
    LibrarySamples& samples_;
};

}  // namespace velk
