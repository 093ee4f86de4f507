#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"
#include "VelkCore/Features/Library/Scanning/FolderWalk.hpp"
#include "VelkCore/Support/Audio/AudioFileSupport.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

// MARK: - Changes

std::optional<FolderWatcher::ChangeBatch> FolderWatcher::Changes::next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return slot_.has_value() || finished_; });
    return std::exchange(slot_, std::nullopt);
}

std::optional<FolderWatcher::ChangeBatch> FolderWatcher::Changes::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return slot_.has_value() || finished_; });
    return std::exchange(slot_, std::nullopt);
}

bool FolderWatcher::Changes::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_ && !slot_;
}

void FolderWatcher::Changes::yield(ChangeBatch batch) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        slot_ = std::move(batch);
    }
    ready_.notify_all();
}

void FolderWatcher::Changes::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    ready_.notify_all();
}

// MARK: - Reader

namespace {

constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                    IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
constexpr std::size_t eventBufferSize = 65536;

// The errors that mean the system's limits are spent, not that one folder
// is unreadable.
bool isLimit(int error) { return error == ENOSPC || error == EMFILE || error == ENFILE || error == ENOMEM; }

std::uint32_t flagsOf(std::uint32_t mask) {
    std::uint32_t flags = (mask & IN_ISDIR) ? FolderWatcher::itemIsDir : FolderWatcher::itemIsFile;
    if (mask & IN_CREATE) flags |= FolderWatcher::itemCreated;
    if (mask & IN_DELETE) flags |= FolderWatcher::itemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= FolderWatcher::itemRenamed;
    if (mask & IN_CLOSE_WRITE) flags |= FolderWatcher::itemModified;
    if (mask & IN_ATTRIB) flags |= FolderWatcher::itemInodeMetaMod;
    return flags;
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

class FolderWatcher::Reader {
public:
    Reader(std::vector<std::string> roots, double latency, const WatchCalls& calls, std::shared_ptr<Changes> changes,
           std::atomic<bool>& off)
        : roots_(std::move(roots)), latency_(std::chrono::duration<double>(std::max(0.0, latency))), calls_(calls),
          changes_(std::move(changes)), off_(off) {}

    ~Reader() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
            thread_.join();
        }
        if (wakeFd_ >= 0) ::close(wakeFd_);
        if (inotifyFd_ >= 0) ::close(inotifyFd_);
    }

