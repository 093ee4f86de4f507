/*
 * Installs hub packs over real HTTP on the loopback interface and checks what a source without
 * list keys offers and refuses. LoopbackHub serves files from a map and describes the same map as
 * a HubPack; LoopbackHubSource turns that into the manifest and the installs the coordinator asks
 * for. Sizes and digests are taken from the served bytes, so they match by construction. The first
 * test pumps the host's queue until each background result lands; the others call the live source
 * directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ModelPacksDoubles.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace velk::test {

namespace {

namespace fs = std::filesystem;

std::string digestOf(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finishHex();
}

// A checkpoint with a pinned pack's file names on a loopback hub; the bytes
// are the given ones, else a few of the test's own.
class LoopbackHub {
public:
    // The handler captures `this` and reads files_ without a lock, so the endpoint is for use
    // after the constructor body has filled the map. packID must name a pack in HubModelList,
    // because the lookup below is dereferenced unchecked.
    explicit LoopbackHub(std::string packID = "clap", std::map<std::string, std::string> files = {})
        : packID_(std::move(packID)), files_(std::move(files)), server_([this](httplib::Server& s) {
              // Pack and revision are matched by shape alone; the last group picks the bytes. For
              // example, /test/clap/resolve/3333/config.json looks up "config.json".
              s.Get(R"(/test/[a-z]+/resolve/[0-9a-f]+/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
                  const auto file = files_.find(req.matches[1]);
                  if (file == files_.end()) {
                      res.status = 404;
                      return;
                  }
                  res.set_content(file->second, "application/octet-stream");
              });
          }) {
        // Names the caller passed keep their bytes. The rest are filled in: 2,000,000 bytes for
        // model.safetensors, the two bytes "{}" for any other file.
        for (const auto& pinned : HubModelList::pack(packID_)->files)
            if (!files_.contains(pinned.name))
                files_[pinned.name] = pinned.name == "model.safetensors" ? std::string(2'000'000, 'w') : "{}";
    }

    // The file names come from the pinned list, but size and digest are worked out from the served
    // bytes. A config.json filled in as "{}" is therefore listed with size 2, not with its pinned
    // size.
    HubPack pack() const {
        HubPack hub{packID_, "test/" + packID_, revision, {}};
        for (const auto& pinned : HubModelList::pack(packID_)->files)
            hub.files.push_back({pinned.name, static_cast<std::int64_t>(files_.at(pinned.name).size()),
                                 digestOf(files_.at(pinned.name))});
        return hub;
    }
    std::string endpoint() const { return server_.url(""); }

    // Has to stay lowercase hex to match the server's route; the test also expects it as the
    // version of the installed pack.
    const std::string revision = "3333333333333333333333333333333333333333";

private:
    // The order of these members matters: server_ is built after the map its handler reads and
    // destroyed before it.
    std::string packID_;
    std::map<std::string, std::string> files_;
    LoopbackServer server_;
};

// The hub installs as the program makes them, over the loopback hub.
class LoopbackHubSource final : public ModelPackSource {
public:
    // Keeps a reference to the hub, which must outlive this source; the test declares the hub
    // before the host that holds the source.
    LoopbackHubSource(const LoopbackHub& hub, fs::path models) : hub_(hub), models_(std::move(models)) {}

    ModelManifest fetchManifest(const CancelToken*) override {
        ModelManifest manifest;
        manifest.entries.push_back(hub_.pack().entry(hub_.endpoint()));
        return manifest;
    }
    // The manifest entry is ignored, as the installer is given the hub's own description of the
    // pack and fetches each file from the loopback endpoint.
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

// Each pack from the hub arrives with its bytes and switches on what it
// serves: the listening model analyses the library again, the language model
// is asked for at once (its stand-in weights say that it did not load).
TEST(HubPacksCoordinator, APackArrivesWithItsBytesAndWhatItServesIsAskedAgain) {
    struct Row {
        std::string packID;
        std::map<std::string, std::string> files;
        std::string status;
        int fullScans;
        std::function<Capability(const ModelCapabilities&)> served;
        Capability before;
        std::function<bool(const ModelCapabilities&)> after;
    };
    // The clap row brings its own config and tokenizer files and must end up ready. The language
    // row brings none, so it gets the fillers and must end up installed but not ready, with a
    // reason that says so.
    const std::vector<Row> rows = {
        {"clap",
         {{"config.json", R"({"model_type": "clap"})"}, {"vocab.json", R"({"a": 0})"}, {"merges.txt", "#version: 0.2\n"}},
         "Listening model is installed.",
         1,
         [](const ModelCapabilities& c) { return c.textEncoder; },
         Capability::missing("Download Listening model"),
         [](const ModelCapabilities& c) { return c.textEncoder.isReady() && c.embedding.isReady(); }},
        {"language",
         {},
         "Language model is installed.",
         0,
         [](const ModelCapabilities& c) { return c.language; },
         Capability::missing("The language model is not downloaded, so descriptions are searched as typed."),
         [](const ModelCapabilities& c) {
             return !c.language.isReady() &&
                    c.language.reason().value_or("").starts_with("The language model could not be loaded: ");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.packID);
        LoopbackHub hub(row.packID, row.files);
        ModelPacksTestHost host;
        // A newly installed listening model starts a full scan when the library has folders;
        // without this the clap row's expected count of 1 would stay 0.
        host.roots = true;
        host.otherSource = std::make_shared<LoopbackHubSource>(hub, host.dir.path() / "Models");
        const ModelPack pack = *ModelCatalog::pack(row.packID);
        ModelDownloadState& downloads = host.modelState().downloads();

        host.packs().loadModelList(false);
        ASSERT_TRUE(host.pumpUntil([&] { return downloads.manifest().has_value(); }));
        EXPECT_EQ(host.modelState().downloadSize({pack}), hub.pack().totalSize());
        host.packs().refreshCapabilities(std::nullopt);
        // Waiting for the missing state first proves that the later change comes from the install
        // and not from this first check.
        ASSERT_TRUE(host.pumpUntil([&] { return row.served(host.modelState().capabilities()) == row.before; }));

        // Every progress the row shows, as the main queue receives it.
        std::vector<DownloadProgress<ModelInstallPhase>> seen;
        std::optional<bool> done;
        host.packs().downloadModels({pack}, [&](bool all) { done = all; });
        // The condition also samples: on each turn it notes the pack's progress if it differs from
        // the last one noted. Once the pack is done its item is gone, hence the lookup before the
        // access.
        ASSERT_TRUE(host.pumpUntil([&] {
            if (const auto item = downloads.items().find(row.packID); item != downloads.items().end())
                if (const auto* working = std::get_if<ModelDownloads::Working>(&item->second))
                    if (seen.empty() || !(seen.back() == working->progress)) seen.push_back(working->progress);
            return done.has_value();
        }));

        EXPECT_EQ(done, true);
        EXPECT_TRUE(downloads.items().empty());
        EXPECT_EQ(downloads.revision(), 1);
        EXPECT_EQ(host.modelState().stateOf(pack), ModelPackState(ModelPackDownloaded{hub.revision}));
        // Pumped again because the language model's answer comes from the background and can land
        // after the download's completion.
        EXPECT_TRUE(host.pumpUntil([&] { return row.after(host.modelState().capabilities()); }));
        EXPECT_EQ(host.fullScans, row.fullScans);
        EXPECT_EQ(host.statusLines, std::vector<std::string>{row.status});
        ASSERT_FALSE(seen.empty());
        for (const auto& progress : seen) {
            // A total of 0 is accepted as not yet known; any other total must be that of the whole
            // pack, not of a single file.
            EXPECT_TRUE(progress.total == 0 || progress.total == hub.pack().totalSize());
            EXPECT_LE(progress.bytes, hub.pack().totalSize());
        }
    }
}

TEST(HubPacksCoordinator, AKeylessBuildOffersThePinnedHubListAndRefusesPlainHttp) {
    ModelPacksTestHost host;  // the models folder of the test's own
    // One source serves both settings of HF_ENDPOINT below, so it has to read the variable when it
    // is called, not when it is made.
    const auto source = liveModelPackSource();
    {
        ScopedEnv endpoint("HF_ENDPOINT", nullptr);
        EXPECT_EQ(source->fetchManifest(nullptr), HubModelList::manifest("https://huggingface.co"));
    }
    ScopedEnv endpoint("HF_ENDPOINT", "http://127.0.0.1:9");
    const ModelManifest manifest = source->fetchManifest(nullptr);
    ASSERT_EQ(manifest.entries.size(), HubModelList::packs().size());
    for (const auto& entry : manifest.entries) {
        SCOPED_TRACE(entry.id);
        // The catch checks which case was thrown. An exception of another type leaves the test
        // body, and gtest reports it as a failure.
        try {
            source->install(*ModelCatalog::pack(entry.id), entry, {}, nullptr);
            ADD_FAILURE() << "a plain http endpoint was used";
        } catch (const ModelInstallError& error) {
            EXPECT_EQ(error.errorCase(), ModelInstallError::Case::endpointRefused);
        }
    }
    // The refusal has to come before anything is written, so not even the downloads folder may
    // exist.
    EXPECT_FALSE(fs::exists(host.dir.path() / "Models" / "Downloads"));
}

// What a keyless build can obtain is what its hub list pins: the listening and
// language packs, not the noise-reduction or species packs; a build reading a
// signed list may be offered any pack.
TEST(HubPacksCoordinator, AKeylessBuildOffersOnlyThePacksItsHubListPins) {
    const auto keyless = liveModelPackSource();
    // The key is only read once the list is fetched.
    const auto signedList =
            liveModelPackSource({.url = "https://models.example.org/list.json", .keysBase64 = {"a2V5"}});
    const std::pair<const char*, bool> packs[] = {
        {"clap", true}, {"language", true}, {"deepfilternet", false}, {"birdnet", false}};
    // For each id the keyless source's offer and the pinned list must agree with the same flag,
    // while the signed source offers all four.
    for (const auto& [id, pinned] : packs) {
        const auto pack = ModelCatalog::pack(id);
        ASSERT_TRUE(pack) << id;
        EXPECT_EQ(keyless->offers(*pack), pinned) << id;
        EXPECT_EQ(HubModelList::pack(id) != nullptr, pinned) << id;
        EXPECT_TRUE(signedList->offers(*pack)) << id;
    }
}

}  // namespace velk::test
