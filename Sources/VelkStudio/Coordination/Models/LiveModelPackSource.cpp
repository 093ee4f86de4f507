#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"

namespace velk {

namespace {

class LiveModelPackSource final : public ModelPackSource {
public:
    explicit LiveModelPackSource(LiveModelPackOptions options) : options_(std::move(options)) {}

    ModelManifest fetchManifest(const CancelToken* cancel) override {
        // A build without the release server's keys offers the hub's pinned
        // checkpoints; their list is part of the program, so nothing is fetched.
        if (offersHub()) return HubModelList::manifest(HubModelList::endpoint());
        const std::string url = options_.url.empty() ? ModelHosting::manifestURL() : options_.url;
        return downloader().fetchManifest(url, cancel);
    }
    void install(const ModelPack& pack, const ModelManifest::Entry& entry, const Progress& progress,
                 const CancelToken* cancel) override {
        const std::string endpoint = HubModelList::endpoint();
        if (const HubPack* hub = HubModelList::pack(entry.id); hub && hub->entry(endpoint) == entry) {
            HubPackInstaller{store(), endpoint, nullptr, options_.allowLocal, std::nullopt, {}}.install(
                pack, *hub, progress, cancel);
            return;
        }
        downloader().install(pack, entry, progress, cancel);
    }
    ModelStore store() override { return ModelStore::standard(); }
    // A signed list may name any pack; the hub gives only the checkpoints this
    // build pins, so a pack pinned by a later build becomes downloadable there.
    bool offers(const ModelPack& pack) const override { return !offersHub() || HubModelList::pack(pack.id) != nullptr; }

private:
    bool offersHub() const {
        return options_.url.empty() && options_.keysBase64.empty() && ModelManifestSignature::trustedKeys().empty();
    }

    ModelDownloader downloader() {
        ModelDownloader downloader;
        downloader.store = store();
        downloader.allowLocal = options_.allowLocal;
        if (options_.keysBase64.empty()) {
            downloader.trustedKeys = ModelManifestSignature::trustedKeys();
            downloader.trustedPostQuantumKeys = ModelManifestSignature::trustedPostQuantumKeys();
        } else {
            downloader.trustedKeys = ModelManifestSignature::publicKeys(options_.keysBase64);
        }
        downloader.allowUnsigned = false;
        return downloader;
    }

    LiveModelPackOptions options_;
};

}  // namespace

std::shared_ptr<ModelPackSource> liveModelPackSource(LiveModelPackOptions options) {
    return std::make_shared<LiveModelPackSource>(std::move(options));
}

}  // namespace velk
