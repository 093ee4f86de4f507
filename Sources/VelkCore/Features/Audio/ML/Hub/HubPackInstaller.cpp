// Installing a pack from a pinned hub checkpoint.

#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <system_error>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/HubPackLayout.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Support/Concurrency/CancelWaker.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/FirstNonFolder.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

using Case = ModelInstallError::Case;

// The hosts the hub hands its large files out from.
constexpr std::array<std::string_view, 2> hubFileDomains = {"huggingface.co", "hf.co"};

bool isHubFileHost(std::string_view host) {
    for (const auto domain : hubFileDomains) {
        if (host == domain) return true;
        if (host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

void removeHubItemQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The bytes already downloaded; a file larger than the pinned size is deleted.
std::int64_t hubResumeOffset(const fs::path& partFile, std::int64_t size) {
    const std::int64_t onDisk = VerifiedFileDownloader::resumeOffset(partFile);
    if (onDisk > size) {
        removeHubItemQuietly(partFile);
        return 0;
    }
    return onDisk;
}

// A models folder that cannot be written to, or a file in its place, is
// named in the error.
void createHubFolder(const fs::path& folder, const fs::path& models) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that is there already may still be on a read-only volume.
    const int failed = ec ? ec.value() : (::access(folder.c_str(), W_OK) == 0 ? 0 : errno);
    if (failed == 0) return;
    if (failed == EROFS || failed == EACCES || failed == EPERM) throw ModelInstallError::folderNotWritable(models);
    if (failed == ENOTDIR || failed == EEXIST) throw ModelInstallError::folderNotAFolder(firstNonFolder(folder));
    throw PosixError("mkdir", failed);
}

// Sleeps, woken by a cancel.
void pauseOnClock(std::chrono::milliseconds length, const CancelToken* cancel) {
    if (!cancel) {
        std::this_thread::sleep_for(length);
        return;
    }
    const CancelWaker waker(cancel);
    const auto until = std::chrono::steady_clock::now() + length;
    for (;;) {
        checkCancelled(cancel);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        if (waker.descriptor() < 0) {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(100)));
            continue;
        }
        pollfd wake{waker.descriptor(), POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(left.count()));
    }
}

using FetchFile = std::function<void(const HubFile&, HTTPTransport*, const CancelToken*,
                                     const std::function<void(std::int64_t)>&)>;

// Two runs of the pack's files at once, each in the pack's order. As when
// the files come one after another, the failure of the first file in the
// pack's order that fails is the one thrown, and no file after it is
// fetched: a file's failure stops the other run's file when that comes
// later in the pack, and lets an earlier one finish.
class BesideRuns {
public:
    explicit BesideRuns(const CancelToken* cancel) : cancel_(cancel) {}

    // Fetches the files `order` (indices into the pack's files) with
    // `fetch` in lane 0 or 1; `bytes` is told how many of them are in.
    void run(int lane, const std::vector<std::size_t>& order, const HubPack& hub, HTTPTransport* over,
             const FetchFile& fetch, const std::function<void(std::int64_t)>& bytes) noexcept {
        std::int64_t before = 0;
        for (const std::size_t i : order) {
            // Outlives its place in `current_`, which `failed` clears.
            std::optional<FollowingCancelToken> stop;
            try {
                stop.emplace(cancel_);
                {
                    const std::lock_guard guard(lock_);
                    if (failedAt_ && *failedAt_ < i) return;
                    current_[lane] = {i, &*stop};
                }
                fetch(hub.files[i], over, &*stop, [&](std::int64_t got) { bytes(before + got); });
                {
                    const std::lock_guard guard(lock_);
                    current_[lane] = {};
                }
                before += hub.files[i].size;
                bytes(before);
            } catch (...) {
                failed(lane, i, std::current_exception());
                return;
            }
        }
    }

