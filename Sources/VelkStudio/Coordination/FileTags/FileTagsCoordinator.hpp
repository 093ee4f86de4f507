#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class FileTagsHost;

// Moving tags and kinds between the audio files and the library: keywords
// made tags, tags written into WAV files, recordings made ordinary samples.
class FileTagsCoordinator {
public:
    struct TagEntry {
        std::string tag;
        std::vector<std::int64_t> ids;
        bool operator==(const TagEntry&) const = default;
    };
    struct RegularSampleChange {
        std::int64_t id = 0;
        bool regular = false;
        std::optional<std::string> category;
    };

    explicit FileTagsCoordinator(FileTagsHost& host) : host_(host) {}
    FileTagsCoordinator(const FileTagsCoordinator&) = delete;
    FileTagsCoordinator& operator=(const FileTagsCoordinator&) = delete;

    // "Use Keywords as Tags": the files' keywords the samples lack become
    // tags, one entry per key named by the first form met, as one step.
    void importFileKeywords(const std::vector<std::int64_t>& ids);
    // Adds or removes the entries' tags, all in one transaction, then in
    // memory; false (nothing changed) without a library or on an error.
    bool applyTags(const std::vector<TagEntry>& entries, bool add);
    // Writes category and tags into the samples' WAV files away from the
    // main queue, one file at a time under its write turn; drive files and
    // other formats are left alone.
    void writeTagsToFiles(const std::vector<std::int64_t>& ids, bool keepBackup);
    // Recordings taken for field recordings become ordinary samples, as one
    // step; both ways start a full pass.
    void treatAsRegularSamples(const std::vector<std::int64_t>& ids);
    bool applyRegularSamples(const std::vector<RegularSampleChange>& changes);
    // Done when the latest tag write has been taken back on the main queue.
    int tagWritesFinished() const { return tagWritesFinished_; }

private:
    struct TagWriteOutcome;
    void finishTagWrites(std::size_t total, TagWriteOutcome outcome);

    FileTagsHost& host_;
    int tagWritesFinished_ = 0;  // file tag writes taken back
};

VELK_AREA(FileTagsCoordinator);

}  // namespace velk
