#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <latch>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelDeferredLoadError.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Concurrency/StopCheck.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk::test {
namespace {

float norm(const std::vector<float>& v) {
    return std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0f));
}

std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

// A model the pool is made around but never asks.
class UnaskedModel final : public LoadedModel {
public:
    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
    ModelPrediction predict(const std::vector<NamedArray>&) const override { throw std::runtime_error("asked"); }

private:
    ModelIO io_;
};

class ClapEmbedderTests : public ::testing::Test {
protected:
    void install(const std::string& fixture, const std::string& name) {
        copyTree(modelFixture(fixture + ".ptpackage"), folders.models() / (name + ".ptpackage"));
    }
    // An embedder around an installed model, without the load's warm-up.
    std::shared_ptr<ClapEmbedder> unchecked(const std::string& fixture) {
        install(fixture, fixture);
        std::shared_ptr<const LoadedModel> model = ModelLocator::load(fixture, MLComputeUnits::cpuOnly);
        return std::make_shared<ClapEmbedder>(model, "test", false, ClapSlotPool::Options{});
    }

    ModelFolders folders;
    const MelSpectrogram tone = warmUpSpectrogram(FrontEndConfig::clap);
};

TEST_F(ClapEmbedderTests, TheVersionTagCarriesTheInstalledPackagesFingerprint) {
    EXPECT_EQ(ClapEmbedder::versionTag(), "laion-clap-htsat-v2");
    install("CLAPAudio", "CLAPAudio");
    const auto fingerprint = ModelFingerprint::of(folders.models() / "CLAPAudio.ptpackage");
    ASSERT_TRUE(fingerprint);
    EXPECT_EQ(ClapEmbedder::versionTag(), "laion-clap-htsat-v2+" + *fingerprint);
    EXPECT_EQ(ClapEmbedder::embeddingVersionTag(), ClapEmbedder::versionTag());
    EXPECT_EQ(ClapEmbedder::load()->version(), ClapEmbedder::versionTag());
}

TEST_F(ClapEmbedderTests, ALoadedModelEmbedsSpectrogramsOnAllItsCpuSlots) {
    install("CLAPAudio", "CLAPAudio");
    const auto embedder = ClapEmbedder::load();
    EXPECT_EQ(embedder->dimension(), 512);
    EXPECT_EQ(embedder->frontEnd(), FrontEndConfig::clapCheckpoint);
    // libtorch runs on the CPU alone: every slot sits on the one model.
    EXPECT_FALSE(embedder->pool().canLoadSiblings());
    EXPECT_EQ(embedder->pool().plan().gpu, 0);
    EXPECT_EQ(embedder->pool().state().loadedSlots, embedder->pool().plan().cpu);

    const auto values = embedder->embed(tone);
    ASSERT_EQ(values.size(), 512u);
    EXPECT_NEAR(norm(values), 1.0f, 1e-5f);
    EXPECT_EQ(embedder->embedRaw(tone.values.data(), std::int64_t(tone.values.size())), values);
    FloatBuffer scratch;
    const EmbeddingProvider& provider = *embedder;
    EXPECT_EQ(provider.embedRawMel(tone.values.data(), std::int64_t(tone.values.size()), tone.validFrames,
                                   tone.validSeconds, scratch),
              values);
    // A different sound gives a different vector.
    MelSpectrogram other = tone;
    for (std::size_t i = 0; i < other.values.size(); i += 3) other.values[i] = -100.0f;
    EXPECT_NE(embedder->embed(other), values);

    // Batches change nothing on a model that runs on the CPU alone.
    embedder->pool().prepareForBatch();
    EXPECT_EQ(embedder->embed(tone), values);
    embedder->pool().finishBatch();
}

