/*
 * Runs DemoDownloader against a loopback HTTP server, and against an archive file on disk, and
 * checks that only an archive with the promised size, digest and file list gets unpacked. A fetch
 * works in a folder of its own below workFolder and answers the path of the unpacked sounds, which
 * the caller later hands to discard. After a refusal or a cancellation that work folder must be
 * gone, which is why nearly every test ends by looking for an empty work_.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "../Support/Network/DownloadTestSupport.hpp"
#include "DemoFixtures.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Demo/DemoCopier.hpp"
#include "TestSupport/TempDir.hpp"
#include "TestSupport/ZipBuilder.hpp"
#include "VelkCore/Features/Demo/DemoDownloader.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Case = DemoDownloadError::Case;
using test::TempDir;

// Serves one archive at /demo.zip (and a 404 at /missing), counting requests.
class DemoServer {
public:
    // The handlers keep this, so the object must stay where it was built. The atomic member sees
    // to that, as it makes the class neither copyable nor movable.
    explicit DemoServer(std::string archive)
        : archive_(std::move(archive)), server_([this](httplib::Server& s) {
              s.Get("/demo.zip", [this](const httplib::Request&, httplib::Response& res) {
                  ++requests;
                  res.set_content(archive_, "application/zip");
              });
              s.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
                  ++requests;
                  res.status = 404;
              });
          }) {}
    std::string url(const std::string& path = "/demo.zip") const { return server_.url(path); }
    // Raised by the server's handlers and read by the test, which run on different threads.
    std::atomic<int> requests{0};

private:
    // Declared before server_, so it is built first and destroyed last, and the handlers never
    // read an archive that is already gone.
    std::string archive_;
    test::LoopbackServer server_;
};

class DemoDownloaderTest : public ::testing::Test {
protected:
    // Size and digest are worked out from the given bytes, so the downloader accepts what the
    // server sends until a test changes a field. Each refusal can then be traced to that one
    // change.
    DemoDownloader downloaderFor(const DemoServer& server, const std::string& archive) const {
        DemoDownloader downloader;
        downloader.url = server.url();
        downloader.size = static_cast<std::int64_t>(archive.size());
        downloader.sha256 = test::sha256Hex(archive);
        downloader.allowLocal = true;
        downloader.workFolder = work_.path();
        return downloader;
    }
    bool workIsEmpty() const { return fs::is_empty(work_.path()); }
    // Runs the fetch and answers the error's case, or none when it succeeded.
    std::optional<Case> failureOf(const DemoDownloader& downloader) const {
        try {
            downloader.fetch({});
        } catch (const DemoDownloadError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    TempDir work_{"demo-work"};
};

TEST_F(DemoDownloaderTest, FetchesChecksAndUnpacksTheArchive) {
    const auto archive = test::demoArchiveBytes();
    DemoServer server(archive);
    // Progress may be reported from another thread, so the list is guarded while the fetch runs.
    // It is read without the lock only after fetch has returned.
    std::mutex lock;
    std::vector<DownloadProgress<DemoDownloadPhase>> reports;
    const auto sounds = downloaderFor(server, archive).fetch([&](const auto& progress) {
        std::lock_guard guard(lock);
        reports.push_back(progress);
    });
    EXPECT_EQ(sounds.filename(), "sounds");
    // The result lies two levels below the work folder: a uniquely named folder for this fetch,
    // then "sounds" inside it. The downloaded zip sits next to "sounds" and must be deleted once
    // it has been unpacked.
    EXPECT_TRUE(sounds.parent_path().filename().string().starts_with("tessmere-demo-"));
    EXPECT_EQ(sounds.parent_path().filename().string().size(), std::string("tessmere-demo-").size() + 36);
    EXPECT_EQ(sounds.parent_path().parent_path(), work_.path());
    EXPECT_EQ(DemoArchive::files(sounds), DemoArchive::expectedPaths());
    EXPECT_EQ(test::readFile(sounds / "README.txt"), test::demoBytes("README.txt"));
    EXPECT_FALSE(fs::exists(sounds.parent_path() / "demo.zip"));
    ASSERT_FALSE(reports.empty());
    const auto size = static_cast<std::int64_t>(archive.size());
    // The last report belongs to the check, not to the download, and shows the full size as both
    // done and total.
    EXPECT_EQ(reports.back(), (DownloadProgress<DemoDownloadPhase>{DemoDownloadPhase::verifying, size, size}));
    EXPECT_EQ(reports.front().phase, DemoDownloadPhase::downloading);

    // Takes the path that fetch returned but removes the folder around it as well, otherwise work_
    // would not be empty.
    DemoDownloader::discard(sounds);
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(DemoDownloaderTest, RefusedDownloadsLeaveNoWorkFolder) {
    const auto archive = test::demoArchiveBytes();
    DemoServer server(archive);
    auto shortBy1 = downloaderFor(server, archive);
    // Promises one byte more than the server sends. The digest is still that of the served bytes,
    // so only the size can be the reason for the refusal.
    shortBy1.size += 1;
    try {
        shortBy1.fetch({});
        ADD_FAILURE() << "a wrong size was accepted";
    } catch (const DemoDownloadError& error) {
        EXPECT_EQ(error.errorCase(), Case::sizeMismatch);
        EXPECT_STREQ(error.what(), "The demo sounds download was not the size the website promised, so it was thrown "
                                   "away. Nothing in your folder or library was changed. Try again.");
    }
    EXPECT_TRUE(workIsEmpty());

    auto missing = downloaderFor(server, archive);
    missing.url = server.url("/missing");
    try {
        missing.fetch({});
        ADD_FAILURE() << "a 404 was accepted";
    } catch (const DemoDownloadError& error) {
        // The status code is part of the error's identity as well as of its sentence.
        EXPECT_EQ(error, DemoDownloadError::serverRefused(404));
        EXPECT_NE(std::string(error.what()).find("(error 404)"), std::string::npos);
    }
    EXPECT_TRUE(workIsEmpty());

    auto wrongDigest = downloaderFor(server, archive);
    // The size still matches here, so the download completes and the digest comparison is what
    // refuses it.
    wrongDigest.sha256 = std::string(64, '0');
    EXPECT_EQ(failureOf(wrongDigest), Case::checksumMismatch);
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(DemoDownloaderTest, WithoutADigestNothingIsRequested) {
    const auto archive = test::demoArchiveBytes();
    DemoServer server(archive);
    auto unsigned_ = downloaderFor(server, archive);
    unsigned_.sha256.clear();
    EXPECT_EQ(failureOf(unsigned_), Case::notOffered);
    // The count shows that the refusal comes before any connection, not after a download that
    // could not be checked.
    EXPECT_EQ(server.requests, 0);
    EXPECT_TRUE(workIsEmpty());
}

// Each altered archive is served with its own correct size and digest, so those checks pass and
// the comparison with the expected file list has to decide.
TEST_F(DemoDownloaderTest, ArchivesThatDifferFromTheListAreInvalid) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    struct ArchiveCase {
        const char* label;
        std::string bytes;
        std::optional<Case> failure;
    };
    // Holds exactly the expected names, but README.txt is stored as a symbolic link: the Unix mode
    // marks the type and the entry's bytes are the link's destination. The names alone would pass,
    // so the entry type has to be looked at.
    test::ZipBuilder linked;
    for (const auto& path : DemoArchive::expectedPaths()) {
        test::ZipEntry entry(path, path == "README.txt" ? std::string("Bass/Sub Bass C.wav") : test::demoBytes(path));
        if (path == "README.txt") entry.unixMode = 0120777;
        linked.add(entry);
    }
    // An extra, a missing, an escaping and a linked entry each refuse the whole archive. Entries
    // below __MACOSX are the exception: they are ignored by the comparison and not unpacked.
    const std::vector<ArchiveCase> cases = {
        {"one more drum", test::demoArchiveBytes([](Files& f) { f.emplace_back("Drums/Cowbell.wav", "x"); }),
         Case::invalidArchive},
        {"one fewer", test::demoArchiveBytes([](Files& f) { f.pop_back(); }), Case::invalidArchive},
        {"outside the folders", test::demoArchiveBytes([](Files& f) { f.emplace_back("../escape.wav", "x"); }),
         Case::invalidArchive},
        {"a link", linked.bytes(), Case::invalidArchive},
        {"mac leftovers", test::demoArchiveBytes([](Files& f) { f.emplace_back("__MACOSX/Drums/._Tom 01.wav", "x"); }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        DemoServer server(c.bytes);
        // Built anew for each case, as size and digest differ with the bytes.
        const auto downloader = downloaderFor(server, c.bytes);
        if (c.failure) {
            EXPECT_EQ(failureOf(downloader), c.failure) << c.label;
            EXPECT_TRUE(workIsEmpty()) << c.label;
            continue;
        }
        const auto sounds = downloader.fetch({});
        EXPECT_FALSE(fs::exists(sounds / "__MACOSX")) << c.label;
        EXPECT_EQ(DemoArchive::files(sounds), DemoArchive::expectedPaths()) << c.label;
        DemoDownloader::discard(sounds);
    }
    EXPECT_FALSE(fs::exists(work_.path().parent_path() / "escape.wav"));
}

TEST_F(DemoDownloaderTest, CancellingRemovesTheWorkFolder) {
    const auto archive = test::demoArchiveBytes();
    DemoServer server(archive);
    const auto downloader = downloaderFor(server, archive);
    // Cancels from inside the progress callback, at the first report of the given phase, so the
    // moment does not depend on timing. The two phases end differently: the download throws
    // CancellationError, the check an invalidArchive error.
    const auto cancelAt = [&](DemoDownloadPhase phase, CancelToken& cancel) {
        return downloader.fetch(
            [&](const auto& progress) {
                if (progress.phase == phase) cancel.cancel();
            },
            &cancel);
    };
    CancelToken duringDownload;
    EXPECT_THROW(cancelAt(DemoDownloadPhase::downloading, duringDownload), CancellationError);
    EXPECT_TRUE(workIsEmpty());
    // The archive check notices it, and like every failure of the check it
    // reads as an archive that could not be opened safely.
    CancelToken duringCheck;
    try {
        cancelAt(DemoDownloadPhase::verifying, duringCheck);
        ADD_FAILURE() << "a cancelled check went on";
    } catch (const DemoDownloadError& error) {
        EXPECT_EQ(error.errorCase(), Case::invalidArchive);
    }
    EXPECT_TRUE(workIsEmpty());
}

// The archive that came with the program is read, not downloaded, and held
// to the same size and digest: each way it can be wrong ends in the
// download's own sentence (or the copier's, for a missing archive), and no
// work folder is left behind.
TEST_F(DemoDownloaderTest, TheArchiveThatCameWithTheProgramIsCheckedAsADownloadIs) {
    const std::string archive = test::demoArchiveBytes();
    // Lies beside the work folder, not in it, so that workIsEmpty still sees nothing but what a
    // fetch left. The process id keeps test runs at the same time from sharing the file.
    const fs::path file = work_.path().parent_path() / ("demo-local-" + std::to_string(::getpid()) + ".zip");
    test::writeFile(file, archive);
    // Answers a fresh, correct downloader on each call, so a fault applied to one does not carry
    // over to the next.
    const auto local = [&] {
        DemoDownloader downloader;
        downloader.localArchive = file;
        downloader.size = static_cast<std::int64_t>(archive.size());
        downloader.sha256 = test::sha256Hex(archive);
        downloader.workFolder = work_.path();
        return downloader;
    };
    {
        std::vector<std::int64_t> seen;
        const fs::path sounds = local().fetch([&](const DownloadProgress<DemoDownloadPhase>& p) { seen.push_back(p.bytes); });
        EXPECT_EQ(DemoArchive::files(sounds), DemoArchive::expectedPaths());
        ASSERT_FALSE(seen.empty());
        // Reading a local file reports progress too, and ends at the full size.
        EXPECT_EQ(seen.back(), static_cast<std::int64_t>(archive.size()));
        DemoDownloader::discard(sounds);
        EXPECT_TRUE(workIsEmpty());
    }
    struct Fault {
        const char* name;
        std::function<void(DemoDownloader&)> apply;
        // Compared as text because the faults end in two unrelated error types, the downloader's
        // and the copier's.
        std::string sentence;
    };
    const std::string missing = DemoCopier::Failure::demoMissing().what();
    // Each fault changes one field and leaves the rest correct. The size is wrong by one byte in
    // both directions, so neither a longer nor a shorter file gets by, and a folder at the
    // archive's path counts as a missing archive, not as a failed read.
    const Fault faults[] = {
        {"another digest", [](DemoDownloader& d) { d.sha256 = std::string(64, 'a'); },
         DemoDownloadError(Case::checksumMismatch).what()},
        {"a smaller size promised", [](DemoDownloader& d) { d.size -= 1; }, DemoDownloadError(Case::sizeMismatch).what()},
        {"a larger size promised", [](DemoDownloader& d) { d.size += 1; }, DemoDownloadError(Case::sizeMismatch).what()},
        {"no archive there", [&](DemoDownloader& d) { d.localArchive = file.string() + ".gone"; }, missing},
        {"a folder in its place", [&](DemoDownloader& d) { d.localArchive = work_.path().parent_path(); }, missing},
    };
    for (const auto& fault : faults) {
        DemoDownloader downloader = local();
        fault.apply(downloader);
        try {
            downloader.fetch({});
            ADD_FAILURE() << fault.name << ": accepted";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), fault.sentence) << fault.name;
        }
        EXPECT_TRUE(workIsEmpty()) << fault.name;
    }
    CancelToken cancelled;
    // Cancelled before the fetch starts, so it ends in CancellationError, unlike a cancellation
    // during the check of a download.
    cancelled.cancel();
    EXPECT_THROW(local().fetch({}, &cancelled), CancellationError);
    EXPECT_TRUE(workIsEmpty());
    // The file is outside work_, so the fixture's clean-up does not reach it.
    fs::remove(file);
}

TEST_F(DemoDownloaderTest, TheApplicationFetchesFromTheReleaseServer) {
    EXPECT_TRUE(DemoDownloader::archiveURL().ends_with("/demo/DemoSounds-v1.zip"));
    // A downloader that nobody configured already points to the release archive.
    EXPECT_EQ(DemoDownloader{}.url, DemoDownloader::archiveURL());
    // These two sentences are compared with their full text nowhere else in these tests.
    const std::vector<std::pair<Case, std::string>> sentences = {
        {Case::cannotWrite, "Tessmere couldn't save the demo sounds download on this computer, so nothing was copied. "
                            "Nothing in your folder or library was changed. Free some space and try again."},
        {Case::notOffered, "The demo sounds are not available from this address, so nothing was downloaded. Nothing in "
                           "your folder or library was changed."},
    };
    for (const auto& [c, sentence] : sentences) EXPECT_EQ(DemoDownloadError(c).what(), sentence);
}

}  // namespace
}  // namespace velk
