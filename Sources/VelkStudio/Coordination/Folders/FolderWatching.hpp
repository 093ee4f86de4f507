#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velk {

class FolderWatcher;
class LibraryFlowHost;

// Keeps the added folders watched: every relevant batch of changes asks
// for one pass over all roots. When watching cannot start, the status line
// says so and each activation of the application tries again.
class FolderWatching {
public:
    static constexpr double latency = 2.0;
    static constexpr const char* offMessage =
        "Watching folders for changes is off. Use Rescan to check for new files.";

    using MakeWatcher = std::function<std::unique_ptr<FolderWatcher>(std::vector<std::string> paths, double latency)>;

    // None: the inotify watcher.
    explicit FolderWatching(LibraryFlowHost& host, MakeWatcher make = nullptr);
    ~FolderWatching();  // stops watching
    FolderWatching(const FolderWatching&) = delete;
    FolderWatching& operator=(const FolderWatching&) = delete;

    // Stops any watcher and starts one over the current roots.
    void restart();
    bool isWatching() const;
    // Stops watching until the next restart.
    void stop();

private:
    struct Consumer;

    void failed();
    void observeActivationForRetry();

    LibraryFlowHost& host_;
    MakeWatcher make_;
    std::unique_ptr<Consumer> consumer_;
    // Batches posted by an older watcher are recognised by this and dropped.
    std::shared_ptr<int> generation_;
    // The retry observer outlives this in the services: it checks this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk
