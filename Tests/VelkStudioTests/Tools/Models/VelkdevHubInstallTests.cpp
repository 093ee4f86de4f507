// `velkdev hub-install` as a program: its failures end with the install's own
// sentence as {"error": ...} and a failed exit, the models folder untouched.
// (The real install from the hub is the network test's.)

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/LoopbackTLSServer.hpp"
#include "TestSupport/ReadOnlyFolder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// A loopback hub answers 404 to whatever is fetched, and each row runs velkdev against it with
// other arguments. The request counter tells a refusal that came from the hub from one velkdev
// made by itself. The last run names a pack the hub list does not offer and is given no endpoint.
TEST(VelkdevHubInstall, FailuresSayWhyAndLeaveNoPack) {
    std::atomic<int> requests{0};
    test::LoopbackServer hub([&](httplib::Server& server) {
        server.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 404;
        });
    });
    test::TempDir dir("velkdev-hub");
    const fs::path models = dir / "models";
    struct Row {
        std::vector<std::string> extra;
        // Kept as a string, since what() points into an error object that is gone once the table
        // is built.
        std::string error;
        bool asked;
    };
    const std::vector<Row> rows = {
        {{"--endpoint", hub.url(""), "--allow-local"}, ModelInstallError::serverRefused(404).what(), true},
        // Plain http is refused before any request without the loopback switch.
        {{"--endpoint", hub.url("")}, ModelInstallError::endpointRefused(hub.url("")).what(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        // The counter runs on over the rows, so each row is judged by its growth.
        const int before = requests;
        std::vector<std::string> arguments{"hub-install", models.string(), "clap"};
        arguments.insert(arguments.end(), row.extra.begin(), row.extra.end());
        const test::VelkdevRun ran = test::runVelkdev(arguments);
        EXPECT_NE(ran.status, 0);
        ASSERT_FALSE(ran.lines.empty());
        EXPECT_EQ(ran.lines.back(), nlohmann::json({{"error", row.error}}));
        EXPECT_EQ(requests > before, row.asked);
        EXPECT_FALSE(fs::exists(models / "installed-models.json"));
        EXPECT_FALSE(fs::exists(models / "CLAPAudio.ptpackage"));
    }
    const test::VelkdevRun unknown = test::runVelkdev({"hub-install", models.string(), "deepfilternet"});
    EXPECT_NE(unknown.status, 0);
    EXPECT_EQ(unknown.lines.back(),
              nlohmann::json({{"error", "The list of models this copy of Tessmere uses offers no download of this "
                                        "model, so nothing was downloaded."}}));
}

// A loopback port nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The zeroed address leaves sin_port at 0, which asks bind for a free port; getsockname then
    // tells which one was picked. listen is never called on the socket, so it takes no
    // connections.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A tmpfs of `bytes` mounted at a folder for the object's lifetime.
class SmallVolume {
public:
    // The folder must exist before it can be a mount point. A mount needs privileges the test run
    // may not have, so failure is kept in mounted_ for the caller to ask about.
    SmallVolume(fs::path folder, std::int64_t bytes) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallVolume() {
        // MNT_DETACH takes the volume out of the tree even while something still holds a file on
        // it open, where a plain unmount would fail as busy.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::int64_t free() const {
        struct statvfs facts{};
        ::statvfs(folder_.c_str(), &facts);
        // f_bavail counts units of f_frsize bytes: 2048 units of 4096 are 8388608 bytes. Both are
        // widened first so the product is taken in 64 bits.
        return static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// Over the live transport each way an install can fail ends with its own
// sentence: no server, a certificate not trusted, a redirect to a host that
// is not the hub's, a models folder that cannot be written to (its path), a
// volume without room (the sizes and the folder). Nothing is installed.
TEST(VelkdevHubInstall, EachFailureOverTheLiveTransportHasItsSentence) {
    test::TempDir dir("velkdev-hub-live");
    // The certificate covers the redirect's host, and --resolve gives velkdev an address for it,
    // so in the redirect row neither trust nor name lookup should be what stops the install.
    const test::TestCertificate certificate(dir.path(), "hub", {"files.example.org"});
    std::atomic<int> requests{0};
    // Captured by reference because the port is known only once the server is up; the handler
    // reads it when a request comes, after it has been set below.
    int port = 0;
    test::LoopbackTLSServer hub(certificate, [&](httplib::Server& server) {
        server.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 302;
            res.set_header("Location", "https://files.example.org:" + std::to_string(port) + "/blob?sig=1");
        });
    });
    port = hub.port();
    const std::vector<std::string> trusted = {"--ca-file", certificate.certificate().string(), "--resolve",
                                              hub.resolve("files.example.org")};
    // The sentence for a full volume names the space needed, so this sum has to match the
    // installer's: the pack's files plus its margin.
    const std::int64_t needed = HubModelList::pack("clap")->totalSize() + HubPackInstaller::spaceMargin;
    struct Row {
        std::string name;
        std::string endpoint;
        bool trusts;
        // Makes the models folder what the row needs; the sentence expected.
        std::function<std::optional<std::string>(const fs::path& models)> prepare;
        // Whether the handler is to be reached. With an untrusted certificate the TLS handshake
        // ends first, so no HTTP request arrives to be counted.
        bool asks;
    };
    // These outlive prepare, as the mounts must still stand while velkdev runs. Declared after
    // dir, they are also destroyed before it when an assertion leaves the test early.
    std::unique_ptr<test::ReadOnlyFolder> readOnly;
    std::unique_ptr<SmallVolume> small;
    const std::vector<Row> rows = {
        {"no server", "https://127.0.0.1:" + std::to_string(closedPort()), true,
         [](const fs::path&) { return std::string(ModelInstallError(ModelInstallError::Case::offline).what()); },
         false},
        {"certificate not trusted", hub.url(""), false,
         [](const fs::path&) {
             return std::string(ModelInstallError(ModelInstallError::Case::untrustedCertificate).what());
         },
         false},
        {"redirected off the hub", hub.url(""), true,
         [](const fs::path&) { return std::string(ModelInstallError(ModelInstallError::Case::redirectRefused).what()); },
         true},
        {"read-only models folder", hub.url(""), true,
         [&](const fs::path& models) -> std::optional<std::string> {
             fs::create_directories(models);
             readOnly = std::make_unique<test::ReadOnlyFolder>(models);
             if (!readOnly->mounted()) return std::nullopt;
             return std::string(ModelInstallError::folderNotWritable(models).what());
         },
         false},
        {"no room", hub.url(""), true,
         [&](const fs::path& models) -> std::optional<std::string> {
             // 8 << 20 is 8388608 bytes; the row holds only while needed is more than that.
             small = std::make_unique<SmallVolume>(models, 8 << 20);
             if (!small->mounted()) return std::nullopt;
             // Free space is read before velkdev starts, from the still empty volume, so that the
             // figure in the sentence is the one the installer meets.
             return std::string(ModelInstallError::noSpace(needed, small->free(), models).what());
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path models = dir / row.name;
        // Run first because it may mount over the folder; nullopt means the mount was not
        // possible, and the row is then skipped with a note instead of failing.
        const auto expected = row.prepare(models);
        if (!expected) {
            std::cout << "[ skipped row ] " << row.name << ": " << test::ReadOnlyFolder::cannotMount << "\n";
            continue;
        }
        const int before = requests;
        std::vector<std::string> arguments{"hub-install", models.string(), "clap", "--endpoint", row.endpoint};
        if (row.trusts) arguments.insert(arguments.end(), trusted.begin(), trusted.end());
        const test::VelkdevRun ran = test::runVelkdev(arguments);
        EXPECT_NE(ran.status, 0);
        ASSERT_FALSE(ran.lines.empty());
        EXPECT_EQ(ran.lines.back(), nlohmann::json({{"error", *expected}}));
        // A request that reached the server was answered with the redirect.
        EXPECT_EQ(requests > before, row.asks);
        // Looked at before the mounts are released: with the small volume gone, the path shows the
        // plain folder beneath, and a file left on the volume would go unseen.
        EXPECT_FALSE(fs::exists(models / "installed-models.json"));
        EXPECT_FALSE(fs::exists(models / "CLAPAudio.ptpackage"));
        readOnly.reset();
        small.reset();
    }
}

}  // namespace
}  // namespace velk