TEST_F(ClapEmbedderTests, SpectrogramsOfTheWrongSizeAreRefusedBeforeTheModelRuns) {
    install("CLAPAudio", "CLAPAudio");
    const auto embedder = ClapEmbedder::load();
    const std::string wrongSize = "CLAP stopped working: was given a spectrogram of the wrong size";
    std::vector<float> short64000(64000);
    EXPECT_EQ(messageOf([&] { embedder->embedRaw(short64000.data(), 64000); }), wrongSize);
    MelSpectrogram narrow{std::vector<float>(1001 * 63), 1001, 1001, 10, 63};
    EXPECT_EQ(messageOf([&] { embedder->embed(narrow); }), wrongSize);
    MelSpectrogram tooManyValid = tone;
    tooManyValid.validFrames = 1002;
    EXPECT_EQ(messageOf([&] { embedder->embed(tooManyValid); }), wrongSize);
    MelSpectrogram negative = tone;
    negative.validFrames = -1;
    EXPECT_EQ(messageOf([&] { embedder->embed(negative); }), wrongSize);
    EXPECT_EQ(embedder->embed(tone).size(), 512u);
}

TEST_F(ClapEmbedderTests, BrokenAnswersFailWithTheirReason) {
    struct Case {
        const char* fixture;
        const char* message;
    };
    for (const auto& c : {Case{"CLAPAudioShort", "CLAP stopped working: answered 511 numbers instead of 512"},
                          Case{"CLAPAudioNotFinite", "CLAP stopped working: answered numbers that are not finite"},
                          Case{"CLAPAudioRenamed", "CLAP stopped working: missing 'embedding' output"}}) {
        const auto embedder = unchecked(c.fixture);
        EXPECT_EQ(messageOf([&] { embedder->embed(tone); }), c.message) << c.fixture;
        // The slot was given back: the pool is whole.
        EXPECT_EQ(embedder->pool().state().inUse, 0u);
    }
    // The warm-up at the first prediction runs the same checks; its
    // sentence is the prediction's.
    install("CLAPAudioShort", "CLAPAudio");
    const auto deferred = ClapEmbedder::load();
    EXPECT_EQ(messageOf([&] { deferred->embed(tone); }), "CLAP stopped working: answered 511 numbers instead of 512");
}

TEST_F(ClapEmbedderTests, ZerosStayZerosAndStridedOutputsReadInOrder) {
    const auto zeros = unchecked("CLAPAudioZeros")->embed(tone);
    EXPECT_EQ(zeros, std::vector<float>(512, 0.0f));
    EXPECT_EQ(unchecked("CLAPAudioStrided")->embed(tone), unchecked("CLAPAudio")->embed(tone));
}

// Weights that run but answer every sound alike are refused at the load, with
// a sentence naming their file, and every later prediction repeats it.
TEST_F(ClapEmbedderTests, AFirstAnswerThatTellsNothingApartRefusesTheLoad) {
    struct Case {
        const char* fixture;
        const char* fault;
    };
    for (const auto& c : {Case{"CLAPAudioZeros", "answer only zeros"},
                          Case{"CLAPAudioConstant", "answer the same number in every place"},
                          Case{"CLAPAudioNotFinite", "answer numbers that are not finite"}}) {
        SCOPED_TRACE(c.fixture);
        std::filesystem::remove_all(folders.models() / "CLAPAudio.ptpackage");
        std::filesystem::remove_all(ModelLocator::compiledCache("CLAPAudio", folders.models()));
        install(c.fixture, "CLAPAudio");
        const auto embedder = ClapEmbedder::load();
        const std::string file = (folders.models() / "CLAPAudio.ptpackage" / "model.pt").string();
        const std::string expected = "CLAP stopped working: the weights in " + file + " " + c.fault +
                                     ", so no two sounds can be told apart";
        EXPECT_EQ(messageOf([&] { embedder->embed(tone); }), expected);
        // The pass falls back as after any failed load, saying why.
        try {
            (void)embedder->embed(tone);
            ADD_FAILURE() << "embedded";
        } catch (const ModelDeferredLoadError& error) {
            EXPECT_EQ(std::string(error.what()), expected);
            const EmbedderFactory::Choice standIn = EmbedderFactory::fallback(error.cause());
            EXPECT_TRUE(standIn.isFallback);
            EXPECT_NE(standIn.problem.value_or("").find(file + " " + c.fault), std::string::npos)
                    << standIn.problem.value_or("");
        }
    }
}

