#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Library/Indexing/IndexProgress.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// What the background library work is doing, and the pass token by which
// only the newest pass may end it. The object does no work itself; the
// application model drives it on the main thread.
class IndexingState {
public:
    // The current pass ended: the schedule is idle, and `scan` is what was
    // requested while it ran.
    struct Finished {
        std::optional<IndexingSchedule::Scan> scan;
        bool operator==(const Finished&) const = default;
    };
    // An outdated pass ended; nothing changed.
    struct Ignored {
        bool operator==(const Ignored&) const = default;
    };
    using Finish = std::variant<Finished, Ignored>;

    const IndexingSchedule& schedule() const { return schedule_.get(); }
    const std::optional<IndexProgress>& progress() const { return progress_.get(); }
    std::int64_t passToken() const { return passToken_.get(); }

    IndexingSchedule::Phase phase() const { return schedule().phase; }
    bool isBusy() const { return phase() != IndexingSchedule::Phase::idle; }
    bool isIndexing() const {
        const auto p = phase();
        return p != IndexingSchedule::Phase::idle && p != IndexingSchedule::Phase::listening;
    }
    const std::optional<IndexProgress>& currentProgress() const { return progress(); }
    bool isCurrent(std::int64_t token) const { return token == passToken(); }

    void setProgress(std::optional<IndexProgress> progress) { progress_.set(std::move(progress)); }
    // Assigning notifies only when the phase or the waiting scan differs.
    void setSchedule(IndexingSchedule schedule) { schedule_.set(std::move(schedule)); }
    // One change in place; always notifies.
    void modifySchedule(const std::function<void(IndexingSchedule&)>& change) { schedule_.modify(change); }

    // A pass with a scan of every root: startNow when idle, queued otherwise.
    IndexingSchedule::Answer requestIndexing();
    // The token of the pass that begins now.
    std::int64_t beginPass();
    std::optional<IndexingSchedule::Scan> takeScan();
    // Only the current pass returns the schedule to idle.
    Finish finish(std::int64_t token);

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

private:
    Observed<IndexingSchedule> schedule_;
    Observed<std::optional<IndexProgress>, Notify::always> progress_;
    Observed<std::int64_t> passToken_;
};

}  // namespace velk
