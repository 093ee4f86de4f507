// Automatic moods for the whole library at once, the state that says when
// they are stale, and the moods the user sets by hand.

#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"

#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

constexpr std::string_view moodStateKey = "mood_state";
// Count and newest time together stand for the set of embedded sounds: one more sound moves the
// count, and indexing a sound again at a later time moves the maximum while the count stays.
// Transient roots are left out, so plugging in such a drive does not make the moods stale.
constexpr std::string_view moodStateSQL =
    "SELECT COUNT(*), MAX(indexed_at) FROM samples WHERE status = 'ok' AND model_version = ? AND embedding IS NOT "
    "NULL AND root_id IN (SELECT id FROM roots WHERE transient = 0)";
constexpr std::string_view insertMoodSQL = "INSERT INTO sample_moods(sample_id, mood, z) VALUES(?, ?, ?)";
constexpr std::string_view setManualMoodsSQL = "UPDATE samples SET moods_manual = ? WHERE id = ?";
constexpr char unitSeparator = '\x1f';

}  // namespace

std::string LibraryMoods::moodTag(std::string_view embedding) {
    return std::string(embedding) + "/" + std::string(SoundMoods::version);
}

std::string LibraryMoods::moodState(std::string_view embedding) {
    // The version goes in twice for two uses: alone it selects the samples, within the tag it
    // becomes part of the state. A new vocabulary version thus changes the state although no
    // sample did.
    return StoreSQL::labelState(db_, "the mood state", embedding, moodTag(embedding), moodStateSQL);
}

bool LibraryMoods::moodsAreStale(std::string_view embedding) {
    const std::optional<std::string> stored = meta_.meta(moodStateKey);
    // The states are compared as whole text. With nothing stored the first test already decides
    // and the samples are not counted.
    return !stored || *stored != moodState(embedding);
}

std::unordered_set<std::int64_t> LibraryMoods::silentSampleIDs() { return StoreSQL::silentSampleIDs(db_); }

void LibraryMoods::replaceMoods(const std::vector<AutomaticMood>& moods, const std::string& state) {
    // Deleting and inserting share one transaction, so a failed insert brings the previous moods
    // back.
    db_.transaction([&] {
        db_.run("DELETE FROM sample_moods");
        for (const AutomaticMood& row : moods) db_.run(insertMoodSQL, {row.id, row.mood, row.z});
    });
    // Stored only after the moods are committed. If the replacement throws, the old state stays,
    // and a library that was stale still counts as stale, so the pass is repeated.
    meta_.setMeta(moodStateKey, state);
}

void LibraryMoods::setManualMoods(const std::vector<ManualMoods>& items) {
    db_.transaction([&] {
        for (const ManualMoods& item : items) {
            // Stays empty when the item has no moods, which writes NULL. An empty list instead
            // gives an empty text, and two moods give the first, U+001F, the second.
            std::optional<std::string> joined;
            if (item.moods) {
                joined.emplace();
                for (const std::string& mood : SoundMoods::sorted(*item.moods)) {
                    if (!joined->empty()) *joined += unitSeparator;
                    *joined += mood;
                }
            }
            db_.run(setManualMoodsSQL, {joined, item.id});
        }
    });
}

}  // namespace velk
