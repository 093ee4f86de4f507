#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/ModelDownloader.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"

namespace velk {

namespace {

class LiveModelPackSource final : public ModelPackSource {
public:
    explicit LiveModelPackSource(LiveModelPackOptions options) : options_(std::move(options)) {}

    ModelManifest fetchManifest(const CancelToken* cancel) override {
        const std::string url = options_.url.empty() ? ModelHosting::manifestURL() : options_.url;
        return downloader().fetchManifest(url, cancel);
    }
    void install(const ModelPack& pack, const ModelManifest::Entry& entry, const Progress& progress,
                 const CancelToken* cancel) override {
        downloader().install(pack, entry, progress, cancel);
    }
    ModelStore store() override { return ModelStore::standard(); }

private:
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
