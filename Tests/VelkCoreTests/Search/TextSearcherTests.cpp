/*
 * Runs text searches over a test store with an encoder that answers from a fixed table, so that
 * scores can be worked out by hand. A search embeds the trimmed text once, scores it against the
 * samples' vectors and against their segments' vectors, and gives a sample the better of the two.
 * What the searcher has loaded stays in use until invalidate, so rows written after a first search
 * do not show before that call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../Storage/ReadTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Search/Sentences/CaptionJoin.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

// Answers the texts it knows and fails on any other, counting every call.
class CountingEncoder final : public TextEmbedding {
public:
    explicit CountingEncoder(std::map<std::string, std::vector<float>> answers) : answers_(std::move(answers)) {}

    // The count goes up before the lookup, so failed calls are counted too. An unknown text throws
    // the error type that callers expect of a failing model.
    std::vector<float> embed(std::string_view text) const override {
        ++calls;
        const auto found = answers_.find(std::string(text));
        if (found == answers_.end()) throw ModelPredictionError("CLAP text", "cannot read " + std::string(text));
        return found->second;
    }

    // Mutable because embed is const, and atomic so that the count stays right if embed is called
    // from several threads.
    mutable std::atomic<int> calls{0};

private:
    std::map<std::string, std::vector<float>> answers_;
};

class TextSearcherTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    // Points the models folder at a path inside the test's own directory, so that a model
    // installed on the machine cannot change the version tag. dir belongs to the base class and
    // therefore exists before models_ is initialised.
    TextSearcherTest() : models_("TESSMERE_MODELS_DIR", (dir.path() / "no-models").c_str()) { addRoot(1, "/lib"); }

    // A sample embedded by the installed model; no vector leaves it out of
    // the sample index (a recording known only by its segments).
    void addSample(std::int64_t id, const std::optional<std::vector<float>>& vector) {
        ReadStoreFixture::addSample({.id = id});
        // The tag is asked of the embedder rather than spelt out, so the rows stay in step with it
        // if it changes.
        db().run("UPDATE samples SET model_version = ?, duration = 600, indexed_at = 10 WHERE id = ?",
                 {ClapEmbedder::versionTag(), id});
        // Half floats hold 0, 1 and 0.5 exactly, which lets the tests compare scores of such
        // vectors without a tolerance.
        if (vector) db().run("UPDATE samples SET embedding = ? WHERE id = ?", {VectorCodec::encodeFloat16(*vector), id});
    }
    void addSegments(std::int64_t id, const std::vector<SegmentEmbedding>& segments) {
        db().transaction([&] { store->segments().writeSegments(id, segments); });
    }

    TextSearcher searcher(std::map<std::string, std::vector<float>> answers) {
        // The fixture keeps a second owner of the encoder so that a test can read its call count;
        // another call to searcher replaces it. Each searcher gets a segment cache of its own, so
        // nothing loaded by one reaches the next.
        encoder = std::make_shared<CountingEncoder>(std::move(answers));
        return TextSearcher(encoder, std::make_shared<SegmentIndexCache>());
    }

    test::ScopedEnv models_;
    std::shared_ptr<CountingEncoder> encoder;
};

TEST_F(TextSearcherTest, VersionTagWithoutAnInstalledModel) {
    EXPECT_EQ(ClapEmbedder::versionTag(), "laion-clap-htsat-v2");
}

TEST_F(TextSearcherTest, BlankTextTouchesNeitherStoreNorEncoder) {
    auto search = searcher({{"rain", {1, 0, 0, 0}}});
    // Any read of the library would now fail.
    db().run("ALTER TABLE samples RENAME TO gone");
    // Line breaks are blank here as well, alone or mixed with spaces and tabs.
    for (const char* blank : {"", "  \n\t ", "\r\n"}) {
        SCOPED_TRACE(testing::Message() << '"' << blank << '"');
        const auto one = search.results(std::string_view(blank), *store);
        EXPECT_TRUE(one.scores.isEmpty());
        EXPECT_TRUE(one.segments.empty());
        EXPECT_TRUE(search.search(blank, *store, 10).empty());
    }
    EXPECT_EQ(encoder->calls, 0);
}

TEST_F(TextSearcherTest, ARecordingScoresAsWellAsItsBestMoment) {
    // rain scores 0.12 along the first axis and 0.31 along the second.
    addSample(1, std::vector<float>{1, 0, 0, 0});  // 0.12, best moment 0.31
    // The first segment lies along the third axis and scores 0. The second scores 0.31 and becomes
    // the best moment, hence the start of 5 expected below.
    addSegments(1, {{0, 5, {0, 0, 1, 0}}, {5, 10, {0, 1, 0, 0}}});
    addSample(2, std::vector<float>{0, 1, 0, 0});  // 0.31, best moment 0.12
    addSegments(2, {{0, 5, {1, 0, 0, 0}}});
    addSample(3, std::nullopt);  // segments only
    addSegments(3, {{20, 25, {0, 1, 0, 0}}});
    addSample(4, std::vector<float>{0, 0, 1, 0});
    auto search = searcher({{"rain", {0.12f, 0.31f, 0, 0}}});

    const auto result = search.results(std::string_view("  rain\n"), *store);
    // Sample 3 has no vector of its own, so it is missing here although its segment is reported.
    // Sample 4 has no segments and lies along an axis the query does not touch; it scores 0 but
    // keeps its place.
    EXPECT_EQ(result.scores.ids, (std::vector<std::int64_t>{1, 2, 4}));
    // Sample 1 gets max(0.12, 0.31) and sample 2 max(0.31, 0.12): a weaker moment never pulls a
    // sample down.
    EXPECT_EQ(result.scores.values, (std::vector<float>{0.31f, 0.31f, 0}));
    ASSERT_EQ(result.segments.size(), 3u);
    EXPECT_EQ(result.segments.at(1).start, 5);
    EXPECT_EQ(result.segments.at(1).score, 0.31f);
    EXPECT_EQ(result.segments.at(2).score, 0.12f);
    EXPECT_EQ(result.segments.at(3).start, 20);
    EXPECT_FALSE(result.scores[3].has_value());
    // One embedding serves both the samples and the segments.
    EXPECT_EQ(encoder->calls, 1);

    // Best hits: 1 raised to its moment, 3 joins by its moment, 4 is cut.
    const auto hits = search.search("rain", *store, 3);
    ASSERT_EQ(hits.size(), 3u);
    // Three equal scores come out in rising id order. Each hit carries its best segment, even
    // sample 2, whose 0.12 did not raise its score.
    EXPECT_EQ(hits[0], (TextHit{1, 0.31f, result.segments.at(1)}));
    EXPECT_EQ(hits[1], (TextHit{2, 0.31f, result.segments.at(2)}));
    EXPECT_EQ(hits[2], (TextHit{3, 0.31f, result.segments.at(3)}));
}

TEST_F(TextSearcherTest, AVectorOfAnotherWidthIsRefused) {
    addSample(1, std::vector<float>(512, 0.5f));
    auto search = searcher({{"wide", std::vector<float>(768, 0.1f)}, {"right", std::vector<float>(512, 0.1f)}});
    const std::string message = "CLAP text stopped working: answered 768 numbers instead of 512";
    // Both entry points have to refuse the vector with the same message, so they run through the
    // same check.
    for (const auto& run : std::vector<std::function<void()>>{[&] { search.results(std::string_view("wide"), *store); },
                                                              [&] { search.search("wide", *store, 5); }}) {
        try {
            run();
            // Reached only when nothing was thrown; without it a search that returned normally
            // would pass.
            ADD_FAILURE() << "no error";
        } catch (const ModelPredictionError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST_F(TextSearcherTest, ASentenceWithCaptionsKeepsTheSentenceInTheQuery) {
    addSample(1, std::vector<float>{1, 0, 0, 0});
    addSample(2, std::vector<float>{0, 1, 0, 0});
    addSegments(2, {{0, 5, {0, 0, 1, 0}}});
    auto search = searcher({{"snare", {1, 0, 0, 0}}, {"kick", {0, 1, 0, 0}}, {"hall", {0, 0, 1, 0}}});
    // Searched in place of the sentence, the caption would give sample 1 nothing.
    const auto result = search.withCaptions(" snare ", {"kick", "broken", " "}, *store);
    const float w = CaptionJoin::sentenceWeight;
    // The mixed query is w along the first axis and 1 - w along the second, brought to unit
    // length. With a weight of 0.6 the norm would be 0.721 and the scores 0.832 and 0.555.
    const float norm = std::sqrt(w * w + (1 - w) * (1 - w));
    ASSERT_EQ(result.scores.numberOfScores(), 2);
    EXPECT_NEAR(result.scores.values[0], w / norm, 1e-3f);
    EXPECT_NEAR(result.scores.values[1], (1 - w) / norm, 1e-3f);
    // The expected values above move with the constant, so they would still match if the weight
    // itself fell to almost 0. This fixed bound would not.
    EXPECT_GT(result.scores.values[0], 0.1f) << "the sentence left the query";
    EXPECT_TRUE(search.withCaptions("", {"kick"}, *store).scores.isEmpty());
    // Only the sentence's failure is thrown.
    EXPECT_THROW(search.withCaptions("broken", {"kick"}, *store), ModelPredictionError);
}

TEST_F(TextSearcherTest, IndexesAreKeptUntilInvalidated) {
    addSample(1, std::vector<float>{1, 0, 0, 0});
    auto search = searcher({{"rain", {1, 0, 0, 0}}});
    EXPECT_EQ(search.results(std::string_view("rain"), *store).scores.numberOfScores(), 1);
    addSample(2, std::vector<float>{1, 0, 0, 0});
    addSegments(2, {{0, 5, {1, 0, 0, 0}}});
    auto again = search.results(std::string_view("rain"), *store);
    // Sample 2 and its segment were written after the first search, so an answer from the kept
    // indexes still has one score and no segments.
    EXPECT_EQ(again.scores.numberOfScores(), 1);
    EXPECT_TRUE(again.segments.empty());
    // One call has to drop the samples and the segments together; otherwise one of the two checks
    // below would still see the old library.
    search.invalidate();
    again = search.results(std::string_view("rain"), *store);
    EXPECT_EQ(again.scores.ids, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(again.segments.size(), 1u);
}

TEST_F(TextSearcherTest, AFailedLoadCachesNothing) {
    addSample(1, std::vector<float>{1, 0, 0, 0});
    auto search = searcher({{"rain", {1, 0, 0, 0}}});
    db().run("ALTER TABLE samples RENAME TO gone");
    EXPECT_ANY_THROW(search.results(std::string_view("rain"), *store));
    db().run("ALTER TABLE gone RENAME TO samples");
    // There is no invalidate after the failure. Had the failed load left an empty index behind,
    // this search would find 0 scores instead of 1.
    EXPECT_EQ(search.results(std::string_view("rain"), *store).scores.numberOfScores(), 1);
}

}  // namespace
