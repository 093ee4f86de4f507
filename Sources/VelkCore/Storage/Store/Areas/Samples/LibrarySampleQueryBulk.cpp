// Whole-library reads: base columns in keyset pages, one read per auxiliary
// table attached by id, and parallel read-only shards for large libraries.

#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"

#include <algorithm>
#include <climits>
#include <exception>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/SampleRowDecoder.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/LockedBoxes.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleBulkReads.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

// Rows per keyset page: large enough that seeking costs nothing next to
// decoding, small enough that writers never wait long for the lock.
constexpr std::int64_t pageRows = 16'384;

// The decoder made with SampleRows::Layout::bulk() reads these rows, so the column order here and
// that layout have to change together. The text ends in an open WHERE that querySamplesBulkRange
// completes.
constexpr const char* bulkColumns =
    "SELECT s.id, s.root_id, r.path, s.rel_path, s.name, s.ext, COALESCE(s.duration, 0), "
    "COALESCE(s.sample_rate, 0), COALESCE(s.channels, 0), s.size, s.mtime, s.status, s.loudness, s.peak, "
    "s.crest, s.centroid, s.is_loop, s.bpm, s.bpm_manual, s.pitch_hz, s.key_name, s.category, "
    "s.category_manual, s.favorite, s.hidden, s.moods_manual, s.regular_sample, COALESCE(s.play_count, 0), "
    "s.last_played FROM samples s NOT INDEXED JOIN roots r ON r.id = s.root_id WHERE ";

// Gives 2 to 4 whatever the input: 4 processors give 2, 6 or 7 give 3, 8 or more give 4. shardPlan
// divides by the result, so it must never be zero.
int shardCountFor(int processors) {
    if (processors <= 5) return 2;
    if (processors <= 9) return processors / 2;
    return 4;
}

// From a sample id to its record's position: an array when the ids are
// compact, else a map.
class RowIndex {
public:
    // Needs at least one record, because minmax_element on an empty vector returns end iterators,
    // which are dereferenced below. attachAuxiliaryTables returns before building an index for an
    // empty vector.
    explicit RowIndex(const std::vector<SampleRecord>& records) {
        auto [minIt, maxIt] = std::minmax_element(records.begin(), records.end(),
                                                  [](const auto& a, const auto& b) { return a.id < b.id; });
        low_ = minIt->id;
        // Subtracted as unsigned, since the distance between a very low and a very high id can
        // exceed what int64 holds.
        const std::uint64_t difference = static_cast<std::uint64_t>(maxIt->id) - static_cast<std::uint64_t>(low_);
        // The array may span four times the record count, and at least a million ids. 100,000
        // records allow a difference of 1,000,000; 500,000 records allow 2,000,000. Ids spread
        // wider than that go to the map, so a few far-off ids can't demand a huge array.
        const std::uint64_t limit = std::max<std::uint64_t>(4 * records.size(), 1'000'000);
        dense_ = difference <= limit;
        if (dense_) {
            // One more than the difference, as both the lowest and the highest id need a place.
            // Ids in between without a record keep -1, which find returns as it stands.
            positions_.assign(static_cast<std::size_t>(difference) + 1, -1);
            for (std::size_t i = 0; i < records.size(); ++i)
                positions_[static_cast<std::size_t>(records[i].id - low_)] = static_cast<std::int32_t>(i);
        } else {
            map_.reserve(records.size());
            for (std::size_t i = 0; i < records.size(); ++i) map_.emplace(records[i].id, i);
        }
    }

    // -1 when no record has the id.
    std::int64_t find(std::int64_t id) const {
        if (dense_) {
            // Checked before the subtraction: an id below low_ would wrap round to a huge offset.
            if (id < low_) return -1;
            const auto offset = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(low_);
            if (offset >= positions_.size()) return -1;
            return positions_[offset];
        }
        auto found = map_.find(id);
        return found == map_.end() ? -1 : static_cast<std::int64_t>(found->second);
    }

