#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Storage/Store/SoundOccurrence.hpp"

namespace velk {

class LibrarySegments;
class LibrarySoundTags;
class SQLiteDB;
class StoreMeta;

// What labels segments now, as the analysis that drives it names it
// (LibraryLabelling): the embedding version of the segments, and the tag the
// labels' state starts with (the embedding version, "/", the sounds
// vocabulary version, "/", what classifies).
struct SoundsVersion {
    std::string embedding;
    std::string tag;
};

// One named sound on a segment, with its score.
struct SegmentLabel {
    std::string name;
    float score = 0;
};

// The named sounds labelled on recording segments. The store keeps them; what
// labels is handed in.
class LibrarySegmentSounds {
public:
    LibrarySegmentSounds(SQLiteDB& db, StoreMeta& meta, LibrarySegments& segments, LibrarySoundTags& soundTags)
        : db_(db), meta_(meta), segments_(segments), soundTags_(soundTags) {}
    LibrarySegmentSounds(const LibrarySegmentSounds&) = delete;
    LibrarySegmentSounds& operator=(const LibrarySegmentSounds&) = delete;

    // True when the segments of `version` changed since they were last
    // labelled (or never were).
    bool soundsAreStale(const SoundsVersion& version);
    // The labels of each of `count` segment embeddings, given one after
    // another; empty for a page the labeller cannot read (its segments get
    // none, but still count).
    using Label = std::function<std::vector<std::vector<SegmentLabel>>(std::span<const float> values, std::int64_t count)>;
    // Labels every segment of `version` with `label` (none for a segment
    // under a second), replacing every stored label in one transaction, then
    // stores the state. Returns the recordings met. Throws DBError; a failed
    // state write leaves the new labels with the old state, so they count as
    // stale.
    std::int64_t labelSegments(const SoundsVersion& version, const Label& label);
    // The named sounds of one recording, most present first; never fails.
    std::vector<SoundOccurrence> soundOccurrences(std::int64_t sampleID);

private:
    std::string soundsState(const SoundsVersion& version);

    SQLiteDB& db_;
    StoreMeta& meta_;
    LibrarySegments& segments_;
    LibrarySoundTags& soundTags_;
};

}  // namespace velk
