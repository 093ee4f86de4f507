/*
 * Keeps a phase and one optional waiting scan, and each request is answered from these two. A
 * request for indexing always leaves its scan behind, merged with the one waiting, whether it may
 * start or not; layout and listening are turned away when busy and leave nothing behind. After a
 * startNow for indexing the caller must take the scan, or finish will report it as still waiting.
 */
#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"

#include <utility>

namespace velk {

IndexingSchedule::Scan IndexingSchedule::Scan::merged(const Scan& other) const {
    if (std::holds_alternative<All>(value) || std::holds_alternative<All>(other.value)) return all();
    if (std::holds_alternative<None>(value)) return other;
    if (std::holds_alternative<None>(other.value)) return *this;
    // Both sides hold Roots by now, so std::get cannot throw: {1, 2} with {2, 3} gives {1, 2, 3}.
    auto ids = std::get<Roots>(value).ids;
    const auto& more = std::get<Roots>(other.value).ids;
    ids.insert(more.begin(), more.end());
    return roots(std::move(ids));
}

IndexingSchedule::Answer IndexingSchedule::requestIndexing(const Scan& scan) {
    waitingScan = waitingScan.value_or(Scan::none()).merged(scan);
    if (phase != Phase::idle) return Answer::queued;
    phase = Phase::indexing;
    return Answer::startNow;
}

std::optional<IndexingSchedule::Scan> IndexingSchedule::takeScan() { return std::exchange(waitingScan, std::nullopt); }

void IndexingSchedule::dropScan(std::int64_t rootID) {
    if (!waitingScan) return;
    auto* roots = std::get_if<Scan::Roots>(&waitingScan->value);
    if (!roots) return;
    roots->ids.erase(rootID);
    // An emptied set is removed altogether, as finish would otherwise announce a waiting scan that
    // covers no root.
    if (roots->ids.empty()) waitingScan.reset();
}

std::optional<IndexingSchedule::Answer> IndexingSchedule::requestLayout() {
    if (phase != Phase::idle) return std::nullopt;
    phase = Phase::layout;
    return Answer::startNow;
}

std::optional<IndexingSchedule::Answer> IndexingSchedule::requestListening() {
    if (phase != Phase::idle) return std::nullopt;
    phase = Phase::listening;
    return Answer::startNow;
}

bool IndexingSchedule::finish() {
    phase = Phase::idle;
    return std::exchange(waitingScan, std::nullopt).has_value();
}

void IndexingSchedule::cancelQueued() { waitingScan.reset(); }

bool IndexingSchedule::shouldResumeEmbedding(bool completed, bool pausedForScan, bool hasSaveError,
                                             bool hasModelFailure, bool scannedChanges) {
    // Changes found by a scan win over everything else, even an earlier save error or model
    // failure.
    if (scannedChanges) return true;
    if (pausedForScan && !completed) return !hasSaveError && !hasModelFailure;
    return false;
}

}  // namespace velk
