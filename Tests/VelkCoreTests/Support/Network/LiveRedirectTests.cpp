// Redirects through the live libcurl transport, over HTTPS on loopback with a
// certificate made for the test: the hub answers a large file with a redirect
// to one of its file hosts and a signed query string, as the public hub does.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DownloadTestSupport.hpp"
#include "TestSupport/LoopbackTLSServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Features/Demo/DemoDownloader.hpp"
#include "VelkCore/Features/Places/ServiceRequest.hpp"
#include "VelkCore/Features/Updates/ReleaseDownloader.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Case = DownloadFailure::Case;

// The fixed seed gives the same bytes in each run, so a failure can be repeated with the same
// content and digest.
std::string randomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xff);
    return bytes;
}

// What the file host was asked: its host name, the request's target as
// sent, and its range.
struct Asked {
    // As the client sent it, with the port: the server's port is not the HTTPS default, so it is
    // part of the Host header.
    std::string host;
    std::string target;
    // Empty when the request had no Range header.
    std::string range;
};

// The hub on 127.0.0.1 and its file hosts, all one server: the client maps
// the file hosts' names to it.
class RedirectingHub {
public:
    // The escapes are here to be kept: a client that decoded the query and encoded it again could
    // turn "ab%2Fcd%3D%3D" into "ab/cd==", and the comparison with the recorded target would fail.
    static constexpr const char* signedQuery = "?X-Amz-Signature=ab%2Fcd%3D%3D&X-Amz-Expires=3600&a=1%202";

    explicit RedirectingHub(const test::TestCertificate& certificate, std::string content)
        : content_(std::move(content)), server_(certificate, [this](httplib::Server& s) { routes(s); }) {}

    std::string url(const std::string& path) const { return server_.url(path); }
    int port() const { return server_.port(); }
    // The port stays the server's own and the name alone changes, so the client needs the name
    // mapping from settings() to reach it.
    std::string fileURL(const std::string& host) const { return server_.url(std::string("/files/blob") + signedQuery, host); }
    // The certificate given here is the one the client trusts, which need not be the one served.
    // files.example.org is mapped as well, so a client that wrongly followed a redirect there
    // would arrive and be recorded, instead of failing on an unknown name.
    LiveTransportSettings settings(const test::TestCertificate& certificate) const {
        return {certificate.certificate(),
                {server_.resolve("files.hf.co"), server_.resolve("cdn.huggingface.co"),
                 server_.resolve("files.example.org")}};
    }
    // Returns a copy taken under the lock, since the handlers append on the server's threads.
    std::vector<Asked> asked() const {
        std::lock_guard guard(lock_);
        return asked_;
    }

private:
    // Only "/files/blob" records what it was asked. The redirecting routes leave no trace, so
    // asked() counts requests for the file itself and not the hops before it.
    void routes(httplib::Server& s) {
        // No body: the server library would cut one to a range asked for.
        auto redirect = [](httplib::Response& res, int status, const std::string& to) {
            res.status = status;
            res.set_header("Location", to);
        };
        // Captured by copy because `redirect` is a local of routes(), while the handlers are
        // called after it has returned.
        s.Get("/r302", [=, this](const httplib::Request&, httplib::Response& res) {
            redirect(res, 302, fileURL("files.hf.co"));
        });
        s.Get("/r307", [=, this](const httplib::Request&, httplib::Response& res) {
            redirect(res, 307, fileURL("cdn.huggingface.co"));
        });
        // Names no host, so the client has to stay on the one it asked, 127.0.0.1.
        s.Get("/relative", [=](const httplib::Request&, httplib::Response& res) {
            redirect(res, 302, std::string("/files/blob") + signedQuery);
        });
        // Two hops with different statuses and hosts: 302 to "/hop" on cdn.huggingface.co, then
        // 307 to the file on files.hf.co.
        s.Get("/chain", [=, this](const httplib::Request&, httplib::Response& res) {
            redirect(res, 302, server_.url("/hop", "cdn.huggingface.co"));
        });
        s.Get("/hop", [=, this](const httplib::Request&, httplib::Response& res) {
            redirect(res, 307, fileURL("files.hf.co"));
        });
        // After the first hop the address redirects to itself without end, on a host that other
        // routes may use, so the host's name alone gives no reason to stop.
        s.Get("/loop", [=, this](const httplib::Request&, httplib::Response& res) {
            redirect(res, 302, server_.url("/loop", "files.hf.co"));
        });
        // A host that is accepted over HTTPS, here with the scheme http: the scheme has to be what
        // gets it refused.
        s.Get("/plain", [=, this](const httplib::Request&, httplib::Response& res) {
            redirect(res, 302, "http://files.hf.co:" + std::to_string(server_.port()) + "/files/blob");
        });
        s.Get("/elsewhere", [=, this](const httplib::Request&, httplib::Response& res) {
            redirect(res, 302, fileURL("files.example.org"));
        });
        s.Get("/files/blob", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Held for the record alone, so requests for several slices are not answered one
                // after another.
                std::lock_guard guard(lock_);
                asked_.push_back({req.get_header_value("Host"), req.target, req.get_header_value("Range")});
            }
            // Gives the whole content; the server library cuts it to the range asked for.
            res.set_content(content_, "application/octet-stream");
        });
    }

    std::string content_;
    mutable std::mutex lock_;
    std::vector<Asked> asked_;
    // Declared last, so the content, lock and list exist before a handler can run and are
    // destroyed after the server is.
    test::LoopbackTLSServer server_;
};

