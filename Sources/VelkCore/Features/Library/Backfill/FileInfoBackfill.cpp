/*
 * Reads places and tags for batches of jobs and stores them through the store's file-meta area.
 * BackfillRun::run drives the pass through three callbacks, the last of which calls readBatch and
 * saves what it returns. In readBatch the calling thread resolves folder descriptors, workers pull
 * jobs from a shared queue, and jobs the WAV reader gives no result for go to a second round with
 * the general readers. Workers share only the queue and the cancel check, and write results to a
 * slot of their own, so the slots may be merged only once onWorkers has returned.
 */
#include "VelkCore/Features/Library/Backfill/FileInfoBackfill.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Library/Metadata/LocationReader.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/LockedBoxes.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

namespace {

using Item = LibraryFileMeta::FileInfoItem;

struct BackfillResolvedJob {
    IndexJob job;
    // Borrowed from the folder cache, so it may be used only until the cache's closeAll.
    int dirFD;  // -1: open by the full path
    std::string fileName;
    std::string fullPath;
};

// One worker's output: what it read and the jobs it left for the general
// readers. Each worker writes only its own slot.
struct Partition {
    std::vector<Item> items;
    std::vector<IndexJob> fallbacks;
};

// Drops one trailing slash, so "/a/b/" becomes "/a/b"; the size test keeps the root "/" from
// turning into an empty path.
std::string fullPathOf(const IndexJob& job) {
    std::string path = job.url.native();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Empties the slots by moving their elements out in slot order. `expected` only sizes the
// reservation; a wrong value costs a reallocation or some memory, not correctness.
template <typename T>
std::vector<T> concatenated(std::vector<std::vector<T>>& slots, std::size_t expected) {
    std::vector<T> out;
    out.reserve(expected);
    for (auto& slot : slots) std::move(slot.begin(), slot.end(), std::back_inserter(out));
    return out;
}

}  // namespace

FileInfoBackfill::Readers FileInfoBackfill::Readers::general() {
    return {[](const std::filesystem::path& url) { return LocationReader::read(url); },
            [](const std::filesystem::path& url) { return FileMetadataReader::read(url); }};
}

int FileInfoBackfill::workerCount() { return std::max(BoundedConcurrency::activeProcessorCount(), 2); }

FileInfoBackfill::FileInfoBackfill(LibraryStore& store, std::int64_t batchSize, Readers readers)
    : store_(store), batchSize_(batchSize), readers_(std::move(readers)) {}

IndexRunResult FileInfoBackfill::run(const BackfillRun::ProgressHandler& onProgress,
                                     const std::function<bool()>& isCanceled) {
    const int workers = workerCount();
    BackfillRun::Steps steps;
    steps.backlog = [this] { return store_.fileMeta().locationBacklog(); };
    steps.jobs = [this](std::int64_t limit, std::int64_t afterID) { return store_.fileMeta().locationJobs(limit, afterID); };
    // The captures by reference stay valid because the steps are used within this call. A canceled
    // batch still saves the items it finished, and the returned count is of those items, not of
    // the jobs handed in.
    steps.readAndSave = [&](const std::vector<IndexJob>& jobs) {
        const auto items = readBatch(jobs, workers, isCanceled);
        store_.fileMeta().saveFileInfo(items);
        return static_cast<std::int64_t>(items.size());
    };
    return BackfillRun::run(steps, batchSize_, onProgress, isCanceled);
}

std::vector<Item> FileInfoBackfill::readBatch(const std::vector<IndexJob>& jobs, int workers,
                                              const std::function<bool()>& isCanceled) const {
    // An empty handler means the run cannot be canceled; calling an empty std::function would
    // throw.
    const auto canceled = [&] { return isCanceled && isCanceled(); };

    // WAV files: folders resolved one after another (the cache takes no
    // lock), then read in parallel; the descriptors close with the batch.
    DirectoryFDCache folders;
    std::vector<BackfillResolvedJob> resolved;
    resolved.reserve(jobs.size());
    for (const IndexJob& job : jobs) {
        std::string fullPath = fullPathOf(job);
        auto [dirFD, name] = folders.resolve(fullPath);
        resolved.push_back({job, dirFD, std::move(name), std::move(fullPath)});
    }
    // No more workers than jobs: 3 jobs with 8 workers give a width of 3. A negative count is
    // raised to 0 before the cast, which would otherwise turn it into a huge unsigned number.
    const int width = static_cast<int>(std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(std::max(workers, 0))));
    LockedQueue<BackfillResolvedJob> queue(std::move(resolved));
    UnsafeChunkBox<Partition> partition(static_cast<std::size_t>(std::max(width, 0)));
    BackfillRun::onWorkers(width, [&](int w) {
        Partition& slot = partition[static_cast<std::size_t>(w)];
        if (canceled()) return;
        while (const auto next = queue.next()) {
            if (auto info = FileMetadataReader::readWavFileInfoSync(next->dirFD, next->fileName, next->fullPath)) {
                slot.items.push_back({next->job.id, info->location, std::move(info->metadata)});
            } else {
                // An empty result sends the job to the second round whatever the reason, so the
                // file's name plays no part in the choice here.
                slot.fallbacks.push_back(next->job);
            }
            // Checked only after the result is stored, so a job taken from the queue always ends
            // up in one of the two lists.
            if (canceled()) break;
        }
    });
    // Must come after the workers are done: they open files relative to these descriptors, and a
    // closed number could already stand for something else.
    folders.closeAll();
    std::vector<std::vector<Item>> itemSlots;
    std::vector<std::vector<IndexJob>> fallbackSlots;
    // Slots are merged by worker, so the items do not keep the order of `jobs`; each one carries
    // its job's id instead.
    for (Partition& slot : partition.storage()) {
        itemSlots.push_back(std::move(slot.items));
        fallbackSlots.push_back(std::move(slot.fallbacks));
    }
    std::vector<Item> items = concatenated(itemSlots, jobs.size());
    const std::vector<IndexJob> fallbacks = concatenated(fallbackSlots, jobs.size());
    // Canceling here leaves the fallback jobs without an item, so nothing is saved for them in
    // this batch.
    if (fallbacks.empty() || canceled()) return items;

    // Every other file through the general readers.
    const int generalWidth =
        static_cast<int>(std::min<std::size_t>(fallbacks.size(), static_cast<std::size_t>(std::max(workers, 0))));
    LockedQueue<IndexJob> generalQueue(fallbacks);
    UnsafeChunkBox<std::vector<Item>> generalSlots(static_cast<std::size_t>(std::max(generalWidth, 0)));
    BackfillRun::onWorkers(generalWidth, [&](int w) {
        auto& slot = generalSlots[static_cast<std::size_t>(w)];
        if (canceled()) return;
        while (const auto job = generalQueue.next()) {
            const std::filesystem::path path(fullPathOf(*job));
            auto place = readers_.place(path);
            // An item is added even when no place was found, which is how such a file gets saved
            // as read.
            slot.push_back({job->id, place, readers_.tags(path)});
            if (canceled()) break;
        }
    });
    for (auto& item : concatenated(generalSlots.storage(), fallbacks.size())) items.push_back(std::move(item));
    return items;
}

}  // namespace velk
