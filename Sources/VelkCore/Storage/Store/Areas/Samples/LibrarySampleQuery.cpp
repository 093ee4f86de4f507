// Reading samples into records: the one-statement query, the row rules the
// bulk reader shares, the users' sound corrections, hiding and fingerprints.

#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/SampleRowDecoder.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoinedFiles.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleBulkReads.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

// MARK: Row rules

namespace SampleRows {

// Null and texts that name no known status both read as pending, so a strange value in one row
// does not stop the load.
SampleStatus sampleStatus(const Row& row, int column) {
    if (row.isNull(column)) return SampleStatus::pending;
    return sampleStatusFrom(row.text(column)).value_or(SampleStatus::pending);
}

// Takes apart the lists that group_concat joined with char(31). Null and empty text both give an
// empty list, and empty pieces are dropped.
std::vector<std::string> nameList(const Row& row, int column) {
    std::vector<std::string> names;
    if (row.isNull(column)) return names;
    const std::string text = row.text(column);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(unitSeparator, start);
        // The last name has no separator behind it, so it ends where the text ends.
        if (end == std::string::npos) end = text.size();
        if (end > start) names.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return names;
}

// The order comes from the localized comparison without case. Names that compare equal keep the
// order they came in, thanks to the stable sort.
void sortTags(std::vector<std::string>& tags) {
    if (tags.size() < 2) return;
    std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    });
}

namespace {

// Keeps a value that was never measured apart from a measured 0.
std::optional<double> optionalDouble(const Row& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    return row.double_(column);
}

std::optional<std::string> optionalText(const Row& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    return row.text(column);
}

// Counts are 64 bits wide in the database and int in the record. A value out of range stops at the
// limit instead of wrapping: 3,000,000,000 becomes 2,147,483,647.
int clampedInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// Columns 0 to 11 are at fixed places; the rest are found through layout_, so queries with
// different column sets can share this method. The decoder carries caches from row to row, so one
// object should serve all rows of a query.
SampleRecord Decoder::decode(const Row& row) {
    const std::int64_t rootID = row.int_(1);
    // Neighbouring rows often share a root, and then the map lookup is skipped. The test on the
    // pointer covers the first row, whose root id could happen to equal the initial previousRoot_.
    if (rootID != previousRoot_ || !previousPath_) {
        auto found = rootPaths_.find(rootID);
        // The path text is read from the row only the first time a root turns up.
        if (found == rootPaths_.end()) found = rootPaths_.emplace(rootID, row.text(2)).first;
        previousRoot_ = rootID;
        // The pointer is kept while further roots are added, so rootPaths_ has to be a map whose
        // elements do not move when it grows.
        previousPath_ = &found->second;
    }
    SampleRecord record{
        .id = row.int_(0),
        .rootID = rootID,
        .rootPath = *previousPath_,
        .relPath = row.text(3),
        .name = row.text(4),
        .ext = row.text(5),
        .duration = row.double_(6),
        .sampleRate = row.double_(7),
        .channels = clampedInt(row.int_(8)),
        .size = row.int_(9),
        .mtime = row.double_(10),
        .status = sampleStatus(row, 11),
        .useCount = 0,
        .cueCount = 0,
    };
    // A negative position means that the query does not carry these columns. The zeros set above
    // then stay, and lastUsed is not filled.
    if (layout_.usage >= 0) {
        record.useCount = clampedInt(row.int_(layout_.usage));
        record.lastUsed = optionalDouble(row, layout_.usage + 1);
        record.cueCount = clampedInt(row.int_(layout_.usage + 2));
    }
    // Thirteen columns in a row starting at m, in the order of the query's select list. Inserting
    // one there shifts each offset after it.
    const int m = layout_.measures;
    record.loudnessDB = optionalDouble(row, m);
    record.peakDB = optionalDouble(row, m + 1);
    record.crestDB = optionalDouble(row, m + 2);
    record.centroidHz = optionalDouble(row, m + 3);
    // Null leaves the field at the record's own default, because an unmeasured sample has not been
    // found to be no loop.
    if (!row.isNull(m + 4)) record.isLoop = row.int_(m + 4) != 0;
    record.bpm = optionalDouble(row, m + 5);
    record.bpmManual = optionalDouble(row, m + 6);
    record.pitchHz = optionalDouble(row, m + 7);
    record.keyName = optionalText(row, m + 8);
    record.category = optionalText(row, m + 9);
    record.categoryManual = optionalText(row, m + 10);
    record.favorite = row.int_(m + 11) != 0;
    record.hidden = row.int_(m + 12) != 0;
    if (layout_.names >= 0) {
        record.tags = nameList(row, layout_.names);
        // group_concat promises no order, so the tags are sorted here to look the same on each
        // load.
        sortTags(record.tags);
        record.autoMoods = MoodSet(nameList(row, layout_.names + 1));
        for (const auto& sound : nameList(row, layout_.names + 2)) record.soundSet.insert(sound);
    }
    const int manual = layout_.manualMoods;
    // Null means that no moods were chosen by hand. An empty text is a choice too: it sets
    // hasManualMoods with an empty set.
    if (!row.isNull(manual)) {
        record.hasManualMoods = true;
        record.manualMoods = MoodSet(nameList(row, manual));
    }
    record.isRegularSample = row.int_(manual + 1) != 0;
    record.playCount = clampedInt(row.int_(manual + 2));
    record.lastPlayed = optionalDouble(row, manual + 3);
    // A file counts as joined only by its root and relative path together, since the same relative
    // path can exist under two roots.
    if (hasJoined_) {
        auto found = joined_.find(rootID);
        record.isJoined = found != joined_.end() && found->second.contains(record.relPath);
    }
    // Has to come after relPath, name and category are filled, because the resolved category is
    // worked out from them.
    SampleBulkReads::assignResolvedCategory(record, folderCategories_);
    return record;
}

}  // namespace SampleRows

