/*
 * Chooses what classifies the embeddings of a given model version and names that choice for the
 * stored tags. Both decisions compare the version with the current head's: a match means the
 * trained head, anything else a matrix built from prompts. Prompt embeddings are shared through a
 * process-wide cache whose mutex is held for a whole build.
 */
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "VelkCore/Features/Audio/ML/Categories/CategoryHeadSource.hpp"
#include "VelkCore/Features/Audio/ML/Categories/CategoryPrompts.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"

namespace velk {

namespace {

// Prompt texts to their embeddings, per model version and prompt set.
struct PromptCache {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::vector<float>>> byVersion;
};

PromptCache& promptCache() {
    static PromptCache cache;
    return cache;
}

}  // namespace

std::optional<std::string> LibraryCategorizer::headModelVersion() {
    return CategoryHeadSource::current().modelVersion;
}

std::string LibraryCategorizer::classifierVersion(const std::string& modelVersion) {
    // A head without a model version never equals a string, so an empty optional falls through to
    // the prompts.
    if (const CategoryHeadSource::Head head = CategoryHeadSource::current(); head.modelVersion == modelVersion)
        return head.identity;
    return std::string(CategoryPrompts::version);
}

Categorizer LibraryCategorizer::forModel(const std::string& modelVersion,
                                         const std::optional<std::vector<std::string>>& names,
                                         const OpenTextEncoder& open) {
    if (headModelVersion() == modelVersion) return Categorizer::trained(names);

    std::vector<Categorizer::PromptCategory> chosen;
    const auto& prompts = CategoryPrompts::all();
    if (!names) {
        chosen = prompts;
    } else {
        // The outer loop runs over the caller's list, which gives the classes its order; a name
        // with no entry adds nothing.
        for (const std::string& name : *names)
            for (const auto& entry : prompts)
                if (entry.first == name) chosen.push_back(entry);
    }

    PromptCache& cache = promptCache();
    // Held while the encoder loads and embeds too, so a second build for the same version waits
    // and then finds the embeddings ready.
    const std::lock_guard lock(cache.mutex);
    std::string key = modelVersion;
    key += "\n";
    key += CategoryPrompts::version;
    // Built on a copy, so a failure midway leaves the cache as it was.
    std::map<std::string, std::vector<float>> known = cache.byVersion[key];
    std::shared_ptr<const TextEmbedding> encoder;
    const Categorizer out([&](const std::string& text) {
        if (const auto found = known.find(text); found != known.end()) return found->second;
        // Opened at the first cache miss and reused for the later ones; when every text is known,
        // no encoder is loaded.
        if (!encoder) {
            if (open)
                encoder = open();
            else
                encoder = ClapTextEncoder::load();
        }
        std::vector<float> vector = encoder->embed(text);
        known.emplace(text, vector);
        return vector;
    }, chosen);
    // Reached only when the constructor did not throw.
    cache.byVersion[key] = std::move(known);
    return out;
}

void LibraryCategorizer::forgetCachedPrompts() {
    PromptCache& cache = promptCache();
    const std::lock_guard lock(cache.mutex);
    cache.byVersion.clear();
}

}  // namespace velk
