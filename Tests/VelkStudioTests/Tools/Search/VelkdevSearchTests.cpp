// The developer driver end to end: a folder indexed by `velkdev index` is
// left as the application's pass leaves it, `velkdev search --like` ranks its
// built-in vectors by direction, and `velkdev search --captions` searches a
// sentence as the window does once its captions are written.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestSupport/Cosine.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {
namespace {

using nlohmann::json;
using test::runVelkdev;
using test::TempDir;
using test::VelkdevRun;

// Checks the driver's search against rankings worked out independently in the test. The first test
// indexes synthetic drum sounds with the built-in features, reads the vectors back from the store
// and compares each `--like` answer with cosines computed here. The second fills a library by hand
// with text vectors and compares `--captions` with the window's own search code on the same
// database. In both, the driver runs as a separate process, so models, environment and library
// must be on disk before it starts.
constexpr int rate = 48000;

// Drum-like one-shots whose built-in vectors differ widely in length: quiet
// short kicks, loud long noise.
std::map<std::string, std::vector<float>> drumSounds() {
    std::map<std::string, std::vector<float>> sounds;
    std::uint32_t seed = 12345;
    // A linear congruential generator whose unsigned product wraps at 32 bits by rule. The shift
    // keeps the top 24 bits, so the result runs from -1 to just under 1: a shifted value of 0
    // gives -1, and 8388608 gives 0. The seed is shared by all sounds, so adding or reordering
    // calls of `shape` changes the noise in those that follow.
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    // `decay` is the time in seconds after which the level has fallen to about 37 percent, and
    // `noisiness` blends from pure tone at 0 to pure noise at 1. The first kick below gets 0.4 ×
    // 48000 = 19200 samples, starts from a level of 0.01 and fades with a 0.08 s decay.
    const auto shape = [&](double seconds, double amplitude, double decay, double hz, double noisiness) {
        std::vector<float> out(static_cast<std::size_t>(seconds * rate));
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double t = double(n) / rate;
            const double tone = std::sin(2 * M_PI * hz * t) * (1 - noisiness) + noise() * noisiness;
            out[n] = static_cast<float>(amplitude * std::exp(-t / decay) * tone);
        }
        return out;
    };
    sounds["quiet kick.wav"] = shape(0.4, 0.01, 0.08, 55, 0.02);
    // Close to the first kick in length, level and pitch, so the two should be each other's
    // nearest; the test relies on this pair at its end.
    sounds["other quiet kick.wav"] = shape(0.45, 0.012, 0.09, 60, 0.02);
    sounds["loud cymbal.wav"] = shape(3.5, 0.9, 1.5, 6000, 0.95);
    sounds["snare.wav"] = shape(0.3, 0.5, 0.06, 180, 0.6);
    sounds["hat.wav"] = shape(0.12, 0.3, 0.02, 9000, 0.9);
    sounds["tone.wav"] = shape(2.0, 0.6, 10, 440, 0);
    return sounds;
}

// The product without dividing by the lengths, so a long vector can beat a better aligned one. For
// the query (1, 0), the vector (3, 3) scores 3 and (1, 0) scores 1, although the second points
// exactly the same way and wins by cosine.
double dotOf(const float* a, const float* b, std::int64_t n) {
    double ab = 0;
    for (std::int64_t i = 0; i < n; ++i) ab += double(a[i]) * b[i];
    return ab;
}

