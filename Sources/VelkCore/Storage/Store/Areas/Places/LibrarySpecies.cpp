// The stored species of field recordings: the listening pass's jobs and
// saves, the location filter's refilter, and the occurrences shown.

#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"

#include <algorithm>
#include <cstddef>
#include <tuple>

#include "VelkCore/Features/Search/TimeSpanSet.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"
#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/StorePaths.hpp"

namespace velk {

namespace {

// Used both to find stale recordings and to record finished ones, so the two agree on the version.
// A new speciesVersion makes earlier records differ from it.
LibraryDerivations::DerivationKind speciesDerivation() {
    return LibraryDerivations::Derivation::Species{std::string(LibrarySpecies::speciesVersion)};
}

// Without a filter every species is allowed; with one, only the names it contains, matched by
// scientific name.
std::int64_t allowedFlag(const std::optional<SpeciesAllowed>& allowed, std::string_view scientific) {
    return !allowed || allowed->contains(scientific) ? 1 : 0;
}

// One species' windows as they are read, ordered by start: joined into
// spans on the way, the first of the highest confidences kept.
struct WindowRun {
    // Its scientific name must be set before the first add, which copies it into the best
    // detection.
    SpeciesOccurrence occurrence;

    // Rows must arrive by start, as only the last span is compared. With a gap limit of 1 second,
    // windows 0-3 and 3.5-6.5 join into 0-6.5, and one at 8-11 opens a new span. An overlap gives
    // a negative gap and joins too; taking the larger end keeps a short window inside a long one
    // from shrinking the span.
    void add(Row& row, double start, double end, float confidence) {
        std::vector<TimeSpan>& spans = occurrence.spans;
        if (!spans.empty() && start - spans.back().end <= LibrarySpecies::joinGapSeconds)
            spans.back().end = std::max(spans.back().end, end);
        else
            spans.push_back(TimeSpan{start, end});
        // The first window is taken whatever its confidence; after that only a strictly higher one
        // replaces it.
        if (occurrence.windows == 0 || confidence > occurrence.best.confidence)
            occurrence.best = SpeciesDetection{start, end, occurrence.scientific, row.text(1), confidence};
        ++occurrence.windows;
    }

