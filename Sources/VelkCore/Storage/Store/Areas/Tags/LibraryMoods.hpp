#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velk {

class SQLiteDB;
class StoreMeta;

// Automatic and manual moods. The store keeps them and the state that says
// when they are stale; the scoring that finds them is LibraryLabelling's.
class LibraryMoods {
public:
    LibraryMoods(SQLiteDB& db, StoreMeta& meta) : db_(db), meta_(meta) {}
    LibraryMoods(const LibraryMoods&) = delete;
    LibraryMoods& operator=(const LibraryMoods&) = delete;

    // The `embedding` version, "/", the mood vocabulary version.
    static std::string moodTag(std::string_view embedding);
    // "<moodTag>/<count>/<latest indexing time>" of the sounds embedded under
    // `embedding` on added folders: what a pass taken now stores.
    std::string moodState(std::string_view embedding);
    // True when the library's sounds embedded under `embedding` changed since
    // the moods were last assigned (or never were).
    bool moodsAreStale(std::string_view embedding);
    // The samples measured as silent, which get no mood; empty after a failed
    // read, which is logged.
    std::unordered_set<std::int64_t> silentSampleIDs();

    struct AutomaticMood {
        std::int64_t id;
        std::string mood;
        float z;
    };
    // Replaces every automatic mood in one transaction, then stores `state`
    // (taken before the scores were read). Throws DBError.
    void replaceMoods(const std::vector<AutomaticMood>& moods, const std::string& state);

    struct ManualMoods {
        std::int64_t id;
        std::optional<std::vector<std::string>> moods;  // nothing clears them
        bool operator==(const ManualMoods&) const = default;
    };
    // Stored in vocabulary order, joined by U+001F; one transaction. Throws DBError.
    void setManualMoods(const std::vector<ManualMoods>& items);

private:
    SQLiteDB& db_;
    StoreMeta& meta_;
};

}  // namespace velk
