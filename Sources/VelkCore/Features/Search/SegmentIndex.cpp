/*
 * Finds the segment of each recording that best matches a query and folds these matches into
 * whole-sample hits. load reads ids, spans, half-precision vectors and sound codes into parallel
 * arrays, where one row number stands for the same segment throughout. bestMatches scores the
 * rows, resolve keeps the best row per recording, and soundOf and finish attach its sound and time
 * spans with the user's corrections applied. SegmentIndexCache keeps the index of one model
 * version until another is asked for or invalidate is called, and SegmentMerge joins matches with
 * sample hits.
 */
#include "VelkCore/Features/Search/SegmentIndex.hpp"

#include <csimd.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "VelkCore/Features/Search/TimeSpanSet.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SoundCorrections.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

// The matrix gets row numbers as its ids because a recording's id can repeat over several rows;
// sampleIDs_ maps a row back to its recording.
std::vector<std::int64_t> rowKeys(std::size_t n) {
    std::vector<std::int64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = static_cast<std::int64_t>(i);
    return keys;
}

// Row boundaries of each recording's run; none when a recording's rows are
// not adjacent.
std::optional<std::vector<std::int64_t>> detectGroups(const std::vector<std::int64_t>& ids) {
    // Ids 7, 7, 9 give starts 0, 2, 3, so run g covers the rows from starts[g] up to, but not
    // including, starts[g + 1]. Ids 7, 9, 7 give no value, because 7 comes back after its run has
    // ended.
    std::vector<std::int64_t> starts{0};
    std::unordered_map<std::int64_t, bool> seen;
    for (std::size_t row = 0; row < ids.size(); ++row) {
        if (row > 0 && ids[row] == ids[row - 1]) continue;
        if (!seen.emplace(ids[row], true).second) return std::nullopt;
        if (row > 0) starts.push_back(static_cast<std::int64_t>(row));
    }
    // The closing entry gives the last run its end. Without rows the result is 0, 0, a run with
    // nothing in it, which is why an empty index must not reach the grouped branch of resolve.
    starts.push_back(static_cast<std::int64_t>(ids.size()));
    return starts;
}

}  // namespace

SegmentIndex::SegmentIndex(std::vector<std::int64_t> sampleIDs, std::vector<TimeSpan> spans, VectorIndex matrix,
                           std::vector<std::uint8_t> soundCodes, std::vector<std::string> sounds)
    : sampleIDs_(std::move(sampleIDs)),
      spans_(std::move(spans)),
      matrix_(std::move(matrix)),
      soundCodes_(std::move(soundCodes)),
      sounds_(std::move(sounds)) {
    // The arrays are indexed by the same row without further checks, so a length mismatch would
    // read out of bounds; the process ends here instead. Only the sound codes may be left out
    // altogether.
    if (spans_.size() != sampleIDs_.size() || (!soundCodes_.empty() && soundCodes_.size() != sampleIDs_.size())) {
        std::fprintf(stderr, "SegmentIndex: array sizes disagree\n");
        std::abort();
    }
    if (soundCodes_.empty()) soundCodes_.assign(sampleIDs_.size(), noSound);
    // Codes are single bytes and noSound is reserved, so a name at that position or later gets no
    // entry. If a name occurs twice, emplace keeps the lower code.
    for (std::size_t i = 0; i < sounds_.size() && i < noSound; ++i)
        codeOfSound_.emplace(sounds_[i], static_cast<std::uint8_t>(i));
    // Without a value here, bestMatches takes the hash-map branch of resolve.
    groupStarts_ = detectGroups(sampleIDs_);
}

// sampleIDs is copied on purpose: its size is read in the same argument list, where evaluation
// order is not fixed, so moving it could leave rowKeys a size of 0.
SegmentIndex::SegmentIndex(std::vector<std::int64_t> sampleIDs, std::vector<TimeSpan> spans, std::vector<float> vectors,
                           std::int64_t dim, std::vector<std::uint8_t> soundCodes, std::vector<std::string> sounds)
    : SegmentIndex(sampleIDs, std::move(spans), VectorIndex(rowKeys(sampleIDs.size()), std::move(vectors), dim),
                   std::move(soundCodes), std::move(sounds)) {}

