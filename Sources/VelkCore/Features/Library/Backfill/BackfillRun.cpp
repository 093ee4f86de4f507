/*
 * Works through a backlog page by page on the caller's thread, and offers a helper that spreads
 * worker calls over a TBB arena. The loop leaves the work to the steps it is given and keeps only
 * the cursor, the count and the progress. It ends at an empty page, a failed save, a short page or
 * a cancellation.
 */
#include "VelkCore/Features/Library/Backfill/BackfillRun.hpp"

#include <exception>
#include <optional>
#include <string>

#include "VelkCore/Support/Concurrency/ProgressCoalescer.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace velk {

IndexRunResult BackfillRun::run(const Steps& steps, std::int64_t batchSize, const ProgressHandler& onProgress,
                                const std::function<bool()>& isCanceled) {
    const auto canceled = [&] { return isCanceled && isCanceled(); };
    const auto report = [&](std::int64_t done, std::int64_t total) {
        if (onProgress) onProgress(done, total);
    };
    const std::int64_t total = steps.backlog();
    ProgressCoalescer coalescer{ProgressCoalescer::minimumInterval};
    report(0, total);

    const bool canceledAtStart = canceled();
    std::vector<IndexJob> jobs;
    if (!canceledAtStart) jobs = steps.jobs(batchSize, 0);
    if (canceledAtStart || jobs.empty()) {
        report(0, total);
        // An empty first page means there was nothing to do, which counts as completed unless the
        // run was cancelled.
        return {0, 0, !canceledAtStart && !canceled(), std::nullopt};
    }

    std::int64_t done = 0;
    std::optional<std::string> saveError;
    bool finished = false;
    while (true) {
        // Jobs come in id order, so the last id is the highest: after a page ending at id 812 the
        // next one starts above 812, whatever was saved.
        const std::int64_t cursor = jobs.back().id;
        std::int64_t saved = 0;
        try {
            saved = steps.readAndSave(jobs);
        } catch (const std::exception& error) {
            // The pages saved earlier stay in the count; the run ends with the error and is not
            // completed.
            saveError = error.what();
            break;
        }
        done += saved;
        if (coalescer.shouldPublish(ProgressCoalescer::now(), done, total, false)) report(done, total);
        if (saved < static_cast<std::int64_t>(jobs.size()) || canceled()) break;
        jobs = steps.jobs(batchSize, cursor);
        if (jobs.empty()) {
            finished = true;
            break;
        }
    }
    const bool canceledAtEnd = canceled();
    report(done, total);
    return {done, 0, finished && !canceledAtEnd, saveError};
}

void BackfillRun::onWorkers(int width, const std::function<void(int)>& worker) {
    if (width < 1) return;
    tbb::task_arena arena(width);
    arena.execute([&] {
        // A grain of 1 with the simple partitioner splits the range down to single indices, so no
        // task holds two workers.
        tbb::parallel_for(
            tbb::blocked_range<int>(0, width, 1),
            HandOff::spread([&](const tbb::blocked_range<int>& range) {
                for (int w = range.begin(); w != range.end(); ++w) worker(w);
            }),
            tbb::simple_partitioner());
    });
}

}  // namespace velk
