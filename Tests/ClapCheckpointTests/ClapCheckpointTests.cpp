// LAION CLAP's published checkpoint, downloaded from the hub into a cache kept
// between runs, laid out as the "clap" pack and loaded through ModelLocator:
// our encoders must agree with the checkpoint's own implementation on the
// committed reference. Needs the network on its first run and fails (never
// skips) when the hub cannot be reached.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The exact size of the weights file. SetUp compares it with the cached file before anything is
// built from it.
constexpr std::uintmax_t weightBytes = 614'496'152;

fs::path checkpointCache() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // An XDG_CACHE_HOME that is set but empty counts as unset. Without HOME either, the cache goes
    // below /tmp.
    const fs::path base = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "/tmp") / ".cache";
    // The revision is part of the path, so pinning another one starts a new folder instead of
    // reusing files of the old one.
    return base / "tessmere-tests" / "hub" / "laion--clap-htsat-fused" / std::string(ClapCheckpointPackage::revision);
}

// libcurl's write callback. It must return the number of bytes taken: any other number, as after a
// short write on a full disk, makes libcurl stop the transfer with an error.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// One file of the pinned revision into the cache, unless it is there.
void fetch(const std::string& name, const fs::path& folder) {
    const fs::path target = folder / name;
    std::error_code ec;
    // Being there under its final name is taken to mean complete, which holds because the download
    // is written under another name and renamed at the end.
    if (fs::exists(target, ec)) return;
    const std::string url = "https://huggingface.co/" + std::string(ClapCheckpointPackage::repository) + "/resolve/" +
                            std::string(ClapCheckpointPackage::revision) + "/" + name;
    const fs::path partial = target.string() + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    // A failed assertion here leaves only this function, so the caller has to ask
    // HasFatalFailure() before it goes on.
    ASSERT_NE(out, nullptr) << partial;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Turns HTTP statuses of 400 and above into errors. Without it an error page would be stored
    // as if it were the file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Limits the whole transfer to 30 minutes, while the 30 seconds above cover only the
    // connection.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 1800L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    // Has to be read before the cleanup, which frees the handle that holds the status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Closing writes out what is still buffered, so it comes before the file gets its final name.
    std::fclose(out);
    if (result != CURLE_OK) {
        fs::remove(partial, ec);
        FAIL() << "The hub could not be reached for " << url << ": " << curl_easy_strerror(result) << " (HTTP "
               << status << ")";
    }
    // Both names are in one folder, so the rename swaps the finished file in at one stroke and no
    // other run sees half of it.
    fs::rename(partial, target, ec);
    ASSERT_FALSE(ec) << ec.message();
}

