#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/Denoise/NoiseJobPhase.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The noise-reduction jobs, waiting and running, by sample id (a sample has
// at most one), and the batches they belong to, which run one after the
// other in the order they were asked for. Main queue only.
class NoiseReductionState {
public:
    struct Job {
        std::string name;  // the sample's name when the job was made
        NoiseJobPhase phase;
        CancelTokenPtr token;  // the noise section cancels this file with it
    };
    using Jobs = std::map<std::int64_t, Job>;

    // Renders the cleaned copy of a file, away from the main queue; throws
    // DeepFilterError::canceled() once `isCanceled` says so, or the error
    // that stopped it.
    using Render = std::function<void(const std::filesystem::path& source, const std::function<void(double)>& progress,
                                      const std::function<bool()>& isCanceled)>;

    const Jobs& jobs() const { return jobs_.get(); }
    bool isRunning(std::int64_t sampleID) const { return jobs().contains(sampleID); }
    template <class F>
    void modifyJobs(F&& change) {
        jobs_.modify(std::forward<F>(change));
    }

    // One batch: the files in order and the amount they get.
    struct Batch {
        std::vector<SampleRecord> records;
        double amount = 0;
    };
    // Batches not started yet, oldest first, and whether one runs.
    std::deque<Batch> waiting;
    bool batchRunning = false;
    // How copies are rendered; none: into the standard noise-reduction cache.
    Render render;

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const { return {{"jobs", &jobs_}}; }

private:
    Observed<Jobs, Notify::always> jobs_;
};

}  // namespace velk
