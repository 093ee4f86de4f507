#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

class HTTPTransport;
class ReleaseVersion;
struct ReleaseUpdate;

// How an update's archive arrives. Runs off the main thread.
class UpdateDownloader {
public:
    // A fraction from 0 to 1, from the transfer's thread.
    using Progress = std::function<void(double fraction)>;

    virtual ~UpdateDownloader() = default;
    // The verified archive inside `folder`. Throws as ReleaseDownloader::download.
    virtual std::filesystem::path download(const ReleaseUpdate& update, const std::filesystem::path& folder,
                                           const Progress& progress, const CancelToken* cancel) = 0;
};

// How a downloaded update goes into place. Both steps run off the main thread.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Keeps the model packs shipped with this build for the new one; none
    // when the model store cannot be opened. It may stop early once `cancel`
    // is raised; the installation then ends as cancelled.
    virtual std::optional<BundledPacksResult> keepBundledPacks(const CancelToken* cancel) = 0;
    // Throws as ReleaseInstaller::install. Never cancelled: once the swap
    // may have begun, stopping halfway would help nobody.
    virtual ReleaseInstallOutcome install(const std::filesystem::path& archive, const ReleaseVersion& version) = 0;
};

// The release downloader over `transport` (none: the live one); `allowLocal`
// admits loopback addresses (the developer tool).
std::shared_ptr<UpdateDownloader> liveUpdateDownloader(std::shared_ptr<HTTPTransport> transport = nullptr,
                                                       bool allowLocal = false);

// A downloader that never goes online: every download fails as a failed
// transfer. Models without a window (tools, tests) get it unless given one,
// so nothing of theirs ever fetches a release or replaces an installed app.
std::shared_ptr<UpdateDownloader> offlineUpdateDownloader();

// What the live installer installs over. Left empty: the running program's
// app folder in ~/Applications, the build's keys and the standard model store.
struct LiveUpdateInstallOptions {
    // An app folder to install over in place of the running one (the
    // developer tool installs over a copy, never over itself).
    std::optional<std::filesystem::path> appFolder;
    // Base64 Ed25519 keys in place of the build's own.
    std::vector<std::string> keysBase64;
};
std::shared_ptr<UpdateInstaller> liveUpdateInstaller(LiveUpdateInstallOptions options = {});

}  // namespace velk