// MARK: Resolved category

void SampleBulkReads::assignResolvedCategory(SampleRecord& record,
                                          std::unordered_map<std::string, std::string>& folderCategories) {
    // A category found for the folder wins over the name and the automatic category. For
    // "Rain/Roof/a.wav" the folder is "Rain/Roof"; a file directly in the root has no slash and
    // goes straight to its name.
    const std::size_t slash = record.relPath.rfind('/');
    if (slash != std::string::npos) {
        std::string folder = record.relPath.substr(0, slash);
        auto found = folderCategories.find(folder);
        if (found == folderCategories.end()) {
            auto category = CategoryResolver::folderCategory(folder);
            // A folder without a category is remembered as an empty text, so its other files do
            // not ask the resolver again.
            found = folderCategories.emplace(std::move(folder), category.value_or("")).first;
        }
        if (!found->second.empty()) {
            record.resolvedCategory = found->second;
            return;
        }
    }
    // Only a view into record.category, so that text must stay unchanged until nameCategory has
    // returned. With no automatic category the name is judged without one.
    std::optional<std::string_view> automatic;
    if (record.category) automatic = *record.category;
    record.resolvedCategory = CategoryResolver::nameCategory(record.name, automatic);
}

// MARK: One-statement query

namespace {

// Each member is a piece of SQL that goes into the select list as one column, not a value read
// from the database.
struct AuxiliaryColumns {
    std::string usageCount, usageMax, cueCount, tags, moods, sounds;
};

bool hasRows(SQLiteDB& db, std::string_view probe) { return db.scalarInt(probe).has_value(); }

// Each subselect would run for every sample, so an empty table is replaced by a constant. Without
// usage events the two usage columns become 0 and NULL; the number and order of columns stay the
// same, which the decoder relies on.
AuxiliaryColumns auxiliaryColumns(SQLiteDB& db) {
    const bool usage = hasRows(db, "SELECT 1 FROM usage_events LIMIT 1");
    const bool cues = hasRows(db, "SELECT 1 FROM cue_points LIMIT 1");
    const bool tags = hasRows(db, "SELECT 1 FROM sample_tags LIMIT 1");
    const bool moods = hasRows(db, "SELECT 1 FROM sample_moods LIMIT 1");
    const bool sounds = hasRows(db, "SELECT 1 FROM segment_sounds LIMIT 1");
    // The sounds need an inner SELECT DISTINCT because SQLite does not accept DISTINCT in
    // group_concat together with a separator of one's own.
    return {
        usage ? "(SELECT COUNT(*) FROM usage_events u WHERE u.sample_id = s.id)" : "0",
        usage ? "(SELECT MAX(ts) FROM usage_events u WHERE u.sample_id = s.id)" : "NULL",
        cues ? "(SELECT COUNT(*) FROM cue_points c WHERE c.sample_id = s.id)" : "0",
        tags ? "(SELECT group_concat(t.name, char(31)) FROM sample_tags st JOIN tags t ON t.id = st.tag_id "
               "WHERE st.sample_id = s.id)"
             : "NULL",
        moods ? "(SELECT group_concat(mood, char(31)) FROM sample_moods m WHERE m.sample_id = s.id)" : "NULL",
        sounds ? "(SELECT group_concat(sound, char(31)) FROM (SELECT DISTINCT sound FROM segment_sounds n "
                 "WHERE n.sample_id = s.id))"
               : "NULL",
    };
}


}  // namespace

