#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "VelkCore/Features/Library/Backfill/BackfillRun.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {

// The pass after indexing that reads places and tags from the files whose
// reading is missing or stale. Each batch is read in two stages: WAV files by
// their metadata chunks alone, in parallel, relative to cached folder
// descriptors; then every other file through the general readers. The batch
// is saved in one transaction before the next is taken.
class FileInfoBackfill {
public:
    static constexpr std::int64_t defaultBatchSize = 500;

    // The general readers for files that are not WAV files; replaceable so a
    // caller can watch which files take that road.
    struct Readers {
        std::function<std::optional<GeoPoint>(const std::filesystem::path&)> place;
        std::function<FileMetadata(const std::filesystem::path&)> tags;
        // LocationReader::read and FileMetadataReader::read.
        static Readers general();
    };

    // The workers of a run: the processors this process may use, at least 2.
    static int workerCount();

    FileInfoBackfill(LibraryStore& store, std::int64_t batchSize = defaultBatchSize,
                     Readers readers = Readers::general());
    FileInfoBackfill(const FileInfoBackfill&) = delete;
    FileInfoBackfill& operator=(const FileInfoBackfill&) = delete;

    // Blocks until the pass is over; the same contract as the descriptor
    // pass. Every file read is saved, with or without a place or tags, so it
    // leaves the backlog; `failed` is always 0.
    IndexRunResult run(const BackfillRun::ProgressHandler& onProgress, const std::function<bool()>& isCanceled);

    // One batch read by both stages on `workers` workers, WAV results first.
    // Cancelling stops the reading early (and skips the second stage), so
    // fewer results than jobs come back.
    std::vector<LibraryFileMeta::FileInfoItem> readBatch(const std::vector<IndexJob>& jobs, int workers,
                                                      const std::function<bool()>& isCanceled) const;

private:
    LibraryStore& store_;
    std::int64_t batchSize_;
    Readers readers_;
};

}  // namespace velk
