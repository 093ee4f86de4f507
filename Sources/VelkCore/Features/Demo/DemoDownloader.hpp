#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "VelkCore/Features/Demo/DemoDownloadPhase.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"

namespace velk {

class HTTPTransport;

class DemoDownloadError : public Error {
public:
    // badAnswer: the website answered, but cut short (fewer bytes than it
    // announced) or unreadably.
    enum class Case {
        serverRefused,
        offline,
        sizeMismatch,
        checksumMismatch,
        invalidArchive,
        cannotWrite,
        notOffered,
        badAnswer,
    };

    static DemoDownloadError serverRefused(int status);
    explicit DemoDownloadError(Case c);

    Case errorCase() const { return case_; }
    int status() const { return status_; }
    bool operator==(const DemoDownloadError& other) const { return case_ == other.case_ && status_ == other.status_; }

private:
    DemoDownloadError(Case c, int status);
    Case case_;
    int status_ = 0;
};

// One download of the demo archive (or the read of the copy that came with
// the program): fetched with the verified downloader
// (exact size and SHA-256), checked by the release archive check, unpacked
// in process into a private work folder and compared file by file with the
// expected list before anything reaches the user's folders.
struct DemoDownloader {
    using Progress = std::function<void(const DownloadProgress<DemoDownloadPhase>&)>;

    std::string url = archiveURL();
    std::int64_t size = 0;
    std::string sha256;  // empty: the demo is not offered
    HTTPTransport* transport = nullptr;  // nothing: the live transport
    bool allowLocal = false;
    std::optional<std::filesystem::path> workFolder;  // nothing: TempDirectory::root()
    // The archive that came with the program: when set it is read from here
    // in place of `url`, with the same size and digest check, progress and
    // unpacking. A missing file is DemoCopier::Failure::demoMissing.
    std::optional<std::filesystem::path> localArchive;

    // The release server's base / "demo" / "DemoSounds-v1.zip".
    static std::string archiveURL();

    // The "sounds" folder of the unpacked, verified files, inside a work
    // folder "tessmere-demo-<UUID>". Throws DemoDownloadError, or
    // CancellationError once `cancel` is set; on any throw the work folder is
    // gone. Progress may be reported from the downloader's thread.
    std::filesystem::path fetch(const Progress& progress, const CancelToken* cancel = nullptr) const;

    // Deletes the work folder around a folder fetch() returned.
    static void discard(const std::filesystem::path& sounds);
};

}  // namespace velk
