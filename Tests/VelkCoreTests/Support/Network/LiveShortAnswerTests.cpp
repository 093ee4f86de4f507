// Answers cut short or unreadable, through the live libcurl transport over
// HTTPS on loopback with a certificate made for the test: the server was
// reached, so no road says there is no connection.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "DownloadTestSupport.hpp"
#include "TestSupport/LoopbackTLSServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Demo/DemoDownloader.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

std::string patternedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // 251 is prime, so the pattern runs through 251 different values before it repeats, and bytes
    // written at a wrong offset differ unless the shift is a multiple of 251.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 53 % 251);
    return bytes;
}

// Serves "/file" announcing all of `content` and sending only its first
// tenth (of the whole, or of the range asked for), with 200 KiB of headers
// when `padded`; "/elsewhere" redirects to another host.
class ShortServer {
public:
    ShortServer(const test::TestCertificate& certificate, std::string content)
        : content_(std::move(content)), server_(certificate, [this](httplib::Server& s) { routes(s); }) {}

    std::string url(const std::string& path) const { return server_.url(path); }
    // Set by the test between downloads and read on the server's threads, hence atomic.
    std::atomic<bool> padded{false};

private:
    void routes(httplib::Server& s) {
        s.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "https://elsewhere.example/file");
        });
        s.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            // 200 << 10 is 204800 bytes in a single header, sent ahead of the body.
            if (padded) res.set_header("X-Padding", std::string(200 << 10, 'a'));
            const std::size_t cut = content_.size() / 10;
            // Announces the full length, which is what makes the early end below a cut answer and
            // not a short file.
            res.set_content_provider(content_.size(), "application/octet-stream",
                                     [this, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // Returning false makes the server drop the connection.
                                         // The offset counts from the start of the content for a
                                         // range too: with 200000 bytes the cut is at 20000, so a
                                         // slice from 0 gets 20000 bytes and one from 40000 gets
                                         // none.
                                         if (offset >= cut) return false;
                                         // The check above keeps `cut - offset` above zero; these
                                         // are unsigned, so it would wrap otherwise.
                                         return sink.write(content_.data() + offset, std::min(length, cut - offset));
                                     });
        });
    }

    std::string content_;
    // Declared after the content its handlers read, so it starts later and is destroyed first.
    test::LoopbackTLSServer server_;
};

struct Answer {
    std::string name;
    std::string path;
    bool padded;
};

// The first test picks these by index and pairs each with its own outcome, so their order matters.
const std::vector<Answer> shortAnswers = {
    {"a body shorter than its Content-Length", "/file", false},
    {"headers of 200 KiB", "/file", true},
};

// A file in slices over several connections, each slice its own request.
TEST(LiveShortAnswer, AFileInSlicesSaysTheAnswerWasBadAndLeavesNoEmptyPartFile) {
    test::TempDir dir("live-short-slices");
    const test::TestCertificate certificate(dir.path(), "server", {});
    // Never served: a client that trusts this one instead has no reason to accept the server's
    // certificate.
    const test::TestCertificate stranger(dir.path(), "stranger", {});
    const std::string content = patternedBytes(200'000);
    ShortServer server(certificate, content);
    struct Row {
        Answer answer;
        const test::TestCertificate* trusted;
        DownloadFailure::Case failure;
        // Whether the part file is still there after the failure. When nothing arrived it must be
        // gone, not left empty.
        bool bytesKept;
    };
    const std::vector<Row> rows = {
        {shortAnswers[0], &certificate, DownloadFailure::Case::badAnswer, true},
        {shortAnswers[1], &certificate, DownloadFailure::Case::badAnswer, false},
        {{"a refused certificate", "/file", false}, &stranger, DownloadFailure::Case::untrustedCertificate, false},
        {{"a refused redirect", "/elsewhere", false}, &certificate, DownloadFailure::Case::redirectRefused, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer.name);
        // The server is shared by the rows, so the padding is set each time and does not carry
        // over from the row before.
        server.padded = row.answer.padded;
        const auto transport = HTTPTransport::live({row.trusted->certificate(), {}});
        VerifiedFileDownloader downloader;
        downloader.size = static_cast<std::int64_t>(content.size());
        downloader.sha256 = test::sha256Hex(content);
        downloader.transport = transport.get();
        downloader.connections = 3;
        // The first slice covers 0 to 39999 and the cut at 20000 falls inside it, so the bytes in
        // order end at 20000 whatever the other connections do.
        downloader.sliceBytes = 40'000;
        const fs::path part = dir / "file.part";
        std::optional<DownloadFailure::Case> failure;
        try {
            downloader.download(server.url(row.answer.path), part, 0, {});
        } catch (const DownloadFailure& error) {
            failure = error.errorCase();
        }
        EXPECT_EQ(failure, row.failure);
        EXPECT_EQ(fs::exists(part), row.bytesKept);
        if (row.bytesKept) {
            // What arrived in order stays for a resume.
            EXPECT_EQ(VerifiedFileDownloader::resumeOffset(part), static_cast<std::int64_t>(content.size() / 10));
        }
        // Gives no error when the file is already gone, and lets the next row start without one.
        fs::remove(part);
    }
}

// The demo archive says what happened and leaves its work folder empty.
TEST(LiveShortAnswer, TheDemoDownloadSaysTheAnswerWasCutShort) {
    test::TempDir dir("live-short-demo");
    const test::TestCertificate certificate(dir.path(), "server", {});
    const std::string content = patternedBytes(100'000);
    ShortServer server(certificate, content);
    const auto transport = HTTPTransport::live({certificate.certificate(), {}});
    for (const auto& answer : shortAnswers) {
        SCOPED_TRACE(answer.name);
        server.padded = answer.padded;
        DemoDownloader demo;
        demo.url = server.url(answer.path);
        demo.size = static_cast<std::int64_t>(content.size());
        demo.sha256 = test::sha256Hex(content);
        demo.transport = transport.get();
        demo.workFolder = dir / "work";
        // Made beforehand so that the check at the end has a folder to look into, since is_empty
        // throws on a missing path.
        fs::create_directories(*demo.workFolder);
        // Stays empty when fetch() does not throw, so an unexpected success fails the comparison
        // below as well.
        std::string said;
        try {
            (void)demo.fetch({});
        } catch (const DemoDownloadError& error) {
            said = error.what();
        }
        // One text for both answers: the user reads the same whether the body was cut or the
        // headers were too long.
        EXPECT_EQ(said,
                  "The demo sounds could not be downloaded: the website's answer was cut short or could not be read. "
                  "Nothing in your folder or library was changed. Try again later, or use Choose Folder… to add your "
                  "own sounds.");
        // Checked after each answer, so neither part files nor half-unpacked folders may remain
        // from a failed try.
        EXPECT_TRUE(fs::is_empty(*demo.workFolder));
    }
}

}  // namespace
}  // namespace velk
