/*
 * Chooses between the listening model and the built-in features, then decides what that choice
 * means for a library that may already hold vectors. A load error becomes a fallback choice whose
 * optional problem text separates a model that failed from one that is not there.
 * EmbeddingMode::resolve weighs the choice against the stored version and settles on one of three
 * states. The accessors after it read that state by visiting the variant, so a new state needs an
 * answer in each visit.
 */
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

constexpr std::string_view applicationName = "Tessmere";
constexpr std::string_view builtInName = "Built-in sound features";

// The one place that builds a fallback choice. An empty problem means the model is just not
// downloaded, and capability later reports it as missing instead of unavailable.
EmbedderFactory::Choice builtIn(std::string note, std::optional<std::string> problem) {
    return EmbedderFactory::Choice{std::make_shared<const HandcraftedEmbedder>(), true, std::string(builtInName),
                                   std::move(note), std::move(problem)};
}

}  // namespace

// The placeholder until the models are checked: one shared value, built at the first call, with
// the same answer in all five places.
const ModelCapabilities& ModelCapabilities::unresolved() {
    static const ModelCapabilities shared = [] {
        const Capability notChecked = Capability::missing("The models are checked when the app starts.");
        return ModelCapabilities{notChecked, notChecked, notChecked, notChecked, notChecked};
    }();
    return shared;
}

namespace EmbedderFactory {

Choice make() {
    return make([] { return std::shared_ptr<const EmbeddingProvider>(ClapEmbedder::load()); });
}

Choice make(const Loader& clap) {
    try {
        return Choice{clap(), false, "Listening model", "Listening model loaded", std::nullopt};
    } catch (const ModelLoadError& error) {
        return fallback(error);
    }
}

Choice fallback(const ModelLoadError& error) {
    // Not being downloaded is no fault, so nothing is logged and problem stays empty.
    if (error.errorCase() == ModelLoadError::Case::notFound) {
        return builtIn(
            "Using built-in sound features: the listening model is not downloaded. Download it in Settings > "
            "Models for better similarity.",
            std::nullopt);
    }
    Log::models().error("CLAP unavailable, falling back");
    std::string text = problem("listening", error);
    // The same sentence serves as the status note and as the problem.
    return builtIn(text, text);
}

// Builds the sentence from the error's case: skipped after a crash, failed with a known cause, or
// a general one for the rest. All of them end in the same tail.
std::string problem(std::string_view model, const ModelLoadError& error) {
    const std::string word(model);
    const std::string app(applicationName);
    const std::string tail = app +
                             " uses its built-in sound features instead, so similarity is coarser. Your files and "
                             "library are unchanged. Settings > Advanced > Try Models Again tries it again.";
    if (error.errorCase() == ModelLoadError::Case::skippedAfterCrash) {
        return "The " + word + " model is not used: " + app +
               " closed unexpectedly while loading it last time, so it was skipped. " + tail;
    }
    // The log gets the whole error, while the user's sentence below takes just the first line of
    // its cause.
    Log::models().error("The " + word + " model could not be loaded: " + error.what());
    if (error.errorCase() == ModelLoadError::Case::failed) {
        // The cause, first line only, names the damaged file.
        std::string cause = error.value().substr(0, error.value().find('\n'));
        while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) cause.pop_back();
        // Trailing dots and spaces are gone by now, so the full stop added here is not doubled:
        // "bad header. " followed by more lines becomes "bad header". A cause with nothing left
        // falls through to the general sentence.
        if (!cause.empty()) return "The " + word + " model could not be loaded: " + cause + ". " + tail;
    }
    return "The " + word + " model is not used: it could not be loaded. " + tail;
}

}  // namespace EmbedderFactory

EmbeddingMode EmbeddingMode::resolve(const EmbedderFactory::Choice& choice,
                                     const std::optional<std::string>& storedVersion, std::int64_t embedded) {
    // A loaded model wins whatever the library stores; versions are not compared here.
    if (!choice.isFallback) return EmbeddingMode(Current{choice.provider, choice.name});
    // Vectors of another version are kept rather than replaced by coarser ones. With 500 samples
    // stored under a version other than the built-in one the result is EarlierResults; with 0
    // samples, or the built-in version itself, it is BuiltIn.
    if (storedVersion && embedded > 0 && *storedVersion != choice.provider->version())
        return EmbeddingMode(EarlierResults{*storedVersion, choice.problem});
    return EmbeddingMode(BuiltIn{choice.provider, choice.note, choice.problem});
}

// Null for EarlierResults, as nothing here can make vectors that match the stored ones; callers
// must check before embedding.
std::shared_ptr<const EmbeddingProvider> EmbeddingMode::provider() const {
    return std::visit(Overloaded{[](const Current& c) { return c.provider; },
                                 [](const EarlierResults&) { return std::shared_ptr<const EmbeddingProvider>(); },
                                 [](const BuiltIn& b) { return b.provider; }},
                      value_);
}

// For EarlierResults this is the stored version, so the mode still names the vectors the library
// holds.
std::string EmbeddingMode::version() const {
    return std::visit(Overloaded{[](const Current& c) { return c.provider->version(); },
                                 [](const EarlierResults& e) { return e.version; },
                                 [](const BuiltIn& b) { return b.provider->version(); }},
                      value_);
}

std::string EmbeddingMode::title() const {
    return std::visit(Overloaded{[](const Current& c) { return c.title; },
                                 [](const EarlierResults&) { return std::string("Previous analysis (no model loaded)"); },
                                 [](const BuiltIn&) { return std::string(builtInName); }},
                      value_);
}

std::string EmbeddingMode::note() const {
    return std::visit(Overloaded{[](const Current&) { return std::string(); },
                                 [](const EarlierResults&) {
                                     return std::string(
                                         "Listening model not found; keeping existing analysis. New samples will be "
                                         "analyzed once the model is available.");
                                 },
                                 [](const BuiltIn& b) { return b.note; }},
                      value_);
}

// True for EarlierResults as well, although no built-in embedder runs in that state.
bool EmbeddingMode::usesFallback() const { return !std::holds_alternative<Current>(value_); }

// False only for EarlierResults, which has no provider to embed with.
bool EmbeddingMode::queuesForReindexing() const { return !std::holds_alternative<EarlierResults>(value_); }

Capability EmbeddingMode::capability() const {
    return std::visit(
        Overloaded{[](const Current& c) { return Capability::ready(ModelProvider{c.provider->version(), c.title}); },
                   // A model that is there but failed to load says so and why,
                   // never that it is not downloaded.
                   [](const EarlierResults& e) {
                       if (e.problem) return Capability::unavailable(*e.problem);
                       return Capability::missing("The model that analyzed this library (" + e.version +
                                                  ") is not on this computer.");
                   },
                   [](const BuiltIn& b) {
                       if (b.problem) return Capability::unavailable(*b.problem);
                       return Capability::missing(
                           "The listening model is not downloaded, so the built-in sound features stand in.");
                   }},
        value_);
}

}  // namespace velk
