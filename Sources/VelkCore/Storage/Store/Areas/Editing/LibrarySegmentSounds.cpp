// Sound labels of recording segments: the labelling pass over every segment
// embedding, the state that says when the labels are stale, and the named
// sounds of one recording read back with the user's tags and rejections.

#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegmentSounds.hpp"

#include <algorithm>
#include <unordered_map>

#include "VelkCore/Features/Search/TimeSpanSet.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"

namespace velk {

namespace {

// Runs a labelling function over pages of segment embeddings, replaces all of segment_sounds with
// the result and then stores a state string in the store's meta values. soundsAreStale builds that
// string anew and compares the two, so added or reindexed segments, or another tag, call for a new
// pass. soundOccurrences needs no embeddings: it joins the stored labels to segment times, brings
// in the user's dismissals and tags, and sorts the sounds by the time they cover. Labels and
// segments are matched by sample id and idx, so both must number the segments alike.
constexpr std::string_view soundsStateKey = "sounds_state";
// Counts only segments of samples with status ok whose model version is the embedding bound here.
// The count shows added and removed segments, the latest index time shows samples indexed again.
constexpr std::string_view soundsStateSQL =
    "SELECT COUNT(*), MAX(s.indexed_at) FROM sample_segments g JOIN samples s ON s.id = g.sample_id "
    "WHERE s.status = 'ok' AND s.model_version = ?";
constexpr std::string_view insertSoundSQL =
    "INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(?, ?, ?, ?)";
constexpr std::string_view detectionsSQL =
    "SELECT n.sound, g.start, g.end FROM segment_sounds n JOIN sample_segments g "
    "ON g.sample_id = n.sample_id AND g.idx = n.idx WHERE n.sample_id = ? ORDER BY n.sound, g.start";
constexpr std::int64_t labelChunk = 4096;
// A segment shorter than this is too short to name what is heard in it.
constexpr double shortestLabelledSegment = 1.0;

// One label waiting to be stored. The rows of the whole pass are held in memory, so the table is
// touched only after the labelling has succeeded.
struct SoundRow {
    std::int64_t sampleID;
    std::int64_t idx;
    std::string sound;
    double score;
};

}  // namespace

// Overlapping stamps count once: 0 to 4 and 2 to 6 give 6, not 8. A tag laid over a detection
// therefore adds only the part that the detection does not cover.
double SoundOccurrence::total() const {
    std::vector<TimeSpan> spans;
    spans.reserve(stamps.size());
    for (const SoundStamp& stamp : stamps) spans.push_back(stamp.span);
    return TimeSpanSet::total(TimeSpanSet::unionOf(spans));
}

std::string StoreSQL::labelState(SQLiteDB& db, std::string_view what, std::string_view embedding,
                                 std::string_view tag, std::string_view countSQL) {
    struct Counts {
        std::int64_t count = 0;
        double latest = 0;
    };
    const Counts counts = readOrEmpty(what, [&]() -> Counts {
        auto rows = db.query(countSQL, {std::string(embedding)}, [](Row& row) {
            // MAX over no rows is NULL, which becomes 0 here.
            return Counts{row.int_(0), row.optDouble(1).value_or(0)};
        });
        return rows.empty() ? Counts{} : rows[0];
    });
    // Tag "t", 120 segments and a latest time of 1700.9 give "t/120/1700"; the cast drops the
    // fraction.
    return std::string(tag) + "/" + std::to_string(counts.count) + "/" +
           std::to_string(static_cast<std::int64_t>(counts.latest));
}

std::string LibrarySegmentSounds::soundsState(const SoundsVersion& version) {
    return StoreSQL::labelState(db_, "the sound label state", version.embedding, version.tag, soundsStateSQL);
}

bool LibrarySegmentSounds::soundsAreStale(const SoundsVersion& version) {
    const std::optional<std::string> stored = meta_.meta(soundsStateKey);
    // Before the first pass nothing is stored, which counts as stale. Any difference does too,
    // also a lower count after segments were removed.
    return !stored || *stored != soundsState(version);
}

std::int64_t LibrarySegmentSounds::labelSegments(const SoundsVersion& version, const Label& label) {
    // Taken before any segment is read: segments added meanwhile leave the
    // stored state behind, so the next check labels again.
    const std::string state = soundsState(version);
    std::unordered_map<std::int64_t, std::int64_t> seen;  // segments met per recording
    std::vector<SoundRow> rows;
    segments_.forEachSegmentChunk(version.embedding, labelChunk,
                        [&](std::span<const std::int64_t> sampleIDs, std::span<const TimeSpan> spans,
                            std::span<const float> values) {
                            const auto count = static_cast<std::int64_t>(sampleIDs.size());
                            // Empty for a page whose vectors do not fit the head:
                            // its segments get no labels, but still count.
                            const auto labels = label(values, count);
                            // The labels are used only when there is one list per segment;
                            // otherwise labels[i] could reach past the end.
                            const bool labelled = labels.size() == sampleIDs.size();
                            for (std::size_t i = 0; i < sampleIDs.size(); ++i) {
                                // Counts before the skip below, because short and unlabelled
                                // segments take up a number too. If the first of three segments
                                // lasts 0.5, the other two must still get 1 and 2. This needs the
                                // segments of a recording to arrive in idx order; `seen` lives
                                // outside the callback so that a recording split over two pages
                                // goes on counting.
                                const std::int64_t idx = seen[sampleIDs[i]]++;
                                if (!labelled || spans[i].end - spans[i].start < shortestLabelledSegment) continue;
                                for (const SegmentLabel& named : labels[i])
                                    rows.push_back({sampleIDs[i], idx, named.name, named.score});
                            }
                        });
    // Old labels go and new ones come in one transaction, so a failed insert does not leave the
    // table empty or half filled.
    db_.transaction([&] {
        db_.run("DELETE FROM segment_sounds");
        for (const SoundRow& row : rows) db_.run(insertSoundSQL, {row.sampleID, row.idx, row.sound, row.score});
    });
    // Stored last: if the pass throws earlier, the new state is not recorded for labels that were
    // never written.
    meta_.setMeta(soundsStateKey, state);
    // The number of recordings met, not of segments or labels; a recording that got no label is
    // included.
    return static_cast<std::int64_t>(seen.size());
}

std::vector<SoundOccurrence> LibrarySegmentSounds::soundOccurrences(std::int64_t sampleID) {
    // A duration of 0 stands for unknown, whether it is null, the sample is missing or the read
    // failed.
    const double duration = readOrEmpty("a recording's duration", [&]() -> double {
        auto rows = db_.query("SELECT duration FROM samples WHERE id = ?", {sampleID},
                               [](Row& row) { return row.optDouble(0).value_or(0); });
        return rows.empty() ? 0.0 : rows[0];
    });
    std::map<std::string, std::vector<TimeSpan>> detections;  // by name, ascending
    readOrEmpty("a recording's sound labels", [&] {
        std::map<std::string, std::vector<TimeSpan>> read;
        db_.forEach(detectionsSQL, {sampleID},
                     [&](Row& row) { read[row.text(0)].push_back(TimeSpan{row.double_(1), row.double_(2)}); });
        // Reached only after every row was read. An error midway leaves `detections` empty instead
        // of partly filled.
        detections = std::move(read);
    });
    const LibrarySoundTags::SpansByName dismissed = soundTags_.dismissedSoundSpans(sampleID);
    const std::vector<SoundTag> tags = soundTags_.soundTags(sampleID);

    std::vector<std::string> names;
    for (const auto& entry : detections) names.push_back(entry.first);
    // Adds names that only the user gave, each once. A name that appears only among the dismissed
    // spans gets no entry.
    for (const SoundTag& tag : tags)
        if (!detections.contains(tag.sound) && std::find(names.begin(), names.end(), tag.sound) == names.end())
            names.push_back(tag.sound);

    std::vector<SoundOccurrence> out;
    for (const std::string& name : names) {
        const auto detected = detections.find(name);
        const auto rejected = dismissed.find(name);
        SoundOccurrence occurrence{name, {}, {}};
        // `spans` is worked out from detections and rejections alone; the user's tags go only into
        // `stamps`.
        occurrence.spans = SearchTimestamps::detected(
            detected == detections.end() ? std::vector<TimeSpan>{} : detected->second,
            rejected == dismissed.end() ? std::vector<TimeSpan>{} : rejected->second, duration, 0.5);
        // A stamp without a tag id is a detection; this is how the sort below and callers tell it
        // from a user's tag.
        for (const TimeSpan& span : occurrence.spans) occurrence.stamps.push_back({span, std::nullopt});
        for (const SoundTag& tag : tags) {
            if (tag.sound != name) continue;
            TimeSpan span = tag.span();
            // Cuts the tag to the recording when its length is known. In a recording of 10, a tag
            // from 8 to 12 becomes 8 to 10; one from 11 to 12 becomes 11 to 10 and is dropped by
            // the next check.
            if (duration > 0) span = TimeSpan{std::max(span.start, 0.0), std::min(span.end, duration)};
            if (span.start < span.end) occurrence.stamps.push_back({span, tag.id});
        }
        // Neither a detection nor a usable tag is left, so the sound is not listed.
        if (occurrence.stamps.empty()) continue;
        std::stable_sort(occurrence.stamps.begin(), occurrence.stamps.end(),
                         [](const SoundStamp& a, const SoundStamp& b) {
                             if (a.span.start != b.span.start) return a.span.start < b.span.start;
                             // Equal starts: the user's tags first, by id.
                             if (a.tagID && b.tagID) return *a.tagID < *b.tagID;
                             // Two detections with equal starts compare as equal, and the stable
                             // sort keeps them in the order of `spans`.
                             return a.tagID.has_value() && !b.tagID.has_value();
                         });
        out.push_back(std::move(occurrence));
    }
    std::stable_sort(out.begin(), out.end(), [](const SoundOccurrence& a, const SoundOccurrence& b) {
        const double ta = a.total(), tb = b.total();
        // The sound covering the most time comes first, and equal totals are ordered by name.
        return ta != tb ? ta > tb : a.name < b.name;
    });
    return out;
}

}  // namespace velk
