#include "VelkStudio/Coordination/Folders/FolderWatching.hpp"

#include <condition_variable>
#include <mutex>

#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Folders/LibraryFlowHost.hpp"

namespace velk {

// Reads one watcher's batches on a thread of its own: waiting for the next
// batch blocks, and the shared worker pool must never be held by a wait that
// lasts as long as the application runs. It takes the next batch only once
// the main queue has handled the last one, so batches that come while the
// main thread is busy collapse in the stream's one slot into the newest.
struct FolderWatching::Consumer {
    std::mutex lock;
    std::condition_variable handled;
    bool waiting = false;  // a batch is posted and not yet handled
    bool stopping = false;
    std::thread thread;

    void markHandled() {
        {
            std::lock_guard guard(lock);
            waiting = false;
        }
        handled.notify_all();
    }
    // False when stopping.
    bool waitUntilHandled() {
        std::unique_lock guard(lock);
        handled.wait(guard, [&] { return !waiting || stopping; });
        return !stopping;
    }
    ~Consumer() {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        handled.notify_all();
        if (thread.joinable()) thread.join();
    }
};

FolderWatching::FolderWatching(LibraryFlowHost& host, MakeWatcher make)
    : host_(host), make_(std::move(make)), generation_(std::make_shared<int>(0)) {
    if (!make_) {
        make_ = [](std::vector<std::string> paths, double latency) {
            return std::make_unique<FolderWatcher>(std::move(paths), latency);
        };
    }
}

FolderWatching::~FolderWatching() { stop(); }

bool FolderWatching::isWatching() const { return host_.services().folderWatcher != nullptr; }

void FolderWatching::stop() {
    auto& services = host_.services();
    // Stopping ends the stream, which ends the consumer; only then may the
    // watcher it reads from go.
    if (services.folderWatcher) services.folderWatcher->stop();
    consumer_.reset();
    services.folderWatcher.reset();
    if (services.watcherTask) {
        services.watcherTask->cancel();
        services.watcherTask.reset();
    }
    generation_ = std::make_shared<int>(*generation_ + 1);
}

void FolderWatching::restart() {
    stop();
    const auto& roots = host_.roots();
    if (roots.empty()) return;
    std::vector<std::string> paths;
    paths.reserve(roots.size());
    for (const auto& root : roots) paths.push_back(root.path);

    auto watcher = make_(std::move(paths), latency);
    if (!watcher->start()) {
        failed();
        return;
    }
    FolderWatcher* reading = watcher.get();
    host_.services().folderWatcher = std::move(watcher);

    std::weak_ptr<int> generation = generation_;
    MainQueue& queue = host_.queue();
    consumer_ = std::make_unique<Consumer>();
    Consumer* consumer = consumer_.get();
    consumer_->thread = std::thread([this, consumer, reading, changes = reading->changes(), generation, &queue] {
        // The paths of a batch are not looked at: any relevant change rescans every root.
        while (changes->next()) {
            {
                std::lock_guard guard(consumer->lock);
                consumer->waiting = true;
            }
            queue.post([this, consumer, generation] {
                if (generation.expired()) return;
                consumer->markHandled();
                host_.startIndexing(IndexingSchedule::Scan::all());
            });
            if (!consumer->waitUntilHandled()) return;
        }
        // The stream also ends when the system's watch limit is reached
        // after start: that counts as a failed start.
        if (!reading->watchingIsOff()) return;
        queue.post([this, generation] {
            if (generation.expired()) return;
            stop();
            failed();
        });
    });
}

void FolderWatching::failed() {
    host_.setStatusMessage(offMessage);
    observeActivationForRetry();
}

void FolderWatching::observeActivationForRetry() {
    auto& services = host_.services();
    if (services.watcherRetryObserver) return;
    std::weak_ptr<void> lifetime = host_.lifetime();
    std::weak_ptr<bool> alive = alive_;
    MainQueue& queue = host_.queue();
    services.watcherRetryObserver = host_.platform().didBecomeActive.connect([this, lifetime, alive, &queue] {
        queue.post([this, lifetime, alive] {
            if (lifetime.expired() || alive.expired()) return;
            if (!host_.services().folderWatcher && !host_.roots().empty()) restart();
        });
    });
}

}  // namespace velk
