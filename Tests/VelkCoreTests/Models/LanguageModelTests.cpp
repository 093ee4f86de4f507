#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ModelTestSupport.hpp"
#include "TestSupport/ConditionWait.hpp"
#include "TestSupport/HoldingChild.hpp"
#include "TestSupport/SafetensorsBuilder.hpp"
#include "TestSupport/ReadOnlyFolder.hpp"
#include "TestSupport/TempDir.hpp"
#include "TestSupport/TinyLanguageCheckpoint.hpp"
#include "VelkCore/Features/Audio/ML/Packs/LanguagePack.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"
#include "VelkCore/Features/Search/Sentences/Language/InstructionsPreparation.hpp"
#include "VelkCore/Features/Search/Sentences/Language/KeptInstructionsFile.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Support/Concurrency/DelayedQueue.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr std::int64_t hidden = TinyLanguage::hidden, vocab = TinyLanguage::vocab;

TEST(LanguageModel, TinyCheckpointLoadsAndAnswersWithinTheCap) {
    TempDir dir;
    writeTinyCheckpoint(dir.path(), tinyTensors());
    auto model = LocalLanguageModel::open(dir.path());
    const SentenceRequest request{"You name sounds.", "Name 3 sounds."};
    const auto prompt = model->promptIds(request);
    // Special tokens stand as themselves; every digit is a token of its own.
    ASSERT_GE(prompt.size(), 3u);
    EXPECT_EQ(prompt.front(), 1);
    const auto again = model->decoder().generate(prompt, 5, model->tokenizer().endOfTurn(), {});
    EXPECT_LE(again.size(), 5u);
    EXPECT_EQ(model->decoder().generate(prompt, 5, model->tokenizer().endOfTurn(), {}), again) << "greedy is repeatable";
    EXPECT_TRUE(model->decoder().generate(prompt, 5, -1, [] { return true; }).empty()) << "cancelled before a token";
}

// An answer ends at the writer's own cap when the model does not stop by
// itself; it still reaches its reader whole and is read line by line like any
// other, the cut line too.
TEST(LanguageModel, AnAnswerCutAtTheCapIsReadAsAnyAnswer) {
    TempDir dir;
    writeTinyCheckpoint(dir.path(), tinyTensors());
    auto model = LocalLanguageModel::open(dir.path());
    const SentenceRequest request = QueryCaptions{"dark rumbling drone", QueryCaptions::mostWanted}.request();
    const auto ids = model->decoder().generate(model->promptIds(request), LocalLanguageModel::mostNewTokens,
                                               model->tokenizer().endOfTurn(), {});
    EXPECT_LE(ids.size(), std::size_t(LocalLanguageModel::mostNewTokens));
    EXPECT_EQ(model->reply(request, {}), model->tokenizer().decode(ids)) << "cut or not, it reaches its reader";

    const std::string cut = "Low rumbling drone pad\nDark cinematic sub hum\n- Distant thunder roll\nDeep metallic sc";
    const QueryCaptions captions{"dark rumbling drone", QueryCaptions::mostWanted};
    EXPECT_EQ(captions.captions(cut),
              (std::vector<std::string>{"Low rumbling drone pad", "Dark cinematic sub hum", "Distant thunder roll",
                                        "Deep metallic sc"}));
    EXPECT_EQ(CollectionWords::name("Night Field Recordings\nDawn cho"), "Night Field Recordings");
}

// The same tensors as the checkpoint stores them in brain floats: each value
// cut to its upper half.
std::vector<FakeTensor> brainTensors(std::vector<FakeTensor> tensors) {
    for (auto& t : tensors) {
        std::string half;
        for (std::size_t i = 0; i + 4 <= t.bytes.size(); i += 4) half += t.bytes.substr(i + 2, 2);
        t.dtype = "BF16";
        t.bytes = std::move(half);
    }
    return tensors;
}

// A request that begins as an earlier one did reads only the rest of its
// prompt from the cache, and answers as if it had read all of it.
TEST(LanguageModel, APromptReadPartlyFromTheCacheAnswersAsOneReadWhole) {
    for (const bool brain : {false, true}) {
        SCOPED_TRACE(brain ? "brain floats" : "float32");
        TempDir dir;
        writeTinyCheckpoint(dir.path(), brain ? brainTensors(tinyTensors()) : tinyTensors());
        auto model = LocalLanguageModel::open(dir.path());
        LanguageDecoder& decoder = model->decoder();
        const auto first = model->promptIds({"You name sounds.", "Name a dark sound."});
        const auto second = model->promptIds({"You name sounds.", "Name a bright sound."});
        const std::int32_t stop = model->tokenizer().endOfTurn();
        decoder.forget();
        const auto whole = decoder.generate(first, 12, stop, {});
        ASSERT_FALSE(whole.empty());

        for (const int threads : {1, 3}) {
            SCOPED_TRACE(threads);
            decoder.setThreads(threads);
            decoder.forget();
            EXPECT_EQ(decoder.generate(second, 12, stop, {}), decoder.generate(second, 12, stop, {}));
            EXPECT_EQ(decoder.generate(first, 12, stop, {}), whole) << "after another request of the same instructions";
            EXPECT_EQ(decoder.generate(first, 12, stop, {}), whole) << "the same request again";
            // A shorter prompt inside the cached one, then a longer one past it.
            const std::vector<std::int32_t> shorter(first.begin(), first.end() - 3);
            const auto fromCache = decoder.generate(shorter, 4, stop, {});
            decoder.forget();
            EXPECT_EQ(decoder.generate(shorter, 4, stop, {}), fromCache);
            EXPECT_EQ(decoder.generate(first, 12, stop, {}), whole);
        }
    }
}

TEST(LanguageModel, BrokenCheckpointsFailNamingFileAndTensor) {
    struct Case {
        const char* what;
        std::function<void(std::vector<FakeTensor>&)> breakTensors;
        std::function<void(std::string&)> breakBytes;
        std::string tensor;
    };
    const std::vector<Case> cases = {
            {"missing tensor",
             [](std::vector<FakeTensor>& t) {
                 std::erase_if(t, [](const FakeTensor& x) { return x.name == "model.layers.1.mlp.up_proj.weight"; });
             },
             {}, "model.layers.1.mlp.up_proj.weight"},
            {"wrong shape",
             [](std::vector<FakeTensor>& t) {
                 for (auto& x : t)
                     if (x.name == "model.layers.0.self_attn.k_proj.weight") x = floatTensor(x.name, {8, hidden});
             },
             {}, "model.layers.0.self_attn.k_proj.weight"},
            // The last tensor in the file loses its tail.
            {"truncated file", {}, [](std::string& bytes) { bytes.resize(bytes.size() - 16); }, "model.norm.weight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<FakeTensor> tensors = tinyTensors();
        if (c.breakTensors) c.breakTensors(tensors);
        writeTinyCheckpoint(dir.path(), tensors);
        if (c.breakBytes) {
            std::string bytes = safetensorsBytes(tensors);
            c.breakBytes(bytes);
            writeFile(dir / "model.safetensors", bytes);
        }
        try {
            LocalLanguageModel::open(dir.path());
            ADD_FAILURE() << "a broken checkpoint loaded";
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed);
            const std::string message = error.what();
            EXPECT_NE(message.find("model.safetensors"), std::string::npos) << message;
            EXPECT_NE(message.find(c.tensor), std::string::npos) << message;
        }
    }
}

TEST(LanguageModel, PacksItCannotReadAreRefusedNamingTheFile) {
    struct Case {
        const char* file;
        const char* text;
    };
    for (const Case& c : {Case{"tokenizer_config.json", R"({"chat_template": "[INST] {{ messages[0]['content'] }} [/INST]"})"},
                          Case{"io.json", R"({"format": "torchscript", "architecture": "llama-decoder"})"},
                          Case{"config.json", R"({"model_type": "gpt2", "hidden_size": 8})"}}) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        writeTinyCheckpoint(dir.path(), tinyTensors());
        writeFile(dir / c.file, c.text);
        try {
            LocalLanguageModel::open(dir.path());
            ADD_FAILURE() << "loaded a pack it cannot read";
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed);
            EXPECT_NE(std::string(error.what()).find(c.file), std::string::npos) << error.what();
        }
    }
}

