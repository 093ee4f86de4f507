// The live download and installation of an update: the release downloader,
// the standard model store and the release installer.
#include <utility>

#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Updates/ReleaseDownloader.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"

namespace velk {

namespace {

// Supplies the two workers an update needs: one fetches the release archive into a given folder,
// the other keeps the shipped model packs and installs the archive. The classes are private to
// this file; callers get them as shared pointers to their interfaces from the three functions at
// the end. The archive path returned by a download is what the installer later takes, together
// with the release's version.
class LiveUpdateDownloader final : public UpdateDownloader {
public:
    LiveUpdateDownloader(std::shared_ptr<HTTPTransport> transport, bool allowLocal)
        : transport_(std::move(transport)), allowLocal_(allowLocal) {}

    std::filesystem::path download(const ReleaseUpdate& update, const std::filesystem::path& folder,
                                   const Progress& progress, const CancelToken* cancel) override {
        // Each call sets up its own downloader, which borrows the transport as a raw pointer. The
        // shared pointer in this object keeps the transport alive while the call runs.
        ReleaseDownloader downloader;
        downloader.transport = transport_.get();
        downloader.allowLocal = allowLocal_;
        return downloader.download(update, folder, progress, cancel);
    }

private:
    std::shared_ptr<HTTPTransport> transport_;
    bool allowLocal_;
};

// Makes no transfer at all: it throws the error of a failed download, so the caller goes through
// its ordinary failure path and needs no special case for being offline.
class OfflineUpdateDownloader final : public UpdateDownloader {
public:
    std::filesystem::path download(const ReleaseUpdate&, const std::filesystem::path&, const Progress&,
                                   const CancelToken*) override {
        throw ReleaseInstallError(ReleaseInstallError::Case::downloadFailed);
    }
};

class LiveUpdateInstaller final : public UpdateInstaller {
public:
    explicit LiveUpdateInstaller(LiveUpdateInstallOptions options) : options_(std::move(options)) {
        // Without keys in the options the installer stays as it was constructed, with the keys it
        // has by default.
        if (options_.keysBase64.empty()) return;
        const auto keys = ModelManifestSignature::publicKeys(options_.keysBase64);
        // Keys given but none readable: refuse every folder rather than
        // fall back to the build's own.
        installer_.key = keys.empty() ? std::nullopt : std::optional(keys.front());
        // Keys from the options replace both kinds of default key. Only the first readable one is
        // used: of three readable keys, the second and third have no effect.
        installer_.postQuantumKeys.clear();
    }

    // The copies are small and never left half made: they are not cut short.
    std::optional<BundledPacksResult> keepBundledPacks(const CancelToken*) override {
        // Only a store folder that cannot be opened is passed over, with none as the result, so
        // the update can still go on. Other exceptions reach the caller.
        try {
            return ModelStore::standard().keepBundledPacks(ModelStore::bundledVersions());
        } catch (const FolderError& error) {
            Log::goingPast(Log::updates(), "The model store could not be opened; no shipped pack is kept", error);
            return std::nullopt;
        }
    }

    ReleaseInstallOutcome install(const std::filesystem::path& archive, const ReleaseVersion& version) override {
        // A folder given in the options decides both places: with /opt/apps/demo, the running app
        // is /opt/apps/demo and the new one is installed under /opt/apps. Otherwise the
        // installer's own lookups decide both.
        const auto running = options_.appFolder ? options_.appFolder : ReleaseInstaller::runningAppFolder();
        const auto applications =
                options_.appFolder ? options_.appFolder->parent_path() : ReleaseInstaller::applicationsDirectory();
        return installer_.install(archive, version, applications, running, ProductIdentity::installable());
    }

private:
    LiveUpdateInstallOptions options_;
    ReleaseInstaller installer_;
};

}  // namespace

std::shared_ptr<UpdateDownloader> liveUpdateDownloader(std::shared_ptr<HTTPTransport> transport, bool allowLocal) {
    return std::make_shared<LiveUpdateDownloader>(std::move(transport), allowLocal);
}

std::shared_ptr<UpdateDownloader> offlineUpdateDownloader() { return std::make_shared<OfflineUpdateDownloader>(); }

// The options are moved into the worker, whose constructor reads the keys once; the app folder is
// read again at each install.
std::shared_ptr<UpdateInstaller> liveUpdateInstaller(LiveUpdateInstallOptions options) {
    return std::make_shared<LiveUpdateInstaller>(std::move(options));
}

}  // namespace velk
