// Automatic moods for the whole library at once, the state that says when
// they are stale, and the moods the user sets by hand.

#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/DebugAssert.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

constexpr std::string_view moodStateKey = "mood_state";
constexpr std::string_view moodStateSQL =
    "SELECT COUNT(*), MAX(indexed_at) FROM samples WHERE status = 'ok' AND model_version = ? AND embedding IS NOT "
    "NULL AND root_id IN (SELECT id FROM roots WHERE transient = 0)";
constexpr std::string_view insertMoodSQL = "INSERT INTO sample_moods(sample_id, mood, z) VALUES(?, ?, ?)";
constexpr std::string_view setManualMoodsSQL = "UPDATE samples SET moods_manual = ? WHERE id = ?";
constexpr std::int64_t moodChunk = 4096;
constexpr char unitSeparator = '\x1f';

}  // namespace

std::string LibraryMoods::moodTag() { return ClapEmbedder::versionTag() + "/" + std::string(SoundMoods::version); }

std::string LibraryMoods::moodState() {
    return StoreSQL::labelState(db_, "the mood state", moodTag(), moodStateSQL);
}

bool LibraryMoods::moodsAreStale() {
    const std::optional<std::string> stored = meta_.meta(moodStateKey);
    return !stored || *stored != moodState();
}

std::vector<LibraryMoods::MoodRow> LibraryMoods::fieldRecordingMoods(const MoodScorer& scorer,
                                                                      const MoodScorer::Statistics& against) {
    const auto m = static_cast<std::size_t>(scorer.moodCount());
    constexpr float none = -std::numeric_limits<float>::infinity();
    std::vector<std::int64_t> recordings;
    std::vector<float> best;  // m per recording, in order of appearance
    segments_.forEachSegmentChunk(ClapEmbedder::versionTag(), moodChunk,
                        [&](std::span<const std::int64_t> sampleIDs, std::span<const TimeSpan>,
                            std::span<const float> values) {
                            const auto count = static_cast<std::int64_t>(sampleIDs.size());
                            const std::vector<float> raw = scorer.rawScores(values, count);
                            const auto moods = scorer.assign(raw, count, against);
                            for (std::size_t i = 0; i < sampleIDs.size() && i < moods.size(); ++i) {
                                if (recordings.empty() || recordings.back() != sampleIDs[i]) {
                                    recordings.push_back(sampleIDs[i]);
                                    best.resize(best.size() + m, none);
                                }
                                float* row = best.data() + (recordings.size() - 1) * m;
                                for (const MoodScorer::Assignment& a : moods[i]) {
                                    VELK_VERIFY_OR_DEBUG_ASSERT(a.mood >= 0 && static_cast<std::size_t>(a.mood) < m) {
                                        continue;
                                    }
                                    row[a.mood] = std::max(row[a.mood], a.z);
                                }
                            }
                        });
    std::vector<MoodRow> out;
    for (std::size_t r = 0; r < recordings.size(); ++r)
        for (std::size_t j = 0; j < m; ++j)
            if (best[r * m + j] > none) out.push_back({recordings[r], scorer.moodName(std::int64_t(j)), best[r * m + j]});
    return out;
}

std::int64_t LibraryMoods::assignMoods(const MoodScorer& scorer) {
    // Taken before any embedding is read: a sound indexed meanwhile leaves
    // the stored state behind, so the next check recomputes.
    const std::string state = moodState();
    // Silent sounds have no mood, and their embeddings stay out of the
    // library's statistics the others are scored against.
    const std::unordered_set<std::int64_t> silent = StoreSQL::silentSampleIDs(db_);
    const auto m = static_cast<std::size_t>(scorer.moodCount());
    std::vector<std::int64_t> ids;
    std::vector<float> raw;
    embeddings_.forEachEmbeddingChunk(ClapEmbedder::versionTag(), moodChunk, true,
                          [&](std::span<const std::int64_t> chunkIDs, std::span<const float> flat, std::int64_t count) {
                              const std::vector<float> scores = scorer.rawScores(flat, count);
                              if (scores.size() != chunkIDs.size() * m) return;
                              for (std::size_t i = 0; i < chunkIDs.size(); ++i) {
                                  if (silent.contains(chunkIDs[i])) continue;
                                  ids.push_back(chunkIDs[i]);
                                  raw.insert(raw.end(), scores.begin() + std::ptrdiff_t(i * m),
                                             scores.begin() + std::ptrdiff_t((i + 1) * m));
                              }
                          });
    const auto n = static_cast<std::int64_t>(ids.size());
    std::vector<MoodRow> rows;
    if (n >= SoundMoods::minimumLibrary) {
        const MoodScorer::Statistics statistics = scorer.statistics(raw, n);
        const auto assigned = scorer.assign(raw, n, statistics);
        VELK_VERIFY_OR_DEBUG_ASSERT(assigned.size() <= ids.size()) {}
        for (std::size_t i = 0; i < assigned.size() && i < ids.size(); ++i)
            for (const MoodScorer::Assignment& a : assigned[i]) rows.push_back({ids[i], scorer.moodName(a.mood), a.z});
        for (MoodRow& row : fieldRecordingMoods(scorer, statistics))
            if (!silent.contains(row.id)) rows.push_back(std::move(row));
    }
    db_.transaction([&] {
        db_.run("DELETE FROM sample_moods");
        for (const MoodRow& row : rows) db_.run(insertMoodSQL, {row.id, row.mood, row.z});
    });
    meta_.setMeta(moodStateKey, state);
    return n;
}

void LibraryMoods::setManualMoods(const std::vector<ManualMoods>& items) {
    db_.transaction([&] {
        for (const ManualMoods& item : items) {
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