TEST(LanguageModel, AnInstalledPackMakesTheWriterReadyAndABrokenOneSaysSo) {
    {
        TempDir models;
        writeTinyCheckpoint(models / LocalLanguageModel::packageName, tinyTensors());
        ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
        const Capability capability = SentenceWriterAvailability::capability();
        EXPECT_EQ(capability, Capability::ready(ModelProvider{"local-language-model", "Language model"}));
        // The tiny model writes bytes of its own; what matters is that it answers.
        SystemWriter writer;
        EXPECT_NO_THROW(writer.reply({"You name sounds.", "Name one."}));
        EXPECT_EQ(writer.reply({"i", "p"}, [] { return true; }), "") << "cancelled before the first token";
    }
    {
        TempDir models;
        auto tensors = tinyTensors();
        tensors.pop_back();
        writeTinyCheckpoint(models / LocalLanguageModel::packageName, tensors);
        ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
        // The cause reaches the sentence: the tensor the decoder missed.
        const auto reason = SentenceWriterAvailability::capability().reason().value_or("");
        EXPECT_TRUE(reason.starts_with("The language model could not be loaded: model.safetensors has no tensor"))
            << reason;
        EXPECT_TRUE(reason.ends_with(". Descriptions are searched as typed.")) << reason;
        EXPECT_THROW(SystemWriter().reply({"i", "p"}), SentenceWriterProblem);
    }
    // Damaged files of the pack, each named in the sentence; a link to an
    // endless device is refused before a byte of it is read.
    const struct {
        const char* file;
        std::string bytes, cause;
        bool endless = false;
    } damaged[] = {
        {"merges.txt", "\xff\xfe\x80 random \xc3", "merges.txt is not UTF-8 text"},
        {"config.json", R"({"model_type": "llama", "hidden_size": 8, "intermediate_size": 12, "num_hidden_layers": 2,
            "num_attention_heads": 2, "num_key_value_heads": 1, "vocab_size": 300, "head_dim": 4611686018427387904})",
         "config.json: head_dim is 4611686018427387904, not 1 to 32768"},
        {"config.json", R"({"model_type": "llama", "hidden_size": 8, "intermediate_size": 12, "num_hidden_layers": 2,
            "num_attention_heads": 2, "num_key_value_heads": 1, "vocab_size": 300, "eos_token_id": 300})",
         "config.json: eos_token_id is 300, outside the vocabulary of 300"},
        {"merges.txt", "", "merges.txt is a link, not a regular file", true},
        {"vocab.json", "", "vocab.json is a link, not a regular file", true},
    };
    for (const auto& row : damaged) {
        SCOPED_TRACE(row.cause);
        TempDir models;
        writeTinyCheckpoint(models / LocalLanguageModel::packageName, tinyTensors());
        const auto file = models / LocalLanguageModel::packageName / row.file;
        if (row.endless) {
            std::filesystem::remove(file);
            std::filesystem::create_symlink("/dev/zero", file);
        } else {
            writeFile(file, row.bytes);
        }
        ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
        EXPECT_EQ(SentenceWriterAvailability::capability().reason(),
                  "The language model could not be loaded: " + row.cause + ". Descriptions are searched as typed.");
    }
}

// The installed model follows the pack on disk: removed, it is let go;
// replaced by other weights, it is opened anew.
TEST(LanguageModel, TheInstalledModelFollowsThePackOnDisk) {
    TempDir models;
    const fs::path pack = models / LocalLanguageModel::packageName;
    writeTinyCheckpoint(pack, tinyTensors());
    ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    std::weak_ptr<LocalLanguageModel> first = installedLanguageModel();
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(installedLanguageModel(), first.lock()) << "opened once";

    fs::remove_all(pack);
    EXPECT_EQ(installedLanguageModel(), nullptr);
    EXPECT_TRUE(first.expired()) << "a removed pack's model stays in memory";

    writeTinyCheckpoint(pack, tinyTensors());
    const auto again = installedLanguageModel();
    ASSERT_NE(again, nullptr);
    // Other weights in place of these (an update to another revision).
    auto tensors = tinyTensors();
    tensors.front() = floatTensor("model.embed_tokens.weight", {vocab, hidden}, 0.5f, -0.0005f);
    writeFile(pack / "model.safetensors", safetensorsBytes(tensors));
    fs::last_write_time(pack / "model.safetensors", fs::last_write_time(pack / "model.safetensors") + std::chrono::seconds(5));
    const auto replaced = installedLanguageModel();
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, again) << "the model of the replaced weights is still the one in use";
}

// The language pack is checked when the models are, and its decoder made at
// the first reply.
TEST(LanguageModelDeferred, TheWriterIsReadyWithoutTheRuntimeAndItsFirstReplyIsAnEagerOnes) {
    TempDir models;
    writeTinyCheckpoint(models / LocalLanguageModel::packageName, tinyTensors());
    ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    test::expectRuntimeUnmappedAfter(
            [] {
                (void)SentenceWriterAvailability::capability();
                (void)installedLanguageModel();
            },
            models.path());
    EXPECT_TRUE(SentenceWriterAvailability::capability().isReady());
    const auto deferred = installedLanguageModel();
    ASSERT_NE(deferred, nullptr);
    EXPECT_FALSE(deferred->isLoaded());

    auto eager = LocalLanguageModel::open(models / LocalLanguageModel::packageName);
    (void)eager->decoder();
    ASSERT_TRUE(eager->isLoaded());
    for (const SentenceRequest& request : {SentenceRequest{"You name sounds.", "Name 3 sounds."},
                                           SentenceRequest{"You name sounds.", "A dry kick."}}) {
        EXPECT_EQ(SystemWriter().reply(request), eager->reply(request, {})) << request.prompt;
    }
    EXPECT_TRUE(deferred->isLoaded());
}

TEST(LanguageModelDeferred, WeightsGoneAfterTheCheckFailTheFirstReplyNamingTheFile) {
    TempDir models;
    const fs::path pack = models / LocalLanguageModel::packageName;
    writeTinyCheckpoint(pack, tinyTensors());
    auto model = LocalLanguageModel::open(pack);
    fs::remove(pack / "model.safetensors");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)model->reply({"i", "p"}, {});
            ADD_FAILURE() << "replied without weights";
        } catch (const ModelLoadError& error) {
            EXPECT_NE(std::string(error.what()).find("model.safetensors"), std::string::npos) << error.what();
        }
    }
    // The installed pack's writer says so from then on, in the sentence the
    // models' status gives a pack that did not load.
    writeTinyCheckpoint(pack, tinyTensors());
    ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    ASSERT_TRUE(SentenceWriterAvailability::capability().isReady());
    ASSERT_NE(installedLanguageModel(), nullptr);
    // Damaged under the same date, so only the failed first reply tells.
    const fs::path weights = pack / "model.safetensors";
    const auto stamp = fs::last_write_time(weights);
    const std::string bytes = safetensorsBytes(tinyTensors());
    writeFile(weights, bytes.substr(0, bytes.size() - 16));
    fs::last_write_time(weights, stamp);
    EXPECT_THROW(SystemWriter().reply({"i", "p"}), ModelLoadError);
    EXPECT_EQ(installedLanguageModel(), nullptr);
    const auto reason = SentenceWriterAvailability::capability().reason().value_or("");
    EXPECT_TRUE(reason.starts_with("The language model could not be loaded: model.safetensors")) << reason;
}

// Weights that load but say nothing: every request would run to the token
// limit and answer nothing, so the load refuses them, naming the file.
TEST(LanguageModelLoad, WeightsGivingNoUsableScoresFailTheLoadNamingTheFile) {
    const struct {
        const char* what;
        std::function<void(std::vector<FakeTensor>&)> damage;
        const char* cause;
    } rows[] = {
        {"not numbers",
         [](std::vector<FakeTensor>& t) {
             for (auto& x : t) x = floatTensor(x.name, x.shape, std::numeric_limits<float>::quiet_NaN(), 0.0f);
         },
         "model.safetensors gives scores that are not numbers"},
        {"one layer not numbers",
         [](std::vector<FakeTensor>& t) {
             for (auto& x : t)
                 if (x.name == "model.layers.1.mlp.down_proj.weight")
                     x = floatTensor(x.name, x.shape, std::numeric_limits<float>::quiet_NaN(), 0.0f);
         },
         "model.safetensors gives scores that are not numbers"},
        {"all zero",
         [](std::vector<FakeTensor>& t) {
             for (auto& x : t) x = floatTensor(x.name, x.shape, 0.0f, 0.0f);
         },
         "model.safetensors gives every word the same score"},
    };
    for (const auto& row : rows) {
        for (const bool brain : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (brain ? ", brain floats" : ", float32"));
            TempDir models;
            ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
            ScopedEnv guardFolder{"TESSMERE_LAUNCH_GUARD_DIR", (models / "guard").c_str()};
            auto tensors = tinyTensors();
            row.damage(tensors);
            writeTinyCheckpoint(models / LocalLanguageModel::packageName, brain ? brainTensors(tensors) : tensors);
            auto model = LocalLanguageModel::open(models / LocalLanguageModel::packageName);
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    (void)model->reply({"You name sounds.", "Name one."}, {});
                    ADD_FAILURE() << "damaged weights answered";
                } catch (const ModelLoadError& error) {
                    EXPECT_NE(std::string(error.what()).find(row.cause), std::string::npos) << error.what();
                }
            }
            EXPECT_FALSE(model->isLoaded());
            EXPECT_NE(model->loadFailure().value_or("").find(row.cause), std::string::npos);
            // The installed pack says so once its first reply failed.
            EXPECT_TRUE(SentenceWriterAvailability::capability().isReady()) << "checked, not yet loaded";
            EXPECT_THROW(SystemWriter().reply({"i", "p"}), ModelLoadError);
            EXPECT_EQ(SentenceWriterAvailability::capability().reason(),
                      "The language model could not be loaded: " + std::string(row.cause) +
                              ", so its weights are damaged. Descriptions are searched as typed.");
        }
    }
}

