#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"

namespace velk {

class HTTPTransport;

// Installs a pack from the files of a pinned hub checkpoint: each file is
// downloaded into a resumable part file and checked against its pinned size
// and SHA-256, the pack is laid out in a staging folder inside the models
// folder and put in place under the install journal.
struct HubPackInstaller {
    using Progress = std::function<void(const DownloadProgress<ModelInstallPhase>&)>;
    using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path& folder)>;
    // Waits before a request is sent again; returns early, throwing
    // CancellationError, once `cancel` is set. The files beside the sliced
    // ones come on a thread of their own: two calls may overlap.
    using Pause = std::function<void(std::chrono::milliseconds, const CancelToken* cancel)>;

    ModelStore store;
    std::string endpoint;                // HubModelList::endpoint() in the program
    HTTPTransport* transport = nullptr;  // nothing: the live transport
    // Admits plain http on loopback addresses; only tests set it, the
    // program never does, so an HF_ENDPOINT of http:// is refused there.
    bool allowLocal = false;
    // Nothing: HubModelList::downloadTimeout(), else the downloader's own.
    std::optional<std::chrono::seconds> idleTimeout;
    // Bytes free where the models folder is; nothing given: statvfs.
    FreeSpace freeSpace;
    // Nothing: waits on the steady clock.
    Pause pause{};
    // A file larger than a slice comes over this many connections at once,
    // a slice each (the weights: a single stream from the hub is the slower
    // part of an install), the other files beside it over one more. Each
    // slice is a request whose first byte the line makes wait: few large
    // slices.
    int connections = defaultConnections;
    std::int64_t sliceBytes = 128LL << 20;

    // Room kept free beyond the pack's own bytes.
    static constexpr std::int64_t spaceMargin = 64LL << 20;
    // Broken connections resumed within one install, each after new bytes.
    static constexpr int mostResumes = 8;
    static constexpr int defaultConnections = 3;
    // A server error (5xx) is asked again this many times, after a pause
    // that doubles from `firstRetryPause`, or what its Retry-After asks for
    // up to `longestRetryPause`.
    static constexpr int mostServerRetries = 3;
    static constexpr std::chrono::milliseconds firstRetryPause{1000};
    static constexpr std::chrono::milliseconds longestRetryPause{60000};

    // Throws ModelInstallError, CancellationError, a folder's PosixError or
    // what ModelDownloader::place throws. `calls.step("make staging folder")`
    // and `calls.step("place")` run before those steps; `calls` also makes
    // the moves of the placement. False when the pack was installed at this
    // revision already with every file of its pinned size and SHA-256:
    // nothing was asked of the server and nothing changed.
    bool install(const ModelPack& pack, const HubPack& hub, const Progress& progress,
                 const CancelToken* cancel = nullptr, FileSystemCalls& calls = FileSystemCalls::live()) const;

    // "<pack id>-<first 12 digits of the file's digest>.part" in "Downloads".
    static std::string partFileName(const HubPack& hub, const HubFile& file);
    // https on the original host, or on the hub's own file hosts.
    static bool allowsRedirect(std::string_view original, std::string_view location);
    // The pack is recorded at the hub pack's revision and each of its files
    // in the models folder is a regular file of its pinned size and SHA-256
    // (the written ones of their content).
    bool isComplete(const ModelPack& pack, const HubPack& hub, const CancelToken* cancel = nullptr) const;
};

}  // namespace velk