SegmentIndex::SegmentIndex(std::vector<std::int64_t> sampleIDs, std::vector<TimeSpan> spans,
                           std::vector<std::uint16_t> float16Vectors, std::int64_t dim,
                           std::vector<std::uint8_t> soundCodes, std::vector<std::string> sounds)
    : SegmentIndex(sampleIDs, std::move(spans),
                   VectorIndex(rowKeys(sampleIDs.size()), std::move(float16Vectors), dim), std::move(soundCodes),
                   std::move(sounds)) {}

// One shared instance, built on the first call; initialisation of a local static is thread-safe.
std::shared_ptr<const SegmentIndex> SegmentIndex::empty() {
    static const auto shared = std::make_shared<const SegmentIndex>(std::vector<std::int64_t>{}, std::vector<TimeSpan>{},
                                                                    std::vector<float>{}, 0,
                                                                    std::vector<std::uint8_t>{},
                                                                    std::vector<std::string>{});
    return shared;
}

std::shared_ptr<const SegmentIndex> SegmentIndex::load(LibraryStore& store, std::string_view modelVersion) {
    std::vector<std::int64_t> ids;
    std::vector<TimeSpan> spans;
    std::vector<std::uint16_t> halves;
    std::vector<std::uint8_t> labels;
    std::optional<std::size_t> width;
    bool uneven = false;
    auto sounds = store.segments().forEachLabeledFloat16SegmentChunk(
        modelVersion, 4096,
        [&](std::span<const std::int64_t> pageIDs, std::span<const TimeSpan> pageSpans,
            std::span<const std::uint16_t> pageHalves, std::span<const std::uint8_t> pageLabels,
            std::span<const std::size_t> blobBytes) {
            // The first blob sets the width that the rest must match. Values take two bytes each,
            // so an odd byte count cannot be a vector either.
            for (std::size_t bytes : blobBytes) {
                if (!width) width = bytes;
                if (bytes != *width || bytes % 2 != 0) uneven = true;
            }
            // The flag is never reset, so after one bad blob this chunk and the later ones add
            // nothing.
            if (uneven) return;
            ids.insert(ids.end(), pageIDs.begin(), pageIDs.end());
            spans.insert(spans.end(), pageSpans.begin(), pageSpans.end());
            halves.insert(halves.end(), pageHalves.begin(), pageHalves.end());
            labels.insert(labels.end(), pageLabels.begin(), pageLabels.end());
        });
    if (uneven) {
        // Not written by indexing; searching goes on without segments.
        Log::storage().error("Recording segments of " + std::string(modelVersion) +
                             " have unequal widths; searching without them");
        return empty();
    }
    // Past this point at least one row was read.
    if (ids.empty()) return empty();
    // The width is in bytes: 1024 bytes make 512 dimensions.
    const auto dim = static_cast<std::int64_t>(*width / 2);
    // Labels that do not line up with the rows are dropped as a whole, since the constructor
    // aborts on a mismatch.
    if (labels.size() != ids.size()) labels.assign(ids.size(), noSound);
    // Scored as the sample index of the same model: a recording's moment
    // then scores on the same scale as a whole sample.
    VectorIndex matrix(rowKeys(ids.size()), std::move(halves), dim, VectorIndex::scoringFor(modelVersion));
    return std::shared_ptr<const SegmentIndex>(new SegmentIndex(std::move(ids), std::move(spans), std::move(matrix),
                                                                std::move(labels), std::move(sounds)));
}

// Gives no value for a row out of range, a row without a sound, or a code that has no name in the
// list.
std::optional<std::string> SegmentIndex::sound(std::int64_t ofRow) const {
    if (ofRow < 0 || ofRow >= count()) return std::nullopt;
    const auto code = soundCodes_[static_cast<std::size_t>(ofRow)];
    if (code == noSound || code >= sounds_.size()) return std::nullopt;
    return sounds_[code];
}

