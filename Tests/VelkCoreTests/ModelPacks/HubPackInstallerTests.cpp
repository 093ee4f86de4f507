/*
 * Tests the installer that downloads a pinned checkpoint from a model hub, verifies it and places
 * it in the models folder. FakeHub serves small checkpoints over loopback, records each request
 * and can refuse, redirect, hold or break off an answer; hubPackOf builds the matching pack with
 * the sizes and hashes of those bytes. The fixture starts with an old and a new version on the
 * hub, and most cases install one, disturb the other and compare the models folder through
 * snapshot() and leftovers(). Other servers take the hub's place for TLS and for answers that are
 * not HTTP. The last tests check redirect rules, the pinned list and the environment settings
 * without any download.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "../Support/Network/DownloadTestSupport.hpp"
#include "TestSupport/HubPackPlacements.hpp"
#include "TestSupport/LoopbackTLSServer.hpp"
#include "TestSupport/RawLoopbackServer.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubPackLayout.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Case = ModelInstallError::Case;

// Equal to fakeRepository("clap"), so both spellings match the fake hub's route.
constexpr const char* repository = "test/clap-fake";

// The fake hub's repository for a pack of the catalogue.
std::string fakeRepository(const std::string& packID) { return "test/" + packID + "-fake"; }

// A small checkpoint with the real one's file names; `seed` makes versions differ.
std::map<std::string, std::string> checkpoint(char seed, const std::string& packID = "clap") {
    // Large enough for several slices of 64 KiB. Byte i is (i * 131 + seed) % 251, so seed 'a'
    // (97) begins 97, 228. The pattern repeats after 251 bytes, which does not divide 64 KiB, so a
    // slice written in another slice's place changes the contents.
    std::string weights(300'000, '\0');
    for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<char>((i * 131 + seed) % 251);
    if (packID == "clap")
        return {{"config.json", std::string(R"({"model_type": "clap", "seed": ")") + seed + "\"}"},
                {"preprocessor_config.json", R"({"sampling_rate": 48000})"},
                {"vocab.json", R"({"<s>": 0, "a": 1})"},
                {"merges.txt", "#version: 0.2\na b\n"},
                {"model.safetensors", weights}};
    // Other packs take their file names from the pinned list, so packID must be a pinned one;
    // pack() returns null for others. Each small file holds its own name and the seed, so two
    // files placed in each other's stead are noticed.
    std::map<std::string, std::string> files;
    for (const auto& file : HubModelList::pack(packID)->files)
        files[file.name] = file.name == "model.safetensors" ? weights : "{\"" + file.name + "\": \"" + seed + "\"}";
    return files;
}

// Keeps the names and the order of the real pinned list and replaces sizes and hashes with those
// of the given bytes. The order matters, since with several failures the first file in the pack
// decides the sentence.
HubPack hubPackOf(const std::string& revision, const std::map<std::string, std::string>& files,
                  const std::string& packID = "clap") {
    HubPack pack{packID, packID == "clap" ? repository : fakeRepository(packID), revision, {}};
    for (const auto& pinned : HubModelList::pack(packID)->files) {
        // Throws when the checkpoint lacks a pinned file, so a pack cannot be built with a file
        // missing.
        const std::string& bytes = files.at(pinned.name);
        pack.files.push_back({pinned.name, static_cast<std::int64_t>(bytes.size()), test::sha256Hex(bytes)});
    }
    return pack;
}

// How the fake hub answers one file.
struct FileAnswer {
    // Anything but 200 is sent without a body, as often as `refusals` says.
    int status = 200;
    std::optional<std::string> body;          // other bytes than the checkpoint's
    // Used up by the first request whose range covers this byte; requests after that are served
    // normally.
    std::optional<std::size_t> breakAt;       // the first request breaks off after this many bytes
    std::optional<std::string> redirectTo;    // absolute address
    // Zero means refused every time. A positive count runs down with each refusal and is then set
    // to -1, which means served from now on.
    int refusals = 0;                         // with `status`: this many requests refused, then served
    std::string retryAfter;                   // sent with a refusal

    static FileAnswer refusing(int status) {
        FileAnswer a;
        a.status = status;
        return a;
    }
    static FileAnswer serving(std::string bytes) {
        FileAnswer a;
        a.body = std::move(bytes);
        return a;
    }
    static FileAnswer breakingAt(std::size_t bytes) {
        FileAnswer a;
        a.breakAt = bytes;
        return a;
    }
    static FileAnswer redirecting(std::string to) {
        FileAnswer a;
        a.redirectTo = std::move(to);
        return a;
    }
    // With refusals = 0 the answer never turns into a served one.
    static FileAnswer refusingFirst(int status, int refusals, std::string retryAfter) {
        FileAnswer a;
        a.status = status;
        a.refusals = refusals;
        a.retryAfter = std::move(retryAfter);
        return a;
    }
};

// The hub's resolve addresses over loopback, with the requests counted.
class FakeHub {
public:
    FakeHub() : server_([this](httplib::Server& s) { routes(s); }) {}

    // Replaces the whole file list of this revision. Other revisions stay, so the old and the new
    // version can be served side by side.
    void serve(const std::string& revision, std::map<std::string, std::string> files) {
        std::lock_guard guard(lock_);
        revisions_[revision] = std::move(files);
    }
    // Kept by file name alone, so it applies to every revision and replaces an earlier answer
    // together with its counters. A default FileAnswer restores normal serving.
    void answer(const std::string& file, FileAnswer answer) {
        std::lock_guard guard(lock_);
        answers_[file] = std::move(answer);
    }
    std::string endpoint() const { return server_.url(""); }
    // One entry per request in order of arrival, refused ones included. An empty string stands for
    // a request without a Range header, that is, for the whole file.
    std::vector<std::string> ranges(const std::string& file) {
        std::lock_guard guard(lock_);
        return ranges_[file];
    }
    // How many requests for the file had come when the connection broke.
    std::size_t brokenAfter(const std::string& file) {
        std::lock_guard guard(lock_);
        // The count includes the broken request itself, so it is also the index in ranges() of the
        // first request that came after the break.
        return brokenAfter_[file];
    }
    int requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }
    // The client ports the requests came from: one per connection.
    std::size_t connections() {
        std::lock_guard guard(lock_);
        return connections_.size();
    }
    // The answers for `file` wait until `asked` has been asked for. The
    // bound is only for an install that never asks (it would wait for the
    // held answer for good): a right one asks at once, however busy the
    // machine, and is let go the moment it does.
    void holdUntilAsked(const std::string& file, const std::string& asked) {
        std::lock_guard guard(lock_);
        held_ = {file, asked};
    }
    // Whether every held answer waited for that request, and none timed out.
    bool heldUntilAsked() {
        std::lock_guard guard(lock_);
        // Without a held answer the result is false, so a hold on a file nobody asked for does not
        // pass as success.
        return heldAnswers_ > 0 && heldInTime_ == heldAnswers_;
    }

private:
    // Whether the request asks for byte `at` of a file of `size` bytes.
    static bool holds(const httplib::Request& req, std::size_t size, std::size_t at) {
        // No range means the whole file, which contains any byte.
        if (req.ranges.empty()) return true;
        // Looks at the first range. The parser gives an inclusive last byte, or a negative one for
        // an open end, and `end` is made exclusive. For "bytes=0-65535" end is 65536, so a break
        // at 30,000 lies within and one at 150,000 does not.
        const auto [first, last] = req.ranges.front();
        const auto end = last < 0 ? static_cast<std::int64_t>(size) : last + 1;
        return static_cast<std::int64_t>(at) >= first && static_cast<std::int64_t>(at) < end;
    }

    void routes(httplib::Server& server) {
        // The first group is the revision, the second the file name. The pack's name is matched
        // but not captured, so files are found by revision and name alone.
        server.Get(R"(/test/[a-z]+-fake/resolve/([0-9a-f]+)/(.+))",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       // A unique_lock because the wait below has to release it: the awaited
                       // request takes the same lock, and could not be noted if this handler kept
                       // it.
                       std::unique_lock guard(lock_);
                       ++requests_;
                       connections_.insert(req.remote_port);
                       const std::string revision = req.matches[1];
                       const std::string file = req.matches[2];
                       // Noted before the answer is chosen, so refused, redirected and broken
                       // requests are counted too.
                       ranges_[file].push_back(req.get_header_value("Range"));
                       asked_.insert(file);
                       // Wakes the held answers, which then check whether the file they wait for
                       // is among those asked for.
                       askedChanged_.notify_all();
                       if (held_ && held_->first == file) {
                           ++heldAnswers_;
                           const std::string awaited = held_->second;
                           // Requests are remembered for the hub's whole life, so if the awaited
                           // file was asked for earlier the wait ends at once.
                           if (askedChanged_.wait_for(guard, std::chrono::seconds(60),
                                                      [&] { return asked_.contains(awaited); }))
                               ++heldInTime_;
                       }
                       const auto served = revisions_.find(revision);
                       if (served == revisions_.end() || !served->second.contains(file)) {
                           res.status = 404;
                           return;
                       }
                       // A reference on purpose: the countdown of refusals and the used-up break
                       // must still hold for the next request. A file without a set answer gets a
                       // default one here, which serves it.
                       FileAnswer& answer = answers_[file];
                       std::string bytes = answer.body.value_or(served->second.at(file));
                       // A redirect wins over a status or a break set on the same answer.
                       if (answer.redirectTo) {
                           res.set_redirect(*answer.redirectTo, 302);
                           return;
                       }
                       // A count of -1 falls through to serving although the status is still an
                       // error. With refusals = 2, the first request leaves 1, the second reaches
                       // 0 and sets -1, and the third is served.
                       if (answer.status != 200 && answer.refusals >= 0) {
                           res.status = answer.status;
                           if (!answer.retryAfter.empty()) res.set_header("Retry-After", answer.retryAfter);
                           // Refused this many times, then served.
                           if (answer.refusals > 0 && --answer.refusals == 0) answer.refusals = -1;
                           return;
                       }
                       // With slices, several requests are under way and just the one covering the
                       // break byte may drop. The others get their range, and the break stays set
                       // for the right one.
                       if (answer.breakAt && !holds(req, bytes.size(), *answer.breakAt)) {
                           res.set_content(bytes, "application/octet-stream");
                           return;
                       }
                       if (answer.breakAt) {
                           // The announced length is the whole file (or the range
                           // asked for); the connection drops at byte `cut`.
                           const std::size_t cut = *answer.breakAt;
                           // Cleared before the answer goes out, so the request that resumes is
                           // served to its end.
                           answer.breakAt.reset();
                           // This request is already in ranges_, so the size points just past it.
                           brokenAfter_[file] = ranges_[file].size();
                           // The provider runs after this handler has returned and without the
                           // lock, so it holds its own copies of the bytes and the cut. Offsets
                           // count from the start of the file, for a range as well.
                           res.set_content_provider(bytes.size(), "application/octet-stream",
                                                    [bytes, cut](std::size_t offset, std::size_t length,
                                                                 httplib::DataSink& sink) {
                                                        // With a cut at 30,000 a request from 0 gets 30,000
                                                        // bytes, and the next call returns false, which ends
                                                        // the answer short of its announced length.
                                                        if (offset >= cut) return false;
                                                        return sink.write(bytes.data() + offset,
                                                                          std::min(length, cut - offset));
                                                    });
                           return;
                       }
                       res.set_content(bytes, "application/octet-stream");  // ranges answered with 206
                   });
    }

    // Guards the members down to heldInTime_: the server's threads write them while the test's
    // thread reads.
    std::mutex lock_;
    std::map<std::string, std::map<std::string, std::string>> revisions_;
    std::map<std::string, FileAnswer> answers_;
    std::map<std::string, std::vector<std::string>> ranges_;
    std::map<std::string, std::size_t> brokenAfter_;
    int requests_ = 0;
    std::set<int> connections_;
    std::set<std::string> asked_;
    std::condition_variable askedChanged_;
    std::optional<std::pair<std::string, std::string>> held_;
    int heldAnswers_ = 0;
    int heldInTime_ = 0;
    // Declared last because members are built in order and destroyed in reverse: the lock and the
    // maps exist before the first request can come and outlive the server.
    test::LoopbackServer server_;
};

// Every file below the models folder with its bytes, the downloads left out
// (part files stay for a later resume, as with any model download).
std::map<std::string, std::string> snapshot(const fs::path& models) {
    std::map<std::string, std::string> files;
    // A folder that was never created gives an empty result, not an exception.
    if (!fs::exists(models)) return files;
    for (auto it = fs::recursive_directory_iterator(models); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), models).string();
        if (relative == "Downloads") {
            // Skips what lies below the folder; leaving out just its own entry would still visit
            // the part files.
            it.disable_recursion_pending();
            continue;
        }
        // Folders are listed too, so an empty one left behind makes two snapshots differ.
        files[relative] = it->is_regular_file() ? test::readFile(it->path()) : std::string("<folder>");
    }
    return files;
}

// Finds the installer's working folders and files by their name prefixes, at the top level of the
// models folder. The folder must exist, since directory_iterator throws otherwise.
std::vector<std::string> leftovers(const fs::path& models) {
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(models)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(".installing-") || name.starts_with(".replaced-") || name.starts_with(".install-"))
            found.push_back(name);
    }
    return found;
}

// Each test gets a new object, and with it its own hub, temporary folder and empty lists. The
// members depend on their order: the packs are computed from the revisions and files declared
// above them. Tests change the copies that installer() returns, never a shared installer.
class HubPackInstallerTest : public ::testing::Test {
protected:
    const std::string oldRevision = "1111111111111111111111111111111111111111";
    const std::string newRevision = "2222222222222222222222222222222222222222";
    const std::map<std::string, std::string> oldFiles = checkpoint('a');
    const std::map<std::string, std::string> newFiles = checkpoint('b');
    // Sizes and hashes come from the served bytes, so an undisturbed install passes verification.
    const HubPack oldPack = hubPackOf(oldRevision, oldFiles);
    const HubPack newPack = hubPackOf(newRevision, newFiles);
    const ModelPack pack = *ModelCatalog::pack("clap");
    FakeHub hub;
    test::TempDir dir{"hub"};
    fs::path models = dir / "models";
    // Grows over all calls of install() in one test. Progress checks that count from the end rely
    // on the install they examine being the last.
    std::vector<DownloadProgress<ModelInstallPhase>> reports;
    // The pauses before a request was sent again.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> pauses =
        std::make_shared<std::vector<std::chrono::milliseconds>>();

    void SetUp() override {
        hub.serve(oldRevision, oldFiles);
        hub.serve(newRevision, newFiles);
    }

    // Allows plain http, which the loopback hub needs, and reports 1 TiB free, so the result does
    // not depend on the disk of the machine.
    HubPackInstaller installer(const fs::path& folder) const {
        HubPackInstaller with{ModelStore{folder, std::nullopt}, hub.endpoint(), nullptr, true, std::nullopt,
                              [](const fs::path&) { return std::optional<std::int64_t>(1LL << 40); }};
        // Notes the pause instead of sleeping, but still checks for a cancel as a real pause has
        // to. The list is held by shared pointer, so copies of the installer write to the same
        // one.
        with.pause = [pauses = pauses](std::chrono::milliseconds length, const CancelToken* cancel) {
            pauses->push_back(length);
            checkCancelled(cancel);
        };
        return with;
    }
    HubPackInstaller installer() const { return installer(models); }
    // The weights in slices over several connections, as the real ones come.
    HubPackInstaller inSlices(const fs::path& folder) const {
        HubPackInstaller with = installer(folder);
        // 64 KiB per slice, so the weights of 300,000 bytes fill more than four slices and really
        // take the sliced way.
        with.sliceBytes = 64 << 10;
        return with;
    }

    // Passes the progress on to `reports`. The file system calls can be replaced, which is how a
    // test can step in at a rename.
    void install(const HubPackInstaller& with, const HubPack& hubPack, const CancelToken* cancel = nullptr,
                 FileSystemCalls& calls = FileSystemCalls::live()) {
        with.install(
            pack, hubPack, [this](const DownloadProgress<ModelInstallPhase>& p) { reports.push_back(p); }, cancel,
            calls);
    }
    // Returns the sentence shown to the user, or nullopt when the install went through. Just
    // ModelInstallError is caught, so another exception, a cancel included, ends the test as a
    // failure.
    std::optional<std::string> failure(const HubPackInstaller& with, const HubPack& hubPack) {
        try {
            install(with, hubPack);
        } catch (const ModelInstallError& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }
    // The name depends on the pack and the file, so the two versions can be told apart. The file
    // must be in the pack, since the lookup's result is dereferenced.
    fs::path partFile(const HubPack& hubPack, const std::string& name) const {
        return models / "Downloads" / HubPackInstaller::partFileName(hubPack, *hubPack.file(name));
    }
    ModelPackState state() const { return ModelStore{models, std::nullopt}.state(pack); }
};

TEST_F(HubPackInstallerTest, InstallsThePackageFormFromTheCheckpoint) {
    install(installer(), newPack);

    EXPECT_EQ(state(), ModelPackState(ModelPackDownloaded{newRevision}));
    EXPECT_EQ(test::readFile(models / "CLAPAudio.ptpackage/config.json"), newFiles.at("config.json"));
    EXPECT_EQ(test::readFile(models / "CLAPText.ptpackage/config.json"), newFiles.at("config.json"));
    EXPECT_EQ(test::readFile(models / "CLAPAudio.ptpackage/preprocessor_config.json"),
              newFiles.at("preprocessor_config.json"));
    EXPECT_EQ(test::readFile(models / "CLAPAudio.ptpackage/model.safetensors"), newFiles.at("model.safetensors"));
    EXPECT_EQ(test::readFile(models / "clap_vocab.json"), newFiles.at("vocab.json"));
    EXPECT_EQ(test::readFile(models / "clap_merges.txt"), newFiles.at("merges.txt"));
    // One copy of the weights on disk, in both packages.
    struct stat audio{}, text{};
    // The same inode in both packages means one file with two names. A copy would have equal bytes
    // and pass the comparisons above, but take the space twice.
    ASSERT_EQ(::stat((models / "CLAPAudio.ptpackage/model.safetensors").c_str(), &audio), 0);
    ASSERT_EQ(::stat((models / "CLAPText.ptpackage/model.safetensors").c_str(), &text), 0);
    EXPECT_EQ(audio.st_ino, text.st_ino);
    // The shared files take their bytes once in the pack's disk use.
    const std::int64_t written = static_cast<std::int64_t>(fs::file_size(models / "CLAPAudio.ptpackage/io.json") +
                                                           fs::file_size(models / "CLAPText.ptpackage/io.json"));
    EXPECT_EQ(ModelStore(models, std::nullopt).diskUse(pack), newPack.totalSize() + written);

    // The io.json ties a package to its checkpoint and names the tensors. The inputs are compared
    // by index, so their order is fixed as well.
    const auto audioIO = nlohmann::json::parse(test::readFile(models / "CLAPAudio.ptpackage/io.json"));
    EXPECT_EQ(audioIO["format"], "hub-checkpoint");
    EXPECT_EQ(audioIO["architecture"], "clap-htsat-audio");
    EXPECT_EQ(audioIO["repository"], repository);
    EXPECT_EQ(audioIO["revision"], newRevision);
    EXPECT_EQ(audioIO["inputs"][0]["name"], "mel");
    EXPECT_EQ(audioIO["outputs"][0]["name"], "embedding");
    const auto textIO = nlohmann::json::parse(test::readFile(models / "CLAPText.ptpackage/io.json"));
    EXPECT_EQ(textIO["architecture"], "clap-roberta-text");
    EXPECT_EQ(textIO["inputs"][0]["name"], "input_ids");
    EXPECT_EQ(textIO["inputs"][1]["name"], "attention_mask");

    // Phases in order with the pack's real byte counts.
    ASSERT_GE(reports.size(), 3u);
    const std::int64_t total = newPack.totalSize();
    // Covers the downloading reports, which are all but the last two. Written as i + 2 < size so
    // that nothing is subtracted from an unsigned size.
    for (std::size_t i = 0; i + 2 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].phase, ModelInstallPhase::downloading);
        EXPECT_EQ(reports[i].total, total);
        if (i > 0) {
            EXPECT_GE(reports[i].bytes, reports[i - 1].bytes);
        }
    }
    // The last downloading report must reach the full size before verifying begins; a progress bar
    // would otherwise jump.
    EXPECT_EQ(reports[reports.size() - 3].bytes, total);
    EXPECT_EQ(reports[reports.size() - 2], (DownloadProgress<ModelInstallPhase>{ModelInstallPhase::verifying, total, total}));
    EXPECT_EQ(reports.back(), (DownloadProgress<ModelInstallPhase>{ModelInstallPhase::installing, total, total}));

    EXPECT_TRUE(leftovers(models).empty());
    // A finished install leaves no part files, while the Downloads folder itself may stay.
    EXPECT_TRUE(fs::is_empty(models / "Downloads"));
}

TEST_F(HubPackInstallerTest, AllFilesComeOverOneConnection) {
    install(installer(), newPack);
    // One request for each of the five files, with no probing request before it, all from one
    // client port.
    EXPECT_EQ(hub.requests(), 5);
    EXPECT_EQ(hub.connections(), 1u);
}

// With the weights in slices the small files come beside them, not before:
// the waits for their answers pass while the slices arrive. The progress
// still only grows, to the pack's size.
TEST_F(HubPackInstallerTest, TheSmallFilesComeBesideTheSlices) {
    // The answer for config.json waits until the weights are asked for. An install that finished
    // the small files first would run into the hold's time limit, and heldUntilAsked() would be
    // false.
    hub.holdUntilAsked("config.json", "model.safetensors");

    install(inSlices(models), newPack);

    EXPECT_TRUE(hub.heldUntilAsked());
    EXPECT_EQ(state(), ModelPackState(ModelPackDownloaded{newRevision}));
    EXPECT_EQ(test::readFile(models / "CLAPAudio.ptpackage/config.json"), newFiles.at("config.json"));
    EXPECT_EQ(test::readFile(models / "CLAPAudio.ptpackage/model.safetensors"), newFiles.at("model.safetensors"));
    ASSERT_GE(reports.size(), 3u);
    // The slices and the small files report into one sum, which must not step back when their
    // reports interleave.
    for (std::size_t i = 1; i + 2 < reports.size(); ++i) EXPECT_GE(reports[i].bytes, reports[i - 1].bytes);
    EXPECT_EQ(reports[reports.size() - 3].bytes, newPack.totalSize());
}

// Two files failing at once: the sentence is the one of the file first in
// the pack, as when they come one after another.
TEST_F(HubPackInstallerTest, WhenTwoFilesFailTheFirstInThePackIsSaid) {
    std::string wrongByte = newFiles.at("model.safetensors");
    // Flips one bit, so the size stays right and just the hash tells the difference.
    wrongByte[10] ^= 1;
    hub.answer("model.safetensors", FileAnswer::serving(wrongByte));
    hub.answer("merges.txt", FileAnswer::refusing(404));
    // Holds the 404 back until the weights are under way as well, so that both downloads are
    // really running when the failures come.
    hub.holdUntilAsked("merges.txt", "model.safetensors");
    // The refusal of merges.txt is expected, not the checksum mismatch of the weights, which stand
    // later in the pack.
    EXPECT_EQ(failure(inSlices(models), newPack), ModelInstallError::serverRefused(404).what());
    EXPECT_EQ(state(), ModelPackState(ModelPackMissing{}));
}

// Each pinned pack lands where its model looks for it: every hub file in its
// place, each package's io.json naming the checkpoint it came from.
TEST_F(HubPackInstallerTest, EveryPinnedPackIsPlacedWhereItsModelReadsIt) {
    // What a pack must look like on disk: destinations with the hub file whose bytes they hold,
    // and the io.json files with the architecture each must name.
    struct Row {
        std::string packID;
        std::vector<std::pair<std::string, std::string>> placed;  // destination, hub file
        std::vector<std::pair<std::string, std::string>> io;      // io.json, architecture
    };
    const std::vector<Row> rows = {
        {"clap",
         test::clapPackPlacements(),
         {{"CLAPAudio.ptpackage/io.json", "clap-htsat-audio"}, {"CLAPText.ptpackage/io.json", "clap-roberta-text"}}},
        {"language",
         {{"LanguageModel.ptpackage/config.json", "config.json"},
          {"LanguageModel.ptpackage/generation_config.json", "generation_config.json"},
          {"LanguageModel.ptpackage/merges.txt", "merges.txt"},
          {"LanguageModel.ptpackage/model.safetensors", "model.safetensors"},
          {"LanguageModel.ptpackage/special_tokens_map.json", "special_tokens_map.json"},
          {"LanguageModel.ptpackage/tokenizer.json", "tokenizer.json"},
          {"LanguageModel.ptpackage/tokenizer_config.json", "tokenizer_config.json"},
          {"LanguageModel.ptpackage/vocab.json", "vocab.json"}},
         {{"LanguageModel.ptpackage/io.json", "llama-decoder"}}},
    };
    const std::string revision = "4444444444444444444444444444444444444444";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.packID);
        const auto files = checkpoint('c', row.packID);
        // Both packs use the same revision, so serving the second replaces the files of the first.
        // That works because each is installed before the next is served.
        hub.serve(revision, files);
        const HubPack hubPack = hubPackOf(revision, files, row.packID);
        const ModelPack catalogued = *ModelCatalog::pack(row.packID);
        // A folder of its own, so the list of placed files holds nothing from the other pack.
        const fs::path folder = dir / row.packID;
        installer(folder).install(catalogued, hubPack, {});

        EXPECT_EQ(ModelStore(folder, std::nullopt).state(catalogued), ModelPackState(ModelPackDownloaded{revision}));
        std::set<std::string> expected;
        for (const auto& [destination, source] : row.placed) {
            EXPECT_EQ(test::readFile(folder / destination), files.at(source)) << destination;
            expected.insert(destination);
        }
        for (const auto& [destination, architecture] : row.io) {
            const auto io = nlohmann::json::parse(test::readFile(folder / destination));
            EXPECT_EQ(io["format"], "hub-checkpoint");
            EXPECT_EQ(io["architecture"], architecture);
            EXPECT_EQ(io["repository"], hubPack.repository);
            EXPECT_EQ(io["revision"], revision);
            expected.insert(destination);
        }
        // Nothing else is placed beside them but the store's own record.
        std::set<std::string> placed;
        // Compared as a set with the expected names, which catches an extra file as well as a
        // missing one. Folders are left out because they follow from the files.
        for (const auto& [name, bytes] : snapshot(folder))
            if (bytes != "<folder>" && name != "installed-models.json") placed.insert(name);
        EXPECT_EQ(placed, expected);
        EXPECT_TRUE(leftovers(folder).empty());
        EXPECT_TRUE(fs::is_empty(folder / "Downloads"));
    }
}

// A connection broken at 10, 50 and 99 %, over one stream and with the
// weights in slices: the install resumes from the bytes in order and finishes.
TEST_F(HubPackInstallerTest, ABrokenConnectionResumesAndFinishes) {
    const std::size_t size = newFiles.at("model.safetensors").size();
    for (const bool slices : {false, true}) {
        for (const double fraction : {0.10, 0.50, 0.99}) {
            const std::string name = (slices ? "slices-" : "broken-") + std::to_string(static_cast<int>(fraction * 100));
            SCOPED_TRACE(name);
            // A new folder for each case; in a shared one the install would find the pack, or its
            // downloads, from the case before.
            const fs::path folder = dir / name;
            const auto cut = static_cast<std::size_t>(static_cast<double>(size) * fraction);
            hub.answer("model.safetensors", FileAnswer::breakingAt(cut));
            // The hub counts over all cases, so just the requests from this index on belong to the
            // present one.
            const std::size_t before = hub.ranges("model.safetensors").size();

            install(slices ? inSlices(folder) : installer(folder), newPack);

            EXPECT_EQ(ModelStore(folder, std::nullopt).state(pack), ModelPackState(ModelPackDownloaded{newRevision}));
            EXPECT_EQ(test::readFile(folder / "CLAPText.ptpackage/model.safetensors"), newFiles.at("model.safetensors"));
            const auto ranges = hub.ranges("model.safetensors");
            if (!slices) {
                // Two requests and no more: the whole file first, then the rest. For the break at
                // 10 % that is "bytes=30000-", so no byte received is asked for again.
                ASSERT_EQ(ranges.size(), before + 2);
                EXPECT_EQ(ranges[before], "");
                EXPECT_EQ(ranges[before + 1], "bytes=" + std::to_string(cut) + "-");
                continue;
            }
            // Asked again from the bytes in order, no further than the break,
            // and never from the start again (slices under way at the break
            // may still be asked for after it).
            const std::size_t broken = hub.brokenAfter("model.safetensors");
            // The break must fall within this case's requests, and at least one request must
            // follow it; otherwise the loop below would check nothing.
            ASSERT_GT(broken, before);
            ASSERT_LT(broken, ranges.size());
            // Starts at the file's size, above any offset that can be asked for, so the smallest
            // start found replaces it.
            std::int64_t resumedFrom = static_cast<std::int64_t>(size);
            for (std::size_t i = broken; i < ranges.size(); ++i) {
                ASSERT_TRUE(ranges[i].starts_with("bytes=")) << ranges[i];
                // Skips the six characters of "bytes=", and the number ends at the dash:
                // "bytes=65536-131071" gives 65536.
                resumedFrom = std::min<std::int64_t>(resumedFrom, std::stoll(ranges[i].substr(6)));
            }
            EXPECT_LE(resumedFrom, static_cast<std::int64_t>(cut));
            // One request from byte 0 is the first slice. A second one would mean that the bytes
            // already held were thrown away.
            EXPECT_EQ(std::count_if(ranges.begin() + static_cast<std::ptrdiff_t>(before), ranges.end(),
                                    [](const std::string& r) { return r.starts_with("bytes=0-"); }),
                      1);
        }
    }
}

TEST_F(HubPackInstallerTest, AnAnswerCutShortWithoutBytesSaysSoNotOffline) {
    // Breaks before the first byte: the headers promise the full length and the body stays empty.
    hub.answer("model.safetensors", FileAnswer::breakingAt(0));
    // The server answered, announcing more than it sent: not a missing
    // connection. Nothing arrives, so nothing is resumed: the user's retry
    // resumes later.
    EXPECT_EQ(failure(installer(), newPack), ModelInstallError::badAnswer(AnswerFault::cutShort).what());
    EXPECT_EQ(state(), ModelPackState(ModelPackMissing{}));
}

// Over HTTPS on loopback with real libcurl, in one stream and in slices: an
// answer that announces more bytes than it sends, and one whose headers run
// past libcurl's bound, say the answer was bad, not that there is no
// connection; they, a refused certificate and a refused redirect leave no
// empty part file.
TEST_F(HubPackInstallerTest, ShortAndOversizedAnswersOverHTTPSSaySo) {
    const test::TestCertificate certificate(dir.path(), "hub", {});
    // The server never uses this certificate. A client that trusts just this one has to refuse the
    // server's own.
    const test::TestCertificate stranger(dir.path(), "stranger", {});
    const std::string weights = newFiles.at("model.safetensors");
    // Set by the test between installs and read by the server's threads, hence atomic.
    std::atomic<bool> padded{false};
    std::atomic<bool> redirected{false};
    test::LoopbackTLSServer server(certificate, [&](httplib::Server& s) {
        s.Get(R"(/test/[a-z]+-fake/resolve/[0-9a-f]+/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
            const std::string file = req.matches[1];
            // The small files are served properly, so the outcome depends on the weights alone.
            if (file != "model.safetensors") return res.set_content(newFiles.at(file), "application/octet-stream");
            if (redirected) {
                res.status = 302;
                res.set_header("Location", "https://elsewhere.example/model.safetensors");
                return;
            }
            if (padded) res.set_header("X-Padding", std::string(200 << 10, 'a'));
            // Announces the whole file, sends a tenth, and closes.
            res.set_content_provider(weights.size(), "application/octet-stream",
                                     [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // 30,000 of the 300,000 announced bytes. A slice that
                                         // starts beyond them gets nothing, since the offset
                                         // counts from the start of the file.
                                         const std::size_t cut = weights.size() / 10;
                                         if (offset >= cut) return false;
                                         return sink.write(weights.data() + offset, std::min(length, cut - offset));
                                     });
        });
    });
    // One way to go wrong: the certificate the client trusts, what the server does, the sentence
    // expected, and whether received bytes stay in the part file for a later resume.
    struct Row {
        std::string name;
        const test::TestCertificate* trusted;
        bool padded;
        bool redirected;
        std::string sentence;
        bool bytesKept;
    };
    const std::vector<Row> rows = {
        {"body shorter than its Content-Length", &certificate, false, false,
         ModelInstallError::badAnswer(AnswerFault::cutShort).what(),
         true},
        {"headers of 200 KiB", &certificate, true, false, ModelInstallError::badAnswer(AnswerFault::headerTooLong).what(),
         false},
        {"refused certificate", &stranger, false, false, ModelInstallError(Case::untrustedCertificate).what(), false},
        {"refused redirect", &certificate, false, true, ModelInstallError(Case::redirectRefused).what(), false},
    };
    const std::vector<std::pair<std::string, bool>> roads = {{"one stream", false}, {"in slices", true}};
    for (const auto& [road, sliced] : roads) {
        for (const auto& row : rows) {
            SCOPED_TRACE(road + ", " + row.name);
            padded = row.padded;
            redirected = row.redirected;
            // The installer gets a bare pointer, so the transport is declared before it and lives
            // until the install has ended.
            const auto transport = HTTPTransport::live({row.trusted->certificate(), {}});
            HubPackInstaller with = sliced ? inSlices(models) : installer();
            with.endpoint = server.url("");
            // The address is https, so the exception for plain http on loopback is switched off
            // and the usual rules apply.
            with.allowLocal = false;
            with.transport = transport.get();
            // Tries again at once, so repeated attempts cost no waiting time.
            with.pause = [](std::chrono::milliseconds, const CancelToken*) {};
            EXPECT_EQ(failure(with, newPack), row.sentence);
            const fs::path part = partFile(newPack, "model.safetensors");
            // Kept just where real bytes came. An empty part file would have nothing to resume
            // from.
            EXPECT_EQ(fs::exists(part), row.bytesKept);
            if (row.bytesKept) {
                EXPECT_GT(fs::file_size(part), 0u);
            }
            // Bytes kept by one row would be resumed by the next, which would then not start from
            // nothing.
            fs::remove_all(models / "Downloads");
        }
    }
}

// A server that answers, but not as a hub does, over real libcurl on
// loopback: each answer says what was wrong with it, never that there is no
// connection, on one stream and in slices, and leaves no part file.
TEST_F(HubPackInstallerTest, AnswersThatAreNoHTTPSayWhatWasWrong) {
    struct Row {
        std::string name;
        test::RawLoopbackServer::Answer answer;
        std::string sentence;
    };
    const std::vector<Row> rows = {
        {"not HTTP at all",
         [](const test::RawLoopbackServer::Send& send) {
             // The greeting of another protocol, whose first line is no HTTP status line.
             send("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\nProtocol mismatch.\r\n");
         },
         "The model could not be downloaded: the website's answer was not HTTP, so it is not a download server. "
         "Check the download address, or try again later."},
        {"100,000 header lines",
         [](const test::RawLoopbackServer::Send& send) {
             // Stops when a send fails, since the client may hang up long before the last of the
             // 100,000 lines.
             if (!send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n")) return;
             for (int i = 0; i < 100'000; ++i)
                 if (!send("X-Line-" + std::to_string(i) + ": a\r\n")) return;
             send("\r\nok");
         },
         "The model could not be downloaded: the website's answer had too many header lines, so it was not read. "
         "Try again later."},
        {"closed without an answer", [](const test::RawLoopbackServer::Send&) {},
         "The model could not be downloaded: the website closed the connection without answering. Try again "
         "later."},
    };
    const std::vector<std::pair<std::string, bool>> roads = {{"one stream", false}, {"in slices", true}};
    for (const auto& row : rows) {
        test::RawLoopbackServer server(row.answer);
        for (const auto& [road, sliced] : roads) {
            SCOPED_TRACE(row.name + ", " + road);
            HubPackInstaller with = sliced ? inSlices(models) : installer();
            with.endpoint = server.url("");
            EXPECT_EQ(failure(with, newPack), row.sentence);
            // Makes sure that the sentence comes from a real exchange and not from a check made
            // before connecting.
            EXPECT_GT(server.connections(), 0);
            EXPECT_EQ(state(), ModelPackState(ModelPackMissing{}));
            EXPECT_FALSE(fs::exists(partFile(newPack, "config.json")));
            fs::remove_all(models / "Downloads");
        }
    }
}

// A download address, a models folder or a refusal that stops the install
// names its cause; a refusal before any byte leaves no empty part file.
TEST_F(HubPackInstallerTest, RefusalsNameTheirCause) {
    // Plain http to another machine, two other schemes, text that is no address, and an address
    // with bytes that are not UTF-8.
    for (const std::string& endpoint :
         {std::string("http://hf-mirror.example.org"), std::string("ftp://hf-mirror.example.org"),
          std::string("not an address"), std::string("file:///srv/hub"),
          std::string("https://hf-mirror.example.org/\xff\xfe")}) {
        SCOPED_TRACE(endpoint);
        HubPackInstaller with = installer();
        with.endpoint = endpoint;
        // Off, because the exception for loopback would blur what is checked here: the rule for
        // real addresses.
        with.allowLocal = false;
        const auto sentence = failure(with, newPack);
        EXPECT_EQ(sentence, ModelInstallError::endpointRefused(endpoint).what());
        // Each of the two invalid bytes appears as one U+FFFD, so the sentence stays valid UTF-8
        // and can be shown.
        const std::string shown = endpoint.ends_with("\xfe") ? "https://hf-mirror.example.org/\uFFFD\uFFFD" : endpoint;
        EXPECT_NE(sentence.value_or("").find("\u201C" + shown + "\u201D"), std::string::npos) << *sentence;
    }
    EXPECT_EQ(hub.requests(), 0);

    test::writeFile(dir / "a file", "not a folder");
    // The models folder is a file itself, or lies below one. Both times the sentence names the
    // file in the way, not the folder that was asked for.
    for (const fs::path& folder : {dir / "a file", dir / "a file" / "Models"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(failure(installer(folder), newPack), ModelInstallError::folderNotAFolder(dir / "a file").what());
    }
    EXPECT_EQ(hub.requests(), 0);

    // The target is https but another host, so it is the host that gets refused.
    hub.answer("model.safetensors", FileAnswer::redirecting("https://elsewhere.example.org/model.safetensors"));
    EXPECT_EQ(failure(installer(), newPack), ModelInstallError(Case::redirectRefused).what());
    EXPECT_FALSE(fs::exists(partFile(newPack, "model.safetensors"))) << "an empty part file was left";
}

// Each row twice: over one stream, and with the weights in slices.
template <class Row>
std::vector<std::pair<Row, bool>> rowsOverOneStreamAndInSlices(const std::vector<Row>& rows) {
    std::vector<std::pair<Row, bool>> both;
    // All rows come over one stream first, then all again in slices. A test that carries files
    // from one row to the next depends on this order.
    for (const bool slices : {false, true})
        for (const auto& row : rows) both.emplace_back(row, slices);
    return both;
}

// Each bad download ends with its sentence and leaves the installed pack as it was.
TEST_F(HubPackInstallerTest, BadDownloadsLeaveTheModelsFolderAsItWas) {
    // The old version is what must survive: after each failure the folder has to equal this
    // snapshot byte for byte.
    install(installer(), oldPack);
    const auto before = snapshot(models);
    const std::string weights = newFiles.at("model.safetensors");
    std::string wrongByte = weights;
    // Changes one bit in the middle, at byte 150,000. The size still fits, so the hash alone can
    // reveal it.
    wrongByte[wrongByte.size() / 2] ^= 1;

    // `free` replaces the reported disk space when set. `partFileKept` is checked just when false,
    // that is, where the bytes are known to be wrong and must not be resumed.
    struct Row {
        std::string name;
        std::string file;
        FileAnswer answer;
        std::optional<std::int64_t> free;
        std::string sentence;
        bool partFileKept;
    };
    const std::vector<Row> rows = {
        {"wrong SHA-256", "model.safetensors", FileAnswer::serving(wrongByte), {}, ModelInstallError(Case::checksumMismatch).what(), false},
        {"short file", "model.safetensors", FileAnswer::serving(weights.substr(0, weights.size() - 1)), {},
         ModelInstallError(Case::sizeMismatch).what(), false},
        {"over its size", "model.safetensors", FileAnswer::serving(weights + "!"), {}, ModelInstallError(Case::sizeMismatch).what(), false},
        {"404", "config.json", FileAnswer::refusing(404), {}, ModelInstallError::serverRefused(404).what(), true},
        {"403", "model.safetensors", FileAnswer::refusing(403), {}, ModelInstallError::serverRefused(403).what(), true},
        {"500", "vocab.json", FileAnswer::refusing(500), {}, ModelInstallError::serverRefused(500).what(), true},
        {"redirect to plain http", "model.safetensors",
         FileAnswer::redirecting(hub.endpoint() + "/test/clap-fake/resolve/" + newRevision + "/model.safetensors"), {},
         ModelInstallError(Case::redirectRefused).what(), true},
        {"full disk", "model.safetensors", FileAnswer(), newPack.totalSize(),
         ModelInstallError::noSpace(newPack.totalSize() + HubPackInstaller::spaceMargin, newPack.totalSize(), models).what(),
         true},
    };
    for (const auto& [row, slices] : rowsOverOneStreamAndInSlices(rows)) {
        SCOPED_TRACE(row.name + (slices ? " in slices" : ""));
        hub.answer(row.file, row.answer);
        HubPackInstaller with = slices ? inSlices(models) : installer();
        // The space equals the pack's size exactly, yet the install is refused, because
        // spaceMargin is required on top of it.
        if (row.free) with.freeSpace = [free = *row.free](const fs::path&) { return std::optional(free); };
        const int requestsBefore = hub.requests();

        EXPECT_EQ(failure(with, newPack), row.sentence);

        EXPECT_EQ(snapshot(models), before);
        EXPECT_EQ(state(), ModelPackState(ModelPackDownloaded{oldRevision}));
        EXPECT_TRUE(leftovers(models).empty());
        if (!row.partFileKept) {
            EXPECT_FALSE(fs::exists(partFile(newPack, row.file)));
        }
        if (row.free) {
            EXPECT_EQ(hub.requests(), requestsBefore);  // the disk is checked before any download
        }
        // Restores normal serving; the next row may disturb another file and must not meet this
        // answer again.
        hub.answer(row.file, FileAnswer());
        // Files finished in this row would otherwise be taken from disk in the next, and the
        // disturbed answer might never be asked for.
        fs::remove_all(models / "Downloads");
    }
}

// A server error is asked again after a pause that doubles, or the one its
// Retry-After asks for up to a bound; the install goes on when it is served.
TEST_F(HubPackInstallerTest, ServerErrorsAreAskedAgainAfterAPause) {
    using std::chrono::milliseconds;
    // The expected pauses are compared as a whole list, so their number, that is how often the
    // installer tries again, is fixed along with their lengths.
    struct Row {
        std::string name;
        FileAnswer answer;
        std::vector<milliseconds> pauses;
        bool installs;
    };
    // A Retry-After of 7 gives 7000 ms each time. Without one the pauses are 1, 2 and 4 seconds,
    // and the fourth refusal is final. A value of 86400 is cut to the bound, a date counts as no
    // value and gives the first pause of 1 second, and a 404 ends the install without a pause.
    const std::vector<Row> rows = {
        {"503 twice with Retry-After", FileAnswer::refusingFirst(503, 2, "7"), {milliseconds(7000), milliseconds(7000)}, true},
        {"500 every time", FileAnswer::refusingFirst(500, 0, ""),
         {milliseconds(1000), milliseconds(2000), milliseconds(4000)}, false},
        {"Retry-After past the bound", FileAnswer::refusingFirst(503, 1, "86400"), {HubPackInstaller::longestRetryPause}, true},
        {"Retry-After as a date", FileAnswer::refusingFirst(502, 1, "Wed, 21 Oct 2026 07:28:00 GMT"), {milliseconds(1000)}, true},
        {"404 is not asked again", FileAnswer::refusingFirst(404, 1, "1"), {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from an empty folder, so config.json is really asked for again and not found
        // installed or downloaded.
        fs::remove_all(models);
        pauses->clear();
        hub.answer("config.json", row.answer);
        const auto failed = failure(installer(), newPack);
        EXPECT_EQ(*pauses, row.pauses);
        EXPECT_EQ(!failed, row.installs);
        if (failed) {
            EXPECT_EQ(*failed, ModelInstallError::serverRefused(row.answer.status).what());
        }
        hub.answer("config.json", FileAnswer());
    }
}

// The pause before asking again ends at once when the install is cancelled.
TEST_F(HubPackInstallerTest, ACancelEndsThePauseBeforeAskingAgain) {
    // Refused every time, with a request to wait 3600 seconds, so just the cancel can end the
    // pause early.
    hub.answer("config.json", FileAnswer::refusingFirst(503, 0, "3600"));
    HubPackInstaller with = installer();
    with.pause = nullptr;  // the clock's own pause
    CancelToken token;
    std::thread canceller([&] {
        // Cancels after the hub has seen the first request. A cancel before it could end the
        // install without any pause at all.
        test::eventually([&] { return hub.requests() > 0; });
        token.cancel();
    });
    EXPECT_THROW(install(with, newPack, &token), CancellationError);
    // Joined before the token goes out of scope, since the thread still refers to it.
    canceller.join();
    // A second request would mean that the pause ended but the install went on.
    EXPECT_EQ(hub.requests(), 1);
    EXPECT_TRUE(leftovers(models).empty());
}

// A models folder mounted read-only is named in the error, before any
// download; one whose volume is full says how much is needed and free.
TEST_F(HubPackInstallerTest, AReadOnlyModelsFolderIsNamed) {
    install(installer(), oldPack);
    const int requests = hub.requests();
    // Binds the folder onto itself, which makes it a mount of its own that can turn read-only
    // without touching the rest of the volume. Mounting needs privileges, so the test is skipped
    // where it fails.
    if (::mount(models.c_str(), models.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this test needs to mount the models folder read-only";
    // Detaches the mount on each way out, a failed ASSERT included. The temporary folder is a
    // member of the fixture and is removed later, which a read-only mount would prevent.
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{models};
    // A second call, because the first bind ignores the read-only flag; remounting the bind
    // applies it to this mount alone.
    ASSERT_EQ(::mount(nullptr, models.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    const auto before = snapshot(models);
    // The second folder does not exist yet and cannot be created. The sentence then names the
    // folder asked for, not its parent.
    for (const fs::path& folder : {models, models / "more"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(failure(installer(folder), newPack), ModelInstallError::folderNotWritable(folder).what());
    }
    EXPECT_EQ(hub.requests(), requests);
    EXPECT_EQ(snapshot(models), before);
}

TEST_F(HubPackInstallerTest, AnHttpEndpointIsRefusedWithoutLoopbackAllowed) {
    HubPackInstaller with = installer();
    // The fake hub speaks plain http, so its own address is the one refused here.
    with.allowLocal = false;
    EXPECT_EQ(failure(with, newPack), ModelInstallError::endpointRefused(hub.endpoint()).what());
    EXPECT_EQ(hub.requests(), 0);
    // The address is checked before anything is created, so not even the models folder appears.
    EXPECT_FALSE(fs::exists(models));
}

TEST_F(HubPackInstallerTest, CancellingAtEveryPhaseLeavesNoStagingFolder) {
    install(installer(), oldPack);
    const auto before = snapshot(models);
    const auto phases = {ModelInstallPhase::downloading, ModelInstallPhase::verifying, ModelInstallPhase::installing};
    // The order matters: the cancels over one stream come first and leave their part files for the
    // rows in slices.
    for (const auto& [phase, slices] : rowsOverOneStreamAndInSlices(std::vector(phases))) {
        SCOPED_TRACE(static_cast<int>(phase) + (slices ? 10 : 0));
        // In slices: cancelled while the weights arrive, with nothing downloaded before.
        const bool duringTheWeights = slices && phase == ModelInstallPhase::downloading;
        // The earlier rows have already downloaded the files. Without this there would be nothing
        // left to fetch and no moment to cancel during the weights.
        if (duringTheWeights) fs::remove_all(models / "Downloads");
        CancelToken token;
        bool thrown = false;
        try {
            (slices ? inSlices(models) : installer()).install(
                pack, newPack,
                [&](const DownloadProgress<ModelInstallPhase>& p) {
                    // Waits until more than half of the pack's bytes are in. The small files are
                    // far less than that, so the weights are then partly there.
                    if (p.phase == phase && (!duringTheWeights || p.bytes > newPack.totalSize() / 2)) token.cancel();
                },
                &token);
        } catch (const CancellationError&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_TRUE(leftovers(models).empty());
        EXPECT_TRUE(snapshot(models) == before);
        if (duringTheWeights) {
            const fs::path weights = partFile(newPack, "model.safetensors");
            ASSERT_TRUE(fs::exists(weights));
            const std::string held = test::readFile(weights);
            // Slices can arrive out of order, but what stays on disk must be the beginning of the
            // weights without a gap. A resume trusts the length alone.
            EXPECT_EQ(held, newFiles.at("model.safetensors").substr(0, held.size()));
            // The next attempt must go on exactly where the file ends: an earlier offset would
            // fetch bytes twice, a later one would leave a hole.
            EXPECT_EQ(VerifiedFileDownloader::resumeOffset(weights), static_cast<std::int64_t>(held.size()));
        }
    }
    // What was downloaded before the cancel is only checked again.
    const int requests = hub.requests();
    // The last rows were cancelled after the downloads had finished, so this install has all its
    // files on disk and makes no request.
    install(installer(), newPack);
    EXPECT_EQ(hub.requests(), requests);
    EXPECT_EQ(state(), ModelPackState(ModelPackDownloaded{newRevision}));
}

// Kills the installing process (a child) at one rename of the placement,
// before or after it is made.
class KillAtRename final : public FileSystemCalls {
public:
    // `at` counts from 1: with at = 1 the first rename is the one struck.
    KillAtRename(int at, bool after) : at_(at), after_(after) {}
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        const bool here = ++count_ == at_;
        // SIGKILL cannot be caught, so no destructor or cleanup runs, as with a power cut for the
        // process. The rename has not happened yet.
        if (here && !after_) ::raise(SIGKILL);
        // Renames are really made, so the folder is left as an actual placement would leave it.
        const int result = FileSystemCalls::live().renameAt(from, to, flags);
        if (here && after_) ::raise(SIGKILL);
        return result;
    }

private:
    int at_;
    bool after_;
    int count_ = 0;
};

TEST_F(HubPackInstallerTest, AKillDuringPlacementIsRecoveredAtTheNextStart) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the installer runs in a forked child, where ThreadSanitizer cannot follow the threads it starts";
#endif
    // What the models folder holds after a full install of each version.
    test::TempDir reference{"hub-reference"};
    // Installed without any interruption, these two folders give the states allowed after a
    // recovery.
    install(installer(reference / "old"), oldPack);
    install(installer(reference / "new"), newPack);
    const auto oldState = snapshot(reference / "old");
    const auto newState = snapshot(reference / "new");

    bool completed = false;
    // Moves the kill one rename further each round. When `at` exceeds the number of renames the
    // child finishes, which ends the loop; 40 is a stop in case that never happens.
    for (int at = 1; !completed && at < 40; ++at) {
        for (const bool after : {false, true}) {
            SCOPED_TRACE("rename " + std::to_string(at) + (after ? " done" : " not done"));
            fs::remove_all(models);
            // Each round starts again from the old version, as the round before may have left
            // either one.
            install(installer(), oldPack);
            // The new files downloaded beforehand, so the child needs no network.
            CancelToken token;
            try {
                installer().install(
                    pack, newPack,
                    [&](const DownloadProgress<ModelInstallPhase>& p) {
                        // Verifying begins when the downloads are complete and before anything is
                        // placed, so the old pack is still in place and the new files lie in
                        // Downloads.
                        if (p.phase == ModelInstallPhase::verifying) token.cancel();
                    },
                    &token);
            } catch (const CancellationError&) {
            }
            // The child has a copy of this thread alone. The fake hub's threads do not run in it,
            // so a request made there would go unanswered.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child leaves through _exit on each path, so it does not run the parent's
            // destructors, which would delete the temporary folders, nor the remaining tests.
            if (child == 0) {
                KillAtRename calls(at, after);
                try {
                    installer().install(pack, newPack, {}, nullptr, calls);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                // Exit code 2 stands for an exception in the child, which must not pass as a
                // finished install.
                ASSERT_EQ(WEXITSTATUS(status), 0);
                completed = true;
            } else {
                ASSERT_TRUE(WIFSIGNALED(status));
                EXPECT_EQ(WTERMSIG(status), SIGKILL);
            }

            // What the next start of the program does: it has to finish or undo the placement from
            // what lies on disk alone.
            ModelStore(models, std::nullopt).recoverInterruptedInstall();

            const auto now = snapshot(models);
            // One version or the other in full. A mix, such as new weights beside an old config,
            // equals neither snapshot.
            EXPECT_TRUE(now == oldState || now == newState);
            EXPECT_TRUE(leftovers(models).empty());
        }
    }
    // Shows that the rounds went past the last rename and did not just stop at the limit.
    EXPECT_TRUE(completed);
}

TEST(HubPackRedirects, HttpsToTheSameHostOrTheHubsFileHostsOnly) {
    const std::string original = "https://huggingface.co/laion/clap-htsat-fused/resolve/abc/model.safetensors";
    // The refused hosts include two lookalikes: "huggingface.co.example.com" merely begins with
    // the hub's name, and "xhuggingface.co" ends with it but has no dot before it, so a plain
    // prefix or suffix test would let them through. Even the same host is refused over http.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"https://huggingface.co/api/resolve-cache/models/laion/x", true},
        {"https://cdn-lfs.huggingface.co/repos/aa/bb/file", true},
        {"https://cdn-lfs-us-1.hf.co/repos/aa/bb/file", true},
        {"https://cas-bridge.xethub.hf.co/xet-bridge-us/file", true},
        {"http://cdn-lfs.huggingface.co/repos/aa/bb/file", false},
        {"http://huggingface.co/laion/clap-htsat-fused/resolve/abc/model.safetensors", false},
        {"https://huggingface.co.example.com/file", false},
        {"https://xhuggingface.co/file", false},
        {"https://example.com/file", false},
        {"not an address", false},
    };
    for (const auto& [location, allowed] : rows) {
        SCOPED_TRACE(location);
        EXPECT_EQ(HubPackInstaller::allowsRedirect(original, location), allowed);
    }
    // The rule of the same host holds for a mirror too, not just for the hub's own name.
    EXPECT_TRUE(HubPackInstaller::allowsRedirect("https://mirror.example.org/x", "https://mirror.example.org/y"));
}

TEST(HubModelList, PinsTheCheckpointOfEachDownloadablePack) {
    struct Row {
        std::string packID;
        std::string repository;
        std::int64_t size;
    };
    // The sizes are written as sums over the pack's files. The language pack comes to
    // 3,426,155,020 bytes, more than a signed 32-bit integer holds, hence std::int64_t.
    const std::vector<Row> rows = {
        {"clap", "laion/clap-htsat-fused", 5422 + 537 + 798293 + 456356 + 614496152},
        {"language", "HuggingFaceTB/SmolLM2-1.7B-Instruct",
         908 + 132 + 466391 + 3422777952 + 655 + 2104556 + 3764 + 800662},
    };
    const auto manifest = HubModelList::manifest("https://huggingface.co");
    // The loop below compares by index, so the manifest must have the same number of entries in
    // the same order.
    ASSERT_EQ(manifest.entries.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.packID);
        const HubPack* pinned = HubModelList::pack(row.packID);
        ASSERT_NE(pinned, nullptr);
        EXPECT_EQ(pinned->repository, row.repository);
        // A full commit id of 40 digits, not a branch name, so the files behind it cannot change.
        EXPECT_EQ(pinned->revision.size(), 40u);
        EXPECT_EQ(pinned->totalSize(), row.size);
        for (const auto& file : pinned->files) EXPECT_EQ(file.sha256.size(), 64u) << file.name;
        // Every file the layout takes is pinned, and the layout gives every pack file.
        const auto layout = HubPackLayout::of(*pinned);
        ASSERT_TRUE(layout);
        std::set<std::string> topLevel;
        for (const auto& placement : layout->placements) {
            EXPECT_NE(pinned->file(placement.source), nullptr) << placement.source;
            // Takes the first part of the path: "CLAPAudio.ptpackage/config.json" gives the
            // package folder, and a file at the top gives its own name. That is the level at which
            // the catalogue lists a pack's files.
            topLevel.insert(fs::path(placement.destination).begin()->string());
        }
        const auto files = ModelCatalog::pack(row.packID)->files;
        // Equality in both directions: the layout must produce each catalogued item and place
        // nothing at the top that the catalogue does not know.
        EXPECT_EQ(topLevel, std::set<std::string>(files.begin(), files.end()));

        // As a list entry: the pinned version and the real size, over https.
        const auto& entry = manifest.entries[i];
        EXPECT_EQ(entry.id, row.packID);
        EXPECT_EQ(entry.version, pinned->revision);
        EXPECT_EQ(entry.size, row.size);
        EXPECT_EQ(entry.files, files);
        // Ends with a slash, so that a file name can be appended directly.
        EXPECT_EQ(entry.url, "https://huggingface.co/" + row.repository + "/resolve/" + pinned->revision + "/");
        EXPECT_EQ(pinned->fileURL("https://huggingface.co", "config.json"),
                  "https://huggingface.co/" + row.repository + "/resolve/" + pinned->revision + "/config.json");
    }
    EXPECT_EQ(HubModelList::pack("deepfilternet"), nullptr);
    // The layout is chosen by the pack's id; a well-formed revision does not help an id that has
    // none.
    EXPECT_FALSE(HubPackLayout::of(HubPack{"deepfilternet", "x/y", std::string(40, '1'), {}}));
}

TEST(HubModelList, EndpointAndTimeoutFollowTheEnvironment) {
    {
        // Unsets the variable for this block, so a setting on the machine running the tests cannot
        // change the result.
        test::ScopedEnv endpoint("HF_ENDPOINT", nullptr);
        EXPECT_EQ(HubModelList::endpoint(), "https://huggingface.co");
    }
    {
        test::ScopedEnv endpoint("HF_ENDPOINT", "https://hf-mirror.example.org/");
        // The final slash is dropped, as the file addresses put their own slash after the host.
        EXPECT_EQ(HubModelList::endpoint(), "https://hf-mirror.example.org");
    }
    // Zero, negative and unreadable values count as unset, so they cannot produce a timeout that
    // ends at once. A fraction is rounded up to whole seconds: "2.5" gives 3.
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> rows = {
        {nullptr, std::nullopt}, {"", std::nullopt}, {"300", 300}, {"2.5", 3}, {"0", std::nullopt},
        {"-4", std::nullopt},    {"soon", std::nullopt}};
    for (const auto& [value, seconds] : rows) {
        SCOPED_TRACE(value ? value : "unset");
        test::ScopedEnv timeout("HF_HUB_DOWNLOAD_TIMEOUT", value);
        const auto got = HubModelList::downloadTimeout();
        EXPECT_EQ(got ? std::optional(got->count()) : std::nullopt, seconds);
    }
}

}  // namespace
}  // namespace velk
