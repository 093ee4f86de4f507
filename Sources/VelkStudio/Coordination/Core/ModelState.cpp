/*
 * Answers questions about the model packs by combining three sources: the embedding mode in use,
 * the store on disk and the downloaded list. The store is opened anew for each question, and one
 * that fails to open reads as having no packs. Since the store itself is not observed, stateOf and
 * updateAvailable read the download revision first, which makes observing readers ask again after
 * an install or removal.
 */
#include "VelkStudio/Coordination/Core/ModelState.hpp"

#include <algorithm>
#include <limits>

#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

constexpr std::string_view earlierResultsNote =
    "Listening model not found; keeping existing analysis. New samples will be analyzed once the model is available.";

}  // namespace

std::string ModelState::title() const {
    const auto& mode = embeddingMode_.get();
    return mode ? mode->title() : std::string();
}

std::string ModelState::note() const {
    const auto& mode = embeddingMode_.get();
    if (!mode) return {};
    // Earlier results get a fixed sentence, while the built-in features bring their own note;
    // other modes have nothing to explain.
    if (std::holds_alternative<EmbeddingMode::EarlierResults>(mode->value())) return std::string(earlierResultsNote);
    if (const auto* builtIn = std::get_if<EmbeddingMode::BuiltIn>(&mode->value())) return builtIn->note;
    return {};
}

bool ModelState::usesFallback() const {
    const auto& mode = embeddingMode_.get();
    return mode && mode->usesFallback();
}

std::optional<std::string> ModelState::loadProblem(const ModelPack& pack) const {
    const auto& mode = embeddingMode_.get();
    if (!mode) return std::nullopt;
    std::optional<std::string> problem;
    if (const auto* builtIn = std::get_if<EmbeddingMode::BuiltIn>(&mode->value())) problem = builtIn->problem;
    if (const auto* earlier = std::get_if<EmbeddingMode::EarlierResults>(&mode->value())) problem = earlier->problem;
    // The problem belongs to the listening model, so a pack without that feature gets none, even
    // while a fallback is in use.
    const bool listens = std::find(pack.features.begin(), pack.features.end(), ModelFeature::listening) !=
                         pack.features.end();
    return listens ? problem : std::nullopt;
}

std::optional<ModelStore> ModelState::modelStore() const {
    try {
        return openStore ? openStore() : ModelStore::standard();
    } catch (const std::exception& error) {
        // A models folder that cannot be made: every pack counts as absent.
        Log::goingPast(Log::models(), "The model store could not be opened", error);
        return std::nullopt;
    }
}

bool ModelState::isAvailable(ModelFeature feature) const {
    // When set, this answer is final and the store is not opened, which also decides the early
    // return in unobtainable.
    if (availability) return availability(feature);
    const auto store = modelStore();
    return store && ModelAvailability{*store}.isAvailable(feature);
}

ModelPackState ModelState::stateOf(const ModelPack& pack) const {
    (void)downloads_->revision();
    const auto store = modelStore();
    if (!store) return ModelPackMissing{};
    return store->state(pack);
}

std::optional<ModelPack> ModelState::unobtainable(ModelFeature feature) const {
    if (isAvailable(feature)) return std::nullopt;
    // Packs are tried in catalog order. If the first is missing but offered and the second is
    // missing and not offered, the second is returned.
    for (const ModelPack& pack : ModelCatalog::packsFor(feature))
        if (!offers(pack) && std::holds_alternative<ModelPackMissing>(stateOf(pack))) return pack;
    return std::nullopt;
}

std::optional<std::int64_t> ModelState::downloadSize(const std::vector<ModelPack>& packs) const {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    std::vector<std::int64_t> sizes;
    for (const auto& pack : packs) {
        const auto manifest = downloads_->manifest();
        if (!manifest) continue;
        if (const auto entry = manifest->entry(pack.id)) sizes.push_back(entry->size);
    }
    // Each pack with an entry adds one size, so three packs with two entries give none rather than
    // a total that is too low. An empty request passes and gives 0, even without a manifest.
    if (sizes.size() < packs.size()) return std::nullopt;
    std::int64_t sum = 0;
    for (const auto size : sizes) {
        // An addition overflows only when both operands have the same sign, so the sign of size
        // tells which limit was crossed. With sum at largest - 5 and a size of 10, the result is
        // largest.
        if (__builtin_add_overflow(sum, size, &sum)) return size < 0 ? smallest : largest;
    }
    return sum;
}

bool ModelState::updateAvailable(const ModelPack& pack) const {
    (void)downloads_->revision();
    const auto store = modelStore();
    if (!store) return false;
    const auto state = store->state(pack);
    const auto* downloaded = std::get_if<ModelPackDownloaded>(&state);
    // Without a recorded version there is nothing to compare, so such a pack never reports an
    // update.
    if (!downloaded || !downloaded->version) return false;
    const auto manifest = downloads_->manifest();
    if (!manifest) return false;
    const auto entry = manifest->entry(pack.id);
    // Versions are tested for difference, not order: a list that goes back to an earlier version
    // also counts as an update.
    return entry && entry->version != *downloaded->version;
}

}  // namespace velk
