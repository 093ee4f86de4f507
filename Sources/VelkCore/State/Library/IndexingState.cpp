/*
 * Passes requests, scans and the end of a pass on to the schedule, and keeps the token that tells
 * passes apart. beginPass outdates the token before it, and finish checks the token before it
 * touches the schedule.
 */
#include "VelkCore/State/Library/IndexingState.hpp"

#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"

namespace velk {

IndexingSchedule::Answer IndexingState::requestIndexing() {
    return schedule_.modify(
        [](IndexingSchedule& schedule) { return schedule.requestIndexing(IndexingSchedule::Scan::all()); });
}

std::int64_t IndexingState::beginPass() {
    passToken_.set(wrappingIncrement(passToken_.untracked()));
    return passToken_.untracked();
}

std::optional<IndexingSchedule::Scan> IndexingState::takeScan() {
    return schedule_.modify([](IndexingSchedule& schedule) { return schedule.takeScan(); });
}

IndexingState::Finish IndexingState::finish(std::int64_t token) {
    // Returns before modify, so an outdated pass notifies nobody.
    if (token != passToken_.untracked()) return Ignored{};
    return schedule_.modify([](IndexingSchedule& schedule) {
        // Read before the schedule finishes, so the answer does not depend on what finishing
        // leaves there.
        std::optional<IndexingSchedule::Scan> waiting = schedule.waitingScan;
        schedule.finish();
        return Finished{std::move(waiting)};
    });
}

std::vector<std::pair<std::string_view, const ObservedBase*>> IndexingState::observables() const {
    return {{"schedule", &schedule_}, {"progress", &progress_}, {"passToken", &passToken_}};
}

}  // namespace velk