    // Throws what ended the runs, if anything did.
    void rethrow() const {
        if (cancel_ && cancel_->isCancelled()) throw CancellationError();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    struct Current {
        std::size_t file = 0;
        CancelToken* stop = nullptr;
    };

    void failed(int lane, std::size_t file, std::exception_ptr error) {
        const std::lock_guard guard(lock_);
        current_[lane] = {};
        // Stopped because the other run's earlier file failed: that is
        // what happened.
        if (failedAt_ && *failedAt_ < file) return;
        failedAt_ = file;
        failure_ = std::move(error);
        for (const Current& other : current_)
            if (other.stop && other.file > file) other.stop->cancel();
    }

    const CancelToken* cancel_;
    std::mutex lock_;
    std::optional<std::size_t> failedAt_;
    std::exception_ptr failure_;
    std::array<Current, 2> current_{};
};

// Fetches the files `sliced` (indices into the pack's files) on this thread
// and the files `beside` at once on a thread of their own over `kept`;
// progress goes to `bytes` on this thread, as the pack's bytes in all.
void fetchBeside(const HubPack& hub, const std::vector<std::size_t>& sliced, const std::vector<std::size_t>& beside,
                 HTTPTransport& kept, const CancelToken* cancel, const FetchFile& fetch,
                 const std::function<void(std::int64_t)>& bytes) {
    BesideRuns runs(cancel);
    std::atomic<std::int64_t> besideBytes{0};
    // A connection of the sliced files' own for a server that answers no
    // ranges: the kept one is the other thread's.
    const auto own = kept.keepingConnections();
    std::thread besideThread([&] {
        runs.run(1, beside, hub, &kept, fetch,
                 [&](std::int64_t got) { besideBytes.store(got, std::memory_order_relaxed); });
    });
    std::int64_t slicedBytes = 0;
    runs.run(0, sliced, hub, own.get(), fetch, [&](std::int64_t got) {
        slicedBytes = got;
        bytes(got + besideBytes.load(std::memory_order_relaxed));
    });
    besideThread.join();
    runs.rethrow();
    bytes(slicedBytes + besideBytes.load(std::memory_order_relaxed));
}

std::optional<std::int64_t> hubVolumeFreeSpace(const fs::path& folder) {
    struct statvfs facts{};
    if (::statvfs(folder.c_str(), &facts) != 0) return std::nullopt;
    return static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
}

}  // namespace

std::string HubPackInstaller::partFileName(const HubPack& hub, const HubFile& file) {
    return hub.packID + "-" + file.sha256.substr(0, 12) + ".part";
}

bool HubPackInstaller::allowsRedirect(std::string_view original, std::string_view location) {
    const auto from = WebAddress::parse(original);
    const auto to = WebAddress::parse(location);
    if (!from || !to || to->scheme != "https") return false;
    return to->host() == from->host() || isHubFileHost(to->host());
}

bool HubPackInstaller::isComplete(const ModelPack& pack, const HubPack& hub, const CancelToken* cancel) const {
    const auto layout = HubPackLayout::of(hub);
    if (hub.packID != pack.id || !layout) return false;
    const ModelPackState state = store.state(pack);
    const auto* recorded = std::get_if<ModelPackDownloaded>(&state);
    if (!recorded || recorded->version != hub.revision) return false;
    // The weights are linked into two packages: one inode is read once.
    std::set<std::pair<dev_t, ino_t>> checked;
    for (const auto& placement : layout->placements) {
        const HubFile* file = hub.file(placement.source);
        const fs::path path = store.folder / placement.destination;
        struct stat facts{};
        if (!file || ::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size != file->size)
            return false;
        if (!checked.insert({facts.st_dev, facts.st_ino}).second) continue;
        try {
            if (FileHash::sha256(path, cancel) != UnicodeText::lowercased(file->sha256)) return false;
        } catch (const FileReadError&) {
            return false;
        }
    }
    for (const auto& written : layout->written) {
        // Its size first: the read is no larger than the content expected.
        const fs::path path = store.folder / written.destination;
        struct stat facts{};
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
            facts.st_size != static_cast<off_t>(written.content.size()))
            return false;
        const auto bytes = FileBytes::read(path);
        if (!bytes || *bytes != written.content) return false;
    }
    return true;
}