TEST(LiveRedirect, FollowsTheHubsRedirectsOverHTTPS) {
    test::TempDir dir("live-redirect");
    // The certificate holds files.example.org too, so the refusal of that host cannot come from a
    // name mismatch.
    const test::TestCertificate certificate(dir.path(), "hub", {"files.hf.co", "cdn.huggingface.co", "files.example.org"});
    const std::string content = randomBytes(1 << 20);
    RedirectingHub hub(certificate, content);
    const auto transport = HTTPTransport::live(hub.settings(certificate));

    struct Row {
        std::string name;
        std::string path;
        // The first bytes of the content, this many, are put in the part file before the download
        // starts.
        std::int64_t resumeFrom = 0;
        int connections = 1;
        std::optional<Case> failure;
        // The file host asked, with the signed query as sent; empty: none.
        std::string fileHost;
    };
    const std::vector<Row> rows = {
        {"302 to a file host", "/r302", 0, 1, std::nullopt, "files.hf.co"},
        {"307 to a file host", "/r307", 0, 1, std::nullopt, "cdn.huggingface.co"},
        {"relative location", "/relative", 0, 1, std::nullopt, "127.0.0.1"},
        {"chain of two", "/chain", 0, 1, std::nullopt, "files.hf.co"},
        {"resumed range redirected", "/r302", 300000, 1, std::nullopt, "files.hf.co"},
        {"slices over redirects", "/r302", 0, 3, std::nullopt, "files.hf.co"},
        {"loop", "/loop", 0, 1, Case::redirectRefused, ""},
        {"plain http", "/plain", 0, 1, Case::redirectRefused, ""},
        {"another host", "/elsewhere", 0, 1, Case::redirectRefused, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The hub and its record are shared by all rows, so each row looks only at what was added
        // after this count.
        const std::size_t before = hub.asked().size();
        const fs::path file = dir / (row.name + ".part");
        test::writeFile(file, content.substr(0, static_cast<std::size_t>(row.resumeFrom)));
        VerifiedFileDownloader downloader;
        downloader.size = static_cast<std::int64_t>(content.size());
        downloader.sha256 = test::sha256Hex(content);
        downloader.transport = transport.get();
        downloader.redirectAllowed = &HubPackInstaller::allowsRedirect;
        downloader.connections = row.connections;
        // A quarter of the 1 MiB content, so a download in slices of at most this size needs
        // several requests.
        downloader.sliceBytes = 256 << 10;
        std::optional<Case> failure;
        try {
            downloader.download(hub.url(row.path), file, row.resumeFrom, {});
        } catch (const DownloadFailure& error) {
            failure = error.errorCase();
        }
        // As numbers, so a failed row reads in one line.
        EXPECT_EQ(failure ? static_cast<int>(*failure) : -1, row.failure ? static_cast<int>(*row.failure) : -1);
        const auto asked = hub.asked();
        const std::vector<Asked> fileRequests(asked.begin() + static_cast<std::ptrdiff_t>(before), asked.end());
        // A refused redirect must be refused before the file is asked for, not after its bytes
        // arrived.
        if (row.fileHost.empty()) {
            EXPECT_TRUE(fileRequests.empty());
            continue;
        }
        // Compared inside EXPECT_TRUE so that a failure does not print a mebibyte of random bytes.
        EXPECT_TRUE(test::readFile(file) == content);
        EXPECT_FALSE(fileRequests.empty());
        for (const auto& request : fileRequests) {
            EXPECT_EQ(request.host, row.fileHost + ":" + std::to_string(hub.port()));
            EXPECT_EQ(request.target, std::string("/files/blob") + RedirectingHub::signedQuery);
        }
        if (row.resumeFrom > 0) {
            EXPECT_EQ(fileRequests.size(), 1u);
            // The size check above does not end the test, so the index needs its own guard.
            if (!fileRequests.empty()) {
                // With 300000 bytes held, the file host must see "bytes=300000-": the range has to
                // survive the redirect.
                EXPECT_EQ(fileRequests[0].range, "bytes=" + std::to_string(row.resumeFrom) + "-");
            }
        }
        if (row.connections > 1) {
            EXPECT_GT(fileRequests.size(), 1u);
            for (const auto& request : fileRequests) EXPECT_TRUE(request.range.starts_with("bytes="));
        }
    }
}

// The update, demo and map-tile downloads share the live transport and follow
// a redirect their own rule allows (https on the same host; a relative
// Location here), and refuse one to another host, before asking it.
TEST(LiveRedirect, UpdateDemoAndTileDownloadsFollowTheirOwnRule) {
    test::TempDir dir("live-redirect-callers");
    const test::TestCertificate certificate(dir.path(), "hub", {"files.hf.co", "cdn.huggingface.co", "files.example.org"});
    const std::string content = randomBytes(200'000);
    RedirectingHub hub(certificate, content);
    const auto transport = HTTPTransport::live(hub.settings(certificate));
    const std::string sha256 = test::sha256Hex(content);
    const auto size = static_cast<std::int64_t>(content.size());

    // Each caller's download of `url`: whether it took the file's bytes.
    struct Caller {
        std::string name;
        // Returns false for a refused redirect instead of throwing, so one loop can check callers
        // that each report failure in their own way.
        std::function<bool(const std::string& url)> fetch;
    };
    const std::vector<Caller> callers = {
        {"update archive",
         [&](const std::string& url) {
             const ReleaseUpdate update{"v1.4.2", *ReleaseVersion::fromTag("v1.4.2"), ReleaseDownload{url, sha256, size},
                                        "", ReleaseChannel::stable};
             const fs::path folder = dir / "update";
             // Runs again for the second row, where the folder exists already; that is no error.
             fs::create_directories(folder);
             try {
                 const fs::path archive = ReleaseDownloader{transport.get(), false}.download(update, folder, {});
                 return test::readFile(archive) == content;
             } catch (const ReleaseInstallError&) {
                 return false;
             }
         }},
        {"demo archive",
         [&](const std::string& url) {
             DemoDownloader demo;
             demo.url = url;
             demo.size = size;
             demo.sha256 = sha256;
             demo.transport = transport.get();
             demo.workFolder = dir / "demo";
             try {
                 (void)demo.fetch({});
                 // Records the failure and goes on, so the caller still gets an answer from the
                 // return below.
                 ADD_FAILURE() << "random bytes unpacked as the demo";
             } catch (const DemoDownloadError& error) {
                 // Downloaded and verified, then found to be no archive.
                 return error.errorCase() == DemoDownloadError::Case::invalidArchive;
             }
             return false;
         }},
        {"map tile",
         [&](const std::string& url) {
             const auto body = ServiceRequest::get(*transport, url, content.size(), nullptr);
             // No body counts as not fetched, and the check comes before the body is read.
             return body && *body == content;
         }},
    };
    struct Row {
        std::string path;
        bool follows;
    };
    const std::vector<Row> rows = {{"/relative", true}, {"/r302", false}};
    for (const auto& caller : callers) {
        for (const auto& row : rows) {
            SCOPED_TRACE(caller.name + " " + row.path);
            const std::size_t before = hub.asked().size();
            EXPECT_EQ(caller.fetch(hub.url(row.path)), row.follows);
            // Checks the server's side as well: a refused redirect must leave the record as it
            // was.
            EXPECT_EQ(hub.asked().size() > before, row.follows);
        }
    }
}

// A certificate the transport does not trust, and one for another name, end
// the download before any byte with their own case.
TEST(LiveRedirect, AnUncheckedCertificateIsItsOwnFailure) {
    test::TempDir dir("live-certificate");
    const test::TestCertificate served(dir.path(), "served", {"files.hf.co"});
    const test::TestCertificate other(dir.path(), "other", {});
    RedirectingHub hub(served, "bytes");
    struct Row {
        std::string name;
        LiveTransportSettings settings;
        std::string url;
    };
    // The first two rows ask for an address the certificate covers but do not trust its issuer.
    // The third trusts the issuer and asks for a name that is not in the certificate.
    const std::vector<Row> rows = {
        {"another authority", hub.settings(other), hub.url("/files/blob")},
        {"the system's authorities", {{}, {}}, hub.url("/files/blob")},
        {"a name the certificate does not hold", hub.settings(served), hub.fileURL("files.example.org")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto transport = HTTPTransport::live(row.settings);
        // (a fresh transport each: no connection is kept from a row before)
        VerifiedFileDownloader downloader;
        // The length of "bytes". No digest is set, since the download has to end before there is
        // anything to check.
        downloader.size = 5;
        downloader.transport = transport.get();
        std::optional<Case> failure;
        try {
            downloader.download(row.url, dir / "file", 0, {});
        } catch (const DownloadFailure& error) {
            failure = error.errorCase();
        }
        // A download that went through leaves `failure` empty, which is unequal to the case and
        // fails here too.
        EXPECT_EQ(failure, Case::untrustedCertificate);
    }
    // The connection ends in the TLS handshake, before an HTTP request is sent, so the handler
    // must not have run in any row.
    EXPECT_TRUE(hub.asked().empty());
}

}  // namespace
}  // namespace velk
