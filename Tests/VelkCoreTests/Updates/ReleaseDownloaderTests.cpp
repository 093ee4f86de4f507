/*
 * Runs release downloads against a loopback HTTP server and checks what they leave in a temporary
 * folder. The fixture serves one archive in full, cut short, or held open after its first bytes,
 * while each test states the digest and size the download is held to. The folder must end up with
 * the archive under its own name, or with nothing. The last test needs no server and checks the
 * digest functions on a small file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "../Support/Network/DownloadTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Updates/ReleaseDownloader.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using InstallCase = ReleaseInstallError::Case;

const std::string archiveName = "Tessmere-1.4.2-build.87-linux-x86_64.zip";

// Sorted because a directory is listed in no fixed order.
std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ReleaseDownloaderTest : public ::testing::Test {
protected:
    // The pattern repeats every 253 bytes, so a lost or doubled block shifts the content: 4096
    // leaves a remainder of 48 when divided by 253.
    const std::string archive = [] {
        std::string bytes(300'000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 253);
        return bytes;
    }();
    // The flags and the archive are declared before the server, whose handlers use them, so they
    // are built first and destroyed last.
    std::atomic<bool> held{false};
    std::atomic<bool> releasing{false};
    test::LoopbackServer server{[this](httplib::Server& s) {
        s.Get("/v1.4.2-build.87/" + archiveName, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(archive, "application/zip");
        });
        s.Get("/short/" + archiveName, [this](const httplib::Request&, httplib::Response& res) {
            // The response is complete as HTTP, with 1000 bytes announced and sent. Only the size
            // in the update record shows that something is missing.
            res.set_content(archive.substr(0, 1000), "application/zip");
        });
        s.Get("/held/" + archiveName, [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/zip", [this](std::size_t offset, httplib::DataSink& sink) {
                // The provider is called again once these bytes are written, with offset 4096, and
                // that second call does the holding.
                if (offset == 0) return sink.write(archive.data(), 4096);
                held = true;
                // Holds the rest back until the test ends.
                while (!releasing) std::this_thread::yield();
                sink.done();
                return true;
            });
        });
    }};
    test::TempDir dir{"release-download"};

    ~ReleaseDownloaderTest() override {
        // Must come before stop(): a handler still spinning on this flag would not return.
        releasing = true;
        server.stop();
    }

    // An empty digest stands for the archive's true one and a negative size for its true size. A
    // size of 0 is therefore taken as given.
    ReleaseUpdate update(const std::string& folder, std::string sha256 = {}, std::int64_t size = -1) const {
        return ReleaseUpdate{"v1.4.2-build.87", *ReleaseVersion::fromTag("v1.4.2-build.87"),
                             ReleaseDownload{server.url("/" + folder + "/" + archiveName),
                                             sha256.empty() ? test::sha256Hex(archive) : sha256,
                                             size < 0 ? static_cast<std::int64_t>(archive.size()) : size},
                             "", ReleaseChannel::stable};
    }
    // Accepts the loopback server, which a downloader made without arguments refuses.
    ReleaseDownloader downloader() const { return ReleaseDownloader{nullptr, true}; }

    // Gives nullopt when the download succeeds. Any other type of exception passes through and
    // fails the test.
    std::optional<InstallCase> failure(const ReleaseUpdate& made) {
        try {
            downloader().download(made, dir.path(), {});
        } catch (const ReleaseInstallError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST_F(ReleaseDownloaderTest, AGoodArchiveArrivesVerifiedUnderItsName) {
    std::vector<double> fractions;
    std::mutex lock;
    const auto file = downloader().download(update("v1.4.2-build.87"), dir.path(), [&](double fraction) {
        // The list stays consistent whichever thread reports the progress.
        std::lock_guard guard(lock);
        fractions.push_back(fraction);
    });
    EXPECT_EQ(file, dir / archiveName);
    EXPECT_EQ(test::readFile(file), archive);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{archiveName});
    ASSERT_FALSE(fractions.empty());
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GE(fractions.front(), 0.0);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    bool logged = false;
    for (const auto& line : Log::recentLines(1000))
        logged = logged || (line.category == "updates" && line.message == "Downloaded and verified v1.4.2-build.87");
    EXPECT_TRUE(logged);
}

TEST_F(ReleaseDownloaderTest, FailuresLeaveNoPartialFile) {
    struct Case {
        const char* what;
        ReleaseUpdate made;
        InstallCase expected;
    };
    const Case cases[] = {
        {"wrong digest", update("v1.4.2-build.87", std::string(64, 'a')), InstallCase::checksumMismatch},
        {"missing", update("absent"), InstallCase::downloadFailed},
        {"short body", update("short"), InstallCase::downloadFailed},
        {"longer than the feed says", update("v1.4.2-build.87", {}, 1000), InstallCase::downloadFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.made), c.expected) << c.what;
        // The cases share one folder, so a file left by one of them shows up at once.
        EXPECT_TRUE(folderNames(dir.path()).empty()) << c.what;
    }
    EXPECT_STREQ(ReleaseInstallError(InstallCase::checksumMismatch).what(),
                 "The download did not match the release checksum. The installed app was kept.");
    // An address whose last component is not a plain name is never joined.
    auto outside = update("v1.4.2-build.87");
    // %2E%2E is ".." percent-encoded. Decoded and joined to the folder, it would name the folder's
    // parent.
    outside.download.archiveURL = server.url("/v1.4.2-build.87/%2E%2E");
    EXPECT_EQ(failure(outside), InstallCase::downloadFailed);
    // Loopback is refused to the program's own settings.
    EXPECT_THROW(ReleaseDownloader{}.download(update("v1.4.2-build.87"), dir.path(), {}), ReleaseInstallError);
    EXPECT_TRUE(folderNames(dir.path()).empty());
}

TEST_F(ReleaseDownloaderTest, CancellingLeavesNoPartialFile) {
    CancelToken cancel;
    std::thread canceller([&] {
        // The flag is set after the first 4096 bytes are written, so the cancel lands in the
        // middle of a transfer and not before it.
        EXPECT_TRUE(test::eventually([&] { return held.load(); }));
        cancel.cancel();
    });
    EXPECT_THROW(downloader().download(update("held"), dir.path(), {}, &cancel), CancellationError);
    // The macro catches the exception, so the thread is joined on this path too, before the token
    // it uses goes out of scope.
    canceller.join();
    EXPECT_TRUE(folderNames(dir.path()).empty());
}

TEST_F(ReleaseDownloaderTest, AnEmptyArchiveReportsNoProgress) {
    int reports = 0;
    auto empty = update("v1.4.2-build.87", test::sha256Hex(""), 0);
    const auto file = downloader().download(empty, dir.path(), [&](double) { ++reports; });
    EXPECT_EQ(test::readFile(file), "");
    EXPECT_EQ(reports, 0);
}

TEST(ReleaseDownloaderDigest, ComparedWithoutLetterCase) {
    test::TempDir dir("release-digest");
    test::writeFile(dir / "a.zip", "abc");
    const std::string digest = ReleaseDownloader::sha256Of(dir / "a.zip");
    EXPECT_EQ(digest, test::sha256Hex("abc"));
    std::string upper = digest;
    // Changes only the digits a to f, so the value of the digest stays the same.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_NO_THROW(ReleaseDownloader::verify(dir / "a.zip", upper));
    EXPECT_THROW(ReleaseDownloader::verify(dir / "a.zip", test::sha256Hex("abd")), ReleaseInstallError);
}

}  // namespace
}  // namespace velk