// Whether the model is ready is read without waiting for the request (or the
// load) that holds the model.
TEST(LanguageModelLoad, ReadinessIsReadWhileARequestHoldsTheModel) {
    TempDir models;
    writeTinyCheckpoint(models / LocalLanguageModel::packageName, tinyTensors());
    ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    ScopedEnv guardFolder{"TESSMERE_LAUNCH_GUARD_DIR", (models / "guard").c_str()};
    const auto model = installedLanguageModel();
    ASSERT_NE(model, nullptr);
    std::promise<void> holding, release;
    std::shared_future<void> released = release.get_future().share();
    bool told = false;
    // The request waits in its first question, about to take the model.
    auto request = std::async(std::launch::async, [&] {
        return model->reply({"You name sounds.", "Name one."}, [&] {
            if (!told) {
                told = true;
                holding.set_value();
                released.wait();
            }
            return false;
        });
    });
    holding.get_future().wait();
    auto readiness = std::async(std::launch::async, [&] {
        return std::make_pair(model->isLoaded(), SentenceWriterAvailability::capability().isReady() &&
                                                         !model->loadFailure().has_value());
    });
    const bool answered = readiness.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(answered) << "the readiness waited for the request";
    EXPECT_EQ(readiness.get(), std::make_pair(false, true));
    EXPECT_NO_THROW(request.get());
    EXPECT_TRUE(model->isLoaded());
}

// The decoder's load is guarded as the listening model's is: a load that
// took the program down is not tried again while its weights are unchanged.
TEST(LanguageModelLoad, TheDecoderLoadsThroughTheLaunchGuard) {
    TempDir models;
    const fs::path pack = models / LocalLanguageModel::packageName;
    writeTinyCheckpoint(pack, tinyTensors());
    ScopedEnv guardFolder{"TESSMERE_LAUNCH_GUARD_DIR", (models / "guard").c_str()};
    const ModelLaunchGuard guard{models / "guard"};
    {
        auto model = LocalLanguageModel::open(pack);
        EXPECT_NO_THROW(model->reply({"You name sounds.", "Name one."}, {}));
        EXPECT_FALSE(guard.marker("LanguageModel").has_value()) << "the marker outlived its load";
    }
    // While the decoder loads, its marker stands. A pipe in place of the
    // runtime module holds the load open until the test lets it go.
    {
        const fs::path pipe = models / "held-runtime.so";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        auto held = LocalLanguageModel::open(pack, pipe);
        auto loading = std::async(std::launch::async, [&] {
            try {
                (void)held->reply({"You name sounds.", "Name one."}, {});
                return std::string("loaded");
            } catch (const ModelLoadError& error) {
                return std::string(error.what());
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!guard.isLoading("LanguageModel") && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_TRUE(guard.isLoading("LanguageModel")) << "the load ran without its marker";
        EXPECT_EQ(held->state(), LocalLanguageModel::State::loading);
        // Written as soon as the load reads it (until then the open fails
        // rather than blocks), unless the load ended without it.
        while (loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline + std::chrono::seconds(20)) {
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0) {
                std::this_thread::yield();
                continue;
            }
            EXPECT_GT(::write(writer, "not a module", 12), 0);
            ::close(writer);
            break;
        }
        EXPECT_NE(loading.get().find("the model runtime could not be opened"), std::string::npos);
        EXPECT_FALSE(guard.marker("LanguageModel").has_value()) << "a failed load left its marker";
    }
    // A marker left by a launch that is gone, of the same weights.
    fs::create_directories(guard.folder);
    writeFile(guard.folder / ("LanguageModel.loading"),
              nlohmann::json{{"session", "00000000-0000-4000-8000-000000000000"},
                             {"program", ModelLaunchGuard::currentProgram()},
                             {"pid", 2147483647},
                             {"source", (pack / "model.safetensors").string()},
                             {"sourceModified", *ModelLaunchGuard::modified(pack / "model.safetensors")}}
                      .dump());
    EXPECT_EQ(guard.skippedModels(), std::vector<std::string>{"LanguageModel"});
    auto skipped = LocalLanguageModel::open(pack);
    try {
        (void)skipped->reply({"You name sounds.", "Name one."}, {});
        ADD_FAILURE() << "a decoder that crashed its last load was loaded again";
    } catch (const ModelLoadError& error) {
        EXPECT_NE(std::string(error.what()).find("LanguageModel skipped"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(skipped->isLoaded());
    // Tried again when the user asks.
    guard.tryAgain();
    auto again = LocalLanguageModel::open(pack);
    EXPECT_NO_THROW(again->reply({"You name sounds.", "Name one."}, {}));
    EXPECT_TRUE(again->isLoaded());
}

// Every request starts with fixed instructions and, for a kind of request
// that says so, a fixed lead of its prompt; they are read once per decoder,
// and each request then reads only its own text, whichever instructions were
// asked in between, answering as a whole read does.
TEST(LanguageModel, TheFixedInstructionsAreReadOncePerDecoder) {
    const std::string lead = "Caption what follows in a few words. The sound: ";
    for (const bool brain : {false, true})
        for (const bool led : {false, true}) {
            SCOPED_TRACE(std::string(brain ? "brain floats" : "float32") + (led ? ", with a lead" : ""));
            TempDir dir;
            writeTinyCheckpoint(dir.path(), brain ? brainTensors(tinyTensors()) : tinyTensors());
            auto model = LocalLanguageModel::open(dir.path());
            auto whole = LocalLanguageModel::open(dir.path());
            const std::string first = led ? lead : "";
            const SentenceRequest captions{"You caption sounds for a search box.", first + "A dark drone.", first};
            const SentenceRequest names{"You name collections of sounds.", "Kicks."};
            const SentenceRequest otherCaptions{"You caption sounds for a search box.", first + "A bright bell.", first};
            const std::vector<std::int32_t> fixed = model->instructionIds(captions);
            const std::vector<std::int32_t> prompt = model->promptIds(otherCaptions);
            ASSERT_LT(fixed.size(), prompt.size());
            EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), prompt.begin()));
            const auto opening = model->instructionIds({captions.instructions, "A dark drone."});
            EXPECT_EQ(opening.back(), model->promptIds({captions.instructions, ""}).at(opening.size() - 1))
                    << "the user turn's opening is part of the fixed beginning";
            if (led) {
                // All of the lead but the space before the request's own words.
                EXPECT_GE(fixed.size() + 1, opening.size() + model->tokenizer().encode(lead).size())
                        << "the lead is read again for every request";
                EXPECT_EQ(model->instructionIds({captions.instructions, "A dark drone.", "Something else: "}), opening)
                        << "a lead the prompt does not begin with is kept";
            } else {
                EXPECT_EQ(fixed, opening);
            }

            (void)model->reply(captions, {}, 6);
            (void)model->reply(names, {}, 6);
            const std::int64_t before = model->decoder().positionsRead();
            const auto ids = model->generate(otherCaptions, {}, 6);
            const std::int64_t read = model->decoder().positionsRead() - before;
            // Its own text, then each generated token but the last.
            const auto own = static_cast<std::int64_t>(prompt.size() - fixed.size());
            EXPECT_EQ(read, own + std::max<std::int64_t>(0, static_cast<std::int64_t>(ids.size()) - 1));

            whole->decoder().forget();
            EXPECT_EQ(ids, whole->decoder().generate(prompt, 6, whole->tokenizer().endOfTurn(), {}))
                    << "the kept beginning changed the answer";
        }
}

// The kept instructions' files of a cache folder.
std::vector<fs::path> keptFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".kv") found.push_back(entry.path());
    return found;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One caption request to a new model keeping its instructions in `cache`:
// its answer and how many positions it read.
struct Asked {
    std::vector<std::int32_t> ids;
    std::int64_t read = 0;
};

Asked askKeeping(const fs::path& checkpoint, const fs::path& cache, const SentenceRequest& request) {
    auto model = LocalLanguageModel::open(checkpoint);
    model->keepInstructionsIn(cache);
    Asked out;
    out.ids = model->generate(request, {}, 6);
    out.read = model->decoder().positionsRead();
    return out;  // the model's end waits for its file
}

const SentenceRequest keptCaptions{"You caption sounds for a search box.", "The sound: A dark drone.", "The sound: "};

// A new decoder reads the fixed instructions' keys and values from the file
// an earlier one wrote, and answers as the one that read them.
TEST(LanguageModel, TheKeptInstructionsOfOneRunServeTheNext) {
    for (const bool brain : {false, true}) {
        SCOPED_TRACE(brain ? "brain floats" : "float32");
        TempDir dir;
        writeTinyCheckpoint(dir / "model", brain ? brainTensors(tinyTensors()) : tinyTensors());
        const Asked first = askKeeping(dir / "model", dir / "cache", keptCaptions);
        ASSERT_EQ(keptFiles(dir / "cache").size(), 1u) << "no file was kept";
        const ModelLog log;
        const Asked second = askKeeping(dir / "model", dir / "cache", keptCaptions);
        EXPECT_EQ(second.ids, first.ids);
        auto model = LocalLanguageModel::open(dir / "model");
        const auto own = static_cast<std::int64_t>(model->promptIds(keptCaptions).size() -
                                                   model->instructionIds(keptCaptions).size());
        // The load's one-token check, the request's own text, each generated token but the last.
        EXPECT_EQ(second.read, 1 + own + static_cast<std::int64_t>(second.ids.size()) - 1)
                << "the instructions were read again";
        EXPECT_GT(first.read, second.read);
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("Read the instructions' keys and values from " + keptFiles(dir / "cache").at(0).string()) !=
                   std::string::npos;
        }));
        EXPECT_TRUE(keptFiles(dir / "model").empty()) << "written in the models folder";
    }
}