    bool dense() const { return dense_; }

private:
    std::int64_t low_ = 0;
    bool dense_ = true;
    std::vector<std::int32_t> positions_;
    std::unordered_map<std::int64_t, std::size_t> map_;
};

}  // namespace

// MARK: Loading

std::vector<SampleRecord> LibrarySampleQuery::loadSamples(SQLiteDB* in) { return loadAll(in, false); }

std::vector<SampleRecord> LibrarySampleQuery::loadTransientSamples(SQLiteDB* in) { return loadAll(in, true); }

// Only DBError is caught; other exceptions still reach the caller. An empty result can mean an
// empty library or a failed read, and only the log tells them apart.
std::vector<SampleRecord> LibrarySampleQuery::loadSamplesOrEmpty(SQLiteDB* in) {
    try {
        return loadSamples(in);
    } catch (const DBError& error) {
        logFailedRead("the library", error);
        return {};
    }
}

std::vector<SampleRecord> LibrarySampleQuery::loadTransientSamplesOrEmpty(SQLiteDB* in) {
    try {
        return loadTransientSamples(in);
    } catch (const DBError& error) {
        logFailedRead("the connected drives' sounds", error);
        return {};
    }
}

// Counts first, because the count both sizes the vectors and decides whether shards are worth
// trying. A failed count gives 0, which leads to the one-pass reader, where a lasting database
// error then throws instead of passing for an empty library.
std::vector<SampleRecord> LibrarySampleQuery::loadAll(SQLiteDB* in, bool transient) {
    SQLiteDB& db = in ? *in : db_;
    const std::int64_t expected = count("", transient, &db);
    SampleFilter filter;
    filter.roots = transient ? SampleFilter::Roots::connectedDrives : SampleFilter::Roots::added;
    filter.includeMissing = !transient;
    LoadRoad road = LoadRoad::none;
    auto records = readSamples(filter, expected, db, road);
    // Reached only when the read succeeded; after a throw the road of the previous load stays in
    // place.
    lastLoadRoad_ = road;
    return records;
}

// Tries the shards for a large library and falls back to one pass on `db`. Both roads do the same
// three steps: base rows, then auxiliary tables, then sound corrections. The corrections come last
// because attaching assigns each record's sound set outright.
std::vector<SampleRecord> LibrarySampleQuery::readSamples(const SampleFilter& filter, std::optional<std::int64_t> reserve,
                                                    SQLiteDB& db, LoadRoad& road) {
    const JoinedPathsByRoot joined = joinedFiles_.joinedRelativePathsByRoot(false, &db);
    const bool hasJoined = !joined.empty();
    // Shards open connections of their own by path, so they need a database file: an in-memory
    // database can't be reached that way. Their statements don't run on `db`, so a connection with
    // a statement observer reads in one pass. 49,999 expected rows stay in one pass, 50,000 try
    // the shards.
    if (!filter.sampleID && reserve && *reserve >= shardedLoadThreshold && !db.hasStatementObserver() &&
        !connections_.path().empty() && connections_.path() != ":memory:") {
        if (auto sharded = querySamplesSharded(filter, joined, hasJoined, *reserve, db)) {
            // The shards return records without corrections; these are applied once here, over the
            // merged result and on the caller's connection.
            if (!sharded->empty()) applyingSoundCorrections(*sharded, std::nullopt, db);
            road = LoadRoad::sharded;
            // The move is needed: returning the content of the optional by name alone would copy
            // the whole library.
            return std::move(*sharded);
        }
    }
    const SampleBulkReads::AuxiliaryPresence flags = SampleBulkReads::probeAuxiliaryTables(db);
    std::optional<SampleBulkReads::TagVocabulary> vocabulary;
    // Skipped when no sample has a tag. The null vocabulary then passed on makes
    // attachAuxiliaryTables leave out the tags.
    if (flags.tags) vocabulary = SampleBulkReads::loadTagVocabulary(db);
    auto records = SampleBulkReads::querySamplesBulkRange(filter, std::nullopt, joined, hasJoined, reserve, db);
    if (!records.empty()) {
        SampleBulkReads::attachAuxiliaryTables(records, std::nullopt, flags, vocabulary ? &*vocabulary : nullptr, db);
        applyingSoundCorrections(records, std::nullopt, db);
    }
    road = LoadRoad::onePass;
    return records;
}

