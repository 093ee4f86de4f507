#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ModelPacksDoubles.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Features/Audio/ML/HubPackInstaller.hpp"
#include "VelkCore/Features/Audio/ML/ModelInstallError.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace velk::test {

namespace {

namespace fs = std::filesystem;

std::string digestOf(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finishHex();
}

// A checkpoint with the listening model's file names on a loopback hub.
class LoopbackHub {
public:
    LoopbackHub() : server_([this](httplib::Server& s) {
        s.Get(R"(/test/clap/resolve/[0-9a-f]+/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            const auto file = files_.find(req.matches[1]);
            if (file == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(file->second, "application/octet-stream");
        });
    }) {}

    HubPack pack() const {
        HubPack hub{"clap", "test/clap", revision, {}};
        for (const char* name : {"config.json", "preprocessor_config.json", "vocab.json", "merges.txt", "model.safetensors"})
            hub.files.push_back(
                {name, static_cast<std::int64_t>(files_.at(name).size()), digestOf(files_.at(name))});
        return hub;
    }
    std::string endpoint() const { return server_.url(""); }

    const std::string revision = "3333333333333333333333333333333333333333";

private:
    std::map<std::string, std::string> files_ = {{"config.json", R"({"model_type": "clap"})"},
                                                 {"preprocessor_config.json", "{}"},
                                                 {"vocab.json", R"({"a": 0})"},
                                                 {"merges.txt", "#version: 0.2\n"},
                                                 {"model.safetensors", std::string(2'000'000, 'w')}};
    LoopbackServer server_;
};

// The hub installs as the program makes them, over the loopback hub.
class LoopbackHubSource final : public ModelPackSource {
public:
    LoopbackHubSource(const LoopbackHub& hub, fs::path models) : hub_(hub), models_(std::move(models)) {}

    ModelManifest fetchManifest(const CancelToken*) override {
        ModelManifest manifest;
        manifest.entries.push_back(hub_.pack().entry(hub_.endpoint()));
        return manifest;
    }
    void install(const ModelPack& pack, const ModelManifest::Entry&, const Progress& progress,
                 const CancelToken* cancel) override {
        HubPackInstaller{store(), hub_.endpoint(), nullptr, true, std::nullopt, {}}.install(pack, hub_.pack(),
                                                                                             progress, cancel);
    }
    ModelStore store() override { return ModelStore{models_, std::nullopt}; }

private:
    const LoopbackHub& hub_;
    fs::path models_;
};

}  // namespace

TEST(HubPacksCoordinator, TheListeningModelArrivesWithItsBytesAndTheLibraryIsAnalysedAgain) {
    LoopbackHub hub;
    ModelPacksTestHost host;
    host.roots = true;
    host.otherSource = std::make_shared<LoopbackHubSource>(hub, host.dir.path() / "Models");
    const ModelPack clap = *ModelCatalog::pack("clap");
    ModelDownloadState& downloads = host.modelState().downloads();

    host.packs().loadModelList(false);
    ASSERT_TRUE(host.pumpUntil([&] { return downloads.manifest().has_value(); }));
    EXPECT_EQ(host.modelState().downloadSize({clap}), hub.pack().totalSize());
    host.packs().refreshCapabilities(std::nullopt);
    EXPECT_EQ(host.modelState().capabilities().textEncoder, Capability::missing("Download Listening model"));

    // Every progress the row shows, as the main queue receives it.
    std::vector<DownloadProgress<ModelInstallPhase>> seen;
    std::optional<bool> done;
    host.packs().downloadModels({clap}, [&](bool all) { done = all; });
    ASSERT_TRUE(host.pumpUntil([&] {
        if (const auto item = downloads.items().find("clap"); item != downloads.items().end())
            if (const auto* working = std::get_if<ModelDownloads::Working>(&item->second))
                if (seen.empty() || !(seen.back() == working->progress)) seen.push_back(working->progress);
        return done.has_value();
    }));

    EXPECT_EQ(done, true);
    EXPECT_TRUE(downloads.items().empty());
    EXPECT_EQ(downloads.revision(), 1);
    EXPECT_EQ(host.modelState().stateOf(clap), ModelPackState(ModelPackDownloaded{hub.revision}));
    EXPECT_TRUE(host.modelState().capabilities().textEncoder.isReady());
    EXPECT_TRUE(host.modelState().capabilities().embedding.isReady());
    EXPECT_EQ(host.fullScans, 1);
    EXPECT_EQ(host.statusLines, std::vector<std::string>{"Listening model is installed."});
    ASSERT_FALSE(seen.empty());
    for (const auto& progress : seen) {
        EXPECT_TRUE(progress.total == 0 || progress.total == hub.pack().totalSize());
        EXPECT_LE(progress.bytes, hub.pack().totalSize());
    }
}

TEST(HubPacksCoordinator, AKeylessBuildOffersThePinnedHubListAndRefusesPlainHttp) {
    ModelPacksTestHost host;  // the models folder of the test's own
    const auto source = liveModelPackSource();
    {
        ScopedEnv endpoint("HF_ENDPOINT", nullptr);
        EXPECT_EQ(source->fetchManifest(nullptr), HubModelList::manifest("https://huggingface.co"));
    }
    ScopedEnv endpoint("HF_ENDPOINT", "http://127.0.0.1:9");
    const ModelManifest manifest = source->fetchManifest(nullptr);
    ASSERT_EQ(manifest.entries.size(), 1u);
    try {
        source->install(*ModelCatalog::pack("clap"), manifest.entries.front(), {}, nullptr);
        ADD_FAILURE() << "a plain http endpoint was used";
    } catch (const ModelInstallError& error) {
        EXPECT_EQ(error.errorCase(), ModelInstallError::Case::notOffered);
    }
    EXPECT_FALSE(fs::exists(host.dir.path() / "Models" / "Downloads"));
}

}  // namespace velk::test
