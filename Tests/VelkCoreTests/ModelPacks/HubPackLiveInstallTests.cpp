// A whole pack installed through the live libcurl transport from a hub on
// loopback over HTTPS that answers every file as the public hub answers its
// large ones: a 302 to one of its file hosts with a signed query string.
// Installed again over the complete install, nothing is asked of the hub.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../Support/Network/DownloadTestSupport.hpp"
#include "TestSupport/HubPackPlacements.hpp"
#include "TestSupport/LoopbackTLSServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr const char* liveFileHost = "cas-bridge.xethub.hf.co";
constexpr const char* liveSignedQuery = "?X-Amz-Signature=0f%2Fab%3D&X-Amz-Expires=3600&response-content-disposition=a%3Bb";
constexpr const char* liveRevision = "3333333333333333333333333333333333333333";

// The hub's resolve addresses on 127.0.0.1 and its file host under another
// name, one server; what each was asked is kept.
class LiveRedirectingHub {
public:
    LiveRedirectingHub(const test::TestCertificate& certificate, std::map<std::string, std::string> files)
        : files_(std::move(files)), server_(certificate, [this](httplib::Server& s) { routes(s); }) {}

    std::string endpoint() const { return server_.url(""); }
    LiveTransportSettings settings(const test::TestCertificate& certificate) const {
        return {certificate.certificate(), {server_.resolve(liveFileHost)}};
    }
    // "resolve <file>" or "blob <file>" with the host and target as sent.
    std::vector<std::string> asked() const {
        std::lock_guard guard(lock_);
        return asked_;
    }
    // Runs before a file's bytes are sent.
    void beforeSending(std::function<void(const std::string& file)> call) {
        std::lock_guard guard(lock_);
        beforeSending_ = std::move(call);
    }

private:
    void routes(httplib::Server& s) {
        s.Get(R"(/test/clap-live/resolve/([0-9a-f]+)/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            note("resolve " + std::string(req.matches[2]) + " " + req.get_header_value("Host"));
            if (req.matches[1] != liveRevision || !files_.contains(req.matches[2])) {
                res.status = 404;
                return;
            }
            res.status = 302;
            res.set_header("Location", server_.url("/blobs/" + std::string(req.matches[2]) + liveSignedQuery, liveFileHost));
        });
        s.Get(R"(/blobs/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            note("blob " + std::string(req.matches[1]) + " " + req.get_header_value("Host") + " " +
                 (req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?'))));
            const auto found = files_.find(req.matches[1]);
            if (found == files_.end()) {
                res.status = 404;
                return;
            }
            std::function<void(const std::string&)> before;
            {
                std::lock_guard guard(lock_);
                before = beforeSending_;
            }
            if (before) before(found->first);
            res.set_content(found->second, "application/octet-stream");  // ranges answered with 206
        });
    }
    void note(std::string line) {
        std::lock_guard guard(lock_);
        asked_.push_back(std::move(line));
    }

    std::map<std::string, std::string> files_;
    mutable std::mutex lock_;
    std::vector<std::string> asked_;
    std::function<void(const std::string&)> beforeSending_;
    test::LoopbackTLSServer server_;
};

