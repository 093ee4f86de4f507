#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

class LibraryDerivations;
class SQLiteDB;

// Label codes of the segment walks: 0 ... 254 index the walk's sound names.
struct SegmentChunk {
    // No sound was detected in the segment.
    static constexpr std::uint8_t noSound = 255;
};

// The segments of field recordings and their embeddings.
class LibrarySegments {
public:
    LibrarySegments(SQLiteDB& db, LibraryDerivations& derivations)
        : db_(db), derivations_(derivations) {}
    LibrarySegments(const LibrarySegments&) = delete;
    LibrarySegments& operator=(const LibrarySegments&) = delete;

    // Replaces the recording's segments (with their sounds and species) and
    // records the segmentation; run it inside the caller's transaction.
    // Throws DBError.
    void writeSegments(std::int64_t sampleID, const std::vector<SegmentEmbedding>& segments);
    // In segment order; empty on an error.
    std::vector<SegmentEmbedding> segments(std::int64_t sampleID);
    // 0 on an error.
    std::int64_t segmentCount(std::int64_t sampleID);

    using SegmentChunkBody = std::function<void(std::span<const std::int64_t> sampleIDs,
                                                std::span<const TimeSpan> spans, std::span<const float> values)>;
    // Every segment of the model's embedded recordings, in pages of
    // `chunkSize` rows in (sample, position) order. Throws DBError.
    void forEachSegmentChunk(std::string_view modelVersion, std::int64_t chunkSize, const SegmentChunkBody& body);

    using LabeledSegmentChunkBody =
        std::function<void(std::span<const std::int64_t> sampleIDs, std::span<const TimeSpan> spans,
                           std::span<const std::uint16_t> halves, std::span<const std::uint8_t> labels,
                           std::span<const std::size_t> blobBytes)>;
    // The same with raw halves and each segment's best sound as a code into
    // the returned names (SegmentChunk::noSound for none or past 255 names).
    // `blobBytes` gives each row's stored width, so readers can refuse rows
    // of unequal width.
    std::vector<std::string> forEachLabeledFloat16SegmentChunk(std::string_view modelVersion, std::int64_t chunkSize,
                                                               const LabeledSegmentChunkBody& body);

    struct RegularSampleChange {
        std::int64_t id;
        bool regular;
        std::optional<std::string> category;
    };
    // The user's choice of regular sample or field recording: queued for
    // indexing again, segments and moods dropped. One transaction; throws DBError.
    void setRegularSamples(const std::vector<RegularSampleChange>& changes);
    // Sends back to indexing the recordings whose segmentation no longer
    // fits what they are; returns how many. Throws DBError.
    std::int64_t markFieldRecordingsStale();

    // The rows of the segments in order, idx from 0; the caller removed the
    // old ones. Throws DBError.
    static void insertSegmentRows(SQLiteDB& db, std::int64_t sampleID, const std::vector<SegmentEmbedding>& segments);

private:
    struct SegmentRow {
        std::int64_t sampleID;
        std::int64_t idx;
        TimeSpan span;
        std::vector<std::uint8_t> embedding;
    };
    struct SegmentCursor {
        std::int64_t id;
        std::int64_t idx;
    };
    std::vector<SegmentRow> segmentRows(std::string_view modelVersion, SegmentCursor after, std::int64_t chunkSize);

    SQLiteDB& db_;
    LibraryDerivations& derivations_;
};

}  // namespace velk
