/*
 * Brings the library's stored species up to date in two ways. The first listens to the recordings
 * that still need it, all in one pipeline run, and saves each result as it is delivered. The
 * second only checks species already stored against their places again, without audio. Both read
 * the places once at the start and ask the location filter once per map cell, reusing a cell's
 * answer for its other recordings.
 */
#include "VelkCore/Features/Recording/Species/SpeciesIndexer.hpp"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationFilter.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesPipeline.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

// Every place read once for the whole pass: two queries, not one per recording.
class PassPlaces {
public:
    // Places are fixed from here on: one changed while the pass runs does not affect it.
    explicit PassPlaces(LibraryStore& store)
        : places_(store.snapshotReads().locations()), fallback_(store.places().defaultLocation()) {}

    std::optional<GeoPoint> of(std::int64_t sampleID) const {
        if (const auto found = places_.find(sampleID); found != places_.end()) return found->second;
        return fallback_;
    }

private:
    std::unordered_map<std::int64_t, GeoPoint> places_;
    std::optional<GeoPoint> fallback_;
};

// The filter's answer for a place; none when the prediction fails (the
// recording then goes unfiltered, and the next one in the cell tries again).
std::optional<SpeciesAllowed> askFilter(const SpeciesLocationFilter& filter, const GeoPoint& place) {
    try {
        return filter.allowed(place);
    } catch (const ModelPredictionError& error) {
        Log::goingPast(Log::models(), "A place's species could not be worked out; its recording goes unfiltered",
                       error);
        return std::nullopt;
    }
}

}  // namespace

namespace SpeciesIndexer {

std::int64_t run(LibraryStore& store, const SpeciesDetector& detector, const SpeciesLocationFilter* filter,
                 const Progress& onProgress, const std::function<bool()>& isCanceled, std::optional<int> activeCores) {
    const std::vector<SpeciesJob> jobs = store.species().recordingsNeedingSpecies();
    const auto total = static_cast<std::int64_t>(jobs.size());
    if (jobs.empty()) {
        onProgress(0, 0, "");
        return 0;
    }
    // Checked before the place queries and filter predictions, so a pass cancelled early does none
    // of that work.
    if (isCanceled()) {
        onProgress(0, total, "");
        return 0;
    }
    const PassPlaces places(store);
    struct CellAnswer {
        SpeciesAllowed allowed;
        std::vector<std::uint64_t> mask;
    };
    // Keyed by cell, so the first recording answered in a cell decides for the others there. A
    // failed prediction is not stored.
    std::unordered_map<std::int64_t, CellAnswer> cells;
    // Both lists run parallel to jobs, because the pipeline's callback gets only an index. Each
    // job adds one element to each, even without a place or filter.
    std::vector<std::optional<SpeciesAllowed>> entries;
    std::vector<SpeciesPipelineItem> items;
    entries.reserve(jobs.size());
    items.reserve(jobs.size());
    for (const SpeciesJob& job : jobs) {
        SpeciesPipelineItem item{job.url, job.duration, std::nullopt};
        std::optional<SpeciesAllowed> allowed;
        const std::optional<GeoPoint> place = places.of(job.id);
        if (place && filter) {
            const std::int64_t cell = SpeciesLocationFilter::cell(*place);
            auto found = cells.find(cell);
            if (found == cells.end()) {
                if (std::optional<SpeciesAllowed> answer = askFilter(*filter, *place)) {
                    // The mask has to be made first, since the next statement moves the answer
                    // away.
                    std::vector<std::uint64_t> mask = answer->detectorMask(detector.labels());
                    found = cells.emplace(cell, CellAnswer{std::move(*answer), std::move(mask)}).first;
                }
            }
            if (found != cells.end()) {
                allowed = found->second.allowed;
                item.allowedMask = found->second.mask;
            }
        }
        entries.push_back(std::move(allowed));
        items.push_back(std::move(item));
    }

    onProgress(0, total, jobs.front().name);
    std::mutex countLock;
    std::int64_t saved = 0;
    // The result is not looked at: after a cancelled run, what was saved up to then still counts
    // and is reported below.
    SpeciesPipeline::run(
        items, detector.classifier(), detector.labels(), false, isCanceled,
        [&](std::size_t index, std::vector<SpeciesDetection> detections) {
            const SpeciesJob& job = jobs[index];
            try {
                store.species().saveSpecies(job.id, detections, entries[index]);
            } catch (const DBError& error) {
                // Left stale: the next pass listens to it again.
                Log::goingPast(Log::models(), "A recording's species were not saved", error);
                // Leaves only this callback: the recording is neither counted nor reported, and
                // the other recordings go on.
                return;
            }
            std::int64_t done = 0;
            {
                // The lock covers just the counter; onProgress gets a copy and runs without
                // holding it.
                std::lock_guard guard(countLock);
                done = ++saved;
            }
            onProgress(done, total, job.name);
        },
        activeCores);
    std::int64_t done = 0;
    {
        std::lock_guard guard(countLock);
        done = saved;
    }
    // The closing report carries no name, and its count stays below the total when recordings were
    // cancelled or not saved: 8 of 10, say.
    onProgress(done, total, "");
    return done;
}

void refilter(LibraryStore& store, const SpeciesLocationFilter* filter,
              const std::optional<std::vector<std::int64_t>>& sampleIDs) {
    // No list means every recording with stored species, whereas a list that is given but empty
    // means none, and the function returns at once.
    const std::vector<std::int64_t> ids = sampleIDs ? *sampleIDs : store.species().recordingsWithSpecies();
    if (ids.empty()) return;
    const PassPlaces places(store);
    std::unordered_map<std::int64_t, SpeciesAllowed> cells;
    std::vector<LibrarySpecies::RefilterEntry> entries;
    entries.reserve(ids.size());
    for (const std::int64_t id : ids) {
        // Starts without an allowed set and is handed on that way when there is no place, no
        // filter or no answer, so each id reaches the store.
        LibrarySpecies::RefilterEntry entry{id, std::nullopt};
        const std::optional<GeoPoint> place = places.of(id);
        if (place && filter) {
            const std::int64_t cell = SpeciesLocationFilter::cell(*place);
            if (const auto found = cells.find(cell); found != cells.end()) {
                entry.allowed = found->second;
            } else if (std::optional<SpeciesAllowed> answer = askFilter(*filter, *place)) {
                cells.emplace(cell, *answer);
                entry.allowed = std::move(answer);
            }
        }
        entries.push_back(std::move(entry));
    }
    // All entries go to the store in one call. A database error is logged and goes no further, so
    // the caller is not told.
    try {
        store.species().refilterSpecies(entries);
    } catch (const DBError& error) {
        Log::goingPast(Log::models(), "The stored species were not checked against their places again", error);
    }
}

}  // namespace SpeciesIndexer

}  // namespace velk
