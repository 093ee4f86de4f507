/*
 * Exercises search by example: a sound file or a vector goes in, and the library's samples come
 * back scored by similarity, with recordings also scored by their segments. Most tests write rows
 * straight into a temporary store, then ask a searcher whose embedder comes from a counting
 * loader, so both the answers and the number of loads can be checked. The searcher holds its index
 * and embedder between calls, so a row changed after a search stays unseen until invalidate is
 * called. Two later tests use the built-in embedder on real sound files, and the last runs several
 * first searches at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../Storage/ReadTestSupport.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

// Embeds every spectrogram as the same vector, noting what it was given.
class FixedEmbedder final : public EmbeddingProvider {
public:
    // The length of the answer is also the dimension reported, so a test picks the width of the
    // model by the vector it passes.
    FixedEmbedder(std::string version, std::vector<float> answer)
        : version_(std::move(version)), answer_(std::move(answer)) {}

    std::string version() const override { return version_; }
    std::int64_t dimension() const override { return static_cast<std::int64_t>(answer_.size()); }
    // The const signature comes from the provider interface, which is why the two fields it
    // records into are mutable.
    std::vector<float> embed(const MelSpectrogram& mel) const override {
        lastValidFrames = mel.validFrames;
        lastBands = mel.bands;
        return answer_;
    }

    // Stays at -1 until embed runs, so a positive value afterwards proves that a spectrogram
    // reached the embedder.
    mutable std::int64_t lastValidFrames = -1;
    mutable std::int64_t lastBands = -1;

private:
    std::string version_;
    std::vector<float> answer_;
};

// Builds on a temporary store with one root and a default embedder of version "A" and width 4. A
// test has to call indexedWith as well as addSample before a search can succeed, because the
// library's model version and its rows are written separately.
class ExampleSearcherTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    ExampleSearcherTest() {
        addRoot(1, "/lib");
        embedder = std::make_shared<FixedEmbedder>("A", std::vector<float>{1, 0, 0, 0});
    }

    // Sets the version the library as a whole claims. It is separate from the model_version column
    // of each sample, so a test can make the two disagree.
    void indexedWith(const std::string& version) { store->setMeta("model_version", version); }

    // Hides the base fixture's addSample, hence the qualified call inside. Without a vector the
    // row keeps no embedding, which makes a sample that is listed but cannot be scored by its own
    // sound.
    void addSample(std::int64_t id, const std::optional<std::vector<float>>& vector, const std::string& version = "A") {
        ReadStoreFixture::addSample({.id = id});
        db().run("UPDATE samples SET model_version = ?, duration = 600, indexed_at = 10 WHERE id = ?", {version, id});
        if (vector) setVector(id, *vector);
    }
    // Vectors are stored as 16-bit floats, so 1 and 0.5 survive exactly while 0.6 comes back as
    // about 0.6001. That is why some expectations need a tolerance of 1e-3. The write goes past
    // the searcher, which is not told that its index is out of date.
    void setVector(std::int64_t id, const std::vector<float>& vector) {
        db().run("UPDATE samples SET embedding = ? WHERE id = ?", {VectorCodec::encodeFloat16(vector), id});
    }
    // Each segment is a start, an end and a vector. The write runs inside a transaction opened
    // here.
    void addSegments(std::int64_t id, const std::vector<SegmentEmbedding>& segments) {
        db().transaction([&] { store->segments().writeSegments(id, segments); });
    }

    // Hands out whatever `embedder` is at the moment it is asked.
    ExampleSearcher searcher() {
        // Each call makes its own segment cache, so two searchers in one test share no held index.
        // The loader captures the fixture, which must therefore outlive the searcher.
        return ExampleSearcher(*store, std::make_shared<SegmentIndexCache>(), [this] {
            ++loads;
            // A delay keeps the first load open long enough for other threads to arrive while it
            // is still running.
            if (loadDelay.count() > 0) std::this_thread::sleep_for(loadDelay);
            return std::shared_ptr<const EmbeddingProvider>(embedder);
        });
    }

    // Checks both the error case and the exact sentence. ADD_FAILURE records a missing error
    // without throwing, and an exception of another type passes through to the test framework,
    // which fails the test.
    template <class Run>
    static void expectError(ExampleSearchError::Case expected, const std::string& sentence, Run&& run) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const ExampleSearchError& error) {
            EXPECT_EQ(error.errorCase(), expected);
            EXPECT_EQ(std::string(error.what()), sentence);
        }
    }

    static constexpr const char* mismatch =
        "This library was analyzed with a model that is not available now, so a new file cannot be compared.";
    static constexpr const char* empty = "Nothing to compare with yet. Index a folder first.";

    std::shared_ptr<FixedEmbedder> embedder;
    // Atomic because the loader runs on whichever thread happens to be searching.
    std::atomic<int> loads{0};
    std::chrono::milliseconds loadDelay{0};
};

using Case = ExampleSearchError::Case;

// The name is judged before the library: both bad names are refused as not audio although the
// library is empty too. The sentence quotes the file name without its folder.
TEST_F(ExampleSearcherTest, RefusesNonAudioNamesAndEmptyLibraries) {
    auto search = searcher();
    expectError(Case::notAudio, "notes.txt is not an audio file Tessmere can read.",
                [&] { search.embedding(dir / "sub" / "notes.txt"); });
    // A name with no extension at all is refused like a wrong one.
    expectError(Case::notAudio, "README is not an audio file Tessmere can read.", [&] { search.embedding("README"); });
    // The upper-case extension passes the check and meets the empty library.
    expectError(Case::emptyLibrary, empty, [&] { search.embedding(dir / "KICK.WAV"); });
    // Searching by a ready vector skips the name check but meets the same refusal.
    expectError(Case::emptyLibrary, empty, [&] { search.similar(std::vector<float>{1, 0, 0, 0}, 5); });
    expectError(Case::emptyLibrary, empty, [&] { search.results(std::vector<float>{1, 0, 0, 0}); });

    // A model version but no embedded sample is just as empty.
    indexedWith("A");
    // The row carries version "A" but no embedding, so there is still nothing to compare with.
    addSample(1, std::nullopt);
    auto fresh = searcher();
    expectError(Case::emptyLibrary, empty, [&] { fresh.similar(std::vector<float>{1, 0, 0, 0}, 5); });
    // This test writes no kick.wav, so the empty library has to be reported ahead of the missing
    // file.
    expectError(Case::emptyLibrary, empty, [&] { fresh.similar(dir / "kick.wav", 5); });
}

// A refusal must not be remembered: while the wrong model loads, each search asks the loader
// again, and the first fitting one is then held.
TEST_F(ExampleSearcherTest, AMissingModelIsRefusedUntilItLoadsAndWhatIsHeldStays) {
    indexedWith("A");
    addSample(1, std::vector<float>{1, 0, 0, 0});
    embedder = std::make_shared<FixedEmbedder>("B", std::vector<float>{1, 0, 0, 0});
    auto search = searcher();
    expectError(Case::modelMismatch, mismatch, [&] { search.results({1, 0, 0, 0}); });
    expectError(Case::modelMismatch, mismatch, [&] { search.results({1, 0, 0, 0}); });
    EXPECT_EQ(loads, 2);  // asked again each time

    // The loader reads this pointer when called, so the same searcher gets the new embedder on its
    // next attempt.
    embedder = std::make_shared<FixedEmbedder>("A", std::vector<float>{1, 0, 0, 0});
    EXPECT_FLOAT_EQ(search.results({1, 0, 0, 0}).scores.values.at(0), 1.0f);
    EXPECT_EQ(loads, 3);

    // The library now claims another model; the one that loads does not fit.
    setVector(1, {0.5f, 0, 0, 0});
    // The loader still hands out version "A", which cannot match a library that claims "C".
    indexedWith("C");
    expectError(Case::modelMismatch, mismatch, [&] { search.results({1, 0, 0, 0}); });
    // Back on A: the held embedder and index were kept, nothing reloads.
    indexedWith("A");
    // Counted after the refused search, which may itself have asked the loader, so the comparison
    // covers just the search that follows.
    const int before = loads;
    EXPECT_FLOAT_EQ(search.results({1, 0, 0, 0}).scores.values.at(0), 1.0f);
    EXPECT_EQ(loads, before);
}

// The second search still answers 1.0 from the held index although the row has changed. After
// invalidate the new row is read and scores 0.6 along the first axis, with the loader still called
// once.
TEST_F(ExampleSearcherTest, InvalidateRereadsTheIndexButKeepsTheEmbedder) {
    indexedWith("A");
    addSample(1, std::vector<float>{1, 0, 0, 0});
    auto search = searcher();
    EXPECT_FLOAT_EQ(search.results({1, 0, 0, 0}).scores.values.at(0), 1.0f);
    setVector(1, {0.6f, 0.8f, 0, 0});
    EXPECT_FLOAT_EQ(search.results({1, 0, 0, 0}).scores.values.at(0), 1.0f);
    search.invalidate();
    EXPECT_NEAR(search.results({1, 0, 0, 0}).scores.values.at(0), 0.6f, 1e-3);
    EXPECT_EQ(loads, 1);
}

// A sample scores as the larger of its own cosine and that of its best segment. The vectors have
// different lengths on purpose, so a raw dot product would give other numbers.
TEST_F(ExampleSearcherTest, RecordingsScoreAsTheirBestMoment) {
    // The built-in embedder's vectors, which are not normalised.
    const std::string builtIn = "handcrafted-v2";
    embedder = std::make_shared<FixedEmbedder>(builtIn, std::vector<float>{1, 0, 0, 0});
    indexedWith(builtIn);
    // The query scores 0.6 along the first axis and 0.8 along the second.
    const std::vector<float> query{0.6f, 0.8f, 0, 0};
    addSample(1, std::vector<float>{1, 0, 0, 0}, builtIn);  // own 0.6, best moment 0.8
    // The second segment has length 2: its raw product with the query is 1.6, its cosine 0.8. The
    // first is at right angles to the query and scores 0, so the best moment starts at 5.
    addSegments(1, {{0, 5, {0, 0, 1, 0}}, {5, 10, {0, 2, 0, 0}}});
    addSample(2, std::vector<float>{0, 1, 0, 0}, builtIn);  // own 0.8, moment 0.6
    addSegments(2, {{0, 5, {1, 0, 0, 0}}});
    addSample(3, std::nullopt, builtIn);  // known only by its moment
    addSegments(3, {{20, 25, {0, 1, 0, 0}}});
    // The vector has length 0.5 and becomes (0.6, 0, 0, 0.8), which gives 0.6 * 0.6 = 0.36.
    // Unscaled it would give 0.18.
    addSample(4, std::vector<float>{0.3f, 0, 0, 0.4f}, builtIn);  // at unit length 0.36
    auto search = searcher();

    const auto result = search.results(query);
    // Sample 3 is absent here because it has no vector of its own; it appears among the segments
    // instead.
    EXPECT_EQ(result.scores.ids, (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(result.scores.values[0], 0.8f);  // a moment twice as long still scores a cosine
    EXPECT_EQ(result.scores.values[1], 0.8f);
    EXPECT_NEAR(result.scores.values[2], 0.36f, 1e-3);
    ASSERT_EQ(result.segments.size(), 3u);
    EXPECT_EQ(result.segments.at(1).start, 5);
    // The best moment of sample 2 is reported with its own 0.6 even though the whole sample scores
    // higher.
    EXPECT_EQ(result.segments.at(2).score, 0.6f);
    EXPECT_EQ(result.segments.at(3).start, 20);

    // Best three: sample hits 2, 1, 4, but recording 3's moment beats 4.
    const auto hits = search.similar(query, 3);
    ASSERT_EQ(hits.size(), 3u);
    // All three hits score 0.8 and are expected in order of sample id.
    EXPECT_EQ(hits[0], (TextHit{1, 0.8f, result.segments.at(1)}));
    // The score is the sample's own 0.8, yet the hit still carries its best segment, the one that
    // scored 0.6.
    EXPECT_EQ(hits[1], (TextHit{2, 0.8f, result.segments.at(2)}));
    EXPECT_EQ(hits[2], (TextHit{3, 0.8f, result.segments.at(3)}));
    // A query of any length ranks alike.
    const auto longer = search.similar(std::vector<float>{3, 4, 0, 0}, 3);
    // The query (3, 4, 0, 0) has length 5 and scales to (0.6, 0.8, 0, 0), the query used above.
    ASSERT_EQ(longer.size(), 3u);
    EXPECT_EQ(longer[0].sampleID, 1);
    EXPECT_FLOAT_EQ(longer[0].score, 0.8f);

    // Several long queries at once score the same cosines.
    const auto segments = SegmentIndex::load(*store, builtIn);
    // Each recording keeps its best score over all queries. For sample 1 the first query matches
    // the segment at 0 with 1.0, which beats the 0.8 that the second query gives the segment at 5.
    const auto several = segments->bestMatches(std::vector<std::vector<float>>{{0, 0, 3, 0}, {3, 4, 0, 0}},
                                               std::nullopt, SoundCorrections::none());
    ASSERT_EQ(several.size(), 3u);
    EXPECT_FLOAT_EQ(several.at(1).score, 1.0f);
    EXPECT_EQ(several.at(1).start, 0);
    EXPECT_FLOAT_EQ(several.at(2).score, 0.6f);
    EXPECT_FLOAT_EQ(several.at(3).score, 0.8f);
}

// Reading a stored vector and searching with it are separate steps: sample 2's 200 values can be
// read back, but they cannot be compared with a library 512 wide.
TEST_F(ExampleSearcherTest, StoredEmbeddingsAndVectorsOfAnotherWidth) {
    indexedWith("A");
    addSample(1, std::vector<float>(512, 0.03f));
    addSample(2, std::vector<float>(200, 0.5f), "old");
    addSample(3, std::nullopt);
    // The embedder has to be 512 wide like sample 1, since the fixture's default answers with four
    // values.
    embedder = std::make_shared<FixedEmbedder>("A", std::vector<float>(512, 0.03f));
    auto search = searcher();

    EXPECT_FALSE(search.embeddingOfSample(3).has_value());
    // An id that is not in the store gives the same empty answer as a sample without an embedding.
    EXPECT_FALSE(search.embeddingOfSample(99).has_value());
    const auto own = search.embeddingOfSample(2);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->size(), 200u);
    // Another model's stored vector is refused rather than scored as nothing.
    expectError(Case::modelMismatch, mismatch, [&] { search.results(*own); });
    expectError(Case::modelMismatch, mismatch, [&] { search.similar(*own, 5); });
    const auto same = search.embeddingOfSample(1);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(search.similar(*same, 5).at(0).sampleID, 1);
}

// The embedder gives the same vector for whatever it hears, so sample 1 is bound to be nearest.
// What is tested is that a file on disk is decoded, turned into a spectrogram and passed to the
// embedder.
TEST_F(ExampleSearcherTest, AnOutsideFileIsEmbeddedFromItsSpectrogram) {
    indexedWith("A");
    addSample(1, std::vector<float>{1, 0, 0, 0});
    addSample(2, std::vector<float>{0, 1, 0, 0});
    const auto path = dir / "Take.WAV";
    // One second of mono sound at 48000 Hz.
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    ASSERT_TRUE(test::writeSoundFile(path, test::SoundFormat::wav16, 48000, 1, tone));
    auto search = searcher();

    const auto hits = search.similar(path, 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].sampleID, 1);
    EXPECT_GT(embedder->lastValidFrames, 0);
    // The spectrogram must have the number of bands that the embedder's own front end asks for.
    EXPECT_EQ(embedder->lastBands, embedder->frontEnd().nMels);
}

// Sounds of very different loudness and length through the built-in
// embedder, whose vectors are not normalised: compared by raw dot products
// the loudest would be every file's nearest sample.
TEST_F(ExampleSearcherTest, ALibraryFileFindsItsOwnSampleFirst) {
    // The function gives the sample value at a time in seconds. The generator is passed in so that
    // noisy sounds draw from one seeded sequence; the others ignore it.
    struct Sound {
        const char* name;
        test::SoundFormat format;
        int rate;
        int channels;
        double seconds;
        std::function<float(double t, std::mt19937& noise)> at;
    };
    std::uniform_real_distribution<float> uniform(-1, 1);
    const auto sine = [](double hz, double t) { return static_cast<float>(std::sin(2 * std::numbers::pi * hz * t)); };
    const std::vector<Sound> sounds{
            {"tone.wav", test::SoundFormat::wav16, 44100, 1, 1.0, [&](double t, auto&) { return 0.5f * sine(440, t); }},
            {"kick.wav", test::SoundFormat::wav16, 44100, 1, 0.6,
             [&](double t, auto&) {
                 // The level decays while the frequency passed to sine falls from 150 at the start
                 // towards 50.
                 return 0.9f * static_cast<float>(std::exp(-8 * t)) * sine(50 + 100 * std::exp(-30 * t), t);
             }},
            {"hat.wav", test::SoundFormat::wav24, 48000, 1, 0.3,
             [&](double t, auto& noise) { return 0.6f * static_cast<float>(std::exp(-40 * t)) * uniform(noise); }},
            {"rain.wav", test::SoundFormat::wav16, 22050, 2, 3.0, [&](double, auto& noise) { return 0.1f * uniform(noise); }},
            {"pulse.flac", test::SoundFormat::flac16, 44100, 1, 4.0,
             [&](double t, auto&) { return (std::fmod(t, 0.5) < 0.125 ? 0.5f : 0.05f) * sine(110, t); }},
    };
    HandcraftedEmbedder builtIn;
    indexedWith(builtIn.version());
    std::vector<std::vector<float>> indexed;
    // A fixed seed makes the noise the same on each run.
    std::mt19937 noise(7);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const Sound& sound = sounds[i];
        const auto frames = static_cast<std::size_t>(sound.seconds * sound.rate);
        std::vector<float> samples(frames * static_cast<std::size_t>(sound.channels));
        // Samples are interleaved and the function is called once per channel, so the two channels
        // of the noise file differ. That file has 3 * 22050 = 66150 frames and 132300 values.
        for (std::size_t f = 0; f < frames; ++f)
            for (int c = 0; c < sound.channels; ++c)
                samples[f * static_cast<std::size_t>(sound.channels) + static_cast<std::size_t>(c)] =
                        sound.at(static_cast<double>(f) / sound.rate, noise);
        ASSERT_TRUE(test::writeSoundFile(dir / sound.name, sound.format, sound.rate, sound.channels, samples));
        IndexJob job{};
        // Ids start at 1, so the sound at position i is sample i + 1 in the checks below.
        job.id = static_cast<std::int64_t>(i + 1);
        job.url = dir / sound.name;
        WorkerContext context(builtIn.frontEnd());
        // Uses the real indexing step, so the stored vector is what the library would hold for
        // this file.
        const auto result = IndexingPipeline::embedOne(job, context.extractor, context.analyzer, builtIn, context, -1,
                                                       std::nullopt, {});
        // The result may be absent or hold something other than a success; both have to be ruled
        // out before std::get.
        ASSERT_TRUE(result && std::holds_alternative<IndexSuccess>(*result)) << sound.name;
        indexed.push_back(std::get<IndexSuccess>(*result).sample.embedding);
        addSample(job.id, indexed.back(), builtIn.version());
    }
    // Created after the rows are in place, so its first load sees all the sounds and no invalidate
    // is needed.
    ExampleSearcher search(*store, std::make_shared<SegmentIndexCache>(),
                           [] { return std::make_shared<const HandcraftedEmbedder>(); });
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        SCOPED_TRACE(sounds[i].name);
        // The file is read and measured as indexing read it.
        const auto vector = search.embedding(dir / sounds[i].name);
        ASSERT_EQ(vector.size(), indexed[i].size());
        for (std::size_t k = 0; k < vector.size(); ++k) EXPECT_NEAR(vector[k], indexed[i][k], 1e-3) << k;
        const auto hits = search.similar(dir / sounds[i].name, 1);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].sampleID, static_cast<std::int64_t>(i + 1));
        // The file is compared with its own stored vector, so the cosine is 1 apart from 16-bit
        // rounding.
        EXPECT_NEAR(hits[0].score, 1.0f, 1e-3);
    }
}

// Find Similar by float files whose samples are finite but near 3e38: the
// damaged samples count as silence as they do in indexing, so the example's
// vector is finite and the search answers.
TEST_F(ExampleSearcherTest, AFileWithSamplesNoSoundCanHoldIsComparedByItsGoodSamples) {
    HandcraftedEmbedder builtIn;
    indexedWith(builtIn.version());
    std::vector<float> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    ReadStoreFixture::addSample({.id = 1});
    db().run("UPDATE samples SET model_version = ?, duration = 1, indexed_at = 10 WHERE id = 1", {builtIn.version()});
    ExampleSearcher search(*store, std::make_shared<SegmentIndexCache>(),
                           [] { return std::make_shared<const HandcraftedEmbedder>(); });
    const auto clean = dir / "clean.wav";
    test::writeFile(clean, test::RiffBuilder().fmt(test::WavFormat::float32(1, 48000)).data(test::RiffBuilder::float32(tone)).bytes());
    // The library holds the clean file's own vector, as indexing stored it.
    setVector(1, std::vector<float>(static_cast<std::size_t>(builtIn.dimension()), 0.1f));
    const std::vector<float> own = search.embedding(clean);
    setVector(1, own);
    // The search that computed the vector may have left the placeholder in a held index.
    search.invalidate();

    std::vector<float> amongGood = tone;
    // 3.3e38 is still below the largest float, about 3.4e38, so a check for finite samples lets it
    // through, but adding two of them or squaring one overflows to infinity.
    for (std::size_t i = 0; i < amongGood.size(); i += 7) amongGood[i] = 3.3e38f;
    std::vector<float> allHuge(24000);
    for (std::size_t i = 0; i < allHuge.size(); ++i) allHuge[i] = 3.0e38f * std::sin(0.05f * static_cast<float>(i));
    for (const auto& [name, samples] : {std::pair{"among-good.wav", amongGood}, {"all-huge.wav", allHuge}}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        test::writeFile(path, test::RiffBuilder().fmt(test::WavFormat::float32(1, 48000)).data(test::RiffBuilder::float32(samples)).bytes());
        const auto vector = search.embedding(path);
        // One infinite or NaN value here would spoil the score against every sample.
        for (const float value : vector) ASSERT_TRUE(std::isfinite(value));
        const auto hits = search.similar(path, 1);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_TRUE(std::isfinite(hits[0].score));
    }
}

// Four threads search before anything is held. The 50 ms delay makes their first loads overlap,
// and all of them must share a single load.
TEST_F(ExampleSearcherTest, OverlappingFirstSearchesLoadOnce) {
    indexedWith("A");
    addSample(1, std::vector<float>{1, 0, 0, 0});
    loadDelay = std::chrono::milliseconds(50);
    auto search = searcher();
    // Each thread writes its own element and the vector is not resized, so no lock is needed. The
    // -1 would show a result that was never written.
    std::vector<float> scores(4, -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < scores.size(); ++i)
        threads.emplace_back([&, i] { scores[i] = search.results({1, 0, 0, 0}).scores.values.at(0); });
    // The scores and the load count are read after every thread has been joined.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(loads, 1);
    for (const float score : scores) EXPECT_FLOAT_EQ(score, 1.0f);
}

}  // namespace