// Decodes base64 into the floats it packs, taking the bytes in this machine's own order. Each
// character adds 6 bits, and a byte is taken off as soon as 8 are waiting. One float is written as
// 6 characters and two padding signs: 36 bits give 4 bytes, and the last 4 bits are dropped.
std::vector<float> floatsOf(const std::string& base64) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : base64) {
        const auto at = alphabet.find(c);
        // Padding and line breaks are not in the alphabet and are passed over.
        if (at == std::string::npos) continue;
        // Fewer than 8 bits are waiting at this point, so the older ones shifted out at the top
        // have already been used.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

double cosine(const std::vector<float>& a, const std::vector<float>& b) {
    // Lies below any real cosine, so a missing embedding or one of the wrong length fails every
    // threshold in these tests.
    if (a.size() != b.size() || a.empty()) return -2.0;
    // Sums in double, so that rounding over many terms does not blur differences as small as the
    // thresholds look for.
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    return dot / std::sqrt(na * nb);
}

// The recipe's 16-bit samples, interleaved, as the reference script renders them.
std::vector<std::int16_t> render(const Json& sound) {
    const int rate = sound["rate"], channels = sound["channels"];
    const double seconds = sound["seconds"], decay = sound["decay"];
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
    std::vector<std::int16_t> interleaved(static_cast<std::size_t>(frames * channels));
    for (int c = 0; c < channels; ++c) {
        // Each channel is mixed in double and turned into 16 bits only at the end, so the parts
        // are not rounded one by one.
        std::vector<double> x(static_cast<std::size_t>(frames), 0.0);
        for (const auto& part : sound["parts"]) {
            // A part that names no channel takes the current one as its default and so goes into
            // every channel.
            if (part.value("channel", c) != c) continue;
            const std::string kind = part["kind"];
            const double amp = part["amp"];
            if (kind == "noise") {
                std::uint32_t state = part["seed"].get<std::uint32_t>();
                // The shifts and exclusive ors below can never leave zero, so a zero seed would
                // give a constant instead of noise.
                if (state == 0) state = 1;
                for (auto& v : x) {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    // Maps the state to the range from -1 to 1: 2147483648 gives 0. The seed is
                    // read anew for each channel, so a part without a channel puts the same noise
                    // into all of them.
                    v += amp * (state / 2147483648.0 - 1.0);
                }
                continue;
            }
            for (std::int64_t i = 0; i < frames; ++i) {
                const double t = double(i) / rate;
                if (kind == "sine") {
                    x[std::size_t(i)] += amp * std::sin(2 * M_PI * part["freq"].get<double>() * t);
                } else {
                    // Every kind other than noise and sine is treated as a sweep from one
                    // frequency to another.
                    const double f0 = part["from"], f1 = part["to"];
                    // The phase is the integral of a frequency that rises evenly. From 100 to 300
                    // Hz over 2 seconds it reaches 200 + 200 = 400 cycles at the end, the same as
                    // 200 Hz throughout.
                    x[std::size_t(i)] += amp * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * seconds)));
                }
            }
        }
        for (std::int64_t i = 0; i < frames; ++i) {
            // The level falls to about 0.37 after decay seconds. A decay of 0 means none and also
            // avoids the division.
            double v = x[std::size_t(i)] * (decay > 0 ? std::exp(-(double(i) / rate) / decay) : 1.0);
            // Parts can add up to more than full scale: 1.2 gives 39320 and is held at 32767.
            // Without the clamp the conversion to 16 bits could not represent it.
            const double q = std::clamp(std::nearbyint(v * 32767.0), -32768.0, 32767.0);
            // Frame 3 of channel 1 in a stereo sound lands at index 7.
            interleaved[std::size_t(i * channels + c)] = static_cast<std::int16_t>(q);
        }
    }
    return interleaved;
}

// A plain 16-bit PCM WAV file of exactly these samples.
void writeWav(const fs::path& file, int rate, int channels, const std::vector<std::int16_t>& samples) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        // Writes the low byte first whatever the machine's own order: 44100, which is AC44 in
        // hexadecimal, becomes 44 AC.
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    bytes += "RIFF";
    // The RIFF size leaves out its own 8 bytes, so the 44 bytes of header count as 36.
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    // Format 1 is uncompressed PCM. The fields after it must agree with each other: 44100 Hz in
    // stereo gives 176400 bytes a second and 4 bytes a frame.
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate * channels * 2), 4);
    put(static_cast<std::uint32_t>(channels * 2), 2);
    put(16, 2);
    bytes += "data";
    put(data, 4);
    for (auto sample : samples) put(static_cast<std::uint16_t>(sample), 2);
    writeFile(file, bytes);
}

// The mel both sides compute by one formula, in single precision.
std::vector<float> identicalMel(int index) {
    std::vector<float> mel(1001 * 64);
    // Starts at 1, because a factor of 0 would take the time out of the formula and make every
    // frame alike.
    const float k = float(index + 1);
    for (int t = 0; t < 1001; ++t) {
        for (int b = 0; b < 64; ++b) {
            // Stored frame after frame with 64 bands each, the order the {1, 1, 1001, 64} shape of
            // the input reads it in.
            mel[std::size_t(t * 64 + b)] = -60.0f + 25.0f * std::sin(0.013f * k * float(t) + 0.21f * float(b)) +
                                           0.2f * k * std::cos(0.05f * float(b) * k);
        }
    }
    return mel;
}

std::vector<float> embeddingOf(const ModelPrediction& prediction) {
    const StridedArrayView* out = prediction.find("embedding");
    // An absent output becomes an empty vector, which cosine() then turns into a failure.
    if (!out || out->shape.empty()) return {};
    const auto* data = static_cast<const float*>(out->data);
    // Copies the first row along the last axis. The copy matters because callers pass a temporary
    // prediction, which is gone once their statement ends.
    return std::vector<float>(data, data + out->shape.back());
}