std::map<std::string, std::string> liveCheckpoint() {
    std::string weights(700'000, '\0');
    for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<char>((i * 131 + 7) % 251);
    return {{"config.json", R"({"model_type": "clap"})"},
            {"preprocessor_config.json", R"({"sampling_rate": 48000})"},
            {"vocab.json", R"({"<s>": 0, "a": 1})"},
            {"merges.txt", "#version: 0.2\na b\n"},
            {"model.safetensors", weights}};
}

class HubPackLiveInstallTest : public ::testing::Test {
protected:
    test::TempDir dir{"hub-live"};
    const test::TestCertificate certificate{dir.path(), "hub", {liveFileHost}};
    const std::map<std::string, std::string> files = liveCheckpoint();
    LiveRedirectingHub hub{certificate, files};
    const std::unique_ptr<HTTPTransport> transport = HTTPTransport::live(hub.settings(certificate));
    const ModelPack pack = *ModelCatalog::pack("clap");
    fs::path models = dir / "models";
    HubPack hubPack{"clap", "test/clap-live", liveRevision, {}};

    void SetUp() override {
        for (const auto& pinned : HubModelList::pack("clap")->files) {
            const std::string& bytes = files.at(pinned.name);
            hubPack.files.push_back({pinned.name, static_cast<std::int64_t>(bytes.size()), test::sha256Hex(bytes)});
        }
    }
    // The weights in slices over three connections, as the real ones come.
    // Without `realFreeSpace` the volume is taken to have room.
    bool install(bool realFreeSpace = false) const {
        HubPackInstaller installer{ModelStore{models, std::nullopt}, hub.endpoint(), transport.get(), false,
                                   std::nullopt, [](const fs::path&) { return std::optional<std::int64_t>(1LL << 40); }};
        if (realFreeSpace) installer.freeSpace = nullptr;
        installer.sliceBytes = 128 << 10;
        return installer.install(pack, hubPack, {});
    }
    void expectPlaced() const {
        for (const auto& [destination, source] : test::clapPackPlacements())
            EXPECT_TRUE(test::readFile(models / destination) == files.at(source)) << destination;
    }
};

TEST_F(HubPackLiveInstallTest, EveryFileRedirectedToTheFileHostIsInstalled) {
    EXPECT_TRUE(install());
    expectPlaced();
    EXPECT_EQ(ModelStore(models, std::nullopt).state(pack), ModelPackState(ModelPackDownloaded{liveRevision}));
    int resolves = 0;
    for (const auto& line : hub.asked()) {
        SCOPED_TRACE(line);
        if (line.starts_with("resolve ")) {
            ++resolves;
            EXPECT_NE(line.find(" 127.0.0.1:"), std::string::npos);
        } else {
            // The file host by its own name, the signed query exactly as sent.
            EXPECT_NE(line.find(std::string(" ") + liveFileHost + ":"), std::string::npos);
            EXPECT_TRUE(line.ends_with(liveSignedQuery));
        }
    }
    // The weights came in several slices, each over its own redirect.
    EXPECT_GT(resolves, static_cast<int>(files.size()));
}

// Over a complete install nothing is asked of the hub; a file that no longer
// matches its pinned digest, or a record of another revision, is installed
// again.
TEST_F(HubPackLiveInstallTest, InstallingOverACompleteInstallDownloadsNothing) {
    ASSERT_TRUE(install());
    struct Row {
        std::string name;
        std::function<void()> change;
        bool downloads;
    };
    const std::vector<Row> rows = {
        {"complete", [] {}, false},
        {"a byte of the vocabulary changed",
         [&] {
             std::string vocab = files.at("vocab.json");
             vocab[2] = 'x';
             test::writeFile(models / "clap_vocab.json", vocab);
         },
         true},
        {"the weights cut short",
         [&] { fs::resize_file(models / "CLAPText.ptpackage" / "model.safetensors", 1000); }, true},
        {"an io.json missing", [&] { fs::remove(models / "CLAPAudio.ptpackage" / "io.json"); }, true},
        {"recorded at another revision",
         [&] {
             const ModelStore store{models, std::nullopt};
             std::lock_guard guard(ModelStore::recordLock());
             store.record("clap", "4444444444444444444444444444444444444444");
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        const std::size_t before = hub.asked().size();
        EXPECT_EQ(install(), row.downloads);
        EXPECT_EQ(hub.asked().size() > before, row.downloads);
        expectPlaced();
    }
}

// The volume fills up while the weights download (another program wrote to
// it after the check before the download): the install says there is no
// room, with the sizes and the folder, rather than that it could not place
// the pack.
TEST_F(HubPackLiveInstallTest, AVolumeThatFillsDuringTheDownloadSaysSo) {
    fs::create_directories(models);
    const std::string options = "size=" + std::to_string(HubPackInstaller::spaceMargin + (2 << 20));
    if (::mount("tmpfs", models.c_str(), "tmpfs", 0, options.c_str()) != 0)
        GTEST_SKIP() << "this test needs to mount a small volume (as root, or with CAP_SYS_ADMIN)";
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{models};
    // Once, before the first slice of the weights (they come over three
    // connections at once).
    std::once_flag filled;
    hub.beforeSending([&](const std::string& file) {
        if (file != "model.safetensors") return;
        std::call_once(filled, [&] {
            struct statvfs facts{};
            ::statvfs(models.c_str(), &facts);
            const auto free = static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
            test::writeFile(models / "filler", std::string(static_cast<std::size_t>(free - (64 << 10)), 'f'));
        });
    });
    try {
        install(true);
        ADD_FAILURE() << "installed";
    } catch (const ModelInstallError& error) {
        EXPECT_EQ(error.errorCase(), ModelInstallError::Case::noSpace);
        EXPECT_TRUE(std::string(error.what()).starts_with("There is not enough free space for the model: it needs "))
            << error.what();
        EXPECT_TRUE(std::string(error.what()).ends_with(" is free in " + models.string() + ".")) << error.what();
    }
    EXPECT_FALSE(fs::exists(models / "installed-models.json"));
    EXPECT_FALSE(fs::exists(models / "CLAPAudio.ptpackage"));
}

}  // namespace
}  // namespace velk
