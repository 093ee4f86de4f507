#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"

namespace velk {

class HTTPTransport;

// Fetches the signed model list and installs packs from it.
class ModelDownloader {
public:
    using Progress = std::function<void(const DownloadProgress<ModelInstallPhase>&)>;

    ModelStore store;
    HTTPTransport* transport = nullptr;  // nothing: the live transport
    bool allowLocal = false;
    std::vector<Ed25519PublicKey> trustedKeys;
    std::vector<PostQuantumPublicKey> trustedPostQuantumKeys;
    bool allowUnsigned = false;

    // Larger lists and signature files are not read.
    static constexpr std::size_t responseLimit = 1 << 20;

    // "Tessmere/" + the build's version.
    static std::string userAgent();

    // The list at `url`, its signature verified before it is decoded.
    // Throws ModelInstallError, ModelManifest::Problem or CancellationError.
    ModelManifest fetchManifest(const std::string& url, const CancelToken* cancel = nullptr) const;

    // Downloads the entry's archive into a resumable part file in
    // "Downloads", checks and unpacks it into a staging folder and puts the
    // pack in place. Throws ModelInstallError, CancellationError, a folder's
    // PosixError, or what place() throws. `calls.step("make staging folder")`
    // runs just before the staging folder is made; `calls` also moves the
    // files in place().
    void install(const ModelPack& pack, const ModelManifest::Entry& entry, const Progress& progress,
                 const CancelToken* cancel = nullptr, FileSystemCalls& calls = FileSystemCalls::live()) const;

    // "<pack id>-<first 12 digits of the digest>.part".
    static std::string partFileName(const ModelManifest::Entry& entry);

    // Moves the pack's files from `staging` (a folder directly inside the
    // models folder) into the models folder, all or nothing, journaled so an
    // interruption is finished or undone at the next start, and records the
    // version. Throws ModelInstallError(invalidArchive) before any change
    // when a file is missing or a link, PosixError when the aside folder
    // cannot be made, ModelInstallError(installFailed) after a rollback.
    static void place(const ModelPack& pack, const std::string& version, const std::filesystem::path& staging,
                      const ModelStore& store, FileSystemCalls& calls = FileSystemCalls::live());
};

}  // namespace velk
