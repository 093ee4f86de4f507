#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/HeldTasks.hpp"
#include "VelkCore/Features/Audio/Denoise/NoiseJobPhase.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class NoiseReductionHost;

// Noise reduction of field recordings: the jobs, waiting and running, by
// sample id (a sample has at most one), and the batches they belong to, which
// run one after the other in the order they were asked for; cleaned copies
// rendered one file after the other on the pool, with progress and a cancel
// per file; the amount stored afterwards as one step. Main queue only.
class NoiseReductionCoordinator {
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

    explicit NoiseReductionCoordinator(NoiseReductionHost& host) : host_(host) {}
    NoiseReductionCoordinator(const NoiseReductionCoordinator&) = delete;
    NoiseReductionCoordinator& operator=(const NoiseReductionCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(Jobs, jobs, setJobs, Notify::always)

    bool isRunning(std::int64_t sampleID) const { return jobs().contains(sampleID); }
    // Why Reduce Noise cannot be offered: this build cannot obtain the model
    // and it is not installed. None while it can be.
    std::optional<std::string> notOffered() const;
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

    // Renders the cleaned copies of the field recordings among `ids` one
    // after the other, then stores the amount as one step; asks for the
    // model first when it is not installed.
    void reduceNoise(const std::vector<std::int64_t>& ids, double amount);
    // Stores the amount without rendering ("Noise Reduction", or "Remove
    // Noise Reduction" for 0).
    void setNoiseReduction(const std::vector<std::int64_t>& ids, double amount);

private:
    struct Run;
    void runNextNoiseBatch();
    void renderNextNoiseJob(std::shared_ptr<Run> run);
    void finishNoiseBatch(std::shared_ptr<Run> run);

    NoiseReductionHost& host_;
    // Running renders post to the host's queue: waited for before it goes.
    HeldTasks renders_;
};

VELK_AREA(NoiseReductionCoordinator);

}  // namespace velk