// Yields conditions to append to an existing WHERE, each beginning with AND and ending with a
// space. The statement must name samples s and roots r. Sample 42 on added folders gives "AND
// r.transient = 0 AND s.id = ? " with the value 42.
StoreSQL::BoundCondition SampleBulkReads::sampleFilterSQL(const LibrarySampleQuery::SampleFilter& filter) {
    using Roots = LibrarySampleQuery::SampleFilter::Roots;
    StoreSQL::BoundCondition out;
    if (filter.roots == Roots::added) out.sql += "AND r.transient = 0 ";
    if (filter.roots == Roots::connectedDrives) out.sql += "AND r.transient = 1 ";
    if (filter.sampleID) {
        out.sql += "AND s.id = ? ";
        // Values are added in the order of their placeholders, so a new condition has to add its
        // text and its value together.
        out.values.emplace_back(*filter.sampleID);
    }
    return out;
}

// The inside of an IN list, made of constants only. Rows with a status not named here do not show
// up in the result.
std::string_view SampleBulkReads::statusList(const LibrarySampleQuery::SampleFilter& filter) {
    return filter.includeMissing ? "'ok', 'pending', 'missing'" : "'ok', 'pending'";
}

std::vector<SampleRecord> LibrarySampleQuery::querySamples(const SampleFilter& filter,
                                                     const std::optional<std::vector<std::int64_t>>& correctionIDs,
                                                     std::optional<std::int64_t> reserve, SQLiteDB& db) {
    // No list and an empty list are different requests: without one the work goes to readSamples,
    // while an empty one runs the statement below and applies no corrections.
    if (!correctionIDs) {
        LoadRoad road = LoadRoad::none;
        return readSamples(filter, reserve, db, road);
    }
    // Read on the connection that also serves the samples, not on the store's own one.
    const JoinedPathsByRoot joined = joinedFiles_.joinedRelativePathsByRoot(false, &db);
    const bool hasJoined = !joined.empty();
    const auto condition = SampleBulkReads::sampleFilterSQL(filter);
    const AuxiliaryColumns aux = auxiliaryColumns(db);
    // This order is what the decoder reads by position: the first twelve columns are its fixed
    // ones. COALESCE gives 0 for length, rate and channels that are not known yet.
    std::string sql =
        "SELECT s.id, s.root_id, r.path, s.rel_path, s.name, s.ext, COALESCE(s.duration, 0), "
        "COALESCE(s.sample_rate, 0), COALESCE(s.channels, 0), s.size, s.mtime, s.status, ";
    // Count, latest use and cue count have to stay side by side in this order, as the decoder
    // finds the last two by offset from the first.
    sql += aux.usageCount + ", " + aux.usageMax + ", " + aux.cueCount + ", ";
    sql += "s.loudness, s.peak, s.crest, s.centroid, s.is_loop, s.bpm, s.bpm_manual, s.pitch_hz, s.key_name, "
           "s.category, s.category_manual, s.favorite, s.hidden, ";
    // Tags, moods and sounds are likewise read as one block of three.
    sql += aux.tags + ", " + aux.moods + ", " + aux.sounds + ", ";
    sql += "s.moods_manual, s.regular_sample, COALESCE(s.play_count, 0), s.last_played "
           "FROM samples s JOIN roots r ON r.id = s.root_id WHERE s.status IN (";
    sql += SampleBulkReads::statusList(filter);
    sql += ") ";
    sql += condition.sql;
    SampleRows::Decoder decoder(SampleRows::Layout::full(), joined, hasJoined);
    // The decoder is captured by reference so that its caches of root paths and folder categories
    // last over all rows.
    auto records = db.query(sql, condition.values, reserve, [&](Row& row) { return decoder.decode(row); });
    applyingSoundCorrections(records, correctionIDs, db);
    return records;
}