// Any file that is not exactly these weights' keys and values of these ids is
// refused with a line naming it; the instructions are read and the file made
// again, the same bytes as a sound one.
TEST(LanguageModel, AKeptInstructionsFileThatDoesNotMatchIsRefusedAndMadeAgain) {
    // Offsets in the file: 8 bytes of magic, six sizes of 4 bytes, then the
    // weights' identity, the ids' digest and the payload's digest (32 each).
    constexpr std::size_t sizes = 8, identity = 8 + 24, idsDigest = identity + 32, body = idsDigest + 64;
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* said;
    } rows[] = {
        {"cut short", [](std::string& b) { b.resize(b.size() - 5); }, "bytes, not"},
        {"empty", [](std::string& b) { b.clear(); }, "bytes, not"},
        {"longer", [](std::string& b) { b += "tail"; }, "bytes, not"},
        {"another kind of file", [](std::string& b) { b[0] = 'X'; }, "not a file of kept keys"},
        {"another layout", [&](std::string& b) { b[sizes + 4] = 2; }, "another version or layout"},
        {"another model's sizes", [&](std::string& b) { b[sizes + 8] ^= 1; }, "sizes are not this model's"},
        {"other weights", [&](std::string& b) { b[identity] ^= 1; }, "other weights"},
        {"other instructions", [&](std::string& b) { b[idsDigest] ^= 1; }, "other instructions"},
        {"other ids, their digest kept", [&](std::string& b) { b[body] ^= 1; }, "other instructions"},
        {"a damaged value", [](std::string& b) { b[b.size() - 3] ^= 0x40; }, "damaged"},
    };
    TempDir dir;
    writeTinyCheckpoint(dir / "model", brainTensors(tinyTensors()));
    const Asked whole = askKeeping(dir / "model", dir / "sound", keptCaptions);
    ASSERT_EQ(keptFiles(dir / "sound").size(), 1u);
    const fs::path soundFile = keptFiles(dir / "sound").at(0);
    const std::string sound = bytesOf(soundFile);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path cache = dir / "cache";
        fs::remove_all(cache);
        fs::create_directories(cache);
        const fs::path file = cache / soundFile.filename();
        std::string damaged = sound;
        row.damage(damaged);
        writeFile(file, damaged);
        const ModelLog log;
        const Asked asked = askKeeping(dir / "model", cache, keptCaptions);
        EXPECT_EQ(asked.ids, whole.ids);
        EXPECT_EQ(asked.read, whole.read) << "the instructions were not read again";
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("Ignored the kept instructions " + file.string()) != std::string::npos &&
                   line.find(row.said) != std::string::npos;
        })) << "no line names the file and why";
        EXPECT_EQ(bytesOf(file), sound) << "not made again";
    }

    // A link in the file's place is not followed, neither to read nor to write.
    const fs::path cache = dir / "linked";
    fs::create_directories(cache);
    writeFile(dir / "elsewhere", sound);
    fs::create_symlink(dir / "elsewhere", cache / soundFile.filename());
    EXPECT_EQ(askKeeping(dir / "model", cache, keptCaptions).read, whole.read);
    EXPECT_FALSE(fs::is_symlink(cache / soundFile.filename()));
    EXPECT_EQ(bytesOf(cache / soundFile.filename()), sound);

    // Another build of the runtime may round the values otherwise: its own file.
    fs::copy_file(torchModulePath(), dir / "rebuilt.so");
    {
        auto rebuilt = LocalLanguageModel::open(dir / "model", dir / "rebuilt.so");
        rebuilt->keepInstructionsIn(dir / "sound");
        EXPECT_EQ(rebuilt->generate(keptCaptions, {}, 6), whole.ids);
        EXPECT_EQ(rebuilt->decoder().positionsRead(), whole.read) << "another build's values were taken";
    }

    // New weights in the same pack: the old file is not theirs.
    auto other = tinyTensors();
    for (auto& t : other)
        if (t.name == "model.layers.0.mlp.up_proj.weight") t = floatTensor(t.name, t.shape, -0.3f, 0.005f);
    writeTinyCheckpoint(dir / "model", brainTensors(other));
    const Asked renewed = askKeeping(dir / "model", dir / "sound", keptCaptions);
    EXPECT_EQ(renewed.read, whole.read) << "another model's keys and values were taken";
    auto fresh = LocalLanguageModel::open(dir / "model");
    fresh->keepInstructionsIn({});
    EXPECT_EQ(renewed.ids, fresh->generate(keptCaptions, {}, 6));
}

// Files of instructions no longer asked (another version's, replaced
// weights') do not pile up: the folder keeps the ones read or written last.
TEST(LanguageModel, TheCacheKeepsOnlyTheLatelyUsedInstructions) {
    TempDir dir;
    writeTinyCheckpoint(dir / "model", brainTensors(tinyTensors()));
    const fs::path cache = dir / "cache";
    auto requestOf = [](int i) {
        return SentenceRequest{"You caption sounds, version " + std::to_string(i) + ".", "A dark drone."};
    };
    std::vector<fs::path> files;
    for (int i = 0; i < int(KeptInstructionsFile::mostFiles); ++i) {
        (void)askKeeping(dir / "model", cache, requestOf(i));
        const auto now = keptFiles(cache);
        ASSERT_EQ(now.size(), files.size() + 1);
        for (const auto& f : now)
            if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    }
    // Written an hour apart, the first oldest.
    for (std::size_t i = 0; i < files.size(); ++i)
        fs::last_write_time(files[i], fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
    (void)askKeeping(dir / "model", cache, requestOf(0));  // read, so used lately
    (void)askKeeping(dir / "model", cache, requestOf(99));
    const auto left = keptFiles(cache);
    EXPECT_EQ(left.size(), KeptInstructionsFile::mostFiles);
    EXPECT_TRUE(std::find(left.begin(), left.end(), files[0]) != left.end()) << "the file read last went";
    EXPECT_TRUE(std::find(left.begin(), left.end(), files[1]) == left.end()) << "the least lately used stayed";
}

namespace {

// Every file, link and folder under `folder`, with its bytes (a link's target, a folder's nothing).
std::map<fs::path, std::string> treeOf(const fs::path& folder) {
    std::map<fs::path, std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status();
        if (fs::is_symlink(status)) found[it->path()] = "link to " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(status)) found[it->path()] = bytesOf(it->path());
        else found[it->path()] = "folder";
    }
    return found;
}

// The names the cache gives its files: 16 and 16 hex characters, then "-f32.kv".
bool isKeptFileName(const std::string& name) {
    const auto hex = [&](std::size_t from) {
        return std::all_of(name.begin() + long(from), name.begin() + long(from + 16),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c); });
    };
    return name.size() == 40 && name[16] == '-' && name.ends_with("-f32.kv") && hex(0) && hex(17);
}