bool HubPackInstaller::install(const ModelPack& pack, const HubPack& hub, const Progress& progress,
                               const CancelToken* cancel, FileSystemCalls& calls) const {
    const auto layout = HubPackLayout::of(hub);
    if (hub.packID != pack.id || !layout || hub.files.empty()) throw ModelInstallError(Case::notOffered);
    for (const auto& file : hub.files)
        if (!VerifiedFileDownloader::isAllowed(hub.fileURL(endpoint, file.name), allowLocal))
            throw ModelInstallError::endpointRefused(endpoint);
    // Installed again over a complete install: checked, not downloaded (the
    // checkpoint is over 600 MB).
    if (isComplete(pack, hub, cancel)) {
        Log::models().info(pack.id + " " + hub.revision + " is installed and complete; nothing was downloaded");
        return false;
    }

    const fs::path downloads = store.downloadsDirectory();
    createHubFolder(downloads, store.folder);
    auto partFile = [&](const HubFile& file) { return downloads / partFileName(hub, file); };

    // The pack's files are links to the downloads, so the downloads are all
    // the room it needs; a full disk is found before any byte is fetched.
    // Asked again when a write fails: the disk may have filled meanwhile.
    auto checkSpace = [&] {
        std::int64_t missing = 0;
        for (const auto& file : hub.files) missing += file.size - hubResumeOffset(partFile(file), file.size);
        const std::optional<std::int64_t> free =
            freeSpace ? freeSpace(store.folder) : hubVolumeFreeSpace(store.folder);
        if (free && *free < missing + spaceMargin) {
            Log::models().error("There is not enough free space for the model " + pack.id);
            throw ModelInstallError::noSpace(missing + spaceMargin, *free, store.folder);
        }
    };
    checkSpace();

    const std::int64_t total = hub.totalSize();
    auto report = [&](ModelInstallPhase phase, std::int64_t bytes) {
        if (progress) progress(DownloadProgress<ModelInstallPhase>{phase, bytes, total});
    };
    // One connection for all the files: a handshake each would cost more
    // than the small files' transfers.
    auto connection = (transport ? *transport : HTTPTransport::live()).keepingConnections();
    auto downloaderOf = [&](const HubFile& file, HTTPTransport* over) {
        VerifiedFileDownloader downloader{file.size,
                                          file.sha256,
                                          over,
                                          allowLocal,
                                          ModelDownloader::userAgent(),
                                          &HubPackInstaller::allowsRedirect,
                                          VerifiedFileDownloader::defaultIdleTimeout,
                                          false,
                                          connections,
                                          sliceBytes};
        if (const auto timeout = idleTimeout ? idleTimeout : HubModelList::downloadTimeout())
            downloader.idleTimeout = *timeout;
        return downloader;
    };
    // One file over `over`, resumed and asked again as its failures allow;
    // `bytes` is told how many of it are in.
    const FetchFile fetch = [&](const HubFile& file, HTTPTransport* over, const CancelToken* stop,
                                const std::function<void(std::int64_t)>& bytes) {
        const VerifiedFileDownloader downloader = downloaderOf(file, over);
        const fs::path part = partFile(file);
        bool retried416 = false;
        int serverRetries = 0;
        for (int resumes = 0;;) {
            const std::int64_t offset = hubResumeOffset(part, file.size);
            try {
                downloader.download(hub.fileURL(endpoint, file.name), part, offset, bytes, stop);
                return;
            } catch (const DownloadFailure& failure) {
                switch (failure.errorCase()) {
                    case DownloadFailure::Case::serverRefused:
                        if (failure.status() == 416 && !retried416) {
                            retried416 = true;
                            removeHubItemQuietly(part);
                            continue;
                        }
                        if (failure.status() >= 500 && failure.status() < 600 && serverRetries < mostServerRetries) {
                            const auto doubled = firstRetryPause * (1 << serverRetries);
                            const auto asked = failure.retryAfter()
                                                   ? std::chrono::milliseconds(*failure.retryAfter())
                                                   : doubled;
                            ++serverRetries;
                            Log::models().info("The model's server answered " + std::to_string(failure.status()) +
                                               "; asking again for " + file.name);
                            (pause ? pause : pauseOnClock)(std::min(asked, longestRetryPause), stop);
                            continue;
                        }
                        throw ModelInstallError::serverRefused(failure.status());
                    case DownloadFailure::Case::notOffered: throw ModelInstallError(Case::notOffered);
                    case DownloadFailure::Case::offline:
                    case DownloadFailure::Case::badAnswer:
                        // A connection that broke after new bytes resumes from them.
                        if (resumes < mostResumes && VerifiedFileDownloader::resumeOffset(part) > offset) {
                            ++resumes;
                            Log::models().info("A model download broke off; resuming " + file.name);
                            continue;
                        }
                        if (failure.errorCase() == DownloadFailure::Case::badAnswer)
                            throw ModelInstallError::badAnswer(failure.answerFault());
                        throw ModelInstallError(Case::offline);
                    case DownloadFailure::Case::sizeMismatch:
                        removeHubItemQuietly(part);
                        throw ModelInstallError(Case::sizeMismatch);
                    case DownloadFailure::Case::checksumMismatch:
                        removeHubItemQuietly(part);
                        Log::models().error("A model download did not match its checksum");
                        throw ModelInstallError(Case::checksumMismatch);
                    case DownloadFailure::Case::cannotWrite:
                        checkSpace();
                        throw ModelInstallError(Case::installFailed);
                    case DownloadFailure::Case::redirectRefused:
                        Log::models().error("A model download was redirected where it may not go: " + file.name);
                        throw ModelInstallError(Case::redirectRefused);
                    case DownloadFailure::Case::untrustedCertificate:
                        throw ModelInstallError(Case::untrustedCertificate);
                }
                throw;
            }
        }
    };
    // The files that come in slices over connections of their own; the
    // others come over the kept connection beside them, so the waits for
    // their first bytes pass while the slices arrive.
    std::vector<std::size_t> sliced, beside;
    for (std::size_t i = 0; i < hub.files.size(); ++i) {
        const HubFile& file = hub.files[i];
        const bool inSlices = downloaderOf(file, nullptr).comesInSlices(hubResumeOffset(partFile(file), file.size));
        (inSlices ? sliced : beside).push_back(i);
    }
    if (sliced.empty() || beside.empty()) {
        std::int64_t before = 0;
        for (const auto& file : hub.files) {
            fetch(file, connection.get(), cancel,
                  [&](std::int64_t bytes) { report(ModelInstallPhase::downloading, before + bytes); });
            before += file.size;
        }
    } else {
        fetchBeside(hub, sliced, beside, *connection, cancel, fetch,
                    [&](std::int64_t bytes) { report(ModelInstallPhase::downloading, bytes); });
    }
    connection.reset();
    checkCancelled(cancel);
    report(ModelInstallPhase::verifying, total);
    // All the files' write-outs at once: a sync each would commit the file
    // system's journal once a file.
    try {
        std::vector<fs::path> downloaded;
        for (const auto& file : hub.files) downloaded.push_back(partFile(file));
        VerifiedFileDownloader::syncToDisk(downloaded);
    } catch (const DownloadFailure& error) {
        Log::goingPast(Log::models(), "The model's downloaded files could not be synced", error);
        throw ModelInstallError(Case::installFailed);
    }

    const fs::path staging = store.folder / (".installing-" + randomUUIDString());
    calls.step("make staging folder");
    createHubFolder(staging, store.folder);
    struct StagingRemover {
        fs::path folder;
        ~StagingRemover() { removeHubItemQuietly(folder); }
    } remover{staging};
    try {
        layout->layOut(staging, [&](std::string_view name) {
            const HubFile* file = hub.file(name);
            if (!file) throw ModelInstallError(Case::invalidArchive);
            return partFile(*file);
        });
    } catch (const ModelInstallError&) {
        throw;
    } catch (const std::exception& error) {
        // A disk that filled up while copying: nothing was placed.
        Log::goingPast(Log::models(), "The model's files could not be laid out", error);
        checkSpace();
        throw ModelInstallError(Case::installFailed);
    }
    report(ModelInstallPhase::installing, total);
    checkCancelled(cancel);
    calls.step("place");
    ModelDownloader::place(pack, hub.revision, staging, store, calls);
    for (const auto& file : hub.files) removeHubItemQuietly(partFile(file));
    Log::models().info("Installed " + pack.id + " " + hub.revision);
    return true;
}

}  // namespace velk
