#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"

namespace velk {

// Where the model packs come from: the signed list, the installs and the
// store they go into. The transfers run off the main thread.
class ModelPackSource {
public:
    using Progress = std::function<void(const DownloadProgress<ModelInstallPhase>&)>;

    virtual ~ModelPackSource() = default;

    // The list, its signature verified before it is used. Throws
    // ModelInstallError, ModelManifest::Problem or CancellationError.
    virtual ModelManifest fetchManifest(const CancelToken* cancel) = 0;
    // Downloads, checks and places one pack. Throws as ModelDownloader::install.
    virtual void install(const ModelPack& pack, const ModelManifest::Entry& entry, const Progress& progress,
                         const CancelToken* cancel) = 0;
    // Throws when the models folder cannot be made.
    virtual ModelStore store() = 0;
    // Deletes the pack's files and forgets it. Throws ModelRemovalError
    // when files remain, or what the record's write throws.
    virtual void remove(const ModelPack& pack) { store().remove(pack); }
    // Whether this source could ever give `pack`. One it cannot is never
    // offered for download: the views say how to add it by hand instead.
    virtual bool offers(const ModelPack& pack) const {
        (void)pack;
        return true;
    }
};

// The live source: ModelDownloader over the standard store, the release
// server's list and the build's pinned keys; local addresses and unsigned
// lists refused. A build without keys offers the hub's pinned checkpoints
// (HubModelList) instead, installed by HubPackInstaller. `url`, `keysBase64` and `allowLocal` stand in for the
// server and the keys (the developer tool, tests over the loopback server).
struct LiveModelPackOptions {
    std::string url;                       // empty: the release server's list
    std::vector<std::string> keysBase64;   // empty: the build's pinned keys
    bool allowLocal = false;
};
std::shared_ptr<ModelPackSource> liveModelPackSource(LiveModelPackOptions options = {});

}  // namespace velk