// The expected order is computed from the stored vectors and not from the sounds, so the test
// judges the search alone and does not depend on which features the embedder extracts.
TEST(VelkdevSearch, ALibraryMadeByIndexRanksItsBuiltInVectorsByCosine) {
    TempDir dir;
    // The folder is never created, which leaves `index` with the built-in features; the version
    // check below confirms it.
    test::ScopedEnv noModels("TESSMERE_MODELS_DIR", (dir / "Models").c_str());
    const auto folder = dir / "Drums";
    std::filesystem::create_directories(folder);
    const auto sounds = drumSounds();
    for (const auto& [name, samples] : sounds)
        ASSERT_TRUE(test::writeSoundFile(folder / name, test::SoundFormat::wav16, rate, 1, samples));
    const auto data = dir / "Library";

    const VelkdevRun indexed = runVelkdev({"index", folder.string(), "--library", data.string()});
    ASSERT_EQ(indexed.status, 0);
    ASSERT_FALSE(indexed.lines.empty());
    EXPECT_EQ(indexed.lines.back().at("indexed"), sounds.size());

    // The meta values of the application's pass.
    std::map<std::int64_t, std::vector<float>> vectors;
    std::map<std::string, std::int64_t> idOf;
    std::int64_t dim = 0;
    {
        // The store lives in this block alone, so it is closed before the searches below open the
        // same library from their own processes.
        LibraryStore store(data / "library.sqlite");
        EXPECT_EQ(store.meta("model_version"), HandcraftedEmbedder().version());
        // Names are stored without the extension, which is why the last check asks for "quiet
        // kick" and not for the file name.
        for (const auto& record : store.sampleQuery().loadSamples()) idOf[record.name] = record.id;
        std::vector<std::int64_t> ids;
        for (const auto& [name, id] : idOf) ids.push_back(id);
        const auto stored = store.embeddings().embeddings(ids);
        dim = stored.dim;
        // All vectors lie end to end in `flat`; with a dimension of 3, number 2 would fill places
        // 6 to 8. Pairing them through `stored.ids` avoids relying on the order in which the ids
        // were asked for.
        for (std::size_t i = 0; i < stored.ids.size(); ++i)
            vectors[stored.ids[i]] = std::vector<float>(stored.flat.begin() + static_cast<std::ptrdiff_t>(i) * dim,
                                                        stored.flat.begin() + static_cast<std::ptrdiff_t>(i + 1) * dim);
    }
    ASSERT_EQ(vectors.size(), sounds.size());

    // Less than the five other sounds each query has, so the limit really cuts the list.
    const std::int64_t limit = 4;
    bool dotWouldDiffer = false;
    std::map<std::string, std::int64_t> nearest;
    for (const auto& [name, id] : idOf) {
        SCOPED_TRACE(name);
        const VelkdevRun searched = runVelkdev(
            {"search", "--library", data.string(), "--like", std::to_string(id), "--limit", std::to_string(limit)});
        ASSERT_EQ(searched.status, 0);
        ASSERT_EQ(searched.lines.size(), 1u);
        const json& answer = searched.lines.front();
        EXPECT_EQ(answer.at("modelVersion"), HandcraftedEmbedder().version());
        // `rows` counts the whole library with the queried sound, while the hits must leave that
        // sound out.
        EXPECT_EQ(answer.at("rows"), sounds.size());
        const json& hits = answer.at("hits");
        ASSERT_EQ(hits.size(), static_cast<std::size_t>(limit));

        // Points into the map, which does not change from here on, so the pointer stays valid.
        const float* query = vectors.at(id).data();
        std::vector<std::pair<double, std::int64_t>> byCosine, byDot;
        for (const auto& [other, vector] : vectors) {
            if (other == id) continue;
            byCosine.emplace_back(test::cosineOf(query, vector.data(), dim), other);
            byDot.emplace_back(dotOf(query, vector.data(), dim), other);
        }
        // Sorting through reverse iterators puts the highest score first; equal scores would be
        // ordered by the larger id.
        std::sort(byCosine.rbegin(), byCosine.rend());
        std::sort(byDot.rbegin(), byDot.rend());
        // One query with a different winner is enough; without it the fixture could not tell the
        // two measures apart.
        if (byDot.front().second != byCosine.front().second) dotWouldDiffer = true;
        nearest[name] = hits[0].at("id").get<std::int64_t>();
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const auto hitID = hits[i].at("id").get<std::int64_t>();
            const double score = hits[i].at("score").get<double>();
            EXPECT_NE(hitID, id);
            // A true cosine stays within -1 and 1, a bound the bare product of unscaled vectors
            // does not keep.
            EXPECT_GE(score, -1.0);
            EXPECT_LE(score, 1.0);
            // The driver's score has been rounded on its way through JSON and is compared with one
            // computed in double, hence the tolerance. The ids on the next line must match
            // exactly.
            EXPECT_NEAR(score, byCosine[i].first, 1e-4) << i;
            EXPECT_EQ(hitID, byCosine[i].second) << i;
        }
    }
    // The fixture shows the fault: by the bare dot product some sound's
    // nearest would be another.
    EXPECT_TRUE(dotWouldDiffer);
    EXPECT_EQ(nearest["quiet kick"], idOf.at("other quiet kick"));
}

// What the small checkpoint answered for a snare sentence: one snare caption
// among kicks and a pad.
constexpr const char* wideningAnswer = "tight snare\ndry kick\nanalog pad\ntight kick";

// Gives the same answer to every request, the text that also goes to the driver as `--answer`, so
// both sides start from the same captions.
class AnswerWriter final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest&) override { return wideningAnswer; }
};