// Fills scores with each row's highest score over the queries and which with the position of the
// query that reached it. The queries must all be dim() long; bestMatches filters them beforehand.
void SegmentIndex::scoreMaxAcross(const std::vector<const std::vector<float>*>& queries, std::vector<float>& scores,
                                  std::vector<std::int32_t>& which) const {
    const std::int64_t n = count();
    const std::int64_t d = dim();
    scores.assign(static_cast<std::size_t>(n), -std::numeric_limits<float>::infinity());
    which.assign(static_cast<std::size_t>(n), 0);
    if (const auto* halves = std::get_if<std::vector<std::uint16_t>>(&matrix_.storage())) {
        std::vector<float> flat;
        // The prepared queries lie back to back, so query k starts at k * d.
        flat.reserve(queries.size() * static_cast<std::size_t>(d));
        for (const auto* q : queries) {
            const std::vector<float> prepared = matrix_.scoringQuery(*q);
            flat.insert(flat.end(), prepared.begin(), prepared.end());
        }
        const auto q = static_cast<std::int64_t>(queries.size());
        // Rounds up: if chunkRows were 1000, 2500 rows would make 3 chunks, the last with 500
        // rows.
        const std::int64_t chunks = (n + VectorIndex::chunkRows - 1) / VectorIndex::chunkRows;
        const auto run = [&](std::int64_t chunk) {
            const std::int64_t begin = chunk * VectorIndex::chunkRows;
            const std::int64_t rows = std::min(n, begin + VectorIndex::chunkRows) - begin;
            csimd_dot_f16_max_multi(halves->data() + begin * d, rows, d, flat.data(), q, scores.data() + begin,
                                    which.data() + begin);
            // A row's length is the same for every query, so the best query stays the best.
            matrix_.finishScores(begin, std::span<float>(scores.data() + begin, static_cast<std::size_t>(rows)));
        };
        // Fewer rows than one chunk are scored on the calling thread. Parallel chunks need no
        // lock, because each writes only its own range of scores and which.
        if (n < VectorIndex::chunkRows) run(0);
        else tbb::parallel_for(std::int64_t{0}, chunks, HandOff::spread(run));
        return;
    }
    // Single precision: one full scoring per query, a later query winning
    // only when strictly greater.
    for (std::size_t k = 0; k < queries.size(); ++k) {
        const auto s = matrix_.scores(*queries[k]);
        for (std::size_t r = 0; r < s.size(); ++r) {
            if (k == 0 || s[r] > scores[r]) {
                scores[r] = s[r];
                which[r] = static_cast<std::int32_t>(k);
            }
        }
    }
}

SegmentIndex::Matches SegmentIndex::bestMatches(const std::vector<float>& query, std::optional<std::int64_t> excluding,
                                                const SoundCorrections& corrections) const {
    // A query of another width cannot be scored against these vectors and yields no matches.
    if (isEmpty() || static_cast<std::int64_t>(query.size()) != dim()) return {};
    return resolve(matrix_.scores(query), nullptr, excluding, corrections, groupStarts_.has_value());
}

// Always takes the hash-map branch, even when the rows are grouped. It visits rows in the same
// order with the same comparison, so it picks the same best rows.
SegmentIndex::Matches SegmentIndex::bestMatchesInterleaved(const std::vector<float>& query,
                                                           std::optional<std::int64_t> excluding,
                                                           const SoundCorrections& corrections) const {
    if (isEmpty() || static_cast<std::int64_t>(query.size()) != dim()) return {};
    return resolve(matrix_.scores(query), nullptr, excluding, corrections, false);
}

SegmentIndex::Matches SegmentIndex::bestMatches(const std::vector<std::vector<float>>& queries,
                                                std::optional<std::int64_t> excluding,
                                                const SoundCorrections& corrections) const {
    if (isEmpty()) return {};
    // Queries of the wrong width are left out. Positions in which therefore count within this
    // list, not within queries; only the tie-break in resolve reads them.
    std::vector<const std::vector<float>*> valid;
    for (const auto& q : queries)
        if (static_cast<std::int64_t>(q.size()) == dim()) valid.push_back(&q);
    if (valid.empty()) return {};
    if (valid.size() == 1) return bestMatches(*valid.front(), excluding, corrections);
    std::vector<float> scores;
    std::vector<std::int32_t> which;
    scoreMaxAcross(valid, scores, which);
    return resolve(scores, &which, excluding, corrections, groupStarts_.has_value());
}

