// `velkdev hub-install` against a hub on loopback over HTTPS that answers
// every file as the public hub answers its large ones: a redirect to one of
// its file hosts with a signed query string. The files are the installed
// listening model's (TESSMERE_MODELS_DIR, about 615 MB: without it the test
// skips); the pack installed from the loopback hub embeds a sound as that
// one does, and installed again it downloads nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/LoopbackTLSServer.hpp"
#include "TestSupport/ReadOnlyFolder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubPackLayout.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr const char* fileHost = "cas-bridge.xethub.hf.co";

// Serves bytes [offset, offset + length) of a file from disk.
bool sendPart(const fs::path& path, std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<char> buffer(std::min<std::size_t>(length, 1 << 20));
    bool ok = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
    while (ok && length > 0) {
        const std::size_t read = std::fread(buffer.data(), 1, std::min(length, buffer.size()), f);
        ok = read > 0 && sink.write(buffer.data(), read);
        length -= read;
    }
    std::fclose(f);
    return ok;
}

std::vector<float> embedding(const fs::path& models, const fs::path& guard, const fs::path& sound) {
    const test::ScopedEnv folder("TESSMERE_MODELS_DIR", models.c_str());
    const test::ScopedEnv guardFolder("TESSMERE_LAUNCH_GUARD_DIR", guard.c_str());
    const test::VelkdevRun ran = test::runVelkdev({"embed", sound.string()});
    EXPECT_EQ(ran.status, 0);
    if (ran.lines.empty() || !ran.lines.back().contains("embedding")) return {};
    EXPECT_EQ(ran.lines.back()["embedder"]["isFallback"], false);
    return ran.lines.back()["embedding"].get<std::vector<float>>();
}

TEST(VelkdevHubRedirect, InstallsThePackFromARedirectingHubOverHTTPS) {
    const char* installed = std::getenv("TESSMERE_MODELS_DIR");
    if (!installed || !*installed)
        GTEST_SKIP() << "set TESSMERE_MODELS_DIR to a models folder with the listening model installed from the hub";
    const fs::path reference(installed);
    const HubPack* hub = HubModelList::pack("clap");
    ASSERT_NE(hub, nullptr);
    const auto layout = HubPackLayout::of(*hub);
    ASSERT_TRUE(layout);
    // Each hub file is the installed file it was placed as.
    std::map<std::string, fs::path> sources;
    for (const auto& placement : layout->placements)
        if (!sources.contains(placement.source)) sources[placement.source] = reference / placement.destination;
    for (const auto& [name, path] : sources)
        if (!fs::is_regular_file(path)) GTEST_SKIP() << "the installed listening model has no " << path;

    test::TempDir dir("velkdev-hub-redirect");
    const test::TestCertificate certificate(dir.path(), "hub", {fileHost});
    std::mutex lock;
    std::map<std::string, int> asked;  // host and path
    int port = 0;
    test::LoopbackTLSServer server(certificate, [&](httplib::Server& s) {
        s.Get(R"(/(.+)/resolve/([0-9a-f]+)/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard guard(lock);
                ++asked[req.get_header_value("Host") + " resolve"];
            }
            if (req.matches[1] != hub->repository || req.matches[2] != hub->revision) {
                res.status = 404;
                return;
            }
            res.status = 302;
            res.set_header("Location", "https://" + std::string(fileHost) + ":" + std::to_string(port) + "/blobs/" +
                                           std::string(req.matches[3]) +
                                           "?X-Amz-Signature=0f%2Fab%3D&X-Amz-Expires=3600");
        });
        s.Get(R"(/blobs/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
            const auto found = sources.find(req.matches[1]);
            {
                std::lock_guard guard(lock);
                ++asked[req.get_header_value("Host") + " file"];
            }
            if (found == sources.end() || req.get_param_value("X-Amz-Signature") != "0f/ab=") {
                res.status = 403;
                return;
            }
            const fs::path path = found->second;
            res.set_content_provider(static_cast<std::size_t>(fs::file_size(path)), "application/octet-stream",
                                     [path](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sendPart(path, offset, length, sink);
                                     });
        });
    });
    port = server.port();

    const fs::path models = dir / "models";
    auto install = [&] {
        return test::runVelkdev({"hub-install", models.string(), "clap", "--endpoint", server.url(""), "--ca-file",
                                 certificate.certificate().string(), "--resolve", server.resolve(fileHost)});
    };
    const test::VelkdevRun ran = install();
    ASSERT_EQ(ran.status, 0) << (ran.lines.empty() ? std::string() : ran.lines.back().dump());
    EXPECT_EQ(ran.lines.back()["installed"], "clap");
    EXPECT_EQ(ran.lines.back()["version"], hub->revision);
    EXPECT_EQ(ran.lines.back()["downloaded"], true);
    // The same bytes as the pack installed straight from the hub.
    for (const auto& placement : layout->placements) {
        SCOPED_TRACE(placement.destination);
        EXPECT_EQ(FileHash::sha256(models / placement.destination), hub->file(placement.source)->sha256);
        EXPECT_EQ(FileHash::sha256(models / placement.destination), FileHash::sha256(reference / placement.destination));
    }
    {
        std::lock_guard guard(lock);
        const std::string origin = "127.0.0.1:" + std::to_string(port);
        const std::string files = std::string(fileHost) + ":" + std::to_string(port);
        EXPECT_GE(asked[origin + " resolve"], static_cast<int>(hub->files.size()));
        EXPECT_GE(asked[files + " file"], static_cast<int>(hub->files.size()));
        EXPECT_EQ(asked[origin + " file"], 0);
    }

    // Over the complete install: checked against the pinned digests, nothing asked.
    std::map<std::string, int> before;
    {
        std::lock_guard guard(lock);
        before = asked;
    }
    const test::VelkdevRun again = install();
    ASSERT_EQ(again.status, 0) << (again.lines.empty() ? std::string() : again.lines.back().dump());
    EXPECT_EQ(again.lines.back()["downloaded"], false);
    EXPECT_TRUE(again.lines.back().contains("message"));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(asked, before);
    }

    const fs::path sound = dir / "tone.wav";
    // Two seconds of a rising saw tone.
    std::vector<float> samples(48000 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * static_cast<float>(i % (100 + i / 4800)) / static_cast<float>(100 + i / 4800);
    ASSERT_TRUE(test::writeSoundFile(sound, test::SoundFormat::wav16, 48000, 1, samples));
    const auto fromLoopback = embedding(models, dir / "guard", sound);
    ASSERT_FALSE(fromLoopback.empty());
    // The pack installed straight from the hub, in a models folder that
    // cannot be written to: read where it is.
    const test::ReadOnlyFolder readOnly(reference, dir / "reference");
    if (!readOnly.mounted()) GTEST_SKIP() << test::ReadOnlyFolder::cannotMount;
    EXPECT_EQ(fromLoopback, embedding(dir / "reference", dir / "guard", sound));
}

}  // namespace
}  // namespace velk
