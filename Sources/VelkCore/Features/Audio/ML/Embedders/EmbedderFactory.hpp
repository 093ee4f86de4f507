#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"

namespace velk {

class ModelLoadError;

// Picks the audio embedder for one indexing run or example search: the
// listening model when it loads, else the built-in features, with the
// sentences that say which and why.
namespace EmbedderFactory {

struct Choice {
    std::shared_ptr<const EmbeddingProvider> provider;
    bool isFallback = false;
    std::string name;                    // of the embedder in use
    std::string note;                    // for the status line
    std::optional<std::string> problem;  // why a model that is there could not be used
};

// Returns the listening model's embedder or throws ModelLoadError.
using Loader = std::function<std::shared_ptr<const EmbeddingProvider>()>;

// With ClapEmbedder::load on the libtorch runtime.
Choice make();
// Calls the loader once; never fails.
Choice make(const Loader& clap);
// The built-in features standing in for a listening model that could not be
// loaded, found at the opening or at its first prediction.
Choice fallback(const ModelLoadError& error);

// The sentence telling the user why the `model` model ("listening") is not used.
std::string problem(std::string_view model, const ModelLoadError& error);

}  // namespace EmbedderFactory

// One embedder choice held against what the library stores already.
class EmbeddingMode {
public:
    // The loaded model.
    struct Current {
        std::shared_ptr<const EmbeddingProvider> provider;
        std::string title;
    };
    // The library keeps the vectors of a model that is not here, or that is
    // there but could not be used (`problem` says why; none when it is not
    // downloaded).
    struct EarlierResults {
        std::string version;
        std::optional<std::string> problem;
    };
    // The built-in features; `problem` as above.
    struct BuiltIn {
        std::shared_ptr<const EmbeddingProvider> provider;
        std::string note;
        std::optional<std::string> problem;
    };

    explicit EmbeddingMode(std::variant<Current, EarlierResults, BuiltIn> value) : value_(std::move(value)) {}

    // `storedVersion` is the library's model version, `embedded` the number of
    // samples carrying vectors of it.
    static EmbeddingMode resolve(const EmbedderFactory::Choice& choice, const std::optional<std::string>& storedVersion,
                                 std::int64_t embedded);

    const std::variant<Current, EarlierResults, BuiltIn>& value() const { return value_; }

    std::shared_ptr<const EmbeddingProvider> provider() const;
    std::string version() const;
    std::string title() const;
    std::string note() const;
    bool usesFallback() const;
    bool queuesForReindexing() const;
    Capability capability() const;

private:
    std::variant<Current, EarlierResults, BuiltIn> value_;
};

}  // namespace velk