// Reads the reference once for all the tests, but lays out a new pack in a folder of its own for
// each, so a test may delete or replace parts of it. The downloads stay in the cache and are
// shared.
class ClapCheckpointNeedsNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Done once here, before any transfer and before the tests start threads of their own.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::ifstream in(fs::path(VELK_CLAP_REFERENCE), std::ios::binary);
        reference = Json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }

    void SetUp() override {
        const fs::path cache = checkpointCache();
        fs::create_directories(cache);
        for (const auto& name : ClapCheckpointPackage::checkpointFiles()) {
            fetch(name, cache);
            // A failed fetch returns here like a successful one, so without this check the missing
            // file would be used below.
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ(fs::file_size(cache / "model.safetensors"), weightBytes);
        models = std::make_unique<TempDir>("clap-models");
        ::setenv("TESSMERE_MODELS_DIR", models->path().c_str(), 1);
        ClapCheckpointPackage::install(cache, models->path());
    }

    // The variable must not outlast the folder it names, which is removed with the fixture after
    // this.
    void TearDown() override { ::unsetenv("TESSMERE_MODELS_DIR"); }

    static inline Json reference;
    std::unique_ptr<TempDir> models;
};

TEST_F(ClapCheckpointNeedsNetwork, TextEncoderAndTokenizerAgreeWithTheReference) {
    ASSERT_FALSE(HasFatalFailure());
    // The tokenizer, against the checkpoint's own.
    const BPETokenizer tokenizer(models->path() / "clap_vocab.json", models->path() / "clap_merges.txt");
    for (const auto& entry : reference["texts"]) {
        // Texts are encoded to 48 tokens, the length the model's inputs below are shaped for. The
        // mask is compared as well, since it tells real tokens from filler.
        const auto encoding = tokenizer.encode(entry["text"].get<std::string>(), 48);
        EXPECT_EQ(encoding.ids, entry["input_ids"].get<std::vector<std::int32_t>>()) << entry["text"];
        EXPECT_EQ(encoding.mask, entry["attention_mask"].get<std::vector<std::int32_t>>()) << entry["text"];
    }
    // The model fed the reference's own tokens, and the whole road from text.
    auto model = ModelLocator::load(std::string(ClapEmbedder::textModelName), MLComputeUnits::cpuOnly);
    auto encoder = ClapTextEncoder::load();
    // Two figures are kept so that a failure can be placed: if only the road from text drops, the
    // model is right and the tokens are not.
    double worstModel = 1.0, worstRoad = 1.0;
    for (const auto& entry : reference["texts"]) {
        const auto expected = floatsOf(entry["embedding"]);
        // The input views point into these two vectors, so they have to live until predict has
        // returned.
        auto ids = entry["input_ids"].get<std::vector<std::int32_t>>();
        auto mask = entry["attention_mask"].get<std::vector<std::int32_t>>();
        using Type = StridedArrayView::ElementType;
        const std::vector<NamedArray> inputs{
            NamedArray{"input_ids", StridedArrayView{ids.data(), {1, 48}, {}, Type::int32}},
            NamedArray{"attention_mask", StridedArrayView{mask.data(), {1, 48}, {}, Type::int32}},
        };
        const double direct = cosine(embeddingOf(model->predict(inputs)), expected);
        const double road = cosine(encoder->embed(entry["text"].get<std::string>()), expected);
        EXPECT_GE(direct, 0.9999) << entry["text"];
        EXPECT_GE(road, 0.9999) << entry["text"];
        worstModel = std::min(worstModel, direct);
        worstRoad = std::min(worstRoad, road);
    }
    std::printf("text: worst cosine %.7f fed the reference tokens, %.7f from the text\n", worstModel, worstRoad);
}