    // The occurrence once clipped and the dismissed spans are removed;
    // nothing when no span is left.
    std::optional<SpeciesOccurrence> finished(double duration, const LibrarySoundTags::SpansByName& dismissed) {
        // A span 0-12 in a recording of 10 seconds becomes 0-10, and dismissing 4-6 leaves 0-4 and
        // 6-10. Only the spans change: the window count and the best detection still describe all
        // the windows read.
        std::vector<TimeSpan> spans = TimeSpanSet::clamped(occurrence.spans, duration);
        if (const auto removed = dismissed.find(occurrence.scientific); removed != dismissed.end())
            spans = TimeSpanSet::subtracting(spans, removed->second);
        if (spans.empty()) return std::nullopt;
        occurrence.spans = std::move(spans);
        // Moves the contents out, so a run can be finished only once.
        return std::move(occurrence);
    }
};

// Most windows, then the clearest, then by name, so two reads of the same
// rows always list them alike.
bool occurrenceIsBefore(const SpeciesOccurrence& a, const SpeciesOccurrence& b) {
    if (a.windows != b.windows) return a.windows > b.windows;
    if (a.best.confidence != b.best.confidence) return a.best.confidence > b.best.confidence;
    return std::tie(a.common, a.scientific) < std::tie(b.common, b.scientific);
}

}  // namespace

// The left join keeps samples that have no derivations row at all, leaving the stale condition to
// judge their NULL columns.
std::vector<SpeciesJob> LibrarySpecies::recordingsNeedingSpecies() {
    return readOrEmpty("the recordings needing species", [&] {
        // The alias "d" must match the one in the join below. Its values are the only ones bound,
        // so no other part of the query may bring a placeholder.
        const StoreSQL::BoundCondition stale = LibraryDerivations::derivationIsStaleSQL(speciesDerivation(), "d");
        return db_.query("SELECT s.id, r.path, s.rel_path, s.name, s.duration FROM samples s\n"
                         "JOIN roots r ON r.id = s.root_id\n"
                         "LEFT JOIN derivations d ON d.sample_id = s.id\n"
                         "WHERE s.status = 'ok' AND r.transient = 0 AND " +
                             FieldRecording::sqlIs("s") + "\n  AND (" + stale.sql + ")\nORDER BY s.id",
                         stale.values, [](Row& row) {
                             // A missing duration becomes 0 and a missing name the empty text;
                             // neither keeps a recording off the list.
                             return SpeciesJob{.id = row.int_(0),
                                               .url = StorePaths::joined(row.text(1), row.text(2)),
                                               .duration = row.optDouble(4).value_or(0),
                                               .name = row.isNull(3) ? std::string() : row.text(3)};
                         });
    });
}

// Replaces everything stored for the recording. Detections outside the filter are stored too, with
// the flag at 0, so refilterSpecies can allow them later without another listening pass.
void LibrarySpecies::saveSpecies(std::int64_t sampleID, const std::vector<SpeciesDetection>& detections,
                                  const std::optional<SpeciesAllowed>& allowed) {
    db_.transaction([&] {
        db_.run("DELETE FROM recording_species WHERE sample_id = ?", {sampleID});
        if (!detections.empty())
            db_.withPrepared("INSERT OR REPLACE INTO recording_species(sample_id, start, end, scientific, common, "
                             "confidence, allowed) VALUES(?, ?, ?, ?, ?, ?, ?)",
                             [&](PreparedStatement& insert) {
                                 for (const SpeciesDetection& detection : detections) {
                                     insert.bindInt(1, sampleID);
                                     insert.bindDouble(2, detection.start);
                                     insert.bindDouble(3, detection.end);
                                     insert.bindText(4, detection.scientific);
                                     insert.bindText(5, detection.common);
                                     insert.bindDouble(6, static_cast<double>(detection.confidence));
                                     insert.bindInt(7, allowedFlag(allowed, detection.scientific));
                                     insert.stepAndReset();
                                 }
                             });
        // Recorded even when nothing was detected, otherwise a recording without species would
        // come back from recordingsNeedingSpecies each time. It shares the transaction with the
        // rows, so neither is stored without the other.
        derivations_.record(speciesDerivation(), sampleID);
    });
}

void LibrarySpecies::refilterSpecies(std::int64_t sampleID, const std::optional<SpeciesAllowed>& allowed) {
    refilterSpecies(std::vector<RefilterEntry>{{sampleID, allowed}});
}

// Reads the names first and then writes all flags in one transaction. The detections and the
// derivation record are not touched. The read is not wrapped in readOrEmpty, so a failure reaches
// the caller instead of passing for a recording without species.
void LibrarySpecies::refilterSpecies(const std::vector<RefilterEntry>& entries) {
    struct Kept {
        // Points into the caller's list, which outlives this call.
        const RefilterEntry* entry;
        std::vector<std::string> names;
    };
    std::vector<Kept> kept;
    for (const RefilterEntry& entry : entries) {
        std::vector<std::string> names = db_.query("SELECT DISTINCT scientific FROM recording_species WHERE sample_id = ?",
                                                   {entry.sampleID}, [](Row& row) { return row.text(0); });
        // A recording without stored species has no flag to change and is left out.
        if (!names.empty()) kept.push_back({&entry, std::move(names)});
    }
    // Nothing to update, so no transaction is opened.
    if (kept.empty()) return;
    db_.transaction([&] {
        // The flag depends on the name alone, so one update covers all windows of a species: 200
        // windows of 3 species take 3 updates.
        db_.withPrepared("UPDATE recording_species SET allowed = ? WHERE sample_id = ? AND scientific = ?",
                         [&](PreparedStatement& update) {
                             for (const Kept& one : kept)
                                 for (const std::string& name : one.names) {
                                     update.bindInt(1, allowedFlag(one.entry->allowed, name));
                                     update.bindInt(2, one.entry->sampleID);
                                     update.bindText(3, name);
                                     update.stepAndReset();
                                 }
                         });
    });
}

// Includes recordings whose species are all disallowed at present, since a new filter may allow
// them.
std::vector<std::int64_t> LibrarySpecies::recordingsWithSpecies() {
    return readOrEmpty("the recordings with species", [&] {
        return db_.query("SELECT DISTINCT sample_id FROM recording_species ORDER BY sample_id",
                         [](Row& row) { return row.int_(0); });
    });
}

// Reads the duration and the dismissed spans first, because each run needs both when it closes. An
// unknown duration is passed on as 0.
std::vector<SpeciesOccurrence> LibrarySpecies::speciesOccurrences(std::int64_t sampleID, float minimumConfidence) {
    const double duration = readOrEmpty("a recording's duration", [&]() -> std::optional<double> {
                                std::optional<double> stored;
                                db_.forEach("SELECT duration FROM samples WHERE id = ?", {sampleID},
                                            [&](Row& row) { stored = row.optDouble(0); });
                                return stored;
                            }).value_or(0);
    const LibrarySoundTags::SpansByName dismissed = soundTags_.dismissedSpeciesSpans(sampleID);
    // The rows come ordered by name, then start: each species is one run of
    // them, joined as it is read, so no row is kept.
    std::vector<SpeciesOccurrence> out = readOrEmpty("a recording's species", [&] {
        std::vector<SpeciesOccurrence> found;
        std::optional<WindowRun> run;
        // The order is required: a species split over two places would come out as two
        // occurrences, and add needs ascending starts. The minimum confidence is inclusive.
        db_.forEach("SELECT scientific, common, start, end, confidence FROM recording_species\n"
                    "WHERE sample_id = ? AND allowed = 1 AND confidence >= ?\nORDER BY scientific, start",
                    {sampleID, static_cast<double>(minimumConfidence)}, [&](Row& row) {
                        std::string scientific = row.text(0);
                        // A new name closes the run before it; a run whose spans are all gone adds
                        // nothing.
                        if (!run || run->occurrence.scientific != scientific) {
                            if (run)
                                if (auto occurrence = run->finished(duration, dismissed))
                                    found.push_back(std::move(*occurrence));
                            // Starts from a fresh run, as the finished one may have been moved
                            // from.
                            run.emplace();
                            run->occurrence.scientific = std::move(scientific);
                            run->occurrence.common = row.text(1);
                        }
                        run->add(row, row.double_(2), row.double_(3), static_cast<float>(row.double_(4)));
                    });
        // No later row closes the last species, so it is finished here; without this it would be
        // missing from the result.
        if (run)
            if (auto occurrence = run->finished(duration, dismissed)) found.push_back(std::move(*occurrence));
        return found;
    });
    // The rows were read in name order, so the order for display is made only now.
    std::sort(out.begin(), out.end(), occurrenceIsBefore);
    return out;
}

}  // namespace velk