void setAge(const fs::path& path, std::chrono::hours age) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {{now.tv_sec - age.count() * 3600, 0}, {now.tv_sec - age.count() * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

// The cache folder is the program's own only when it is a folder: through a
// link nothing is written or pruned. In its own folder a request removes
// only its own files: kept values of its own names beyond the lately used,
// and the temporary files of writes that never ended, when no process holds
// them. A user's files, links, folders and files a live process holds stay,
// byte for byte.
TEST(LanguageModel, TheCacheRemovesOnlyItsOwnFilesAndNeverThroughALink) {
    using Hold = HoldingChild::Hold;
    TempDir dir;
    writeTinyCheckpoint(dir / "model", brainTensors(tinyTensors()));
    auto plain = LocalLanguageModel::open(dir / "model");
    plain->keepInstructionsIn({});
    const auto expected = plain->generate(keptCaptions, {}, 6);
    const std::string temporary = ".velk-0F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1A2B.tmp";
    const std::string ownName = "00000000000000a0-00000000000000b0-f32.kv";
    auto ownNamed = [](int i) { return "00000000000000a" + std::to_string(i) + "-00000000000000b" + std::to_string(i) + "-f32.kv"; };
    // A user's folder of .kv files, older than anything of ours.
    auto userProjects = [](const fs::path& folder) {
        for (int i = 1; i <= 5; ++i) {
            const fs::path file = folder / ("project" + std::to_string(i) + ".kv");
            writeFile(file, std::string(4096, char('A' + i)));
            setAge(file, std::chrono::hours(100 + i));
        }
    };
    struct Row {
        std::string name;
        // Makes the case in `cache` (or where it points) and `users`; returns the paths that go.
        std::function<std::vector<fs::path>(const fs::path& cache, const fs::path& users,
                                            std::vector<std::unique_ptr<HoldingChild>>& holders)>
                make;
        bool kept;  // a file of kept values is written in the cache folder
    };
    const std::vector<Row> rows = {
        {"the cache folder a link to a user's folder of .kv files",
         [&](const fs::path& cache, const fs::path& users, auto&) {
             userProjects(users);
             writeFile(users / temporary, "a user's file of a temporary's name");
             setAge(users / temporary, std::chrono::hours(50));
             fs::create_directories(cache.parent_path());
             fs::create_symlink(users, cache);
             return std::vector<fs::path>{};
         },
         false},
        {"a user's .kv files and ours beyond the lately used in our own folder",
         [&](const fs::path& cache, const fs::path& users, auto&) {
             userProjects(cache);
             writeFile(cache / "notes.txt", "the user's notes");
             writeFile(users / "elsewhere.kv", "the user's file");
             std::vector<fs::path> goes;
             for (int i = 1; i <= 4; ++i) {
                 writeFile(cache / ownNamed(i), "an older model's values");
                 setAge(cache / ownNamed(i), std::chrono::hours(10 + i));
             }
             goes.push_back(cache / ownNamed(4));  // the least lately used of ours
             // Our name, but a link and a folder: not files of ours.
             fs::create_symlink(users / "elsewhere.kv", cache / ownName);
             fs::create_directories(cache / "00000000000000a9-00000000000000b9-f32.kv");
             writeFile(cache / "00000000000000a9-00000000000000b9-f32.kv" / "inside.txt", "the user's");
             return goes;
         },
         true},
        {"an interrupted write's temporary file",
         [&](const fs::path& cache, const fs::path&, auto&) {
             writeFile(cache / temporary, std::string(1 << 20, 'x'));
             setAge(cache / temporary, std::chrono::hours(2));
             return std::vector<fs::path>{cache / temporary};
         },
         true},
        {"a temporary file a live process holds open",
         [&](const fs::path& cache, const fs::path&, auto& holders) {
             writeFile(cache / temporary, std::string(1 << 20, 'x'));
             setAge(cache / temporary, std::chrono::hours(2));
             holders.push_back(std::make_unique<HoldingChild>(Hold::open, cache / temporary));
             return std::vector<fs::path>{};
         },
         true},
        {"a temporary file a live process holds locked",
         [&](const fs::path& cache, const fs::path&, auto& holders) {
             writeFile(cache / temporary, std::string(1 << 20, 'x'));
             setAge(cache / temporary, std::chrono::hours(2));
             holders.push_back(std::make_unique<HoldingChild>(Hold::locked, cache / temporary));
             return std::vector<fs::path>{};
         },
         true},
        {"a link and a folder named as temporary files, and a user's .tmp files",
         [&](const fs::path& cache, const fs::path& users, auto&) {
             writeFile(users / "draft.wav", "the user's take");
             fs::create_directories(cache);
             fs::create_symlink(users / "draft.wav", cache / temporary);
             const std::string folder = ".velk-1F8B6C2A-3D4E-4F51-8A6B-7C8D9E0F1A2B.tmp";
             writeFile(cache / folder / "take.wav", "the user's take");
             writeFile(cache / ".velk-notes.tmp", "the user's");
             writeFile(cache / "draft.tmp", "the user's");
             for (const auto& name : {temporary, folder, std::string(".velk-notes.tmp"), std::string("draft.tmp")})
                 setAge(cache / name, std::chrono::hours(2));
             return std::vector<fs::path>{};
         },
         true},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const fs::path place = dir / ("case " + std::to_string(i));
        const fs::path cache = place / "cache" / "Tessmere" / "language", users = place / "users";
        fs::create_directories(users);
        std::vector<std::unique_ptr<HoldingChild>> holders;
        const std::vector<fs::path> goes = row.make(cache, users, holders);
        for (const auto& holder : holders) ASSERT_GT(holder->pid(), 0);
        const auto before = treeOf(place);
        const ModelLog log;
        EXPECT_EQ(askKeeping(dir / "model", cache, keptCaptions).ids, expected);
        const auto after = treeOf(place);
        for (const auto& [path, bytes] : before) {
            const bool going = std::find(goes.begin(), goes.end(), path) != goes.end();
            const auto found = after.find(path);
            if (going) {
                EXPECT_EQ(found, after.end()) << path << " stayed";
                continue;
            }
            if (found == after.end()) {
                ADD_FAILURE() << path << " was removed";
                continue;
            }
            EXPECT_EQ(found->second, bytes) << path << " changed";
        }
        std::vector<fs::path> added;
        for (const auto& [path, bytes] : after)
            if (!before.contains(path)) added.push_back(path);
        if (row.kept) {
            EXPECT_EQ(added.size(), 1u) << "not one file kept";
            for (const auto& file : added) {
                EXPECT_EQ(file.parent_path(), cache);
                EXPECT_TRUE(isKeptFileName(file.filename().string())) << file;
            }
        } else {
            EXPECT_TRUE(added.empty()) << added.front() << " was written through the link";
            const auto lines = log.lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(cache.string() + ": it is a link") != std::string::npos;
            })) << "no line tells the link was refused";
        }
    }
}

// A cache folder that cannot be written costs the next start its time, never
// an answer.
TEST(LanguageModel, AReadOnlyCacheFolderStillAnswers) {
    TempDir dir;
    writeTinyCheckpoint(dir / "model", brainTensors(tinyTensors()));
    fs::create_directories(dir / "cache");
    const ReadOnlyFolder readOnly(dir / "cache");
    if (!readOnly.mounted()) GTEST_SKIP() << ReadOnlyFolder::cannotMount;
    auto plain = LocalLanguageModel::open(dir / "model");
    plain->keepInstructionsIn({});
    const auto expected = plain->generate(keptCaptions, {}, 6);
    for (const fs::path& cache : {dir / "cache", dir / "cache" / "language"}) {
        SCOPED_TRACE(cache.string());
        EXPECT_EQ(askKeeping(dir / "model", cache, keptCaptions).ids, expected);
        EXPECT_TRUE(keptFiles(cache).empty());
    }
}

// What the window's background run prepares: a caption's and a name's instructions.
std::vector<SentenceRequest> windowsPreparedRequests() {
    CollectionWords::Brief brief;
    brief.count = 4;
    brief.names = {"kick 1", "kick 2"};
    return {QueryCaptions{"a tight dry snare", QueryCaptions::mostWanted}.request(), CollectionWords::request(brief, "English")};
}