// Names the sound of a recording's best row. The detected name holds unless the user's dismissals
// cover the whole span and a tag of theirs overlaps it, in which case the first such tag replaces
// it.
SegmentIndex::Sound SegmentIndex::soundOf(std::int64_t sampleID, std::int64_t row,
                                          const SoundCorrections& corrections) const {
    Sound out;
    const auto code = soundCodes_[static_cast<std::size_t>(row)];
    if (code == noSound || code >= sounds_.size()) return out;
    out.name = sounds_[code];
    out.code = code;
    if (corrections.isEmpty()) return out;
    const TimeSpan span = spans_[static_cast<std::size_t>(row)];
    const auto rejected = corrections.dismissedSpans(out.name, sampleID);
    // Anything left after the subtraction keeps the detection: for a span from 2 to 5, dismissing
    // 2 to 4 leaves 4 to 5 and the name stays, while dismissing 1 to 6 leaves nothing and the tags
    // are consulted.
    if (rejected.empty() || !TimeSpanSet::subtracting({span}, rejected).empty()) return out;
    // The user rejected this detection; their own tag over it names the sound.
    const auto tags = corrections.overlappingTags(sampleID, span);
    if (tags.empty()) return out;
    out.name = tags.front().sound;
    const auto found = codeOfSound_.find(*out.name);
    // A tag may name a sound this index has no code for. With noSound, resolve collects no
    // detected spans, but the name is still set, so finish can use the manual ones.
    out.code = found == codeOfSound_.end() ? noSound : found->second;
    return out;
}

// Builds the result from the best row's span and score. The timestamps combine the detected spans
// with the manual and dismissed ones recorded for the same sound and recording.
SegmentMatch SegmentIndex::finish(std::int64_t sampleID, const Best& best, const Sound& sound,
                                  std::vector<TimeSpan> detected, const SoundCorrections& corrections) const {
    const TimeSpan span = spans_[static_cast<std::size_t>(best.row)];
    SegmentMatch match{span.start, span.end, best.score, std::nullopt, {}};
    // Without a sound there is nothing to look up, so the match carries only its span and score.
    if (!sound.name) return match;
    std::vector<TimeSpan> manual, dismissed;
    // Stays 0 when the corrections hold no duration for this recording.
    double duration = 0;
    if (!corrections.isEmpty()) {
        manual = corrections.manualSpans(sound.name, sampleID);
        dismissed = corrections.dismissedSpans(sound.name, sampleID);
        if (const auto found = corrections.durations.find(sampleID); found != corrections.durations.end())
            duration = found->second;
    }
    match.sound = sound.name;
    match.timestamps = SearchTimestamps::resolved(detected, manual, dismissed, duration);
    return match;
}

SegmentIndex::Matches SegmentIndex::resolve(const std::vector<float>& scores, const std::vector<std::int32_t>* which,
                                            std::optional<std::int64_t> excluding,
                                            const SoundCorrections& corrections, bool grouped) const {
    // A negative row marks a Best that holds nothing yet. A higher score wins; on equal scores the
    // lower query position wins, and otherwise the earlier row stays. If rows 4 and 6 both score
    // 0.8 through queries 2 and 0, row 6 is taken; with a single query row 4 stays.
    const auto better = [&](std::int64_t row, const Best& best) {
        const float s = scores[static_cast<std::size_t>(row)];
        if (best.row < 0 || s > best.score) return true;
        if (s < best.score || !which) return false;
        return (*which)[static_cast<std::size_t>(row)] < best.query;
    };
    const auto take = [&](std::int64_t row) {
        return Best{row, scores[static_cast<std::size_t>(row)], which ? (*which)[static_cast<std::size_t>(row)] : 0};
    };
    Matches out;
    // Adjacent rows let each recording be finished in one go, without hash maps for the
    // intermediate results. The caller must pass true only when groupStarts_ has a value.
    if (grouped) {
        const auto& starts = *groupStarts_;
        for (std::size_t g = 0; g + 1 < starts.size(); ++g) {
            const std::int64_t begin = starts[g], end = starts[g + 1];
            const std::int64_t sample = sampleIDs_[static_cast<std::size_t>(begin)];
            if (excluding && *excluding == sample) continue;
            Best best;
            for (std::int64_t row = begin; row < end; ++row)
                if (better(row, best)) best = take(row);
            const Sound sound = soundOf(sample, best.row, corrections);
            std::vector<TimeSpan> detected;
            // Every row of the recording with the chosen sound adds its span, whatever its score,
            // so the timestamps cover more than the best segment.
            if (sound.code != noSound)
                for (std::int64_t row = begin; row < end; ++row)
                    if (soundCodes_[static_cast<std::size_t>(row)] == sound.code)
                        detected.push_back(spans_[static_cast<std::size_t>(row)]);
            out.emplace(sample, finish(sample, best, sound, std::move(detected), corrections));
        }
        return out;
    }
    // Rows of one recording may be scattered here, so its best row is known only after a full
    // pass. The sound depends on that row, which is why the spans are collected in a second pass.
    std::unordered_map<std::int64_t, Best> bests;
    for (std::int64_t row = 0; row < count(); ++row) {
        const std::int64_t sample = sampleIDs_[static_cast<std::size_t>(row)];
        if (excluding && *excluding == sample) continue;
        auto& best = bests[sample];
        if (better(row, best)) best = take(row);
    }
    std::unordered_map<std::int64_t, Sound> soundsBySample;
    std::unordered_map<std::int64_t, std::vector<TimeSpan>> detected;
    for (const auto& [sample, best] : bests) soundsBySample.emplace(sample, soundOf(sample, best.row, corrections));
    for (std::int64_t row = 0; row < count(); ++row) {
        const auto found = soundsBySample.find(sampleIDs_[static_cast<std::size_t>(row)]);
        // An excluded recording never entered bests, so its rows are not found and drop out here.
        if (found == soundsBySample.end() || found->second.code == noSound) continue;
        if (soundCodes_[static_cast<std::size_t>(row)] == found->second.code)
            detected[found->first].push_back(spans_[static_cast<std::size_t>(row)]);
    }
    // The subscript gives an empty list to a recording without collected spans. Moving from it is
    // fine, as each recording comes up once.
    for (const auto& [sample, best] : bests)
        out.emplace(sample, finish(sample, best, soundsBySample[sample], std::move(detected[sample]), corrections));
    return out;
}