// The driver's `--captions` takes the window's road: the captions the window
// keeps for a stand-in model's answer, searched by the window's search work,
// with the same scores in the same order.
TEST(VelkdevSearch, CaptionsSearchTheSentenceAsTheWindowDoes) {
    TempDir dir;
    const auto models = dir / "Models";
    std::filesystem::create_directories(models);
    // Copied and not used in place, because the encoder's vocabulary and merges are written beside
    // it in the same folder.
    std::filesystem::copy(std::filesystem::path(VELK_MODEL_FIXTURES) / "CLAPText.ptpackage", models / "CLAPText.ptpackage",
                          std::filesystem::copy_options::recursive);
    json vocab = json::object();
    // One token for each possible byte, so any text can be encoded. The ids run from 3 to 258; the
    // letter t is byte 116 and gets 119.
    for (int b = 0; b < 256; ++b) vocab[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = 3 + b;
    // The joined pair needs an id of its own outside the range of the bytes; the merge rule
    // written below produces it.
    vocab["ti"] = 300;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the encoder reads it.
    std::ofstream(models / "clap_vocab.json") << vocab.dump();
    std::ofstream(models / "clap_merges.txt") << "#version: 0.2\nt i\n";
    test::ScopedEnv modelsFolder("TESSMERE_MODELS_DIR", models.c_str());
    test::ScopedEnv guard("TESSMERE_LAUNCH_GUARD_DIR", (dir / "Guard").c_str());

    const std::string sentence = "a tight dry snare for a hip hop beat";
    const auto data = dir / "Library";
    std::filesystem::create_directories(data);
    // `load` takes no path, so the environment variable and the model files must be ready by now.
    // The driver loads the same files, which makes its scores comparable with those computed here.
    const auto encoder = ClapTextEncoder::load();
    {
        LibraryStore store(data / "library.sqlite");
        // No sound file is ever written under this root: the samples exist as database rows, which
        // is all the search needs.
        const auto root = store.rootFolders().addRoot((dir / "Sounds").string(), false, VolumeLocator::live());
        SQLiteDB& db = store.writeConnection();
        const char* names[] = {"tight snare", "dry kick", "analog pad", "tight kick", "hip hop beat", "rain"};
        // Each sample's vector is the text vector of its own name, so no audio model is needed and
        // a phrase equal to a name has a clear best match. The vectors are stored as 16-bit
        // floats.
        for (const char* name : names)
            db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                   "duration) VALUES(?, ?, ?, 'wav', 1, 0, 'ok', ?, ?, 1)",
                   {root.id, std::string(name) + ".wav", std::string(name), ClapEmbedder::versionTag(),
                    VectorCodec::encodeFloat16(encoder->embed(name))});
        // The library and its rows carry the same version tag, so the vectors count as those of
        // the listening model that the text encoder belongs to.
        store.setMeta("model_version", ClapEmbedder::versionTag());
    }

    const VelkdevRun ran = runVelkdev(
        {"search", "--library", data.string(), "--text", sentence, "--captions", "--answer", wideningAnswer});
    ASSERT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    const json& answer = ran.lines.front();
    AnswerWriter writer;
    // The window's own filter is applied to the four lines of the answer, and the driver's printed
    // list must equal its result in content and order.
    const auto kept = SearchCoordinator::captionsFor(writer, sentence, {});
    EXPECT_EQ(kept, std::vector<std::string>{"tight snare"}) << "the kick and pad captions name other sources";
    EXPECT_EQ(answer.at("captions").get<std::vector<std::string>>(), kept);

    LibraryStore store(data / "library.sqlite");
    TextSearcher searcher(encoder, std::make_shared<SegmentIndexCache>());
    // The sentence goes first, followed by the captions kept, here two phrases in all.
    std::vector<std::string> phrases{sentence};
    phrases.insert(phrases.end(), kept.begin(), kept.end());
    // The window's search work runs in this process on the database the driver has just searched.
    const auto window = SearchCoordinator::liveSearchWork().text(searcher, phrases, store);
    std::vector<std::pair<float, std::int64_t>> expected;
    for (std::int64_t i = 0; i < window.scores.numberOfScores(); ++i)
        expected.emplace_back(window.scores.scoreAt(i), window.scores.idAt(i));
    // Highest score first, then the larger id; the driver must break ties the same way for the ids
    // to match below.
    std::sort(expected.rbegin(), expected.rend());
    const json& hits = answer.at("hits");
    // No `--limit` was given, so the hits must cover every row the window scored.
    ASSERT_EQ(hits.size(), expected.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].at("id").get<std::int64_t>(), expected[i].second) << i;
        EXPECT_NEAR(hits[i].at("score").get<double>(), expected[i].first, 1e-5) << i;
    }
    // The sentence stays in the query: the caption alone would score otherwise.
    const auto alone = searcher.results(std::string_view("tight snare"), store);
    EXPECT_NE(alone.scores.values, window.scores.values);
}

}  // namespace
}  // namespace velk
