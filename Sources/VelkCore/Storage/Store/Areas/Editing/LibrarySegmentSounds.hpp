#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VelkCore/Storage/Store/SoundOccurrence.hpp"

namespace velk {

class Categorizer;
class LibrarySegments;
class LibrarySoundTags;
class SQLiteDB;
class StoreMeta;

// The named sounds labelled on recording segments.
class LibrarySegmentSounds {
public:
    LibrarySegmentSounds(SQLiteDB& db, StoreMeta& meta, LibrarySegments& segments, LibrarySoundTags& soundTags)
        : db_(db), meta_(meta), segments_(segments), soundTags_(soundTags) {}
    LibrarySegmentSounds(const LibrarySegmentSounds&) = delete;
    LibrarySegmentSounds& operator=(const LibrarySegmentSounds&) = delete;

    // The embedding version, "/", the sounds vocabulary version, "/", what
    // classifies (the prompt set's version, or the head's identity).
    static std::string soundsTag();
    // True when the segments of the current model changed since they were
    // last labelled (or never were).
    bool soundsAreStale();
    // Labels every segment of the current model (at most `limit` labels of at
    // least `minimum` each; none for a segment under a second), replacing
    // every stored label in one transaction, then stores the state. Returns
    // the recordings met. Throws DBError; a failed state write leaves the new
    // labels with the old state, so they count as stale.
    std::int64_t labelSegments(const Categorizer& categorizer, std::int64_t limit, float minimum);
    // The named sounds of one recording, most present first; never fails.
    std::vector<SoundOccurrence> soundOccurrences(std::int64_t sampleID);

private:
    std::string soundsState();

    SQLiteDB& db_;
    StoreMeta& meta_;
    LibrarySegments& segments_;
    LibrarySoundTags& soundTags_;
};

}  // namespace velk