TEST_F(ClapEmbedderTests, AFailedPredictionLeavesTheEmbedderUsable) {
    install("CLAPAudioFailsOnSecondCall", "CLAPAudio");
    const auto embedder = ClapEmbedder::load();  // the warm-up is the first call
    const std::string message = messageOf([&] { embedder->embed(tone); });
    EXPECT_TRUE(message.starts_with("CLAP stopped working: ")) << message;
    EXPECT_NE(message.find("second call refused"), std::string::npos) << message;
    EXPECT_EQ(embedder->embed(tone).size(), 512u);
}

TEST_F(ClapEmbedderTests, ManyThreadsEmbedAtOnce) {
    install("CLAPAudio", "CLAPAudio");
    const auto embedder = ClapEmbedder::load();
    const auto expected = embedder->embed(tone);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 12; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i) wrong += embedder->embed(tone) != expected;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

// An indexing run opens its batch while another worker's first prediction
// loads the model: the batch call returns at once, and every batch opened
// before or while the load ends reaches the pool it makes.
TEST_F(ClapEmbedderTests, BatchesOpenedDuringTheLoadNeitherWaitForItNorGetLost) {
    std::promise<void> entered, proceed;
    const std::shared_future<void> go = proceed.get_future().share();
    const auto embedder = std::make_shared<ClapEmbedder>("test", [&] {
        entered.set_value();
        go.wait();
        ClapSlotPool::Options options;
        options.processors = 2;
        return ClapSlotPool::make(std::make_shared<const UnaskedModel>(), false, options);
    });
    auto loading = std::async(std::launch::async, [&] { return &embedder->pool(); });
    entered.get_future().wait();
    auto batches = std::async(std::launch::async, [&] {
        embedder->prepareForBatch();
        embedder->prepareForBatch();
        embedder->finishBatch();
    });
    // Bounded only so a batch call that waits for the load fails the test rather than hangs it.
    const bool returned = batches.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a batch call waited for the load";
    EXPECT_FALSE(embedder->isLoaded());
    // More batches open while the load ends.
    std::vector<std::thread> late;
    std::latch start(5);
    for (int i = 0; i < 4; ++i) {
        late.emplace_back([&] {
            start.arrive_and_wait();
            embedder->prepareForBatch();
        });
    }
    start.arrive_and_wait();
    proceed.set_value();
    batches.get();
    for (auto& thread : late) thread.join();
    ClapSlotPool* pool = loading.get();
    EXPECT_TRUE(embedder->isLoaded());
    EXPECT_EQ(&embedder->pool(), pool);
    EXPECT_EQ(pool->state().batchDepth, 5) << "a batch was lost or counted twice";
    for (int i = 0; i < 5; ++i) embedder->finishBatch();
    EXPECT_EQ(pool->state().batchDepth, 0);
}

// An indexing worker told to stop while the model loads (a quit during the
// first files) gives up waiting for the load, which goes on alone; the next
// caller takes what it made, loaded once.
TEST_F(ClapEmbedderTests, ACallerToldToStopDuringTheLoadGivesUpWaitingAndTheLoadGoesOn) {
    std::promise<void> entered, proceed;
    const std::shared_future<void> go = proceed.get_future().share();
    std::atomic<int> loads{0};
    const auto embedder = std::make_shared<ClapEmbedder>("test", [&] {
        ++loads;
        entered.set_value();
        go.wait();
        return ClapSlotPool::make(std::make_shared<const UnaskedModel>(), false, {});
    });
    std::atomic<bool> told{false};
    auto worker = std::async(std::launch::async, [&] {
        const std::function<bool()> stop = [&] { return told.load(); };
        const StopCheck asked(&stop);
        const std::vector<float> mel(static_cast<std::size_t>(embedder->frontEnd().frameCount() * ClapSlotPool::bands));
        return messageOf([&] { embedder->embedRaw(mel.data(), static_cast<std::int64_t>(mel.size())); });
    });
    entered.get_future().wait();
    told = true;
    // Bounded only so a caller that waits for the load fails the test rather than hangs it.
    const bool gaveUp = worker.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    proceed.set_value();
    EXPECT_TRUE(gaveUp) << "the caller waited for the load";
    EXPECT_EQ(worker.get(), CancellationError().what());
    EXPECT_EQ(messageOf([&] { embedder->pool(); }), "no error") << "the load went on";
    EXPECT_TRUE(embedder->isLoaded());
    EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace velk::test
