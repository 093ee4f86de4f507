// The driver's map and species passes: analysis after indexing, "Rebuild
// Map", regrouping, and listening again after places changed.
#include <filesystem>
#include <utility>
#include <variant>

#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryOpenProblem.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriverHop.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Species/LibrarySpeciesDetection.hpp"

namespace velk {

namespace {

// Rethrowing is how the text is got out of an exception_ptr. The pointer must not be null, since
// std::rethrow_exception has no defined result then; analyseMap calls this inside its
// `analysed.error` branch.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

// Each branch here either calls `then` or hands it to analyseMap, which calls it on failure too.
// Callers rely on that: analyse() and relayout() end their pass inside `then`, so a path that
// dropped it would leave the schedule busy.
void IndexingDriver::runAnalysis(const std::string& modelVersion, bool force, std::function<void()> then) {
    // Calling an empty std::function throws, so an absent continuation becomes one that does
    // nothing.
    if (!then) then = [] {};
    if (!work_) return then();
    // The one `k` read here goes to the currency check and to the analysis, so a map is judged
    // against the same group count it would be rebuilt with. It is the value recluster() stores.
    const std::optional<std::int64_t> k = ClusterCount::fromStored(work_->meta("cluster_k"));
    if (force) return analyseMap(modelVersion, true, k, std::move(then));
    // A map made from exactly the library's current inputs is kept as shown,
    // or read back when none is shown yet: nothing is computed and nothing is
    // said. A check that fails counts as a change.
    using Snapshot = std::shared_ptr<const AnalysisSnapshot>;
    struct Check {
        bool current = false;
        Snapshot stored;
    };
    // Read before the hop, so the work uses a plain copy and does not ask the host. With a map on
    // show, the stored one is not loaded at all.
    const bool shown = host_.analysisSnapshot() != nullptr;
    hop<Check>(
        [work = work_, modelVersion, k, shown] {
            Check check;
            check.current = work->mapIsCurrent(modelVersion, k);
            if (check.current && !shown) check.stored = work->storedMap(modelVersion);
            return check;
        },
        [modelVersion, k, then = std::move(then)](IndexingDriver& self, Outcome<Check> checked) mutable {
            // A check that threw has no value and becomes a default Check with `current` false,
            // which leads to analyseMap below.
            const Check check = checked.value.value_or(Check{});
            if (check.current) {
                if (check.stored) {
                    self.host_.setAnalysisSnapshot(check.stored);
                    self.host_.setClusterCount(check.stored->clusterCount());
                    self.host_.afterSnapshotChange(true);
                    return then();
                }
                // Reached when the map is current but no stored one came back, normally because
                // one was already shown. Should that one be gone by now, the code falls through
                // and computes the map after all.
                if (const auto current = self.host_.analysisSnapshot()) {
                    self.host_.setClusterCount(current->clusterCount());
                    return then();
                }
            }
            self.analyseMap(modelVersion, false, k, std::move(then));
        });
}

// Computes the map in a hop and publishes it in the continuation. The old snapshot is not touched
// until a result is there, so after a failure the host still has the map it had.
void IndexingDriver::analyseMap(const std::string& modelVersion, bool force, std::optional<std::int64_t> k,
                                std::function<void()> then) {
    host_.setStatusMessage("Analyzing library");
    using Snapshot = std::shared_ptr<const AnalysisSnapshot>;
    // Taken before the hop so that the work holds its own copy of the path and does not reach into
    // services_.
    const std::filesystem::path library = services_.store ? services_.store->path() : std::filesystem::path();
    hop<Snapshot>(
        [work = work_, modelVersion, force, k, library, self = weak_from_this()] {
            try {
                // The callback holds the driver weakly: progress text that comes after the driver
                // is gone is dropped, and a long analysis does not keep the driver alive.
                return work->analyze(modelVersion, force, k, [self](const std::string& text) {
                    if (const auto alive = self.lock()) alive->postStatus(text);
                });
            } catch (...) {
                rethrowNamingFullDisk(library, "the map of the library could not be saved, so it still shows what it had.");
            }
        },
        [then = std::move(then)](IndexingDriver& self, Outcome<Snapshot> analysed) {
            // An exception from the work arrives here as `analysed.error`. It is logged in full,
            // then the user gets one sentence: the full-disk one if it applies, otherwise the
            // general one. Both ways out still call `then`, so the pass around it can end.
            if (analysed.error) {
                std::string line = "Analysis failed: ";
                line += describe(analysed.error);
                Log::indexing().error(line);
                if (const auto full = fullDiskSentence(analysed.error)) {
                    self.host_.postError(*full);
                    return then();
                }
                self.host_.postError(
                    "Analysis failed. The library still shows what it had. Try again, and if it keeps failing, "
                    "copy the diagnostics from Help.");
                return then();
            }
            // The result may be null without an error. It is then still set and announced, while
            // the group count stays as it was.
            const Snapshot snapshot = analysed.value.value_or(nullptr);
            self.host_.setAnalysisSnapshot(snapshot);
            if (snapshot) self.host_.setClusterCount(snapshot->clusterCount());
            self.host_.afterSnapshotChange(true);
            then();
        });
}

// Runs as a pass of its own on the indexing schedule: the layout request and beginPass() mark the
// schedule as taken, and the continuation must give it back with finish(). When other work holds
// the schedule, the click is dropped, not queued.
void IndexingDriver::relayout() {
    if (!work_) return;
    const std::optional<std::string> version = work_->meta("model_version");
    if (!version) return;
    if (state_.isBusy()) return;
    state_.modifySchedule([](IndexingSchedule& schedule) { schedule.requestLayout(); });
    const std::int64_t pass = state_.beginPass();
    // The settings close at the click; the status line says the map is being
    // rebuilt, and when it is, since on a small library the dots only move.
    host_.setStatusMessage("Rebuilding the map\u2026");
    // Kept to tell success from failure afterwards, since runAnalysis's continuation carries no
    // result. A new map is a different snapshot object, so comparing the pointers is enough.
    const auto before = host_.analysisSnapshot();
    runAnalysis(*version, true, [self = weak_from_this(), pass, before] {
        const auto alive = self.lock();
        if (!alive) return;
        // A failed rebuild keeps the map it had and has said why.
        const auto after = alive->host_.analysisSnapshot();
        // After a failure `after` equals `before`, and the empty text clears the "Rebuilding the
        // map" line, which would otherwise stay.
        alive->host_.setStatusMessage(after && after != before ? "Map rebuilt" : "");
        // An indexing request made during the rebuild could only wait. finish() hands it over
        // here, and it has to be started now because no running pass is left to take it.
        const IndexingState::Finish finish = alive->state_.finish(pass);
        if (const auto* finished = std::get_if<IndexingState::Finished>(&finish)) {
            if (finished->scan) alive->startIndexing(*finished->scan);
        }
    });
}

// The new count is shown at once, before any regrouping has run. With the range of 2 to 24, a
// request for 40 becomes 24, and if 24 is already shown nothing more happens.
void IndexingDriver::setClusterCount(std::int64_t k) {
    if (!work_ || !work_->meta("model_version")) return;
    k = ClusterCount::clamped(k);
    if (k == host_.clusterCount()) return;
    host_.setClusterCount(k);
    // request() gives a count only when a regrouping should start now. Otherwise one is under way,
    // and recluster() picks up the waiting count from finish() when it ends.
    if (const std::optional<std::int64_t> start = services_.reclustering.request(k)) recluster(*start);
}

// Regroups the existing map for one count, then calls itself for the next waiting one. Each way
// out has to go through reclustering.finish(), because isBusy() counts a running regrouping as
// work.
void IndexingDriver::recluster(std::int64_t k) {
    const std::optional<std::string> version = work_ ? work_->meta("model_version") : std::nullopt;
    if (!version) {
        // Without a model version there is nothing to regroup, so the waiting counts are drained
        // until finish() has none left. Returning without this would leave the regrouping marked
        // as running.
        while (services_.reclustering.finish()) {
        }
        return;
    }
    using Snapshot = std::shared_ptr<const AnalysisSnapshot>;
    hop<Snapshot>([work = work_, version = *version, k] { return work->recluster(version, k); },
                  [k](IndexingDriver& self, Outcome<Snapshot> regrouped) {
        const Snapshot snapshot = regrouped.value.value_or(nullptr);
        if (snapshot) {
            self.host_.setAnalysisSnapshot(snapshot);
            // False says that the layout stays: regrouping changes which group a sample is in. A
            // new or reloaded map passes true.
            self.host_.afterSnapshotChange(false);
            if (self.work_) {
                try {
                    // The snapshot's own count is stored, not the requested `k`, as the two can
                    // differ. runAnalysis reads this value back for its check. A failed write is
                    // only logged, since the regrouped map is already on show.
                    self.work_->setMeta("cluster_k", NumberText::integer(snapshot->clusterCount()));
                } catch (const DBError& error) {
                    std::string line = "Could not store the group count: ";
                    line += error.what();
                    Log::indexing().error(line);
                }
            }
        } else {
            // setClusterCount already showed the new number, so after a failure it is put back to
            // that of the map still loaded. With no map at all, `k` stays.
            const Snapshot loaded = self.host_.analysisSnapshot();
            self.host_.setClusterCount(loaded ? loaded->clusterCount() : k);
            if (regrouped.error) {
                try {
                    std::rethrow_exception(regrouped.error);
                } catch (const std::exception& error) {
                    self.host_.show(error, "The map could not be regrouped. The previous groups are still shown.");
                } catch (...) {
                    self.host_.postError("The map could not be regrouped. The previous groups are still shown.");
                }
            } else {
                self.host_.postError(
                    "The map could not be regrouped: there is no map yet. The previous groups are still shown.");
            }
        }
        if (const std::optional<std::int64_t> next = self.services_.reclustering.finish()) self.recluster(*next);
    });
}

void IndexingDriver::setDefaultSpeciesLocation(const std::optional<GeoPoint>& point) {
    if (!work_) return;
    // Set before refilterSpecies, whose work loads the location filter afresh when it runs.
    work_->setDefaultLocation(point);
    refilterSpecies(std::nullopt);
}

void IndexingDriver::refilterSpecies(const std::optional<std::vector<std::int64_t>>& sampleIDs) {
    if (!work_) return;
    hop<bool>(
        [work = work_, sampleIDs] {
            LibrarySpeciesDetection& species = work->species();
            species.refilter(species.loadLocationFilter(), sampleIDs);
            return true;
        },
        [](IndexingDriver& self, Outcome<bool>) {
            // These follow whatever the refilter's outcome was; recordings that now need species
            // are picked up by the listening pass.
            self.host_.speciesChanged();
            self.listenAgainForSpecies();
        });
}

// Listening outside an indexing pass. It takes the schedule for itself, so it starts only when the
// detector is ready, some recording needs it and no pass holds the schedule.
void IndexingDriver::listenAgainForSpecies() {
    if (!work_) return;
    LibrarySpeciesDetection& species = work_->species();
    if (!species.isReady() || species.recordingsNeedingSpecies() <= 0) return;
    if (state_.isBusy()) return;
    state_.modifySchedule([](IndexingSchedule& schedule) { schedule.requestListening(); });
    // A fresh token, because the last one may already be cancelled. Placing it in services_ lets
    // cancelIndexing() and stopAndWait() reach this run, while the work keeps its own reference to
    // it.
    services_.cancelToken = CancelToken::make();
    hop<std::optional<std::string>>(
        [work = work_, token = services_.cancelToken, self = weak_from_this()] {
            return SpeciesListening::listen(work->species(), *token, [self](const std::string& text) {
                if (const auto alive = self.lock()) alive->postStatus(text);
            });
        },
        [](IndexingDriver& self, Outcome<std::optional<std::string>> listened) {
            if (listened.value && *listened.value) self.host_.showModelProblem(**listened.value);
            self.host_.setStatusMessage("");
            self.host_.speciesChanged();
            // The waiting scan is copied out before finish() closes the schedule, and started only
            // after modifySchedule has returned. startIndexing changes the schedule itself, and
            // would be queued again if the listening still held it.
            std::optional<IndexingSchedule::Scan> waiting;
            self.state_.modifySchedule([&](IndexingSchedule& schedule) {
                waiting = schedule.waitingScan;
                schedule.finish();
            });
            if (waiting) self.startIndexing(*waiting);
        });
}

}  // namespace velk