// Once the model is there, the fixed instructions of the captions and the
// names are read ahead and kept in their files: the first caption of the next
// start, whatever its sentence, reads only its own text. The decoder made for
// it is let go when idle; a start that finds the files loads nothing.
TEST(LanguageModelLoad, TheInstructionsArePreparedAheadOfTheFirstRequest) {
    TempDir dir;
    writeTinyCheckpoint(dir / "model", tinyTensors());
    const std::vector<SentenceRequest> fixed = windowsPreparedRequests();
    {
        VirtualClock clock;
        std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(dir / "model", torchModulePath(), clock);
        model->keepInstructionsIn(dir / "cache");
        InstructionsPreparation preparation;
        ASSERT_TRUE(preparation.start(model, fixed));
        EXPECT_FALSE(preparation.start(model, fixed)) << "started twice for one model";
        preparation.wait();
        EXPECT_EQ(preparation.prepared(), 2);
        EXPECT_EQ(keptFiles(dir / "cache").size(), 2u);
        clock.advance(LocalLanguageModel::idleRelease + std::chrono::seconds(1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (model->isLoaded() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_EQ(model->state(), LocalLanguageModel::State::checked) << "the prepared decoder was kept";
    }
    const SentenceRequest caption = QueryCaptions{"a short closed hi-hat", QueryCaptions::mostWanted}.request();
    const Asked first = askKeeping(dir / "model", dir / "cache", caption);
    auto model = std::shared_ptr<LocalLanguageModel>(LocalLanguageModel::open(dir / "model"));
    const auto own = static_cast<std::int64_t>(model->promptIds(caption).size() - model->instructionIds(caption).size());
    // The load's one-token check, the request's own text, each generated token but the last.
    EXPECT_EQ(first.read, 1 + own + static_cast<std::int64_t>(first.ids.size()) - 1)
            << "the first caption read the instructions itself";

    model->keepInstructionsIn(dir / "cache");
    InstructionsPreparation again;
    ASSERT_TRUE(again.start(model, fixed));
    again.wait();
    EXPECT_EQ(again.prepared(), 0);
    EXPECT_EQ(model->state(), LocalLanguageModel::State::checked) << "loaded to prepare what was kept";
}

// At a start that finds the instructions kept, the decoder's making reads
// their files beside its load and keeps them, so the first request of either
// kind reads neither a file nor an instruction after it; a file whose values
// are damaged is found so by the background run, which makes it again.
TEST(LanguageModelLoad, TheDecoderKeepsTheInstructionsTheBackgroundRunFoundKept) {
    TempDir dir;
    writeTinyCheckpoint(dir / "model", tinyTensors());
    const std::vector<SentenceRequest> fixed = windowsPreparedRequests();
    // A start's model and its background run: how many files the run wrote.
    const auto started = [&](std::shared_ptr<LocalLanguageModel>& model) {
        model = LocalLanguageModel::open(dir / "model");
        model->keepInstructionsIn(dir / "cache");
        InstructionsPreparation run;
        EXPECT_TRUE(run.start(model, fixed));
        run.wait();
        return run.prepared();
    };
    std::shared_ptr<LocalLanguageModel> model;
    ASSERT_EQ(started(model), 2);
    const std::vector<fs::path> files = keptFiles(dir / "cache");
    ASSERT_EQ(files.size(), 2u);
    std::string damaged = bytesOf(files[0]);
    damaged[damaged.size() - 3] ^= 0x40;
    writeFile(files[0], damaged);
    EXPECT_EQ(started(model), 1) << "a file with a damaged value was taken as kept";

    // Made again, both sound: the next start loads nothing for them.
    ASSERT_EQ(started(model), 0);
    EXPECT_EQ(model->state(), LocalLanguageModel::State::checked) << "loaded to prepare what was kept";
    LanguageDecoder& decoder = model->decoder();
    for (const SentenceRequest& request : fixed) EXPECT_TRUE(decoder.keeps(model->instructionIds(request)));
    const SentenceRequest caption = QueryCaptions{"a short closed hi-hat", QueryCaptions::mostWanted}.request();
    const auto ids = model->generate(caption, {}, 6);
    const auto own = static_cast<std::int64_t>(model->promptIds(caption).size() - model->instructionIds(caption).size());
    // The load's one-token check, the request's own text, each generated token but the last.
    EXPECT_EQ(decoder.positionsRead(), 1 + own + static_cast<std::int64_t>(ids.size()) - 1);
}

// The background read of the language model's fixed instructions: it stops
// inside its load and its read when told to, and gives the model to a
// request between its parts.

using State = LocalLanguageModel::State;

const SentenceRequest backgroundCaption = QueryCaptions{"a tight dry snare", QueryCaptions::mostWanted}.request();

// Everything in a cache folder, kept files and temporary ones alike.
std::vector<fs::path> cacheEntries(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) found.push_back(entry.path());
    return found;
}


// Whether a thread of this process at `niceness` sleeps: the preparation's
// run, lowered below the window's work, waiting for its turn at the model.
bool aThreadSleepsAt(int niceness) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // From the state (the third field of the line) on: the niceness is the nineteenth.
        if (field.size() > 16 && field[0] == "S" && field[16] == std::to_string(niceness)) return true;
    }
    return false;
}

// Asked to stop at the first question in the load, or at a question well
// inside the read (after some of the instructions went through every layer):
// what it read is not kept, nothing is written, a stopped load is no failure,
// and the next request answers as a model that never ran the read, reading
// on from the parts the read had finished rather than reading them again.
TEST(LanguageModelBackgroundRead, StopsInsideItsLoadAndInsideItsRead) {
    TempDir dir;
    writeTinyCheckpoint(dir / "model", tinyTensors());
    auto plain = LocalLanguageModel::open(dir / "model");
    plain->keepInstructionsIn({});
    const auto expected = plain->generate(backgroundCaption, {}, 6);
    const auto fixed = plain->instructionIds(backgroundCaption);
    // Each position the model that never ran a read read: the load's check, the prompt, the answer.
    const std::int64_t plainRead = plain->decoder().positionsRead();
    ASSERT_GT(fixed.size(), 100u) << "too few instructions to stop midway";

    const struct {
        const char* what;
        State askedIn;
        int question;  // the question of that stage that says stop
        State after;
    } rows[] = {
        {"inside the load", State::loading, 1, State::checked},
        {"inside the read", State::ready, 6, State::ready},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path cache = dir / "cache" / row.what;
        std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(dir / "model");
        model->keepInstructionsIn(cache);
        std::atomic<int> asked{0};
        std::atomic<bool> stop{false};
        const bool prepared = model->prepareInstructions(backgroundCaption, [&] {
            if (model->state() == row.askedIn && ++asked == row.question) stop = true;
            return stop.load();
        });
        EXPECT_TRUE(stop) << "never asked " << row.what;
        EXPECT_FALSE(prepared);
        EXPECT_TRUE(cacheEntries(cache).empty()) << "a stopped read wrote its file";
        EXPECT_EQ(model->state(), row.after);
        if (row.after == State::ready) {
            const std::int64_t read = model->decoder().positionsRead();
            // The load's one-token check, then part of the instructions, not all.
            EXPECT_GT(read, 1) << "stopped before reading any of the instructions";
            EXPECT_LT(read, 1 + static_cast<std::int64_t>(fixed.size())) << "read them all before it stopped";
        }
        EXPECT_EQ(model->generate(backgroundCaption, {}, 6), expected) << "answers otherwise after a stopped read";
        if (row.after == State::ready) {
            EXPECT_EQ(model->decoder().positionsRead(), plainRead) << "the request read again what the stopped read had read";
        }
    }
}

