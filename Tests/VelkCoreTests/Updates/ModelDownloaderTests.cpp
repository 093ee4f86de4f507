/*
 * Runs the model downloader against a real HTTP server on loopback: it fetches a signed model
 * list, downloads the archive into a part file, checks size and checksum, unpacks into a staging
 * folder and puts the model in place. The routes answer from one shared Served, which a test
 * changes to provoke refusals, damaged data, slow answers or a lost server. The tests then look at
 * the error, the progress reports, the number of requests and what is left on disk. When a part
 * file survives and when it is deleted is the main rule they pin down.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

#include "../Support/Network/DownloadTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "TestSupport/ZipBuilder.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using ModelCase = ModelInstallError::Case;
using namespace std::chrono_literals;

// What the release server serves; tests change it between requests.
struct Served {
    std::mutex lock;
    std::string list;
    int listStatus = 200;
    // Without a value the signature request is answered with 404.
    std::optional<std::string> signature;
    std::string archive;
    int rangeRefusals = 0;  // answer this many archive requests with 416
    bool slowSignature = false;
    bool slowList = false;
    // Atomic because a test sets it while a server thread is looping in slowly().
    std::atomic<bool> stopping{false};
    std::atomic<int> stalls{0};  // slow answers begun
    int requests = 0;
    // The Range header of each request for pack.zip in order, empty when the request had none.
    std::vector<std::string> ranges;
};

// Holds an answer back for up to 300 times 10 ms, about 3 seconds. The count goes up first, so a
// test can wait until the server is really inside the delay, and stopping ends it early.
void slowly(Served& served) {
    ++served.stalls;
    for (int i = 0; i < 300 && !served.stopping; ++i) std::this_thread::sleep_for(10ms);
}

void routes(httplib::Server& server, Served& served) {
    server.Get("/models/manifest.json", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard guard(served.lock);
        ++served.requests;
        if (served.slowList) slowly(served);
        res.status = served.listStatus;
        res.set_content(served.list, "application/json");
    });
    server.Get("/models/manifest.json.sig", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard guard(served.lock);
        ++served.requests;
        if (served.slowSignature) slowly(served);
        if (!served.signature) {
            res.status = 404;
            return;
        }
        res.set_content(*served.signature, "text/plain");
    });
    server.Get("/models/slow.zip", [&](const httplib::Request&, httplib::Response& res) {
        // The provider is called again with the offset reached so far: the first call sends 100
        // bytes, the next one stalls and then ends the body. It runs after the handler has
        // returned, so Served has to outlive the server.
        res.set_chunked_content_provider("application/zip", [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(served.archive.data(), 100);
            slowly(served);
            sink.done();
            return true;
        });
    });
    server.Get("/models/pack.zip", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(served.lock);
        ++served.requests;
        served.ranges.push_back(req.get_header_value("Range"));
        if (served.rangeRefusals > 0) {
            --served.rangeRefusals;
            // With no ranges left, the library has nothing to apply to this answer without a body.
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = 416;
            return;
        }
        // The full archive is handed over even for a resumed download; httplib cuts it to the
        // requested range itself.
        res.set_content(served.archive, "application/zip");
    });
}

class ModelDownloaderTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order. Declared before the server, this outlives the server
    // threads that use it through the routes.
    Served served;
    test::LoopbackServer server{[this](httplib::Server& s) { routes(s, served); }};
    test::TempDir dir{"downloads"};
    fs::path models = dir / "models";
    // Made afresh for each test, so only signatures made with this key pass the check.
    const Ed25519PrivateKey key = Ed25519PrivateKey::generate();
    ModelPack pack = *ModelCatalog::pack("deepfilternet");
    std::vector<DownloadProgress<ModelInstallPhase>> reports;

    // Local addresses are allowed because the server is on loopback. Only the fixture's key is
    // trusted and unsigned lists are refused; tests that need other rules change a copy.
    ModelDownloader downloader() const {
        return ModelDownloader{ModelStore{models, std::nullopt}, nullptr, true, {key.publicKey()}, {}, false};
    }
    std::string listURL() const { return server.url("/models/manifest.json"); }

    // The signature covers the exact bytes of the list, so both are set together. Changing the
    // list alone would make it fail verification.
    void serveList(const std::string& list) {
        served.list = list;
        served.signature = ModelManifestSignature::sign(list, {key}, {});
    }
    // Size and checksum come from the given archive, so the entry describes it truthfully. The
    // relative "pack.zip" is resolved against the address of the list.
    std::string listFor(const std::string& archive) const {
        return R"({"format":1,"models":[{"id":"deepfilternet","version":"3.1","size":)" +
               std::to_string(archive.size()) + R"(,"sha256":")" + test::sha256Hex(archive) +
               R"(","url":"pack.zip","files":["DeepFilterNet3.ptpackage"]}]})";
    }
    static std::string goodArchive() {
        return test::ZipBuilder()
            .add(test::ZipEntry("DeepFilterNet3.ptpackage/", ""))
            .addFile("DeepFilterNet3.ptpackage/model.pt", std::string(5000, 'w'))
            .addFile("DeepFilterNet3.ptpackage/io.json", "{}")
            .bytes();
    }
    // Decodes the entry directly, without a request or a signature, so served.requests stays at
    // zero until a test installs. Assigning served.archive afterwards makes the server send
    // something the entry does not describe.
    ModelManifest::Entry entryFor(const std::string& archive) {
        served.archive = archive;
        return ModelManifest::decode(listFor(archive), listURL(), true).entries.at(0);
    }
    // The name must not depend on the entry's address, since tests change entry.url and expect the
    // same part file to be found.
    fs::path partFile(const ModelManifest::Entry& entry) const {
        return models / "Downloads" / ModelDownloader::partFileName(entry);
    }

    // Gives the case of the error, or nullopt when the list was accepted. Any other exception
    // passes through and fails the test.
    std::optional<ModelCase> fetchFails(const ModelDownloader& d, const CancelToken* cancel = nullptr) {
        try {
            d.fetchManifest(listURL(), cancel);
        } catch (const ModelInstallError& e) {
            return e.errorCase();
        }
        return std::nullopt;
    }
    // Returns the install error, or nullopt on success. Reports are appended and not cleared, so
    // after several installs in one test reports.front() still belongs to the first.
    std::optional<ModelInstallError> installFails(const ModelManifest::Entry& entry) {
        try {
            downloader().install(pack, entry, [this](const auto& p) { reports.push_back(p); });
        } catch (const ModelInstallError& e) {
            return e;
        }
        return std::nullopt;
    }
    // The models folder must exist, because the directory iterator throws otherwise.
    bool noStaging() const {
        for (const auto& e : fs::directory_iterator(models))
            if (e.path().filename().string().starts_with(".installing-")) return false;
        return true;
    }
    // The log is shared by the whole test process, so callers take this count before and after and
    // compare the difference.
    int modelLogLines(const std::string& text) const {
        int count = 0;
        for (const auto& line : Log::recentLines(1000))
            if (line.category == "models" && line.message == text) ++count;
        return count;
    }
};

TEST_F(ModelDownloaderTest, FetchesAndVerifiesTheList) {
    serveList(listFor(goodArchive()));
    const auto manifest = downloader().fetchManifest(listURL());
    ASSERT_EQ(manifest.entries.size(), 1u);
    EXPECT_EQ(manifest.entries[0].url, server.url("/models/pack.zip"));

    // With unsigned lists allowed, neither a trusted key nor a signature is needed, and the same
    // manifest comes back.
    auto unsigned_ = downloader();
    unsigned_.allowUnsigned = true;
    unsigned_.trustedKeys.clear();
    served.signature.reset();
    EXPECT_EQ(unsigned_.fetchManifest(listURL()), manifest);
}

TEST_F(ModelDownloaderTest, FetchFailures) {
    auto remote = downloader();
    remote.allowLocal = false;
    EXPECT_EQ(fetchFails(remote), ModelCase::notOffered);
    auto keyless = downloader();
    keyless.trustedKeys.clear();
    EXPECT_EQ(fetchFails(keyless), ModelCase::noKeyPinned);
    // Both refusals are decided from the settings alone, before anything is sent.
    EXPECT_EQ(served.requests, 0);

    served.listStatus = 404;
    EXPECT_EQ(fetchFails(downloader()), ModelCase::listUnavailable);
    served.listStatus = 200;

    // The cap is 1 MiB: one byte more is refused, exactly that much is read.
    std::string list = listFor(goodArchive());
    // JSON allows white space after the document, so the padding changes the size and not the
    // content.
    list += std::string(ModelDownloader::responseLimit - list.size(), ' ');
    serveList(list);
    EXPECT_EQ(fetchFails(downloader()), std::nullopt);
    // The longer list is signed again, so its length is the only reason left to refuse it.
    serveList(list + " ");
    EXPECT_EQ(fetchFails(downloader()), ModelCase::listUnavailable);

    serveList(listFor(goodArchive()));
    const int logged = modelLogLines("The model list has no valid signature");
    served.signature.reset();
    EXPECT_EQ(fetchFails(downloader()), ModelCase::listNotVerified);
    // A genuine signature from the trusted key, but made over a text with one more newline.
    served.signature = ModelManifestSignature::sign(served.list + "\n", {key}, {});
    EXPECT_EQ(fetchFails(downloader()), ModelCase::listNotVerified);
    EXPECT_EQ(modelLogLines("The model list has no valid signature"), logged + 2);

    // A server that cannot be reached is told apart from one that answers with an error status.
    server.stop();
    EXPECT_EQ(fetchFails(downloader()), ModelCase::offline);
}

TEST_F(ModelDownloaderTest, CancellingEitherRequestCancels) {
    serveList(listFor(goodArchive()));
    const int logged = modelLogLines("The model list has no valid signature");
    // Each flag is switched on for one round, so the cancel lands once in the list request and
    // once in the signature request.
    for (bool* slow : {&served.slowList, &served.slowSignature}) {
        *slow = true;
        CancelToken cancel;
        // Read before the request starts, so that any later increase means this round's answer is
        // being held back.
        const int stalls = served.stalls;
        // Cancelled while the server holds the answer back.
        std::thread canceller([&] {
            EXPECT_TRUE(test::eventually([&] { return served.stalls > stalls; }));
            cancel.cancel();
        });
        EXPECT_THROW(downloader().fetchManifest(listURL(), &cancel), CancellationError);
        canceller.join();
        *slow = false;
    }
    // Cancelling the signature request must not be taken for a missing signature, which would have
    // been logged.
    EXPECT_EQ(modelLogLines("The model list has no valid signature"), logged);
    // Releases a handler that is still waiting, so the server does not sit out the rest of the
    // delay when it is destroyed.
    served.stopping = true;
}

TEST_F(ModelDownloaderTest, InstallsWithPhasesAndCleansUp) {
    const auto entry = entryFor(goodArchive());
    EXPECT_EQ(installFails(entry), std::nullopt);
    EXPECT_EQ(fs::file_size(models / "DeepFilterNet3.ptpackage" / "model.pt"), 5000u);
    EXPECT_EQ(ModelStore({models, std::nullopt}).installedVersions().at("deepfilternet"), "3.1");
    // A finished install deletes the part file and leaves the Downloads folder for later ones.
    EXPECT_FALSE(fs::exists(partFile(entry)));
    EXPECT_TRUE(fs::is_directory(models / "Downloads"));
    EXPECT_TRUE(noStaging());
    ASSERT_GE(reports.size(), 3u);
    // Everything but the last two reports is download progress. Adding 2 on the left avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 0; i + 2 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].phase, ModelInstallPhase::downloading);
        EXPECT_EQ(reports[i].total, entry.size);
    }
    // The two closing phases are reported once each, in this order and with the full byte count.
    EXPECT_EQ(reports[reports.size() - 2], (DownloadProgress<ModelInstallPhase>{ModelInstallPhase::verifying,
                                                                                entry.size, entry.size}));
    EXPECT_EQ(reports.back(), (DownloadProgress<ModelInstallPhase>{ModelInstallPhase::installing, entry.size,
                                                                  entry.size}));
}

TEST_F(ModelDownloaderTest, ResumesRestartsAndRetriesOnce) {
    const std::string archive = goodArchive();
    const auto entry = entryFor(archive);
    fs::create_directories(models / "Downloads");
    // A true beginning of the archive, so the resumed rest completes it and the checksum matches.
    test::writeFile(partFile(entry), archive.substr(0, 1000));
    EXPECT_EQ(installFails(entry), std::nullopt);
    EXPECT_EQ(served.ranges.back(), "bytes=1000-");
    // Progress includes the 1000 bytes that were already on disk.
    EXPECT_GE(reports.front().bytes, 1000);

    // Larger than the archive: deleted, downloaded from the start.
    ModelStore({models, std::nullopt}).remove(pack);
    test::writeFile(partFile(entry), archive + "extra");
    EXPECT_EQ(installFails(entry), std::nullopt);
    // An empty Range header means the whole archive was requested.
    EXPECT_EQ(served.ranges.back(), "");

    // One 416 gets a fresh download; a second one is the server's answer.
    ModelStore({models, std::nullopt}).remove(pack);
    test::writeFile(partFile(entry), archive.substr(0, 1000));
    // The resumed request gets the 416, then the request without a range succeeds.
    served.rangeRefusals = 1;
    EXPECT_EQ(installFails(entry), std::nullopt);
    ModelStore({models, std::nullopt}).remove(pack);
    test::writeFile(partFile(entry), archive.substr(0, 1000));
    // Now the retry is refused as well and the error is reported; without the limit of one retry a
    // server that keeps answering 416 would be asked forever.
    served.rangeRefusals = 2;
    const auto second = installFails(entry);
    ASSERT_TRUE(second);
    EXPECT_STREQ(second->what(), "The website did not send the model (error 416). Try again later.");
}

TEST_F(ModelDownloaderTest, BadDownloadsAreThrownAway) {
    const std::string archive = goodArchive();
    auto entry = entryFor(archive);
    // The entry still promises the full size, and the body ends one byte short of it.
    served.archive = archive.substr(0, archive.size() - 1);
    EXPECT_EQ(installFails(entry), ModelInstallError(ModelCase::sizeMismatch));
    EXPECT_FALSE(fs::exists(partFile(entry)));

    std::string wrong = archive;
    // One flipped bit leaves the length alone, so the size check passes and the checksum has to
    // catch it.
    wrong[100] ^= 1;
    served.archive = wrong;
    const int logged = modelLogLines("A model download did not match its checksum");
    EXPECT_EQ(installFails(entry), ModelInstallError(ModelCase::checksumMismatch));
    EXPECT_FALSE(fs::exists(partFile(entry)));
    EXPECT_EQ(modelLogLines("A model download did not match its checksum"), logged + 1);

    // A foreign top folder, an absolute path and a step up through "..". The entries carry the
    // right size and checksum for these archives, so the refusal comes from unpacking. The part
    // file goes too, because downloading the same bytes again would not help.
    for (const std::string name : {"Other/x", "/DeepFilterNet3.ptpackage/x", "DeepFilterNet3.ptpackage/../x"}) {
        const auto bad = entryFor(test::ZipBuilder().addFile(name, "x").addFile("DeepFilterNet3.ptpackage/a", "b").bytes());
        EXPECT_EQ(installFails(bad), ModelInstallError(ModelCase::invalidArchive)) << name;
        EXPECT_FALSE(fs::exists(partFile(bad)));
        EXPECT_TRUE(noStaging());
    }
    test::ZipEntry link("DeepFilterNet3.ptpackage/link", "/etc/passwd");
    // 0120000 marks a symbolic link in the Unix mode and 0777 are its permissions. The entry's
    // content is then the target of the link.
    link.unixMode = 0120777;
    const auto linked = entryFor(test::ZipBuilder().add(link).bytes());
    EXPECT_EQ(installFails(linked), ModelInstallError(ModelCase::invalidArchive));
    EXPECT_EQ(ModelStore({models, std::nullopt}).installedVersions().size(), 0u);
}

TEST_F(ModelDownloaderTest, InterruptedDownloadsKeepTheirPartFile) {
    auto entry = entryFor(goodArchive());
    entry.url = server.url("/models/slow.zip");
    CancelToken cancel;
    // Cancelled once the first hundred bytes are in the part file.
    std::thread canceller([&] {
        EXPECT_TRUE(test::eventually([&] {
            std::error_code error;
            // The file may not exist yet, so the overload with an error code is used; the throwing
            // one would end this thread with an uncaught exception.
            return fs::file_size(partFile(entry), error) == 100u && !error;
        }));
        cancel.cancel();
    });
    EXPECT_THROW(downloader().install(pack, entry, {}, &cancel), CancellationError);
    canceller.join();
    served.stopping = true;
    // What had arrived stays on disk for a later install to resume from.
    EXPECT_EQ(fs::file_size(partFile(entry)), 100u);
    EXPECT_TRUE(noStaging());

    entry.url = server.url("/models/pack.zip");
    server.stop();
    // An unreachable server leaves the part file alone just as a cancel does.
    EXPECT_EQ(installFails(entry), ModelInstallError(ModelCase::offline));
    EXPECT_EQ(fs::file_size(partFile(entry)), 100u);
    EXPECT_FALSE(fs::exists(models / "DeepFilterNet3.ptpackage"));
}

// Refuses to make the staging folder, as a full disk would.
class NoStagingFolder : public FileSystemCalls {
public:
    // Called with the name of a step as the install gets to it. Throwing at one name fails that
    // step and lets the others run.
    void step(std::string_view what) override {
        if (what == "make staging folder") throw PosixError("mkdir", ENOSPC);
    }
};

TEST_F(ModelDownloaderTest, FolderFailuresAndALateCancelLeaveTheModelsAlone) {
    const auto entry = entryFor(goodArchive());
    // The names directly inside the models folder, which show leftovers of staging as well as
    // installed models.
    auto modelsHold = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(models)) names.insert(e.path().filename().string());
        return names;
    };

    // "Downloads" cannot be made: the system's error, no request, no part file.
    fs::create_directories(models);
    // A plain file with this name keeps the folder of the same name from being created.
    test::writeFile(models / "Downloads", "a file in the way");
    EXPECT_THROW(downloader().install(pack, entry, {}), PosixError);
    EXPECT_EQ(served.requests, 0);
    EXPECT_EQ(modelsHold(), std::set<std::string>{"Downloads"});
    fs::remove(models / "Downloads");

    // The staging folder cannot be made: the verified download stays whole.
    NoStagingFolder noStaging;
    // Caught by hand because the error code is checked too, to be sure it is the staging failure
    // and not another system error.
    try {
        downloader().install(pack, entry, {}, nullptr, noStaging);
        ADD_FAILURE() << "installed without a staging folder";
    } catch (const PosixError& e) {
        EXPECT_EQ(e.code(), ENOSPC);
    }
    EXPECT_EQ(fs::file_size(partFile(entry)), static_cast<std::uintmax_t>(entry.size));
    EXPECT_EQ(modelsHold(), std::set<std::string>{"Downloads"});
    EXPECT_TRUE(ModelStore({models, std::nullopt}).installedVersions().empty());

    // Cancelled once every byte is in: the complete part file stays, nothing
    // is unpacked, and the next install only checks it.
    fs::remove(partFile(entry));
    CancelToken cancel;
    // Cancels from inside the progress callback, at the report where the byte count reaches the
    // full size and before verifying has begun.
    auto cancelWhenComplete = [&](const DownloadProgress<ModelInstallPhase>& p) {
        reports.push_back(p);
        if (p.phase == ModelInstallPhase::downloading && p.bytes == entry.size) cancel.cancel();
    };
    EXPECT_THROW(downloader().install(pack, entry, cancelWhenComplete, &cancel), CancellationError);
    EXPECT_EQ(fs::file_size(partFile(entry)), static_cast<std::uintmax_t>(entry.size));
    EXPECT_EQ(modelsHold(), std::set<std::string>{"Downloads"});
    // No verifying report followed, so the cancel was noticed between the two phases.
    EXPECT_EQ(reports.back().phase, ModelInstallPhase::downloading);
    const int requests = served.requests;
    EXPECT_EQ(installFails(entry), std::nullopt);
    // The request count has not moved: the complete part file was verified and installed without
    // the server.
    EXPECT_EQ(served.requests, requests);
    EXPECT_EQ(ModelStore({models, std::nullopt}).installedVersions().at("deepfilternet"), "3.1");
}

TEST_F(ModelDownloaderTest, RefusalsAndWriteFailuresKeepThePartFile) {
    const std::string archive = goodArchive();
    auto entry = entryFor(archive);
    fs::create_directories(models / "Downloads");
    test::writeFile(partFile(entry), archive.substr(0, 1000));
    entry.url = server.url("/models/missing.zip");
    const auto refused = installFails(entry);
    ASSERT_TRUE(refused);
    EXPECT_STREQ(refused->what(), "The website did not send the model (error 404). Try again later.");
    // An error status must not write its body into the part file or cut the file short.
    EXPECT_EQ(test::readFile(partFile(entry)), archive.substr(0, 1000));

    // Something in the part file's place that cannot be written to.
    fs::remove(partFile(entry));
    // A folder under the part file's name cannot be opened for writing, and it must not be removed
    // either.
    fs::create_directory(partFile(entry));
    entry.url = server.url("/models/pack.zip");
    EXPECT_EQ(installFails(entry), ModelInstallError(ModelCase::installFailed));
    EXPECT_TRUE(fs::is_directory(partFile(entry)));
    EXPECT_FALSE(fs::exists(models / "DeepFilterNet3.ptpackage"));
    EXPECT_TRUE(noStaging());
}

TEST_F(ModelDownloaderTest, EntriesForOtherPacksAreRefusedUntouched) {
    auto entry = entryFor(goodArchive());
    auto otherFiles = entry;
    otherFiles.files = {"BirdNET3.ptpackage"};
    auto otherID = entry;
    otherID.id = "birdnet";
    auto remote = entry;
    // Allowing local addresses does not extend to plain http on another host.
    remote.url = "http://example.org/pack.zip";
    for (const auto& e : {otherFiles, otherID, remote})
        EXPECT_EQ(installFails(e), ModelInstallError(ModelCase::notOffered));
    // The entry is checked against the pack before any folder is made or request sent.
    EXPECT_FALSE(fs::exists(models));
    EXPECT_EQ(served.requests, 0);
}

TEST_F(ModelDownloaderTest, APlacementFailureKeepsTheVerifiedDownload) {
    // The archive lacks the pack's file: unpacked fine, refused by placement.
    const auto entry = entryFor(test::ZipBuilder().addFile("__MACOSX/._x", "x").bytes());
    EXPECT_EQ(installFails(entry), ModelInstallError(ModelCase::invalidArchive));
    // The bytes matched their checksum, so the download is kept although the install failed.
    EXPECT_TRUE(fs::exists(partFile(entry)));
    const int requests = served.requests;
    EXPECT_EQ(installFails(entry), ModelInstallError(ModelCase::invalidArchive));
    // The second attempt fails in the same way from the kept file, without another download.
    EXPECT_EQ(served.requests, requests);
    EXPECT_TRUE(noStaging());
    EXPECT_EQ(ModelDownloader::userAgent().rfind("Tessmere/", 0), 0u);
}

}  // namespace
}  // namespace velk