// MARK: Shards

std::vector<SampleBulkReads::IDRange> SampleBulkReads::shardPlan(std::int64_t lo, std::int64_t hi, int processors) {
    // Covers a single id as well as the pair 0 and -1 that stands for an empty table.
    if (lo >= hi) return {};
    const int k = shardCountFor(processors);
    // Unsigned offsets from lo: every id span fits, however far apart the ids.
    const std::uint64_t difference = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    // Asks for about a thousand ids per shard. With k = 4 the span must hold at least 4,000 ids,
    // which is a difference of 3,999, hence the minus one below.
    const std::uint64_t minimum = static_cast<std::uint64_t>(k) * 1000;
    if (difference < minimum - 1) return {};
    // For ids 1 to 100,000 and k = 4 the difference is 99,999 and the chunk 25,000, giving 1 to
    // 25,000, 25,001 to 50,000, 50,001 to 75,000 and 75,001 to 100,000.
    const std::uint64_t chunk = difference / static_cast<std::uint64_t>(k) + 1;  // span / k, rounded up
    std::vector<IDRange> plan;
    plan.reserve(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        const std::uint64_t firstOffset = chunk * static_cast<std::uint64_t>(i);
        if (firstOffset > difference) {
            plan.emplace_back(1, 0);  // past the end: nothing to read
            continue;
        }
        // The last range ends exactly at hi. Taking the difference directly also avoids a sum that
        // could wrap when the ids span nearly all of int64.
        const std::uint64_t lastOffset = i == k - 1 ? difference : std::min(difference, firstOffset + chunk - 1);
        // The addition is done unsigned so that it may wrap: a lo of -10 with an offset of 15
        // comes out as 5.
        plan.emplace_back(static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + firstOffset),
                          static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + lastOffset));
    }
    return plan;
}

