#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// The batch loop the passes after indexing share: the backlog in pages by
// ascending id, each page read and saved before the next is taken.
namespace BackfillRun {

// (done, total); called from background threads.
using ProgressHandler = std::function<void(std::int64_t done, std::int64_t total)>;

struct Steps {
    // The pass's backlog, for progress only; 0 on an error.
    std::function<std::int64_t()> backlog;
    // At most `limit` jobs with ids above `afterID`, in id order; empty on an
    // error or when none is left.
    std::function<std::vector<IndexJob>(std::int64_t limit, std::int64_t afterID)> jobs;
    // Reads one page and saves what it read in one transaction; returns how
    // many results were saved (fewer than the jobs when cancelling cut the
    // reading short). Only the save throws, and then nothing of the page
    // stays.
    std::function<std::int64_t(const std::vector<IndexJob>&)> readAndSave;
};

// Reports (0, total) first and (done, total) last, in between at most every
// 0.1 s. The cursor moves past every page handed out, so a sample that stays
// in the backlog after its save is read once per run, and the run ends at the
// first empty page. `completed` is true only when that empty page ended it
// and nothing cancelled.
IndexRunResult run(const Steps& steps, std::int64_t batchSize, const ProgressHandler& onProgress,
                   const std::function<bool()>& isCanceled);

// Runs `worker(w)` for every w in 0 ..< width at once, each on a thread of
// its own, and returns when all have returned.
void onWorkers(int width, const std::function<void(int)>& worker);

}  // namespace BackfillRun

}  // namespace velk
