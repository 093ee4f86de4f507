#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Recording/Split/SplitFlow.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The split sheet's observable state: the split flow, idle at first. The
// split coordination adds the analysis and preview.
class SplitState {
public:
    const SplitFlow& flow() const { return flow_.get(); }
    bool isSheetOpen() const { return flow().isSheetOpen(); }
    // One change of the flow; observers are always told.
    template <class F>
    decltype(auto) modifyFlow(F&& change) {
        return flow_.modify(std::forward<F>(change));
    }

    // Files written of all (done, total) while a split runs; none until the
    // writer reports.
    const std::optional<std::pair<std::int64_t, std::int64_t>>& progress() const { return progress_.get(); }
    void setProgress(std::optional<std::pair<std::int64_t, std::int64_t>> value) { progress_.set(std::move(value)); }
    bool isFlowRunning() const { return flow().isRunning(); }
    // The running split, if any; the status bar's Cancel stops it.
    Task task;
    void cancel() {
        if (task) task->cancel();
    }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"flow", &flow_}, {"progress", &progress_}};
    }

private:
    Observed<SplitFlow, Notify::always> flow_;
    Observed<std::optional<std::pair<std::int64_t, std::int64_t>>> progress_;
};

}  // namespace velk