// Each shard reads its own id range, base rows and auxiliary tables alike, on its own connection.
// The slots are joined in plan order, so the result is in id order just as from one pass.
std::optional<std::vector<SampleRecord>> LibrarySampleQuery::querySamplesSharded(const SampleFilter& filter,
                                                                           const JoinedPathsByRoot& joinedPaths,
                                                                           bool hasJoined, std::int64_t reserve,
                                                                           SQLiteDB& db) {
    using IDRange = SampleBulkReads::IDRange;
    // The bounds cover the whole table, whatever the status or root, so some shards may find far
    // fewer matching rows than others. On an empty table MIN and MAX still return one row, holding
    // nulls.
    auto bounds = db.query("SELECT MIN(id), MAX(id) FROM samples", [](Row& row) {
        if (row.isNull(0) || row.isNull(1)) return IDRange{0, -1};
        return IDRange{row.int_(0), row.int_(1)};
    });
    if (bounds.empty()) return std::nullopt;
    const auto plan = SampleBulkReads::shardPlan(bounds.front().first, bounds.front().second, BoundedConcurrency::activeProcessorCount());
    if (plan.empty()) return std::nullopt;

    // Read once on `db` before the shards start; the tasks then share the flags and the vocabulary
    // without changing them.
    const SampleBulkReads::AuxiliaryPresence flags = SampleBulkReads::probeAuxiliaryTables(db);
    std::optional<SampleBulkReads::TagVocabulary> vocabulary;
    if (flags.tags) vocabulary = SampleBulkReads::loadTagVocabulary(db);
    const std::int64_t k = static_cast<std::int64_t>(plan.size());
    // An even share plus some slack: 50,000 rows over 4 shards reserve 12,756 each. It is only a
    // hint, and a fuller shard's vector simply grows.
    const std::int64_t perShard = std::max<std::int64_t>(reserve / k + 256, 256);

    // Each task writes only the slot of its own index, so the slots need no lock. They are read
    // once forEachBounded has returned.
    UnsafeChunkBox<std::optional<std::vector<SampleRecord>>> results(plan.size());
    BoundedConcurrency::detail::forEachBounded(plan.size(), plan.size(), [&](std::size_t i) {
        const auto [first, last] = plan[i];
        // An inverted range has nothing to read. It stores an empty vector rather than leaving the
        // slot unset, because an unset slot counts as a failure.
        if (last < first) {
            results[i] = std::vector<SampleRecord>();
            return;
        }
        // A shard that fails leaves its slot empty; the caller then reads in
        // one pass, so a failure costs time, never data.
        try {
            // Opened inside the outer try, so a connection that can't be opened counts as a failed
            // shard. It closes when the task leaves this scope.
            SQLiteDB shard(connections_.path(), true);
            try {
                shard.exec("PRAGMA cache_size = -4000; PRAGMA temp_store = MEMORY;");
            } catch (const DBError& error) {
                // The shard reads as well with SQLite's default cache.
                Log::storage().debug("A shard connection kept its default cache: " + technicalDescription(error));
            }
            auto records = SampleBulkReads::querySamplesBulkRange(filter, IDRange{first, last}, joinedPaths, hasJoined,
                                                            perShard, shard);
            if (!records.empty())
                SampleBulkReads::attachAuxiliaryTables(records, IDRange{first, last}, flags, vocabulary ? &*vocabulary : nullptr,
                                      shard);
            // Set only after the base rows and the auxiliary tables have both been read, so a
            // half-filled shard never gets merged.
            results[i] = std::move(records);
        } catch (const std::exception& error) {
            // The boundary of a shard's task: its slot stays empty and the
            // library is read again in one pass.
            Log::storage().debug("A shard of the library read failed; reading in one pass: " + technicalDescription(error));
        }
    });

    auto& slots = results.storage();
    std::size_t total = 0;
    for (const auto& slot : slots) {
        // One failed shard discards them all, since a merge without it would silently lack a range
        // of ids.
        if (!slot) return std::nullopt;
        total += slot->size();
    }
    // Slot 0 exists because an empty plan returned earlier. Its vector becomes the result and the
    // others are moved behind it.
    std::vector<SampleRecord> merged = std::move(*slots[0]);
    merged.reserve(total);
    for (std::size_t i = 1; i < slots.size(); ++i) {
        std::move(slots[i]->begin(), slots[i]->end(), std::back_inserter(merged));
    }
    return merged;
}

// MARK: Base rows

