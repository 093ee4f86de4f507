#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

class LibrarySamples;
class LibrarySnapshotReads;
class PreparedStatement;
class SQLiteDB;

// File metadata, the file-information pass and tags written into files.
class LibraryFileMeta {
public:
    LibraryFileMeta(SQLiteDB& db, LibrarySamples& samples, LibrarySnapshotReads& snapshotReads)
        : db_(db), samples_(samples), snapshotReads_(snapshotReads) {}
    LibraryFileMeta(const LibraryFileMeta&) = delete;
    LibraryFileMeta& operator=(const LibraryFileMeta&) = delete;

    // A sample with empty metadata has no file_meta row.

    struct FileInfoItem {
        std::int64_t id;
        std::optional<GeoPoint> point;
        FileMetadata meta;
    };
    struct FileMetadataItem {
        std::int64_t id;
        FileMetadata meta;
    };
    // Places (only where none is stored), tags and the mark that the file's
    // information was read, in one transaction. Items whose sample is gone
    // are skipped whole; returns how many. Throws DBError.
    std::int64_t saveFileInfo(const std::vector<FileInfoItem>& items);
    // Tags only, in one transaction. Throws DBError.
    void saveFileMetadata(const std::vector<FileMetadataItem>& items);
    // Binds the 11 values of the file_meta insert: id, then the texts in
    // column order with the keywords joined by U+001F.
    static void bindFileMetadata(PreparedStatement& statement, std::int64_t sampleID, const FileMetadata& meta);
    // Nothing when there is no row or on an error.
    std::optional<FileMetadata> fileMetadata(std::int64_t sampleID);
    // Only samples that have keywords; a failed chunk of 500 contributes nothing.
    std::unordered_map<std::int64_t, std::vector<std::string>> fileKeywords(const std::vector<std::int64_t>& sampleIDs);
    // Sample id to the lower-cased text the search folds in, read on `in`
    // (the write connection when null); empty on an error.
    std::unordered_map<std::int64_t, std::string> fileMetadataSearchText(SQLiteDB* in = nullptr);
    // The sample's tags, then its moods, repeats (ignoring case) dropped.
    static std::vector<std::string> keywords(const SampleRecord& sample);

    // Ok samples on added folders (never on drives) whose place and tags were
    // not read from their file since it was last indexed, or by an older
    // reader.

    // How many; 0 on an error.
    std::int64_t locationBacklog();
    // The next of them after `afterID`, in id order, at most `limit`; only id
    // and file are set. Empty on an error.
    std::vector<IndexJob> locationJobs(std::int64_t limit, std::int64_t afterID);

    // Writes the sample's effective category and its keywords into its WAV
    // file, then stores the file's new size, time and fingerprint and its tags
    // as read back. Returns the backup's path when `keepBackup`. What the
    // writer refuses (CueWriteError, PosixError) leaves file and library as
    // they were; a later failure (PosixError, DBError) comes after the file
    // was rewritten.
    std::optional<std::filesystem::path> writeTagsToFile(const SampleRecord& sample, bool keepBackup);

    // The version of the reading of a file's place and tags.
    static constexpr std::int64_t fileInfoVersion = 2;
    static constexpr std::string_view fileMetaInsertSQL =
        "INSERT OR REPLACE INTO file_meta(sample_id, title, description, keywords, category, subcategory, ucs_id, "
        "creator, source, originator, date)\nVALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

private:
    SQLiteDB& db_;
    LibrarySamples& samples_;
    LibrarySnapshotReads& snapshotReads_;
};

}  // namespace velk