// A caption asked while the read is in the middle of the instructions goes
// first: the read gives the model up between two layers, the caption answers
// (reading on from what the read had got), and only then does the read end.
TEST(LanguageModelBackgroundRead, ARequestAskedDuringTheReadGoesFirst) {
    TempDir dir;
    writeTinyCheckpoint(dir / "model", tinyTensors());
    auto plain = LocalLanguageModel::open(dir / "model");
    plain->keepInstructionsIn({});
    const auto expected = plain->generate(backgroundCaption, {}, 6);

    std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(dir / "model");
    model->keepInstructionsIn(dir / "cache");
    std::atomic<bool> inRead{false}, requestAsked{false}, doneFirst{false};
    std::atomic<int> readyQuestions{0}, requestQuestions{0};
    auto reading = std::async(std::launch::async, [&] {
        const bool prepared = model->prepareInstructions(backgroundCaption, [&] {
            // Held inside the read until the request is there.
            if (model->state() == State::ready && ++readyQuestions == 3) {
                inRead = true;
                waitFor([&] { return requestAsked.load(); });
            }
            return false;
        });
        // The request asks once before it waits for the model and again while
        // it holds it; the read ends only with the model, so a second question
        // by now means the request had the model first. (A flag set after the
        // request returns could still be unset here on a busy machine.)
        doneFirst = requestQuestions.load() >= 2;
        return prepared;
    });
    ASSERT_TRUE(waitFor([&] { return inRead || reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(inRead) << "the read never asked inside the instructions";
    auto request = std::async(std::launch::async, [&] {
        return model->generate(backgroundCaption, [&] {
            ++requestQuestions;
            requestAsked = true;
            return false;
        }, 6);
    });
    EXPECT_EQ(request.get(), expected);
    (void)reading.get();
    EXPECT_TRUE(doneFirst) << "the request waited for the whole read";
    model.reset();  // its end waits for the file the request wrote
    EXPECT_EQ(cacheEntries(dir / "cache").size(), 1u);
}

// The thread that prepares the instructions in the window's stead ends when
// its owner goes, even while a request holds the model and the run waits for
// its turn: a quit never waits for the request's end to end the run.
TEST(LanguageModelBackgroundRead, ItsOwnersEndDoesNotWaitForARequestHoldingTheModel) {
    TempDir dir;
    writeTinyCheckpoint(dir / "model", tinyTensors());
    std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(dir / "model");
    model->keepInstructionsIn(dir / "cache");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> asked{0};
    // Held at its second question, when it has the model.
    auto request = std::async(std::launch::async, [&] {
        return model->generate(backgroundCaption, [&] {
            if (++asked == 2) released.wait();
            return false;
        }, 6);
    });
    ASSERT_TRUE(waitFor([&] { return asked >= 2; }));
    CollectionWords::Brief brief;
    brief.count = CollectionWords::fewestSounds;
    brief.names = {"kick 1", "kick 2"};
    auto preparation = std::make_unique<InstructionsPreparation>();
    ASSERT_TRUE(preparation->start(model, {backgroundCaption, CollectionWords::request(brief, "English")}));
    // Once it waits (its thread lowered and asleep), or at once if it never shows.
    (void)waitFor([] { return aThreadSleepsAt(10); });
    auto ending = std::async(std::launch::async, [&] { preparation.reset(); });
    const bool ended = waitFor([&] { return ending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    release.set_value();
    EXPECT_TRUE(ended) << "the run's end waited for the request";
    ending.get();
    EXPECT_FALSE(request.get().empty());
}


// A pipe in place of the runtime module holds the module's opening, which
// cannot be stopped, until the test lets it go: the pack, the pipe and the
// launch guard's folder in `root`.
struct HeldModuleOpening {
    explicit HeldModuleOpening(const fs::path& root)
        : pack(root / LocalLanguageModel::packageName),
          pipe(root / "held-runtime.so"),
          guardFolder("TESSMERE_LAUNCH_GUARD_DIR", (root / "guard").c_str()),
          guard{root / "guard"} {
        if (!fs::exists(pack)) writeTinyCheckpoint(pack, tinyTensors());
        if (!fs::exists(pipe)) {
            EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        }
    }
    // The pipe's writing end once the opening has it open (until then the
    // open fails rather than blocks), or -1 if it never comes.
    int writerOnceOpened() const {
        int writer = -1;
        (void)waitFor([&] { return (writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
        return writer;
    }

    fs::path pack, pipe;
    ScopedEnv guardFolder;
    ModelLaunchGuard guard;
};

// The owner of the background read goes without waiting for the runtime
// module's opening, which cannot be stopped: the run is left to end on its
// own, counted as running until it does, and leaves no launch marker.
TEST(LanguageModelBackgroundRead, ItsOwnersEndLeavesARunInsideTheModulesOpening) {
    TempDir dir;
    const HeldModuleOpening held(dir.path());
    std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(held.pack, held.pipe);
    model->keepInstructionsIn(dir / "cache");
    const std::size_t runsBefore = ProcessEnd::running();
    auto preparation = std::make_unique<InstructionsPreparation>();
    // Made first: no thread can be made while a module opens (the loader's
    // lock gives each its thread-local storage).
    std::promise<void> end;
    auto ending = std::async(std::launch::async, [&, asked = end.get_future()]() mutable {
        asked.wait();
        preparation.reset();
    });
    ASSERT_TRUE(preparation->start(model, {backgroundCaption}));
    const int writer = held.writerOnceOpened();
    end.set_value();
    ASSERT_GE(writer, 0) << "the run never opened the module";
    const bool ended = waitFor([&] { return ending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_TRUE(ended) << "the owner's end waited for the module's opening";
    EXPECT_EQ(ProcessEnd::running(), runsBefore + 1) << "the left run is not counted as running";
    // Let go, the opening fails and the run ends on its own.
    EXPECT_GT(::write(writer, "not a module", 12), 0);
    ::close(writer);
    ending.get();
    EXPECT_TRUE(waitFor([&] { return ProcessEnd::running() == runsBefore; })) << "the left run never ended";
    EXPECT_FALSE(held.guard.marker(LocalLanguageModel::guardName).has_value()) << "the load left its marker";
}

// Whether the thread `id` of this process sleeps (waits on a lock or for a
// file), rather than runs.
bool threadSleeps(pid_t id) {
    std::ifstream in("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// A start that makes its thread while another thread opens a module waits
// for the opening (the loader's lock gives each thread its thread-local
// storage): the owner's end does not wait for that start, neither the
// preparation's own nor a leavable run's owner whose run starts it, as the
// models' coordinator's check does.
TEST(LanguageModelBackgroundRead, ItsOwnersEndDoesNotWaitForAStartMakingItsThread) {
    for (const bool insideARun : {false, true}) {
        SCOPED_TRACE(insideARun ? "started inside a leavable run" : "started alone");
        TempDir dir;
        const HeldModuleOpening held(dir.path());
        writeTinyCheckpoint(dir / "model", tinyTensors());
        std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(dir / "model");
        model->keepInstructionsIn(dir / "cache");
        const std::size_t runsBefore = ProcessEnd::running();
        auto preparation = std::make_unique<InstructionsPreparation>();
        auto run = LeavableRun::make();
        // Every thread is made before the opening holds the loader's lock.
        std::atomic<pid_t> starterId{0};
        std::atomic<bool> go{false}, calling{false};
        auto starting = std::async(std::launch::async, [&] {
            starterId = ::gettid();
            // Runs, never sleeps, until it calls: its first sleep is the start's.
            while (!go) std::this_thread::yield();
            calling = true;
            if (!insideARun) return preparation->start(model, {backgroundCaption});
            const LeavableRun::Inside inside(run);
            InstructionsPreparation::Launch launch;
            run->unlessLeft([&] { launch = preparation->claim(model, {backgroundCaption}); });
            return launch ? launch() : false;
        });
        std::promise<void> end;
        auto ending = std::async(std::launch::async, [&, asked = end.get_future()]() mutable {
            asked.wait();
            if (insideARun) (void)run->waitOrLeave();
            preparation.reset();
        });
        auto opening = std::async(std::launch::async, [&] { return ::dlopen(held.pipe.c_str(), RTLD_NOW); });
        const int writer = held.writerOnceOpened();
        ASSERT_GE(writer, 0) << "the module's opening never began";
        go = true;
        ASSERT_TRUE(waitFor([&] { return calling && threadSleeps(starterId); })) << "the start never waited";
        end.set_value();
        const bool ended = waitFor([&] { return ending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(ended) << "the owner's end waited for the start making its thread";
        // Let go, the opening fails and the start's run ends on its own.
        EXPECT_GT(::write(writer, "not a module", 12), 0);
        ::close(writer);
        EXPECT_EQ(opening.get(), nullptr);
        ending.get();
        (void)starting.get();
        run.reset();
        EXPECT_TRUE(waitFor([&] { return ProcessEnd::running() == runsBefore; })) << "the start's run never ended";
    }
}

// A process whose background read is left inside the module's opening ends
// at once with its status at the program's end, and its next start does not
// take the abandoned load for a crash.
TEST(LanguageModelBackgroundReadDeathTest, TheProgramsEndDoesNotWaitForARunLeftInTheModulesOpening) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CrashFolder folder;
    const HeldModuleOpening held(folder.path());
    EXPECT_EXIT(
            {
                std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(held.pack, held.pipe);
                model->keepInstructionsIn(folder.path() / "cache");
                auto preparation = std::make_unique<InstructionsPreparation>();
                if (!preparation->start(model, {backgroundCaption})) std::_Exit(2);
                if (!waitFor([&] { return held.guard.isLoading(LocalLanguageModel::guardName); })) std::_Exit(3);
                preparation.reset();
                model.reset();
                ProcessEnd::finish(7);
                std::_Exit(0);  // finish returned: the run was not left
            },
            ::testing::ExitedWithCode(7), "");
    EXPECT_TRUE(held.guard.loadingNames().empty()) << "the abandoned load left its marker";
}

// Once the program is closing, no background read begins: it would only
// hold the closing up. (A child process: the closing, once begun, stays.)
TEST(LanguageModelBackgroundReadDeathTest, NoReadBeginsOnceTheProgramIsClosing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    writeTinyCheckpoint(dir / "model", tinyTensors());
    EXPECT_EXIT(
            {
                std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(dir / "model");
                model->keepInstructionsIn(dir / "cache");
                ProcessEnd::begin();
                InstructionsPreparation preparation;
                const bool started = preparation.start(model, {backgroundCaption});
                preparation.wait();
                std::_Exit(started ? 2 : model->isLoaded() ? 3 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(keptFiles(dir / "cache").empty()) << "a read ran after the closing began";
}

// A kept file's write told to stop between two parts of its values leaves
// nothing behind: no file under its name and no temporary one beside it.
TEST(LanguageModelBackgroundRead, AStoppedWriteLeavesNoFile) {
    const KeptInstructionsFile::Shape shape{2, 1, 128};
    std::vector<std::int32_t> ids(KeptInstructionsFile::mostPositions);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i % 300);
    const std::vector<float> values(ids.size() * static_cast<std::size_t>(shape.floatsPerPosition()), 0.25f);
    const std::string weights(64, 'a');
    for (const int stopAt : {1, 2}) {
        SCOPED_TRACE(stopAt);
        TempDir dir;
        const fs::path file = KeptInstructionsFile::fileFor(dir / "cache", weights, ids);
        int asked = 0;
        EXPECT_THROW(KeptInstructionsFile::write(file, weights, ids, shape, values, [&] { return ++asked >= stopAt; }),
                     CancellationError);
        EXPECT_EQ(asked, stopAt) << "not asked between its parts";
        EXPECT_TRUE(cacheEntries(dir / "cache").empty()) << "a stopped write left a file";
    }
    // Not stopped, it is written whole and read back.
    TempDir dir;
    const fs::path file = KeptInstructionsFile::fileFor(dir / "cache", weights, ids);
    KeptInstructionsFile::write(file, weights, ids, shape, values, [] { return false; });
    EXPECT_EQ(KeptInstructionsFile::read(file, weights, ids, shape), values);
}

// An idle decoder gives its memory back after a few minutes, says so, and is
// made again by the next request.
TEST(LanguageModelLoad, AnIdleDecoderIsLetGoAndMadeAgainAtTheNextRequest) {
    TempDir dir;
    writeTinyCheckpoint(dir.path(), tinyTensors());
    VirtualClock clock;
    auto model = LocalLanguageModel::open(dir.path(), torchModulePath(), clock);
    const SentenceRequest request{"You name sounds.", "Name one."};
    const ModelLog log;
    const std::string first = model->reply(request, {});
    ASSERT_TRUE(model->isLoaded());
    clock.advance(LocalLanguageModel::idleRelease - std::chrono::seconds(1));
    EXPECT_FALSE(model->releaseIfIdle()) << "let go before its time";
    EXPECT_TRUE(model->isLoaded());
    (void)model->reply(request, {});  // a request starts the wait again
    clock.advance(LocalLanguageModel::idleRelease - std::chrono::seconds(1));
    EXPECT_TRUE(model->isLoaded());
    clock.advance(std::chrono::seconds(2));
    // The model's own watcher lets it go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (model->isLoaded() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(model->state(), LocalLanguageModel::State::checked);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Released the decoder of") != std::string::npos && line.find("minutes without a request") != std::string::npos;
    })) << "the release went unsaid";
    EXPECT_EQ(model->reply(request, {}), first) << "made again, it answers as before";
    EXPECT_TRUE(model->isLoaded());
}

// A checkpoint from the hub, against the reference implementation's greedy
// generations of it. The fixture names the checkpoint: by default the
// smallest of the family, whose architecture and tokenizer the pinned pack
// shares; TESSMERE_LANGUAGE_REFERENCE names another fixture (the pinned
// checkpoint's is language-reference-pinned.json). Downloads into the kept
// test cache on first run; run by its own network entry
// (TESSMERE_NETWORK_TESTS=1), which fails when the hub cannot be reached.
fs::path referenceFile() {
    const char* chosen = std::getenv("TESSMERE_LANGUAGE_REFERENCE");
    return chosen && *chosen ? fs::path(chosen) : fs::path(VELK_LANGUAGE_REFERENCE);
}

nlohmann::json readReference() {
    std::ifstream in(referenceFile());
    return nlohmann::json::parse(in);
}

fs::path checkpointCache(const std::string& repository, const std::string& revision) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path base = cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / ".cache";
    return base / "tessmere-tests" / "hub" / repository / revision;
}

bool safeHubName(const std::string& text) {
    // The names go into a command line: letters, digits and . _ - / only.
    return !text.empty() && text.find("..") == std::string::npos &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '/';
           });
}

bool fetchCheckpoint(const std::string& repository, const std::string& revision, const fs::path& folder,
                     std::string& why) {
    if (!safeHubName(repository) || !safeHubName(revision)) {
        why = "the reference names an unusable checkpoint";
        return false;
    }
    fs::create_directories(folder);
    for (const char* file : {"config.json", "generation_config.json", "merges.txt", "special_tokens_map.json",
                             "tokenizer.json", "tokenizer_config.json", "vocab.json", "model.safetensors"}) {
        if (fs::exists(folder / file)) continue;
        const fs::path part = folder / (std::string(file) + ".part");
        // Checked names and a path of our own: nothing else goes into the command.
        const std::string command = "curl -sSfL --max-time 1800 -o '" + part.string() + "' 'https://huggingface.co/" +
                                    repository + "/resolve/" + revision + "/" + file + "'";
        if (std::system(command.c_str()) != 0) {
            why = std::string("the hub did not serve ") + file;
            return false;
        }
        fs::rename(part, folder / file);
    }
    return true;
}

// The pinned checkpoint's fixture stays the pinned checkpoint's: a new pin
// needs new reference generations.
TEST(LanguageModelReference, PinnedFixtureNamesThePinnedCheckpoint) {
    std::ifstream in(fs::path(VELK_LANGUAGE_REFERENCE).parent_path() / "language-reference-pinned.json");
    ASSERT_TRUE(in) << "no reference generations of the pinned checkpoint";
    const auto pinned = nlohmann::json::parse(in);
    EXPECT_EQ(pinned["repository"], LanguagePack::repository);
    EXPECT_EQ(pinned["revision"], LanguagePack::revision);
    EXPECT_GE(pinned["cases"].size(), 10u);
}

class LanguageModelNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("TESSMERE_NETWORK_TESTS")) return;
        const auto ref = readReference();
        const std::string repository = ref["repository"].get<std::string>();
        const std::string revision = ref["revision"].get<std::string>();
        std::string why;
        if (!fetchCheckpoint(repository, revision, checkpointCache(repository, revision), why)) {
            problem_ = new std::string(why);
            return;
        }
        model_ = LocalLanguageModel::open(checkpointCache(repository, revision)).release();
    }
    static void TearDownTestSuite() {
        delete model_;
        model_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("TESSMERE_NETWORK_TESTS")) GTEST_SKIP() << "network test: set TESSMERE_NETWORK_TESTS=1";
        if (problem_) FAIL() << *problem_;
        ASSERT_NE(model_, nullptr);
    }
    static nlohmann::json reference() { return readReference(); }

    static inline LocalLanguageModel* model_ = nullptr;
    static inline std::string* problem_ = nullptr;
};

// A case's request, as the window builds it.
SentenceRequest requestOf(const nlohmann::json& c) {
    if (c["kind"] == "caption") return QueryCaptions{c["sentence"].get<std::string>(), QueryCaptions::mostWanted}.request();
    CollectionWords::Brief brief{c["count"].get<int>(), c["names"].get<std::vector<std::string>>(),
                                 c["categories"].get<std::vector<std::string>>(),
                                 c["moods"].get<std::vector<std::string>>()};
    return CollectionWords::request(brief, "English");
}

TEST_F(LanguageModelNetwork, RequestsChatAndTokensMatchTheReference) {
    const auto ref = reference();
    ASSERT_GE(ref["cases"].size(), 10u);
    for (const auto& c : ref["cases"]) {
        const SentenceRequest request = requestOf(c);
        SCOPED_TRACE(request.prompt);
        EXPECT_EQ(request.instructions, c["instructions"].get<std::string>());
        EXPECT_EQ(request.prompt, c["prompt"].get<std::string>());
        EXPECT_EQ(ChatTokenizer::chat(request.instructions, request.prompt), c["chat"].get<std::string>());
        EXPECT_EQ(model_->promptIds(request), c["input_ids"].get<std::vector<std::int32_t>>());
    }
}

// As the window asks: caption and name requests in turn, each reading its
// instructions from what was kept of them.
TEST_F(LanguageModelNetwork, GreedyTokensMatchTheReference) {
    const auto ref = reference();
    int agreeing = 0;
    for (const auto& c : ref["cases"]) {
        const auto expected = c["generated_ids"].get<std::vector<std::int32_t>>();
        auto made = model_->generate(requestOf(c), {}, 32);
        // The reference stops at the end of turn and includes it.
        std::vector<std::int32_t> want = expected;
        if (!want.empty() && want.back() == model_->tokenizer().endOfTurn()) want.pop_back();
        EXPECT_EQ(made, want) << c["prompt"].get<std::string>();
        if (made == want) ++agreeing;
        EXPECT_EQ(model_->tokenizer().decode(expected), c["generated_text"].get<std::string>());
    }
    EXPECT_GE(agreeing, 10);

    // A new decoder reads the instructions' keys and values from the files
    // the first one kept, and still answers as the reference does.
    const fs::path folder = model_->keptInstructionsFolder();
    std::unique_ptr<LocalLanguageModel> first(model_);
    model_ = nullptr;
    const fs::path checkpoint = checkpointCache(ref["repository"].get<std::string>(), ref["revision"].get<std::string>());
    first.reset();  // its end waits for the files
    model_ = LocalLanguageModel::open(checkpoint).release();
    model_->keepInstructionsIn(folder);
    const ModelLog log;
    for (const auto& c : ref["cases"]) {
        std::vector<std::int32_t> want = c["generated_ids"].get<std::vector<std::int32_t>>();
        if (!want.empty() && want.back() == model_->tokenizer().endOfTurn()) want.pop_back();
        EXPECT_EQ(model_->generate(requestOf(c), {}, 32), want) << "through the kept file: " << c["prompt"].get<std::string>();
    }
    const auto lines = log.lines();
    EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("Read the instructions' keys and values from") != std::string::npos; }),
              2)
            << "the caption and the name instructions were not read from their files";
}

}  // namespace
}  // namespace velk
