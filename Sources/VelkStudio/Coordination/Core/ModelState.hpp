#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkStudio/Coordination/Core/ModelDownloadState.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The offer of the model packs a feature needs; `then` runs once they are
// installed.
struct ModelPrompt {
    std::string id;  // a fresh UUID per offer
    ModelFeature feature;
    std::function<void()> then;
};

// The listening models as the application knows them: the embedding mode
// in use, what each feature can do, and the models skipped after a crash.
// The model-pack coordination fills it; main thread only.
class ModelState {
public:
    ModelState() : downloads_(std::make_unique<ModelDownloadState>()) {}

    // The download side, kept for the whole run.
    ModelDownloadState& downloads() { return *downloads_; }
    const ModelDownloadState& downloads() const { return *downloads_; }

    // No mode until the library opens; an embedding mode has no equality, so
    // every assignment notifies.
    const std::optional<EmbeddingMode>& embeddingMode() const { return embeddingMode_.get(); }
    void setEmbeddingMode(std::optional<EmbeddingMode> mode) { embeddingMode_.set(std::move(mode)); }
    // The audio embedder of the embedding mode in use; none without one.
    std::shared_ptr<const EmbeddingProvider> embedder() const {
        const auto& mode = embeddingMode_.get();
        return mode ? mode->provider() : nullptr;
    }
    const ModelCapabilities& capabilities() const { return capabilities_.get(); }
    void setCapabilities(ModelCapabilities capabilities) { capabilities_.set(std::move(capabilities)); }
    const std::vector<std::string>& skipped() const { return skipped_.get(); }
    void setSkipped(std::vector<std::string> names) { skipped_.set(std::move(names)); }

    // The embedding mode's title and note; empty without a mode.
    std::string title() const;
    std::string note() const;
    bool usesFallback() const;
    // Why `pack`, while it is on disk, could not be used (a damaged file,
    // named): the built-in features or the library's earlier vectors stand in
    // for a listening model that did not load. None while it loads or when no
    // load of it failed.
    std::optional<std::string> loadProblem(const ModelPack& pack) const;

    // Where a pack is, asked of the store afresh after every install and
    // removal (the revision is read for observation); missing when the
    // models folder cannot be made.
    ModelPackState stateOf(const ModelPack& pack) const;
    // The packs' download size from the list; none while any pack has no
    // entry. The sum saturates.
    std::optional<std::int64_t> downloadSize(const std::vector<ModelPack>& packs) const;
    // A downloaded pack whose recorded version differs from the list's.
    bool updateAvailable(const ModelPack& pack) const;
    // The model store; none when the models folder cannot be made.
    std::optional<ModelStore> modelStore() const;
    // Opens the store in place of the standard one (the model's pack source).
    std::function<ModelStore()> openStore;
    // Whether this build can obtain `pack` at all: `offered` answers when set
    // (the model's pack source), else every pack can.
    bool offers(const ModelPack& pack) const { return !offered || offered(pack); }
    std::function<bool(const ModelPack&)> offered;
    // The feature's first pack that is missing and that this build cannot
    // obtain; none while the feature is available or every missing pack can
    // be downloaded.
    std::optional<ModelPack> unobtainable(ModelFeature feature) const;

    // The model-download offer to show; none hides it.
    const std::optional<ModelPrompt>& prompt() const { return prompt_.get(); }
    void setPrompt(std::optional<ModelPrompt> prompt) { prompt_.set(std::move(prompt)); }
    // Whether every pack the feature needs is installed: `availability`
    // answers when set (tests, tools), else the installed packs.
    bool isAvailable(ModelFeature feature) const;
    std::function<bool(ModelFeature)> availability;

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"embeddingMode", &embeddingMode_},
                {"capabilities", &capabilities_},
                {"skipped", &skipped_},
                {"prompt", &prompt_}};
    }

private:
    std::unique_ptr<ModelDownloadState> downloads_;
    Observed<std::optional<EmbeddingMode>, Notify::always> embeddingMode_;
    Observed<ModelCapabilities> capabilities_{ModelCapabilities::unresolved()};
    Observed<std::vector<std::string>> skipped_;
    Observed<std::optional<ModelPrompt>, Notify::always> prompt_;
};

}  // namespace velk