// The lock is held while loading, so a second caller waits and then gets the stored index instead
// of reading the store again.
std::shared_ptr<const SegmentIndex> SegmentIndexCache::index(LibraryStore& store, std::string_view modelVersion) {
    const std::lock_guard guard(lock_);
    if (cached_ && cached_->first == modelVersion) return cached_->second;
    auto loaded = SegmentIndex::load(store, modelVersion);
    // Replaces the index of another version; callers still holding that one keep it alive through
    // their shared pointer.
    cached_.emplace(std::string(modelVersion), loaded);
    return loaded;
}

// Makes the next call to index load again; indexes already handed out stay unchanged.
void SegmentIndexCache::invalidate() {
    const std::lock_guard guard(lock_);
    cached_.reset();
}

std::vector<TextHit> SegmentMerge::sampleHits(const VectorIndex& index,
                                              const std::vector<VectorIndex::Neighbor>& neighbors) {
    std::vector<TextHit> hits;
    hits.reserve(neighbors.size());
    for (const auto& neighbor : neighbors)
        hits.push_back({index.ids()[static_cast<std::size_t>(neighbor.row)], neighbor.score, std::nullopt});
    return hits;
}

std::vector<TextHit> SegmentMerge::merge(const std::vector<TextHit>& hits, const SegmentIndex::Matches& segments,
                                         std::int64_t limit) {
    if (limit < 1) return {};
    if (segments.empty()) return hits;
    std::unordered_map<std::int64_t, TextHit> bySample;
    for (const auto& hit : hits) {
        TextHit merged = hit;
        if (const auto found = segments.find(hit.sampleID); found != segments.end()) {
            // A recording found both ways keeps the higher score, and the segment is attached even
            // when the sample scored better.
            merged.score = std::max(hit.score, found->second.score);
            merged.segment = found->second;
        }
        bySample[hit.sampleID] = std::move(merged);
    }
    // hits must be sorted best first, so that the last one is the weakest. With limit 3 and scores
    // 0.9, 0.8, 0.7, a new recording at 0.7 stays out, while one at 0.75 enters and pushes out the
    // last. A shorter list has room, so minus infinity lets new matches in; this also covers empty
    // hits, where back() would be invalid.
    const float threshold = static_cast<std::int64_t>(hits.size()) < limit ? -std::numeric_limits<float>::infinity()
                                                                           : hits.back().score;
    for (const auto& [sample, match] : segments)
        if (!bySample.contains(sample) && match.score > threshold) bySample.emplace(sample, TextHit{sample, match.score, match});
    std::vector<TextHit> out;
    out.reserve(bySample.size());
    for (auto& [sample, hit] : bySample) out.push_back(std::move(hit));
    // The map has no useful order, so equal scores are settled by the lower id to keep results
    // stable between runs.
    std::sort(out.begin(), out.end(), [](const TextHit& a, const TextHit& b) {
        return a.score > b.score || (a.score == b.score && a.sampleID < b.sampleID);
    });
    // Cutting comes after the sort, so the weakest entries are the ones dropped.
    if (static_cast<std::int64_t>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
    return out;
}

}  // namespace velk