    // Adds the watches and starts the thread; false (with everything
    // released by the destructor) when a limit is reached.
    bool start() {
        inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotifyFd_ < 0) return false;
        for (const std::string& root : roots_) {
            if (!watchTree(root, nullptr)) return false;
        }
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) return false;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Watches `folder` and every folder below it that a scan would walk.
    // With `found`, the entries met below it are added as created events,
    // since they may have appeared before their folder's watch did. False
    // when a limit was reached.
    bool watchTree(const std::string& folder, std::vector<std::pair<std::string, std::uint32_t>>* found) {
        bool limited = false;
        FolderWalk::Visitor visitor;
        visitor.folder = [&](const FolderWalk::Folder& each) {
            const int wd = calls_.addWatch(inotifyFd_, each.absPath.c_str(), watchMask);
            if (wd < 0) {
                if (isLimit(errno)) limited = true;
                return !limited;  // a folder gone or unreadable meanwhile is passed over
            }
            watches_[wd] = each.absPath;
            if (found && !each.relPrefix.empty()) found->emplace_back(each.absPath, itemCreated | itemIsDir);
            return true;
        };
        if (found) {
            visitor.entry = [&](const FolderWalk::Folder& each, int, std::string_view name) {
                found->emplace_back(FolderWalk::childPath(each.absPath, name), itemCreated | itemIsFile);
                return true;
            };
        }
        FolderWalk::walk(folder, visitor);
        return !limited;
    }

    void renameWatches(const std::string& from, const std::string& to) {
        for (auto& [wd, path] : watches_) {
            if (isAtOrBelow(path, from)) path = to + path.substr(from.size());
        }
    }

    // A folder moved out of the watched tree keeps no watch, so its later
    // events never arrive under a path it left.
    void dropWatches(const std::string& folder) {
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (isAtOrBelow(it->second, folder)) {
                ::inotify_rm_watch(inotifyFd_, it->first);
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void addEvent(std::string path, std::uint32_t flags) {
        // A file made, written and closed is one event with its flags joined.
        if (!pendingPaths_.empty() && pendingPaths_.back() == path) {
            pendingFlags_.back() |= flags;
            return;
        }
        pendingPaths_.push_back(std::move(path));
        pendingFlags_.push_back(flags);
    }

    // Reads one buffer of events into the pending list, keeping the watches
    // in step with folders made, moved and removed.
    void process(const char* bytes, std::size_t length) {
        std::vector<std::pair<std::uint32_t, std::string>> movedFrom;  // cookie, folder path
        std::size_t at = 0;
        while (at + sizeof(inotify_event) <= length) {
            inotify_event event;
            std::memcpy(&event, bytes + at, sizeof event);
            const char* name = bytes + at + sizeof(inotify_event);
            at += sizeof(inotify_event) + event.len;
            if (at > length) break;
            if (event.mask & IN_Q_OVERFLOW) {
                mustRescan_ = true;
                // Folders made while events were lost have no watch yet.
                for (const std::string& root : roots_) {
                    if (!watchTree(root, nullptr)) limited_ = true;
                }
                continue;
            }
            if (event.mask & IN_IGNORED) {
                watches_.erase(event.wd);
                continue;
            }
            const auto watch = watches_.find(event.wd);
            if (watch == watches_.end()) continue;
            const std::string_view entryName(name, event.len ? ::strnlen(name, event.len) : 0);
            std::string path = entryName.empty() ? watch->second : FolderWalk::childPath(watch->second, entryName);
            const std::uint32_t flags = flagsOf(event.mask);
            addEvent(path, flags);
            if (!(event.mask & IN_ISDIR) || entryName.empty()) continue;
            if (event.mask & IN_MOVED_FROM) {
                movedFrom.emplace_back(event.cookie, path);
            } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                const auto pair = std::find_if(movedFrom.begin(), movedFrom.end(),
                                               [&](const auto& each) { return each.first == event.cookie; });
                const bool walked = FolderScanner::isWalkedFolderName(entryName);
                if ((event.mask & IN_MOVED_TO) && pair != movedFrom.end()) {
                    // Renamed inside the tree; a new name a scan passes over
                    // (hidden, a package) takes its watches away.
                    if (walked) {
                        renameWatches(pair->second, path);
                    } else {
                        dropWatches(pair->second);
                    }
                    movedFrom.erase(pair);
                } else if (walked) {
                    std::vector<std::pair<std::string, std::uint32_t>> found;
                    if (!watchTree(path, &found)) limited_ = true;
                    for (auto& [each, eachFlags] : found) addEvent(std::move(each), eachFlags);
                }
            }
        }
        // A move whose other half did not come with it left the tree (or
        // comes back later, and is then watched afresh as a new folder).
        for (const auto& [cookie, folder] : movedFrom) dropWatches(folder);
    }

    // Hands the pending events on as one batch when they matter.
    void flush() {
        std::vector<std::string> kept;
        std::vector<std::uint32_t> keptFlags;
        for (std::size_t i = 0; i < pendingPaths_.size(); ++i) {
            if (std::find(roots_.begin(), roots_.end(), pendingPaths_[i]) != roots_.end()) continue;
            kept.push_back(std::move(pendingPaths_[i]));
            keptFlags.push_back(pendingFlags_[i]);
        }
        pendingPaths_.clear();
        pendingFlags_.clear();
        bool deliver = isRelevant(kept, keptFlags);
        if (mustRescan_) {
            // Events were lost: the roots themselves are what changed.
            for (const std::string& root : roots_) kept.push_back(root);
            deliver = true;
            mustRescan_ = false;
        }
        if (deliver) changes_->yield(ChangeBatch{std::move(kept)});
    }

    void run() {
        ::pthread_setname_np(::pthread_self(), "velk.watcher");
        // Aligned for the events' 32-bit fields.
        auto buffer = std::make_unique<std::uint32_t[]>(eventBufferSize / sizeof(std::uint32_t));
        std::optional<Clock::time_point> lastFlush;
        for (;;) {
            int timeout = -1;
            const bool hasPending = !pendingPaths_.empty() || mustRescan_;
            if (hasPending && lastFlush) {
                const auto wait = *lastFlush + std::chrono::duration_cast<Clock::duration>(latency_) - Clock::now();
                timeout = static_cast<int>(
                    std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
            } else if (hasPending) {
                timeout = 0;
            }
            pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
                Log::indexing().error("The folder watcher could not read its event list");
                limited_ = true;  // waiting again would fail again
            } else if (fds[1].revents) {
                return;
            } else if (fds[0].revents) {
                const ssize_t length = calls_.read(inotifyFd_, buffer.get(), eventBufferSize);
                if (length > 0) {
                    process(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(length));
                } else if (length < 0 && errno != EAGAIN && errno != EINTR) {
                    Log::indexing().error("The folder watcher could not read its event list");
                    limited_ = true;
                }
            }
            if (limited_) {
                // Folders are no longer all watched (or events no longer
                // arrive): one last batch sends the owner to rescan, then the
                // stream ends.
                mustRescan_ = true;
                flush();
                off_.store(true);
                changes_->finish();
                return;
            }
            const auto now = Clock::now();
            if ((!pendingPaths_.empty() || mustRescan_) &&
                (!lastFlush || now - *lastFlush >= std::chrono::duration_cast<Clock::duration>(latency_))) {
                flush();
                lastFlush = now;
            }
        }
    }

    std::vector<std::string> roots_;
    std::chrono::duration<double> latency_;
    const WatchCalls& calls_;
    std::shared_ptr<Changes> changes_;
    std::atomic<bool>& off_;
    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::unordered_map<int, std::string> watches_;  // descriptor to folder path
    std::vector<std::string> pendingPaths_;
    std::vector<std::uint32_t> pendingFlags_;
    bool mustRescan_ = false;
    bool limited_ = false;
};