// MARK: Sound corrections

void LibrarySampleQuery::applyingSoundCorrections(std::vector<SampleRecord>& records,
                                            const std::optional<std::vector<std::int64_t>>& sampleIDs,
                                            SQLiteDB& db) {
    // Every read here counts a failure as no rows: the records keep what the
    // query gave them.
    auto probe = [&](std::string_view sql) {
        return readOrEmpty("the sound corrections", [&] { return db.scalarInt(sql).has_value(); });
    };
    const bool manualTags = probe("SELECT 1 FROM sound_tags LIMIT 1");
    const bool dismissals = probe("SELECT 1 FROM dismissed_sound_spans LIMIT 1");
    // Most of the work is avoided in a library where nobody tagged or dismissed a sound.
    if (!manualTags && !dismissals) return;

    // The readers pass at most one id; a longer list is read one id at a time.
    std::vector<std::optional<std::int64_t>> filters;
    // No list means one pass without a WHERE, over the whole library. An empty list leaves no
    // passes, so the method returns before it touches a record.
    if (sampleIDs) {
        for (auto id : *sampleIDs) filters.emplace_back(id);
    } else {
        filters.emplace_back(std::nullopt);
    }

    std::unordered_map<std::int64_t, std::vector<std::string>> manual;
    // Holds pairs of sample and sound, because dismissing a sound in one sample says nothing about
    // the same sound in another.
    std::set<std::pair<std::int64_t, std::string>> dismissed;
    std::set<std::pair<std::int64_t, std::string>> surviving;
    for (const auto& id : filters) {
        const std::string filter = id ? "WHERE sample_id = ?" : "";
        std::vector<SQLValue> values;
        if (id) values.emplace_back(*id);
        readOrEmpty("the sound tags", [&] {
            db.forEach("SELECT sample_id, sound FROM sound_tags " + filter, values,
                       [&](Row& row) { manual[row.int_(0)].push_back(row.text(1)); });
        });
        readOrEmpty("the dismissed sounds", [&] {
            db.forEach("SELECT DISTINCT sample_id, sound FROM dismissed_sound_spans " + filter, values,
                       [&](Row& row) { dismissed.emplace(row.int_(0), row.text(1)); });
        });
    }
    if (manual.empty() && dismissed.empty()) return;
    if (!dismissed.empty()) {
        for (const auto& id : filters) {
            // segment_sounds has no times of its own here, so the join by sample and idx brings in
            // the segment's start and end for the comparison with the dismissed spans.
            std::string sql =
                "SELECT DISTINCT n.sample_id, n.sound FROM segment_sounds n "
                "JOIN sample_segments g ON g.sample_id = n.sample_id AND g.idx = n.idx WHERE ";
            // Without an id the search is narrowed to samples with dismissals, so the segments of
            // the others are not visited.
            sql += id ? "n.sample_id = ?" : "n.sample_id IN (SELECT sample_id FROM dismissed_sound_spans)";
            // A sound survives if one of its segments is not fully inside a single dismissed span.
            // With the span 10 to 20, a segment from 12 to 18 is covered, but one from 18 to 25 is
            // not and keeps the sound. Two spans, 10 to 15 and 15 to 20, do not add up to cover 12
            // to 18.
            sql += " AND EXISTS (SELECT 1 FROM dismissed_sound_spans d WHERE d.sample_id = n.sample_id AND "
                   "d.sound = n.sound) AND NOT EXISTS (SELECT 1 FROM dismissed_sound_spans d WHERE d.sample_id = "
                   "n.sample_id AND d.sound = n.sound AND d.start <= g.start AND d.end >= g.end)";
            std::vector<SQLValue> values;
            if (id) values.emplace_back(*id);
            readOrEmpty("the segments' sounds",
                        [&] { db.forEach(sql, values, [&](Row& row) { surviving.emplace(row.int_(0), row.text(1)); }); });
        }
    }
    // A sound is dropped from the whole sample only when none of its segments survived; dismissing
    // it in one place leaves it in the sample's set.
    std::unordered_map<std::int64_t, std::set<std::string>> fullyDismissed;
    for (const auto& pair : dismissed) {
        if (!surviving.contains(pair)) fullyDismissed[pair.first].insert(pair.second);
    }
    for (auto& record : records) {
        const auto manualFound = manual.find(record.id);
        const auto dismissedFound = fullyDismissed.find(record.id);
        // Records without a correction keep the set they were read with and are not rebuilt.
        if (manualFound == manual.end() && dismissedFound == fullyDismissed.end()) continue;
        std::vector<std::string> names = record.soundSet.names();
        // Dismissals are taken out before the manual tags are added, so a sound tagged by hand
        // stays even if the detected one was dismissed everywhere.
        if (dismissedFound != fullyDismissed.end()) {
            std::erase_if(names, [&](const std::string& name) { return dismissedFound->second.contains(name); });
        }
        // Manual sound tags are shown on field recordings only. The rows stay stored for other
        // samples, so the tags come back if the sample counts as one again.
        if (manualFound != manual.end() && record.isFieldRecording()) {
            names.insert(names.end(), manualFound->second.begin(), manualFound->second.end());
        }
        SoundSet rebuilt;
        for (const auto& name : names) rebuilt.insert(name);
        record.soundSet = std::move(rebuilt);
    }
}

// MARK: Hiding and fingerprints

void LibrarySampleQuery::setHidden(const std::vector<std::int64_t>& ids, bool hidden) {
    // One transaction for the whole list: either all of the ids change or none. An id without a
    // row matches nothing and is passed over.
    db_.transaction([&] {
        for (auto id : ids) db_.run("UPDATE samples SET hidden = ? WHERE id = ?", {hidden ? 1 : 0, id});
    });
}

std::unordered_map<std::int64_t, std::string> LibrarySampleQuery::fingerprints() {
    return readOrEmpty("the fingerprints", [&]() -> std::unordered_map<std::int64_t, std::string> {
        std::unordered_map<std::int64_t, std::string> map;
        // Leaves out samples on transient roots and those without a fingerprint, so an id missing
        // from the map does not mean that the sample is gone.
        db_.forEach("SELECT id, fingerprint FROM samples WHERE fingerprint IS NOT NULL AND root_id IN "
                     "(SELECT id FROM roots WHERE transient = 0)",
                     [&](Row& row) { map.emplace(row.int_(0), row.text(1)); });
        return map;
    });
}

}  // namespace velk
