#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Capability.hpp"
#include "VelkCore/Features/Audio/ML/EmbedderFactory.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// An offer of the model packs a feature needs, shown as a sheet until it is
// answered; identified by `id`. The model-pack coordination adds the feature
// and what runs once the packs are in.
struct ModelPrompt {
    std::string id;
    bool operator==(const ModelPrompt&) const = default;
};

// The listening models as the application knows them: the embedding mode
// in use, what each feature can do, and the models skipped after a crash.
// The model-pack coordination fills it; main thread only.
class ModelState {
public:
    // No mode until the library opens; an embedding mode has no equality, so
    // every assignment notifies.
    const std::optional<EmbeddingMode>& embeddingMode() const { return embeddingMode_.get(); }
    void setEmbeddingMode(std::optional<EmbeddingMode> mode) { embeddingMode_.set(std::move(mode)); }
    const ModelCapabilities& capabilities() const { return capabilities_.get(); }
    void setCapabilities(ModelCapabilities capabilities) { capabilities_.set(std::move(capabilities)); }
    const std::vector<std::string>& skipped() const { return skipped_.get(); }
    void setSkipped(std::vector<std::string> names) { skipped_.set(std::move(names)); }

    // The model-pack offer on show; none: no sheet.
    const std::optional<ModelPrompt>& prompt() const { return prompt_.get(); }
    void setPrompt(std::optional<ModelPrompt> prompt) { prompt_.set(std::move(prompt)); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"embeddingMode", &embeddingMode_}, {"capabilities", &capabilities_}, {"skipped", &skipped_},
                {"prompt", &prompt_}};
    }

private:
    Observed<std::optional<EmbeddingMode>, Notify::always> embeddingMode_;
    Observed<ModelCapabilities> capabilities_{ModelCapabilities::unresolved()};
    Observed<std::vector<std::string>> skipped_;
    Observed<std::optional<ModelPrompt>> prompt_;
};

}  // namespace velk
