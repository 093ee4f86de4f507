#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"

namespace velk {

class LibraryEmbeddings;
class LibrarySegments;
class SQLiteDB;
class StoreMeta;

// Automatic and manual moods.
class LibraryMoods {
public:
    LibraryMoods(SQLiteDB& db, StoreMeta& meta, LibraryEmbeddings& embeddings, LibrarySegments& segments)
        : db_(db), meta_(meta), embeddings_(embeddings), segments_(segments) {}
    LibraryMoods(const LibraryMoods&) = delete;
    LibraryMoods& operator=(const LibraryMoods&) = delete;

    // The embedding version, "/", the mood vocabulary version.
    static std::string moodTag();
    // True when the library's embedded sounds changed since the moods were
    // last assigned (or never were).
    bool moodsAreStale();
    // Replaces every automatic mood in one transaction, then stores the state;
    // returns the regular sounds scored. Throws DBError.
    std::int64_t assignMoods(const MoodScorer& scorer);

    struct ManualMoods {
        std::int64_t id;
        std::optional<std::vector<std::string>> moods;  // nothing clears them
        bool operator==(const ManualMoods&) const = default;
    };
    // Stored in vocabulary order, joined by U+001F; one transaction. Throws DBError.
    void setManualMoods(const std::vector<ManualMoods>& items);

private:
    struct MoodRow {
        std::int64_t id;
        std::string mood;
        float z;
    };
    // "<moodTag>/<count>/<latest indexing time>" of the embedded sounds on added folders.
    std::string moodState();
    // Each recording's best z per mood over its segments, against the library's statistics.
    std::vector<MoodRow> fieldRecordingMoods(const MoodScorer& scorer, const MoodScorer::Statistics& against);

    SQLiteDB& db_;
    StoreMeta& meta_;
    LibraryEmbeddings& embeddings_;
    LibrarySegments& segments_;
};

}  // namespace velk