// MARK: - FolderWatcher

FolderWatcher::WatchCalls FolderWatcher::WatchCalls::system() {
    return WatchCalls{[](int fd, const char* path, std::uint32_t mask) { return ::inotify_add_watch(fd, path, mask); },
                      [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }};
}

FolderWatcher::FolderWatcher(std::vector<std::string> paths, double latency)
    : FolderWatcher(std::move(paths), latency, WatchCalls::system()) {}

FolderWatcher::FolderWatcher(std::vector<std::string> paths, double latency, WatchCalls calls)
    : changes_(std::make_shared<Changes>()), paths_(std::move(paths)), latency_(latency), calls_(std::move(calls)) {}

FolderWatcher::~FolderWatcher() { stop(); }

bool FolderWatcher::start() {
    if (reader_ || stopped_ || paths_.empty()) return false;
    // Events name the resolved folders, so a root given through a link
    // still recognises its own events.
    std::vector<std::string> roots;
    for (const std::string& path : paths_) {
        std::string root = filesystemPath(path);
        if (char* real = ::realpath(root.c_str(), nullptr)) {
            root = real;
            std::free(real);
        }
        roots.push_back(std::move(root));
    }
    auto reader = std::make_unique<Reader>(std::move(roots), latency_, calls_, changes_, off_);
    if (!reader->start()) return false;
    reader_ = std::move(reader);
    return true;
}

void FolderWatcher::stop() {
    changes_->finish();
    reader_.reset();
    stopped_ = true;
}

bool FolderWatcher::isRelevant(const std::vector<std::string>& paths, const std::vector<std::uint32_t>& flags) {
    const std::size_t count = std::min(paths.size(), flags.size());
    for (std::size_t i = 0; i < count; ++i) {
        const bool folderChanged = (flags[i] & itemIsDir) && (flags[i] & (itemCreated | itemRemoved | itemRenamed));
        if (folderChanged || AudioFileSupport::isSupported(paths[i])) return true;
    }
    return false;
}

}  // namespace velk
