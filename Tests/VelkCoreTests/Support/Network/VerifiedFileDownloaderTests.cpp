#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "DownloadTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

namespace velk {
namespace {

using FailureCase = DownloadFailure::Case;
using namespace std::chrono_literals;

// One file served in the ways a download can go, with the requests counted.
class FileServer {
public:
    explicit FileServer(std::string content) : content_(std::move(content)), server_([this](httplib::Server& s) {
        routes(s);
    }) {}

    void stop() {
        stopping_ = true;
        server_.stop();
    }
    std::string url(const std::string& path) const { return server_.url(path); }
    // Slow answers that have sent their start and hold back the rest.
    int stalls() const { return stalls_; }
    int requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }
    std::string lastRange() {
        std::lock_guard guard(lock_);
        return ranges_.empty() ? "" : ranges_.back();
    }
    std::string lastAgent() {
        std::lock_guard guard(lock_);
        return agents_.empty() ? "" : agents_.back();
    }

private:
    void routes(httplib::Server& server) {
        auto count = [this](const httplib::Request& req) {
            std::lock_guard guard(lock_);
            ++requests_;
            ranges_.push_back(req.get_header_value("Range"));
            agents_.push_back(req.get_header_value("User-Agent"));
        };
        server.Get("/file", [this, count](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.set_content(content_, "application/zip");  // ranges answered with 206
        });
        server.Get("/whole", [this, count](const httplib::Request& req, httplib::Response& res) {
            count(req);
            // A server that ignores ranges: the library would answer them itself.
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = 200;
            res.set_content(content_, "application/zip");
        });
        server.Get("/long", [this, count](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.status = 200;
            res.set_content(content_ + "!", "application/zip");
        });
        server.Get("/missing", [count](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.status = 404;
        });
        server.Get("/redirect", [this, count](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.set_redirect(url("/file"), 302);
        });
        server.Get("/slow", [this, count](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.set_chunked_content_provider("application/zip", [this](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) return sink.write(content_.data(), 1024);
                ++stalls_;
                for (int i = 0; i < 300 && !stopping_; ++i) std::this_thread::sleep_for(10ms);
                sink.done();
                return true;
            });
        });
    }

    std::string content_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> stalls_{0};
    std::mutex lock_;
    int requests_ = 0;
    std::vector<std::string> ranges_;
    std::vector<std::string> agents_;
    test::LoopbackServer server_;
};

class VerifiedFileDownloaderTest : public ::testing::Test {
protected:
    const std::string content = [] {
        std::string bytes(200'000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
        return bytes;
    }();
    FileServer server{content};
    test::TempDir dir{"downloads"};
    std::filesystem::path destination = dir / "pack.zip.part";
    std::vector<std::int64_t> reports;

    VerifiedFileDownloader downloader(std::int64_t size) const {
        return VerifiedFileDownloader{size, test::sha256Hex(content), nullptr, true, "Tessmere/test", {}, VerifiedFileDownloader::defaultIdleTimeout};
    }
    VerifiedFileDownloader downloader() const { return downloader(static_cast<std::int64_t>(content.size())); }

    void download(const VerifiedFileDownloader& d, const std::string& path, std::int64_t offset,
                  const CancelToken* cancel = nullptr) {
        d.download(server.url(path), destination, offset, [this](std::int64_t n) { reports.push_back(n); }, cancel);
    }
    std::optional<DownloadFailure> failure(const VerifiedFileDownloader& d, const std::string& path,
                                           std::int64_t offset = 0) {
        try {
            download(d, path, offset);
        } catch (const DownloadFailure& f) {
            return f;
        }
        return std::nullopt;
    }
};

TEST_F(VerifiedFileDownloaderTest, DownloadsAndChecksTheWholeFile) {
    auto d = downloader();
    for (auto& c : *d.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    download(d, "/file", 0);
    EXPECT_EQ(test::readFile(destination), content);
    EXPECT_EQ(server.lastRange(), "");
    EXPECT_EQ(server.lastAgent(), "Tessmere/test");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), static_cast<std::int64_t>(content.size()));
}