std::vector<SampleRecord> SampleBulkReads::querySamplesBulkRange(const LibrarySampleQuery::SampleFilter& filter,
                                                                       std::optional<IDRange> idRange,
                                                                       const LibraryJoinedFiles::JoinedPathsByRoot& joinedPaths,
                                                                       bool hasJoined,
                                                                       std::optional<std::int64_t> reserve,
                                                                       SQLiteDB& db) {
    // Keyset pages in id order: each page holds the connection's lock only
    // while it runs. The primary key serves both the range and the order;
    // NOT INDEXED keeps the planner off the status index, which would make it
    // sort every page.
    std::string sql = bulkColumns;
    // The placeholders are, in order, the two id bounds, the filter's own values and the page
    // size. The loop below fills `values` in that same order.
    sql += "s.id >= ? AND s.id <= ? AND s.status IN (";
    const StoreSQL::BoundCondition condition = sampleFilterSQL(filter);
    sql += statusList(filter);
    sql += ") ";
    sql += condition.sql;
    sql += " ORDER BY s.id LIMIT ?";

    // Without a range the bounds are the limits of int64, so negative ids are read too.
    std::int64_t next = idRange ? idRange->first : INT64_MIN;
    const std::int64_t last = idRange ? idRange->second : INT64_MAX;
    std::vector<SampleRecord> records;
    // The estimate is capped at a million records to limit the memory taken up front; a larger
    // result grows the vector as it goes.
    if (reserve && *reserve >= 1) records.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*reserve, 1'000'000)));
    SampleRows::Decoder decoder(SampleRows::Layout::bulk(), joinedPaths, hasJoined);
    std::vector<SQLValue> values;
    values.reserve(condition.values.size() + 3);
    // Each page starts just after the last id read. 40,000 matching rows take pages of 16,384,
    // 16,384 and 7,232, and the short page ends the loop. With exactly 32,768 rows a third, empty
    // page ends it, unless the range is already used up.
    while (next <= last) {
        values.clear();
        values.emplace_back(next);
        values.emplace_back(last);
        values.insert(values.end(), condition.values.begin(), condition.values.end());
        values.emplace_back(pageRows);
        std::int64_t read = 0;
        std::int64_t lastID = next;
        db.forEach(sql, values, [&](Row& row) {
            records.push_back(decoder.decode(row));
            lastID = records.back().id;
            ++read;
        });
        // The second test keeps lastID + 1 from overflowing when a row has the highest possible
        // id.
        if (read < pageRows || lastID == INT64_MAX) break;
        next = lastID + 1;
    }
    return records;
}

// MARK: Auxiliary tables

SampleBulkReads::AuxiliaryPresence SampleBulkReads::probeAuxiliaryTables(SQLiteDB& db) {
    // LIMIT 1 makes each probe stop at the first row, so it only tells whether the table has rows.
    // A table without rows is then not queried again, by any shard.
    AuxiliaryPresence flags;
    flags.tags = db.scalarInt("SELECT 1 FROM sample_tags LIMIT 1").has_value();
    flags.usage = db.scalarInt("SELECT 1 FROM usage_events LIMIT 1").has_value();
    flags.cues = db.scalarInt("SELECT 1 FROM cue_points LIMIT 1").has_value();
    flags.moods = db.scalarInt("SELECT 1 FROM sample_moods LIMIT 1").has_value();
    flags.sounds = db.scalarInt("SELECT 1 FROM segment_sounds LIMIT 1").has_value();
    return flags;
}

// Sorts the tag names once and numbers them by position. Putting a record's tags in order then
// takes integer comparisons instead of a localized comparison for each sample.
SampleBulkReads::TagVocabulary SampleBulkReads::loadTagVocabulary(SQLiteDB& db) {
    auto tags = db.query("SELECT id, name FROM tags",
                         [](Row& row) { return std::pair<std::int64_t, std::string>(row.int_(0), row.text(1)); });
    std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) {
        const int order = localizedCaseInsensitiveCompare(a.second, b.second);
        if (order != 0) return order < 0;
        // Names that differ only in case compare as equal, so the id settles their order and ranks
        // come out the same on each load.
        return a.first < b.first;
    });
    TagVocabulary vocabulary;
    bool negative = false;
    for (const auto& tag : tags) {
        vocabulary.maxTagID = std::max(vocabulary.maxTagID, tag.first);
        negative = negative || tag.first < 0;
    }
    // A negative id can't index the array, and a very high one would make it large; either sends
    // all tags to the map. The dense array has at most 65,537 entries.
    vocabulary.dense = vocabulary.maxTagID <= 65'536 && !negative;
    if (vocabulary.dense) vocabulary.rankByID.assign(static_cast<std::size_t>(vocabulary.maxTagID) + 1, -1);
    vocabulary.nameByRank.reserve(tags.size());
    vocabulary.singleByRank.reserve(tags.size());
    for (std::size_t rank = 0; rank < tags.size(); ++rank) {
        const auto& [id, name] = tags[rank];
        if (vocabulary.dense) {
            vocabulary.rankByID[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(rank);
        } else {
            vocabulary.sparseRank.emplace(id, static_cast<std::int32_t>(rank));
        }
        vocabulary.nameByRank.push_back(name);
        vocabulary.singleByRank.push_back({name});
    }
    // Pairs are prepared for the first 32 ranks at most, which bounds the table at 1,024 entries.
    // Only those with i <= j are filled, so a lookup must put the lower rank first.
    const int size = static_cast<int>(std::min<std::size_t>(tags.size(), 32));
    vocabulary.pairCacheSize = size;
    vocabulary.pairByRanks.assign(static_cast<std::size_t>(size * size), {});
    for (int i = 0; i < size; ++i) {
        for (int j = i; j < size; ++j) {
            vocabulary.pairByRanks[static_cast<std::size_t>(i * size + j)] = {vocabulary.nameByRank[i],
                                                                              vocabulary.nameByRank[j]};
        }
    }
    return vocabulary;
}

