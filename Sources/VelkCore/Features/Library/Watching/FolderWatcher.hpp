#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// Tells its owner that something that can matter to the library changed
// below the added folders, in coalesced batches, so that the folders can be
// rescanned without being asked. It never scans and never opens a file.
//
// One inotify instance with a watch per folder a scan would walk; a reader
// thread ("velk.watcher") turns the kernel's events into the flag words below,
// keeps the relevant ones and hands batches to a stream that holds only the
// newest. start() and stop() belong to the owner's thread.
class FolderWatcher {
public:
    struct ChangeBatch {
        std::vector<std::string> paths;  // absolute, in the order the events came
        bool operator==(const ChangeBatch&) const = default;
    };

    // The batches for the owner: one slot, the newest batch wins. Shared, so
    // a reader blocked in next() outlives a watcher destroyed meanwhile.
    class Changes {
    public:
        // Blocks until a batch is waiting (and takes it) or the stream has
        // ended (nothing). A batch yielded before the end is still given.
        std::optional<ChangeBatch> next();
        // The same, giving up after `timeout`; nothing on time-out or end.
        std::optional<ChangeBatch> next(std::chrono::milliseconds timeout);
        // True once ended with no batch left to take.
        bool isFinished() const;

        // The writing end: replaces a batch not yet taken; ignored once ended.
        void yield(ChangeBatch batch);
        void finish();

    private:
        mutable std::mutex mutex_;
        std::condition_variable ready_;
        std::optional<ChangeBatch> slot_;
        bool finished_ = false;
    };

    // The flag word of one event.
    enum Flag : std::uint32_t {
        mustScanSubDirs = 0x1,  // events were lost: rescan everything
        itemCreated = 0x100,
        itemRemoved = 0x200,
        itemInodeMetaMod = 0x400,  // attributes changed
        itemRenamed = 0x800,
        itemModified = 0x1000,  // written and closed
        itemIsFile = 0x10000,
        itemIsDir = 0x20000,
    };

    // The kernel calls the watcher makes, as glibc offers them; tests put in
    // their own to reach the watch limit or to hold the reader.
    struct WatchCalls {
        std::function<int(int fd, const char* path, std::uint32_t mask)> addWatch;
        std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;

        static WatchCalls system();
    };

    FolderWatcher(std::vector<std::string> paths, double latency);
    FolderWatcher(std::vector<std::string> paths, double latency, WatchCalls calls);
    ~FolderWatcher();  // stops
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches every folder below the paths from now on. False when already
    // started or stopped, when there are no paths, or when the system's
    // limits on watches or open files are reached (everything made is
    // released then).
    bool start();
    // Ends the stream, then stops watching. A stopped watcher stays stopped.
    void stop();

    std::shared_ptr<Changes> changes() const { return changes_; }

    // True once the watch limit was reached after start(): the watcher then
    // gave a last batch and ended its stream. The owner treats it like a
    // failed start.
    bool watchingIsOff() const noexcept { return off_.load(); }

    const std::vector<std::string>& paths() const noexcept { return paths_; }
    double latency() const noexcept { return latency_; }

    // True as soon as one event, taken pairwise, is a folder created, removed
    // or renamed, or concerns a path with a supported audio extension
    // whatever its flags.
    static bool isRelevant(const std::vector<std::string>& paths, const std::vector<std::uint32_t>& flags);

private:
    class Reader;

    std::shared_ptr<Changes> changes_;
    std::vector<std::string> paths_;
    double latency_;
    WatchCalls calls_;
    std::unique_ptr<Reader> reader_;
    bool stopped_ = false;
    std::atomic<bool> off_{false};
};

}  // namespace velk