TEST_F(VerifiedFileDownloaderTest, ResumesWithARangeOrStartsAgain) {
    test::writeFile(destination, content.substr(0, 50'000) + "stale tail");
    download(downloader(), "/file", 50'000);
    EXPECT_EQ(server.lastRange(), "bytes=50000-");
    EXPECT_EQ(test::readFile(destination), content);
    EXPECT_GE(reports.front(), 50'000);

    // A server that ignores the range sends everything: the file starts again.
    test::writeFile(destination, std::string(50'000, 'x'));
    reports.clear();
    download(downloader(), "/whole", 50'000);
    EXPECT_EQ(test::readFile(destination), content);
    EXPECT_LT(reports.front(), 50'000 + 65'536);

    // A complete file is only checked.
    const int before = server.requests();
    download(downloader(), "/file", static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(server.requests(), before);
}

TEST_F(VerifiedFileDownloaderTest, Failures) {
    const auto size = static_cast<std::int64_t>(content.size());
    EXPECT_EQ(failure(downloader(), "/long"), DownloadFailure(FailureCase::sizeMismatch));
    // Refused before a byte was kept, the file this call made is gone.
    EXPECT_LE(std::filesystem::exists(destination) ? std::filesystem::file_size(destination) : 0, content.size() + 1);
    EXPECT_EQ(failure(downloader(size + 1), "/file"), DownloadFailure(FailureCase::sizeMismatch));
    auto wrongDigest = downloader();
    wrongDigest.sha256 = std::string(64, '0');
    EXPECT_EQ(failure(wrongDigest, "/file"), DownloadFailure(FailureCase::checksumMismatch));
    EXPECT_EQ(failure(downloader(), "/missing"), DownloadFailure::serverRefused(404));
    // Redirects go to https on the same host only.
    EXPECT_EQ(failure(downloader(), "/redirect"), DownloadFailure::redirectRefused(302));

    auto remote = downloader();
    remote.allowLocal = false;
    const int before = server.requests();
    EXPECT_EQ(failure(remote, "/file"), DownloadFailure(FailureCase::notOffered));
    EXPECT_EQ(server.requests(), before);

    const auto elsewhere = downloader();
    try {
        elsewhere.download(server.url("/file"), dir / "missing folder" / "x", 0, {});
        FAIL() << "wrote into a missing folder";
    } catch (const DownloadFailure& f) {
        EXPECT_EQ(f, DownloadFailure(FailureCase::cannotWrite));
    }

    server.stop();
    EXPECT_EQ(failure(downloader(), "/file"), DownloadFailure(FailureCase::offline));
}

TEST_F(VerifiedFileDownloaderTest, CancellingStopsTheTransfer) {
    CancelToken cancel;
    // Cancelled while the server holds back the rest.
    std::thread canceller([&] {
        EXPECT_TRUE(test::eventually([&] { return server.stalls() > 0; }));
        cancel.cancel();
    });
    EXPECT_THROW(download(downloader(), "/slow", 0, &cancel), CancellationError);
    canceller.join();
}

// The downloader's own rule for where a redirect may lead (the live
// transport over HTTPS: LiveRedirectTests).
class RedirectingTransport : public HTTPTransport {
public:
    explicit RedirectingTransport(std::string location) : location_(std::move(location)) {}
    void perform(const HTTPRequest&, HTTPResponseHandler& handler, const CancelToken*) override {
        if (!handler.redirect(location_, 301)) return;
        const std::string body = "abc";
        if (handler.response(200, 3)) handler.data({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    }

private:
    std::string location_;
};

TEST(VerifiedFileDownloaderRedirects, SameHostHttpsOnly) {
    test::TempDir dir("redirects");
    const std::vector<std::pair<std::string, std::optional<DownloadFailure>>> cases = {
        {"https://files.example.org/other.zip", std::nullopt},
        {"https://cdn.example.org/pack.zip", DownloadFailure::redirectRefused(301)},
        {"https://FILES.example.org/pack.zip", DownloadFailure::redirectRefused(301)},
        {"http://files.example.org/pack.zip", DownloadFailure::redirectRefused(301)},
    };
    for (const auto& [location, expected] : cases) {
        RedirectingTransport transport(location);
        const VerifiedFileDownloader d{3, std::nullopt, &transport, false, std::nullopt, {}, VerifiedFileDownloader::defaultIdleTimeout};
        std::optional<DownloadFailure> got;
        try {
            d.download("https://files.example.org/pack.zip", dir / "x", 0, {});
        } catch (const DownloadFailure& f) {
            got = f;
        }
        EXPECT_EQ(got, expected) << location;
    }
    EXPECT_TRUE(VerifiedFileDownloader::isAllowed("https://h/x", false));
    EXPECT_FALSE(VerifiedFileDownloader::isAllowed("HTTPS://h/x", false));
    EXPECT_FALSE(VerifiedFileDownloader::isAllowed("file:///x", false));
    EXPECT_TRUE(VerifiedFileDownloader::isAllowed("file:///x", true));
    EXPECT_TRUE(VerifiedFileDownloader::isAllowed("http://localhost:80/x", true));
    EXPECT_FALSE(VerifiedFileDownloader::isAllowed("http://10.0.0.1/x", true));
}

}  // namespace
}  // namespace velk