// Gives -1 for a tag id that isn't in the vocabulary; the caller skips such a row.
std::int32_t SampleBulkReads::TagVocabulary::rank(std::int64_t tagID) const {
    if (dense) {
        if (tagID < 0 || tagID > maxTagID) return -1;
        return rankByID[static_cast<std::size_t>(tagID)];
    }
    auto found = sparseRank.find(tagID);
    return found == sparseRank.end() ? -1 : found->second;
}

// Takes the ranks in either order, and both must be valid. Ranks 5 and 3 with a cache size of 32
// read entry 3 * 32 + 5 = 101; ranks 40 and 3 lie outside the cache and are built from the names.
std::vector<std::string> SampleBulkReads::TagVocabulary::pairArray(std::int32_t a, std::int32_t b) const {
    const auto low = std::min(a, b);
    const auto high = std::max(a, b);
    if (high < pairCacheSize) return pairByRanks[static_cast<std::size_t>(low * pairCacheSize + high)];
    return {nameByRank[static_cast<std::size_t>(low)], nameByRank[static_cast<std::size_t>(high)]};
}

// Fills the records in place. The index holds positions in `records`, so the vector must not be
// reordered or resized while this runs. Given a range, it must be the one the records were read
// with, or some would miss their rows.
void SampleBulkReads::attachAuxiliaryTables(std::vector<SampleRecord>& records, std::optional<IDRange> idRange,
                                         const AuxiliaryPresence& flags, const TagVocabulary* tagVocab,
                                         SQLiteDB& db) {
    if (!flags.any() || records.empty()) return;
    const RowIndex index(records);
    const std::string range = idRange ? "WHERE sample_id >= ? AND sample_id <= ?" : "";
    std::vector<SQLValue> values;
    if (idRange) values = {idRange->first, idRange->second};

    // Rows come ordered by sample; one record's names are gathered, then set.
    auto gather = [&](const std::string& sql, auto&& read, auto&& flush) {
        // Works on runs of rows with the same sample. For samples 7, 7, 9 the record of 7 is
        // flushed when 9 appears, and 9 after the last row. Without ORDER BY sample_id a sample
        // could come in two runs, and the second flush would overwrite the first.
        std::int64_t pending = -1;
        db.forEach(sql, values, [&](Row& row) {
            const std::int64_t at = index.find(row.int_(0));
            // The tables also hold rows of samples that the filter left out; these have no record
            // here.
            if (at < 0) return;
            if (at != pending) {
                if (pending >= 0) flush(records[static_cast<std::size_t>(pending)]);
                pending = at;
            }
            read(row);
        });
        if (pending >= 0) flush(records[static_cast<std::size_t>(pending)]);
    };

    if (flags.tags && tagVocab) {
        std::vector<std::int32_t> ranks;
        ranks.reserve(8);
        gather(
            "SELECT sample_id, tag_id FROM sample_tags " + range + " ORDER BY sample_id",
            [&](Row& row) {
                const std::int32_t rank = tagVocab->rank(row.int_(1));
                if (rank >= 0) ranks.push_back(rank);
            },
            [&](SampleRecord& record) {
                // One or two tags copy a prepared list; from three on, the ranks are sorted, so 9,
                // 2, 5 become 2, 5, 9 and the names follow in that order.
                if (ranks.size() == 1) {
                    record.tags = tagVocab->singleByRank[static_cast<std::size_t>(ranks[0])];
                } else if (ranks.size() == 2) {
                    record.tags = tagVocab->pairArray(ranks[0], ranks[1]);
                } else if (ranks.size() > 2) {
                    std::sort(ranks.begin(), ranks.end());
                    record.tags.clear();
                    record.tags.reserve(ranks.size());
                    for (auto rank : ranks) record.tags.push_back(tagVocab->nameByRank[static_cast<std::size_t>(rank)]);
                }
                // Must run on each flush, or the next sample would inherit these tags.
                ranks.clear();
            });
    }
    if (flags.usage) {
        // GROUP BY gives one row per sample, so no gathering is needed. Samples without events
        // yield no row and keep the values they were decoded with.
        db.forEach("SELECT sample_id, COUNT(*), MAX(ts) FROM usage_events " + range + " GROUP BY sample_id", values,
                   [&](Row& row) {
                       const std::int64_t at = index.find(row.int_(0));
                       if (at < 0) return;
                       auto& record = records[static_cast<std::size_t>(at)];
                       // The 64-bit count is capped before the cast so that it can't overflow the
                       // int.
                       record.useCount = static_cast<int>(std::min<std::int64_t>(row.int_(1), INT32_MAX));
                       record.lastUsed = row.optDouble(2);
                   });
    }
    if (flags.cues) {
        db.forEach("SELECT sample_id, COUNT(*) FROM cue_points " + range + " GROUP BY sample_id", values,
                   [&](Row& row) {
                       const std::int64_t at = index.find(row.int_(0));
                       if (at < 0) return;
                       records[static_cast<std::size_t>(at)].cueCount =
                           static_cast<int>(std::min<std::int64_t>(row.int_(1), INT32_MAX));
                   });
    }
    // Shared by moods and sounds; each flush clears it, so the sounds start with an empty list.
    std::vector<std::string> names;
    names.reserve(8);
    if (flags.moods) {
        gather(
            "SELECT sample_id, mood FROM sample_moods " + range + " ORDER BY sample_id",
            [&](Row& row) { names.push_back(row.text(1)); },
            [&](SampleRecord& record) {
                record.autoMoods = MoodSet(names);
                names.clear();
            });
    }
    if (flags.sounds) {
        gather(
            "SELECT sample_id, sound FROM segment_sounds " + range + " ORDER BY sample_id",
            [&](Row& row) { names.push_back(row.text(1)); },
            [&](SampleRecord& record) {
                SoundSet sounds;
                for (const auto& name : names) sounds.insert(name);
                record.soundSet = std::move(sounds);
                names.clear();
            });
    }
}

// Counts missing samples for connected drives too, although loadTransientSamples doesn't return
// them. As a reserve the number may therefore be too high: 52,000 counted with 5,000 missing still
// try the shards for 47,000 records.
std::int64_t LibrarySampleQuery::count(std::string_view whereClause, bool transient, SQLiteDB* in) {
    SQLiteDB& db = in ? *in : db_;
    std::string sql =
        "SELECT COUNT(*) FROM samples s JOIN roots r ON r.id = s.root_id "
        "WHERE s.status IN ('ok', 'pending', 'missing') AND r.transient = ";
    sql += transient ? "1 " : "0 ";
    sql += whereClause;
    return readOrEmpty("the sample count", [&]() -> std::int64_t {
        return db.scalarInt(sql).value_or(0);
    });
}

}  // namespace velk
