/*
 * Checks which embedding provider is used and what the user is told about it. EmbedderFactory runs
 * a loader and answers with a choice: the loaded model, or the built-in features with a note and,
 * for a real failure, a problem. EmbeddingMode::resolve then weighs that choice against the
 * version stored in the library and the number of samples already embedded, and derives the title,
 * note, reindexing and Capability from it. The texts are compared word for word, so a change of
 * wording has to be made here too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk::test {
namespace {

using ::testing::ElementsAre;

// The common ending for a model that is present but was not used. A model that is not downloaded
// gets a different note, without this text.
const std::string tail =
    "Tessmere uses its built-in sound features instead, so similarity is coarser. Your files and library are "
    "unchanged. Settings > Advanced > Try Models Again tries it again.";

// Stands in for a loaded listening model.
class StoredModel final : public EmbeddingProvider {
public:
    // Differs from the stored version used below only after the plus sign, so the tests can tell
    // the loaded model from the one that made earlier results.
    std::string version() const override { return "laion-clap-htsat-v2+0badf00d"; }
    // embed() returns this same number of values, so the two have to change together.
    std::int64_t dimension() const override { return 512; }
    std::vector<float> embed(const MelSpectrogram&) const override { return std::vector<float>(512, 0.0f); }
};

EmbedderFactory::Loader failing(ModelLoadError error) {
    // The error is captured by value, so the loader stays usable after this function returns. The
    // return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    return [error]() -> std::shared_ptr<const EmbeddingProvider> { throw error; };
}

TEST(EmbedderChoiceTests, NoPackageMeansTheBuiltInFeaturesWithoutALogLine) {
    // Supplies model folders with no package in them, so make() without a loader finds nothing to
    // load.
    ModelFolders folders;
    ModelLog log;
    const auto choice = EmbedderFactory::make();
    EXPECT_TRUE(choice.isFallback);
    EXPECT_EQ(choice.name, "Built-in sound features");
    EXPECT_EQ(choice.note,
              "Using built-in sound features: the listening model is not downloaded. Download it in Settings > "
              "Models for better similarity.");
    // A model that was never downloaded is an ordinary state: the note explains it, but no problem
    // is reported and nothing is logged.
    EXPECT_EQ(choice.problem, std::nullopt);
    ASSERT_TRUE(choice.provider);
    EXPECT_EQ(choice.provider->version(), "handcrafted-v2");
    EXPECT_TRUE(log.lines().empty());
}

TEST(EmbedderChoiceTests, FailuresExplainThemselvesAndLogOnce) {
    {
        // Each block has its own log, because ElementsAre demands the exact list of lines and
        // those of an earlier case must not count.
        ModelLog log;
        const auto choice = EmbedderFactory::make(failing(ModelLoadError::failed("bad weights")));
        // The user's sentence holds only the detail, "bad weights", while the log line below keeps
        // the error's full text with its "model failed to load" prefix.
        const std::string sentence = "The listening model could not be loaded: bad weights. " + tail;
        EXPECT_TRUE(choice.isFallback);
        EXPECT_EQ(choice.note, sentence);
        EXPECT_EQ(choice.problem, sentence);
        EXPECT_THAT(log.lines(), ElementsAre("error: CLAP unavailable, falling back",
                                             "error: The listening model could not be loaded: model failed to "
                                             "load: bad weights"));
    }
    {
        ModelLog log;
        const auto choice = EmbedderFactory::make(failing(ModelLoadError::skippedAfterCrash("CLAPAudio")));
        const std::string sentence =
            "The listening model is not used: Tessmere closed unexpectedly while loading it last time, so it was "
            "skipped. " +
            tail;
        EXPECT_EQ(choice.note, sentence);
        EXPECT_EQ(choice.problem, sentence);
        // Only the general line is logged for a skipped model; the second line with the reason
        // belongs to a load that was tried and failed.
        EXPECT_THAT(log.lines(), ElementsAre("error: CLAP unavailable, falling back"));
    }
    {
        ModelLog log;
        auto model = std::make_shared<const StoredModel>();
        const auto choice = EmbedderFactory::make([model] { return model; });
        EXPECT_FALSE(choice.isFallback);
        // The choice hands on the very object the loader returned, not a copy.
        EXPECT_EQ(choice.provider, model);
        EXPECT_EQ(choice.name, "Listening model");
        EXPECT_EQ(choice.note, "Listening model loaded");
        EXPECT_EQ(choice.problem, std::nullopt);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(EmbedderChoiceTests, ModesResolveAgainstWhatTheLibraryStores) {
    const auto builtIn = EmbedderFactory::make(failing(ModelLoadError::notFound("CLAPAudio")));
    const auto builtInMissing =
        Capability::missing("The listening model is not downloaded, so the built-in sound features stand in.");
    struct Case {
        std::optional<std::string> stored;
        std::int64_t embedded;
    };
    // Three ways to end up with the built-in features: no version stored, another model's version
    // with nothing embedded under it, and results that the built-in features made themselves.
    for (const auto& c : {Case{std::nullopt, 5}, Case{"laion-clap-htsat-v2+12345678", 0}, Case{"handcrafted-v2", 10}}) {
        const auto mode = EmbeddingMode::resolve(builtIn, c.stored, c.embedded);
        ASSERT_TRUE(std::holds_alternative<EmbeddingMode::BuiltIn>(mode.value())) << c.stored.value_or("none");
        EXPECT_EQ(mode.provider(), builtIn.provider);
        EXPECT_EQ(mode.version(), "handcrafted-v2");
        EXPECT_EQ(mode.title(), "Built-in sound features");
        EXPECT_EQ(mode.note(), builtIn.note);
        EXPECT_TRUE(mode.usesFallback());
        // Samples can still be analyzed in this mode, since it has a provider.
        EXPECT_TRUE(mode.queuesForReindexing());
        EXPECT_EQ(mode.capability(), builtInMissing);
    }

    // The same stored version as in the second case above, but now with 10 embedded samples. That
    // count alone turns the answer from the built-in features to keeping the earlier results.
    const auto earlier = EmbeddingMode::resolve(builtIn, "laion-clap-htsat-v2+12345678", 10);
    ASSERT_TRUE(std::holds_alternative<EmbeddingMode::EarlierResults>(earlier.value()));
    // With no provider nothing new can be embedded, which fits the false from
    // queuesForReindexing() below, yet the mode still counts as a fallback.
    EXPECT_EQ(earlier.provider(), nullptr);
    EXPECT_EQ(earlier.version(), "laion-clap-htsat-v2+12345678");
    EXPECT_EQ(earlier.title(), "Previous analysis (no model loaded)");
    EXPECT_EQ(earlier.note(),
              "Listening model not found; keeping existing analysis. New samples will be analyzed once the model is "
              "available.");
    EXPECT_TRUE(earlier.usesFallback());
    EXPECT_FALSE(earlier.queuesForReindexing());
    EXPECT_EQ(earlier.capability().reason(),
              "The model that analyzed this library (laion-clap-htsat-v2+12345678) is not on this computer.");

    auto model = std::make_shared<const StoredModel>();
    const auto loaded = EmbedderFactory::make([model] { return model; });
    // A loaded model is used even though the library holds 10 results from the built-in features;
    // those results do not hold it back.
    const auto current = EmbeddingMode::resolve(loaded, "handcrafted-v2", 10);
    ASSERT_TRUE(std::holds_alternative<EmbeddingMode::Current>(current.value()));
    EXPECT_EQ(current.provider(), model);
    EXPECT_EQ(current.title(), "Listening model");
    // The mode has nothing to explain when the model works, although the choice it came from
    // carries the note "Listening model loaded".
    EXPECT_EQ(current.note(), "");
    EXPECT_FALSE(current.usesFallback());
    EXPECT_TRUE(current.queuesForReindexing());
    EXPECT_EQ(current.capability(),
              Capability::ready(ModelProvider{"laion-clap-htsat-v2+0badf00d", "Listening model"}));
    EXPECT_TRUE(current.capability().isReady());
}

// What the models can do, after the listening model failed at its first
// use: a model that is there but could not be loaded says so and why, with
// or without earlier results in the library; only a missing one says it is
// not downloaded.
TEST(EmbedderChoiceTests, AModelThatFailedToLoadSaysWhyNotThatItIsNotDownloaded) {
    const std::string damaged = "The listening model could not be loaded: model.safetensors: tensor "
                                "'audio_projection.linear2.bias' is missing. " + tail;
    const std::string skipped = "The listening model is not used: Tessmere closed unexpectedly while loading it last "
                                "time, so it was skipped. " + tail;
    // One error and one library state, with the capability that they must lead to together.
    struct Row {
        std::string name;
        ModelLoadError error;
        std::optional<std::string> stored;
        Capability expected;
    };
    // For damaged weights the reason is the same with and without earlier results. For a missing
    // model it changes: with earlier results it names the version that analyzed the library,
    // otherwise it says that the built-in features stand in.
    const std::vector<Row> rows = {
        {"damaged weights", ModelLoadError::failed("model.safetensors: tensor 'audio_projection.linear2.bias' is missing"),
         std::nullopt, Capability::unavailable(damaged)},
        {"damaged weights, earlier results kept",
         ModelLoadError::failed("model.safetensors: tensor 'audio_projection.linear2.bias' is missing"),
         "laion-clap-htsat-v2+12345678", Capability::unavailable(damaged)},
        {"skipped after a crash", ModelLoadError::skippedAfterCrash("CLAPAudio"), std::nullopt,
         Capability::unavailable(skipped)},
        {"not downloaded", ModelLoadError::notFound("CLAPAudio"), std::nullopt,
         Capability::missing("The listening model is not downloaded, so the built-in sound features stand in.")},
        {"not downloaded, earlier results kept", ModelLoadError::notFound("CLAPAudio"),
         "laion-clap-htsat-v2+12345678",
         Capability::missing(
             "The model that analyzed this library (laion-clap-htsat-v2+12345678) is not on this computer.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModelLog log;
        // A stored version comes with 10 embedded samples and no version with 0, because a version
        // with nothing embedded would resolve as if the library were empty. The error goes
        // straight to fallback(), so no loader runs.
        const auto mode = EmbeddingMode::resolve(EmbedderFactory::fallback(row.error), row.stored, row.stored ? 10 : 0);
        EXPECT_EQ(mode.capability(), row.expected);
    }
}

TEST(EmbedderChoiceTests, CapabilitiesCompareByCaseAndValue) {
    const auto bare = Capability::ready(std::nullopt);
    // Being ready takes a provider: ready() without one compares as its own value but does not
    // report ready, and it has no reason to give either.
    EXPECT_FALSE(bare.isReady());
    EXPECT_EQ(bare.provider(), std::nullopt);
    EXPECT_EQ(bare.reason(), std::nullopt);
    EXPECT_EQ(Capability::missing("x"), Capability::missing("x"));
    // The same text in a different case is a different capability, so callers can tell a model to
    // download from one that is broken.
    EXPECT_NE(Capability::missing("x"), Capability::unavailable("x"));
    EXPECT_EQ(Capability::unavailable("y").reason(), "y");
    const auto& unresolved = ModelCapabilities::unresolved();
    // Addresses are compared: every call must return the same object, so a reference to it can be
    // kept.
    EXPECT_EQ(&unresolved, &ModelCapabilities::unresolved());
    for (const Capability* c : {&unresolved.embedding, &unresolved.textEncoder, &unresolved.species,
                                &unresolved.noiseReduction, &unresolved.language})
        EXPECT_EQ(*c, Capability::missing("The models are checked when the app starts."));
}

}  // namespace
}  // namespace velk::test