// A query's layers are split across the process's threads: the answer must
// not depend on how many took part, nor on other queries running at once.
TEST_F(ClapCheckpointNeedsNetwork, TextEmbeddingsAreTheSameOnOneThreadAndFromManyQueriesAtOnce) {
    ASSERT_FALSE(HasFatalFailure());
    auto encoder = ClapTextEncoder::load();
    std::vector<std::string> texts;
    for (const auto& entry : reference["texts"]) texts.push_back(entry["text"].get<std::string>());
    ASSERT_FALSE(texts.empty());
    std::vector<std::vector<float>> alone;
    // An arena of one slot keeps TBB's work on the calling thread, which gives the answers the
    // others are compared with.
    tbb::task_arena(1).execute([&] {
        for (const auto& text : texts) alone.push_back(encoder->embed(text));
    });
    constexpr int callers = 6;
    // Sized before the threads start, so each caller appends only to its own entry and no lock is
    // needed.
    std::vector<std::vector<std::vector<float>>> together(callers);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
        threads.emplace_back([&, c] {
            // Each caller starts at a different text, so different queries overlap. With 5 texts,
            // caller 2 takes 2, 3, 4, 0 and 1.
            for (std::size_t i = 0; i < texts.size(); ++i) together[c].push_back(encoder->embed(texts[(i + c) % texts.size()]));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int c = 0; c < callers; ++c) {
        ASSERT_EQ(together[c].size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Compares for equality and not by cosine: splitting the work must not change even the
            // last bit. The index undoes the caller's shift.
            EXPECT_EQ(together[c][i], alone[(i + c) % texts.size()]) << texts[(i + c) % texts.size()] << ", caller " << c;
        }
    }
}

// Counts the worker threads that came to help in an arena.
class WorkersSeen : public tbb::task_scheduler_observer {
public:
    explicit WorkersSeen(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    // Switched off here, while the counter still exists, so that no late notice reaches a
    // half-destroyed object.
    ~WorkersSeen() override { observe(false); }
    void on_scheduler_entry(bool worker) override {
        // The thread that calls execute is not a worker and is left out. Entries are counted, so a
        // worker that leaves and returns counts again, and several may arrive at once, hence the
        // atomic.
        if (worker) seen.fetch_add(1);
    }
    std::atomic<int> seen{0};
};

// One clip alone spreads over the idle TBB threads; on one thread, and with
// every thread taken by a clip of its own, each runs on its caller's thread.
// The three roads agree with the reference and with each other.
TEST_F(ClapCheckpointNeedsNetwork, AudioEmbeddingsAgreeSpreadOverThreadsAndOnOne) {
    ASSERT_FALSE(HasFatalFailure());
    if (tbb::info::default_concurrency() < 2) GTEST_SKIP() << "one processor: nothing to spread over";
    auto model = ModelLocator::load(std::string(ClapEmbedder::audioModelName), MLComputeUnits::cpuOnly);
    std::vector<std::vector<float>> mels, expected;
    for (const auto& entry : reference["mels"]) {
        mels.push_back(identicalMel(entry["index"]));
        expected.push_back(floatsOf(entry["embedding"]));
        // The first four clips are enough for the comparison and keep the repeated runs short.
        if (mels.size() == 4) break;
    }
    ASSERT_FALSE(mels.empty());
    auto embed = [&](std::size_t i) {
        const std::vector<NamedArray> inputs{
            NamedArray{"mel", StridedArrayView{mels[i].data(), {1, 1, 1001, 64}, {}, StridedArrayView::ElementType::float32}}};
        return embeddingOf(model->predict(inputs));
    };
    std::vector<std::vector<float>> alone, spread;
    tbb::task_arena(1).execute([&] {
        for (std::size_t i = 0; i < mels.size(); ++i) alone.push_back(embed(i));
    });
    tbb::task_arena four(4);
    four.initialize();
    // Watching starts before any work is given to the arena, so the first worker to enter is
    // counted.
    WorkersSeen workers(four);
    four.execute([&] {
        for (std::size_t i = 0; i < mels.size(); ++i) spread.push_back(embed(i));
    });
    EXPECT_GE(workers.seen.load(), 1) << "no worker thread took a part of the run";
    // As the indexing slots run them: as many clips at once as the arena has threads.
    std::vector<std::size_t> clips;
    // Takes each clip twice, so four clips make a list of eight and more are waiting than may run
    // at once.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < mels.size(); ++i) clips.push_back(i);
    const auto together = BoundedConcurrency::map(clips, 4, [&](std::size_t i) { return embed(i); });
    for (std::size_t i = 0; i < mels.size(); ++i) {
        EXPECT_GE(cosine(alone[i], expected[i]), 0.9999) << "mel " << i << " on one thread";
        EXPECT_GE(cosine(spread[i], expected[i]), 0.9999) << "mel " << i << " spread";
        // Our own runs are held closer to each other than to the reference, though not to equality
        // as the text embeddings are.
        EXPECT_GE(cosine(spread[i], alone[i]), 0.999999) << "mel " << i;
    }
    ASSERT_EQ(together.size(), clips.size());
    // Results are matched by position, so clip 5 of a list made from four mels is compared with
    // mel 1.
    for (std::size_t c = 0; c < clips.size(); ++c)
        EXPECT_GE(cosine(together[c], alone[clips[c]]), 0.999999) << "clip " << c << " of those run at once";
}

TEST_F(ClapCheckpointNeedsNetwork, AudioEncoderAgreesWithTheReference) {
    ASSERT_FALSE(HasFatalFailure());
    auto model = ModelLocator::load(std::string(ClapEmbedder::audioModelName), MLComputeUnits::cpuOnly);
    double worstMel = 1.0;
    for (const auto& entry : reference["mels"]) {
        auto mel = identicalMel(entry["index"]);
        const std::vector<NamedArray> inputs{
            NamedArray{"mel", StridedArrayView{mel.data(), {1, 1, 1001, 64}, {}, StridedArrayView::ElementType::float32}}};
        const double value = cosine(embeddingOf(model->predict(inputs)), floatsOf(entry["embedding"]));
        EXPECT_GE(value, 0.9999) << "mel " << entry["index"];
        worstMel = std::min(worstMel, value);
    }

    auto embedder = ClapEmbedder::load();
    EXPECT_EQ(embedder->version(), "laion-clap-htsat-v2+" + ModelFingerprint::installed("CLAPAudio").value_or("?"));
    // The fingerprint adds 8 characters. This also catches the question mark that the line above
    // would put in place of a missing one.
    EXPECT_EQ(embedder->version().size(), std::string("laion-clap-htsat-v2+").size() + 8);
    TempDir sounds("clap-sounds");
    const FrontEndConfig front = embedder->frontEnd();
    LogMelExtractor extractor(front);
    double worstRoad = 1.0, worstMelValue = 0.0;
    for (const auto& entry : reference["sounds"]) {
        const std::string name = entry["name"];
        const fs::path file = sounds / (name + ".wav");
        writeWav(file, entry["rate"], entry["channels"], render(entry));
        // Decodes with the embedder's own length, rate and resampler, so the sound takes the road
        // a real file would.
        const auto audio = AudioDecoder::decodeForAnalysis(file, front.analysisSeconds, double(front.sampleRate),
                                                          front.resampler);
        const MelSpectrogram mel = extractor.extract(audio.samples);
        // The mel is compared only for sounds whose reference carries one, while the embedding is
        // compared for all.
        if (entry.contains("mel_every_10th_frame")) {
            const auto expected = floatsOf(entry["mel_every_10th_frame"]);
            // Every tenth of 1001 frames, from 0 to 1000, makes 101.
            ASSERT_EQ(expected.size(), 101u * 64u);
            for (std::size_t t = 0; t < 101; ++t) {
                for (std::size_t b = 0; b < 64; ++b) {
                    // Our mel has all the frames and the reference every tenth, so its row 100 is
                    // matched with our frame 1000.
                    const double ours = mel.values[t * 10 * 64 + b], theirs = expected[t * 64 + b];
                    // Decibels: quiet bins differ by more, loud ones must not.
                    if (theirs > -60) worstMelValue = std::max(worstMelValue, std::abs(ours - theirs));
                }
            }
        }
        const double value = cosine(embedder->embed(mel), floatsOf(entry["embedding"]));
        EXPECT_GE(value, 0.9999) << name << " (" << entry["seconds"] << " s, " << entry["rate"] << " Hz, "
                                 << entry["channels"] << " channels)";
        worstRoad = std::min(worstRoad, value);
    }
    EXPECT_LT(worstMelValue, 0.05);
    std::printf("audio: worst cosine %.7f fed identical mel, %.7f from the file; mel off by up to %.4f dB\n", worstMel,
                worstRoad, worstMelValue);
}

// A published checkpoint's pack is read where it is: nothing is prepared on
// its first load or after it is laid out again, and no compiled copy is made
// beside it (a read-only models folder could not hold one).
TEST_F(ClapCheckpointNeedsNetwork, ACheckpointPackIsReadWhereItIs) {
    ASSERT_FALSE(HasFatalFailure());
    const std::string audio(ClapEmbedder::audioModelName);
    EXPECT_FALSE(ModelLocator::willCompile(audio));
    ModelLoadOutcome outcome;
    // The outcome is filled in by the load and tells whether anything was compiled for it.
    ASSERT_TRUE(ModelLocator::load(audio, MLComputeUnits::cpuOnly, {}, ModelRuntime::torch(), &outcome));
    EXPECT_FALSE(outcome.compiled);
    EXPECT_FALSE(fs::exists(models->path() / (audio + "-compiled.ptc")));

    // Only the pack goes. It is laid out again from the cache, as a reinstall would do, and must
    // still count as ready to read.
    fs::remove_all(models->path() / (audio + ".ptpackage"));
    ClapCheckpointPackage::install(checkpointCache(), models->path());
    EXPECT_FALSE(ModelLocator::willCompile(audio));
    ASSERT_TRUE(ModelLocator::load(audio, MLComputeUnits::cpuOnly, {}, ModelRuntime::torch(), &outcome));
    EXPECT_FALSE(outcome.compiled);
}

}  // namespace
}  // namespace velk::test
