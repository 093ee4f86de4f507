#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

namespace velk {

// An added folder, or a folder of a connected drive.
struct RootRecord {
    std::int64_t id;
    std::string path;
    bool isTransient = false;  // added for the current run only
    std::optional<std::string> volumeID{};
    std::optional<std::string> relativePath{};  // below the volume's mount point

    bool operator==(const RootRecord&) const = default;
    std::size_t hashValue() const { return hashFields(id, path, isTransient, volumeID, relativePath); }
};

// One audio file found by a folder scan.
struct ScannedFile {
    std::string relPath;
    std::int64_t size;
    double mtime;
    std::optional<std::int64_t> fileID;

    bool operator==(const ScannedFile&) const = default;
    std::size_t hashValue() const { return hashFields(relPath, size, mtime, fileID); }
};

// The counts of one reconciliation of a scan with the stored rows.
struct SyncResult {
    int added = 0;
    int changed = 0;
    int moved = 0;
    int missing = 0;
    int unchanged = 0;

    bool operator==(const SyncResult&) const = default;
};

// One pending sample handed to the indexing pipeline.
struct IndexJob {
    std::int64_t id;
    std::filesystem::path url;
    std::int64_t fileSize = 0;
    bool isFieldRecording = false;
    bool readsCategoryTag = false;
    bool isRegularSample = false;

    bool operator==(const IndexJob&) const = default;
};

// A cue point as stored in an audio file.
struct FileCue {
    std::int64_t frame;
    std::string label;

    bool operator==(const FileCue&) const = default;
    std::size_t hashValue() const { return hashFields(frame, label); }
};

// A cue point as stored in the library.
struct CuePoint {
    std::int64_t id;
    std::int64_t sampleID;
    std::int64_t positionFrames;
    std::string label;

    bool operator==(const CuePoint&) const = default;
    std::size_t hashValue() const { return hashFields(id, sampleID, positionFrames, label); }
};

// A span of seconds; it may be empty or reversed, consumers clamp.
struct TimeSpan {
    double start;
    double end;

    double length() const { return end - start; }
    bool operator==(const TimeSpan&) const = default;
};

// The embedding of one segment of a long recording.
struct SegmentEmbedding {
    double start;
    double end;
    std::vector<float> embedding;

    double length() const { return end - start; }
    bool operator==(const SegmentEmbedding&) const = default;
};

// A search hit inside a long recording.
struct SegmentMatch {
    double start;
    double end;
    float score;
    std::optional<std::string> sound{};  // set when the match came from a sound label
    std::vector<TimeSpan> timestamps;  // where that sound occurs, in order

    // The span to show first.
    std::optional<TimeSpan> bestShown() const;
    bool canExpand() const { return timestamps.size() > 1; }
    int hiddenTimestamps() const { return timestamps.empty() ? 0 : static_cast<int>(timestamps.size()) - 1; }

    bool operator==(const SegmentMatch&) const = default;
};

// Everything indexing learned about one file, saved in one go.
struct IndexedSample {
    std::int64_t id;
    double duration;
    double sampleRate;
    int channels;
    std::vector<float> embedding;
    std::optional<std::string> fingerprint;
    std::string modelVersion;
    std::vector<FileCue> cues;
    std::optional<SoundDescriptors> descriptors;
    std::vector<SegmentEmbedding> segments;  // empty unless a field recording
    std::optional<GeoPoint> location;
    std::optional<FileMetadata> fileMetadata;
    // False when the pass did not read the file's own information (metadata and place).
    bool hasFileInfo;

    bool operator==(const IndexedSample&) const = default;
};

struct IndexSuccess {
    IndexedSample sample;
    bool operator==(const IndexSuccess&) const = default;
};

struct IndexFailure {
    std::int64_t id;
    std::string message;  // shown and stored for the failed row
    bool operator==(const IndexFailure&) const = default;
};

// The outcome of indexing one file.
using IndexResult = std::variant<IndexSuccess, IndexFailure>;

}  // namespace velk

VELK_STD_HASH(velk::RootRecord);
VELK_STD_HASH(velk::ScannedFile);
VELK_STD_HASH(velk::FileCue);
VELK_STD_HASH(velk::CuePoint);
