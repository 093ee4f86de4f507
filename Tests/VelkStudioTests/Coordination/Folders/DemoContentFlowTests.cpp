/*
 * Runs the demo set-up through a fully opened model, from the folder panel to files on disk,
 * indexed samples and a loaded project. The tests give the library a DemoContent before open(),
 * queue a folder as the panel's answer, call chooseDemoFolder() and then pump the main queue until
 * the state they wait for appears. The archive comes from a loopback server, from the program's
 * own resources or from a local file, depending on the test. The failure test compares the
 * destination folder before and after, so it catches changes to files the user already had. The
 * helpers build an archive of generated sounds, hash it and read a folder tree into a map.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <map>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Window/Onboarding.hpp"
#include "VelkStudio/Coordination/Folders/DemoContent.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The demo archive of short generated sounds, one tone a file, and the read-me.
std::string demoSoundsArchive(const fs::path& scratch) {
    // Holds the bytes of each entry in the order of expectedPaths(), so that the same index pairs
    // a path with its content below.
    std::vector<std::string> contents;
    int n = 0;
    for (const auto& path : DemoArchive::expectedPaths()) {
        if (path == "README.txt") {
            contents.emplace_back("The demo sounds.\n");
            continue;
        }
        // At 44100 Hz, 4410 mono frames make a sound of a tenth of a second.
        std::vector<float> frames(4410);
        // The period of the square wave, in frames, grows by 3 with each sound, so that no two
        // files are alike. The first has 20 frames (2205 Hz), the second 23 (about 1917 Hz). n
        // moves on for sounds only, as the read-me leaves the loop earlier.
        const int period = 20 + 3 * n++;
        for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = (static_cast<int>(i) % period < period / 2) ? 0.4f : -0.4f;
        // Every sound goes through this one scratch file, so its bytes must be read back before
        // the next round overwrites it.
        const auto file = scratch / "one.wav";
        test::writeSoundFile(file, test::SoundFormat::wav16, 44100, 1, frames);
        contents.push_back(test::readFile(file));
    }
    // The entries only view the strings in contents. They are made once contents has stopped
    // growing, because a reallocation would leave the earlier views dangling.
    std::vector<std::pair<std::string, std::string_view>> entries;
    for (std::size_t i = 0; i < contents.size(); ++i) entries.emplace_back(DemoArchive::expectedPaths()[i], contents[i]);
    return DemoArchive::encode(entries);
}

TEST(DemoContentFlowTest, TryTheDemoSoundsDownloadsCopiesIndexesFilesAndLoadsTheProject) {
    test::ModelLibrary library;
    const std::string archive = demoSoundsArchive(library.data.path());
    // The handler captures the archive by reference and answers while the test goes on, so the
    // archive is declared before the server and outlives it.
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/demo.zip", [&](const httplib::Request&, httplib::Response& res) { res.set_content(archive, "application/zip"); });
    });
    DemoDownloader downloader;
    downloader.url = server.url("/demo.zip");
    // Size and digest are taken from the archive just built, since its sounds are generated here
    // and differ from the published ones.
    downloader.size = static_cast<std::int64_t>(archive.size());
    Sha256 hash;
    hash.update(archive.data(), archive.size());
    downloader.sha256 = hash.finishHex();
    downloader.allowLocal = true;
    downloader.workFolder = library.data / "work";
    library.demo = std::make_shared<DemoContent>(downloader);
    library.indexingWork = nullptr;  // the real passes
    auto& model = library.open();
    auto& firstRun = area<FirstRunCoordinator>(model);

    const auto destination = library.data / "Chosen Demo";
    fs::create_directories(destination);
    library.platform->folderAnswers = {destination.string()};
    firstRun.chooseDemoFolder();
    // A root appears only after the copy is complete, which is why the folder can be compared with
    // the full list right afterwards.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !area<LibraryDataCoordinator>(model).roots().empty(); }));
    EXPECT_EQ(DemoArchive::files(destination), DemoArchive::expectedPaths());
    EXPECT_TRUE(fs::is_empty(library.data / "work"));  // the download's work folder is gone
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    library.settle();
    // Filing the sounds and loading the project wait for an idle index, so this follows the wait
    // above. Called earlier, it would find indexing busy and leave the work for later.
    firstRun.finishDemoWhenIndexed();

    const auto& samples = area<LibraryDataCoordinator>(model).sampleByID();
    EXPECT_EQ(samples.count(), 100);  // the read-me is no sound
    // Counted because the loop below would also pass if no path matched at all.
    int congas = 0;
    for (const auto& sample : samples.records())
        if (sample.relPath.find("Drums/Conga ") != std::string::npos) {
            EXPECT_EQ(sample.categoryManual, "Percussion") << sample.relPath;
            ++congas;
        }
    EXPECT_EQ(congas, 2);
    // The project load has to be the newest undo step, so that a single undo takes the demo
    // project away again.
    const auto& steps = area<UndoCoordinator>(model).undoList().undoable();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().name, "Load Demo Project");
    EXPECT_EQ(area<PlaybackCoordinator>(model).project().bpm, 124);
    EXPECT_EQ(area<DrumState>(model).pattern().tracks.size(), 5u);
    EXPECT_EQ(area<MelodyState>(model).pattern().tracks.size(), 2u);
    EXPECT_EQ(area<DrumState>(model).session().document.presetID, "house");
}

// Gives the digest in the hex form that the downloader's sha256 field takes.
std::string sha256Of(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finishHex();
}

// Everything below `folder` as (relative path, bytes), hidden names included.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    // A sorted map lets two snapshots be compared with ==. Folders are not recorded, so an empty
    // one makes no difference, and a missing folder gives an empty map where the iterator would
    // throw.
    std::map<std::string, std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) found[entry.path().lexically_relative(folder).string()] = test::readFile(entry.path());
    return found;
}

// The build's own archive, as the program reads it from its resources: the
// sounds land in the chosen folder and are indexed, with no network at all.
TEST(DemoContentFlowTest, TryTheDemoSoundsCopiesTheSoundsThatCameWithTheProgram) {
    test::ModelLibrary library;
    library.demo = std::make_shared<DemoContent>();
    library.indexingWork = nullptr;  // the real passes
    auto& model = library.open();
    auto& firstRun = area<FirstRunCoordinator>(model);
    const auto destination = library.data / "Chosen Demo";
    fs::create_directories(destination);
    library.platform->folderAnswers = {destination.string()};
    firstRun.chooseDemoFolder();
    // With the sounds at hand the button must not speak of a download. at(0) throws if no panel
    // was opened, which fails the test cleanly.
    EXPECT_EQ(library.platform->panels.at(0).prompt, "Copy Here");
    EXPECT_EQ(library.platform->panels.at(0).message.find("downloaded"), std::string::npos);
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !area<LibraryDataCoordinator>(model).roots().empty(); }));
    EXPECT_EQ(DemoArchive::files(destination), DemoArchive::expectedPaths());
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    library.settle();
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID().count(), 100);
}

// Each way a demo copy can go wrong ends with its sentence, and nothing the
// user had in the folder is changed, replaced or left half-written.
TEST(DemoContentFlowTest, EveryFailureEndsInItsSentenceAndLeavesTheUsersFilesAsTheyWere) {
    using Arrange = std::function<void(const fs::path& archive, const fs::path& destination)>;
    // One way the set-up can end without success. arrange runs after the user's own file is
    // written and before the model opens.
    struct Case {
        const char* name;
        Arrange arrange;
        // Without a value, no error message may be shown at all, as after a cancel.
        std::optional<std::string> message;
        std::optional<std::string> detail;  // a part of the error details
        bool cancel = false;
        bool fullDisk = false;
    };
    // Also selects the cases, further down, whose folder must be exactly as before.
    const std::string failed = "The demo sounds could not be copied. Nothing in your library was changed.";
    const Case cases[] = {
        {"the archive does not match its digest",
         [](const fs::path& archive, const fs::path&) {
             // Flips one bit in the middle byte. The length still equals the expected size, so
             // only the digest can tell the difference.
             std::string bytes = test::readFile(archive);
             bytes[bytes.size() / 2] ^= 0x20;
             test::writeFile(archive, bytes);
         },
         failed, DemoDownloadError(DemoDownloadError::Case::checksumMismatch).what()},
        {"files of the same names are there",
         [](const fs::path&, const fs::path& destination) {
             // Each planted file has its own text, so replacing even one of them shows in the
             // comparison.
             for (const auto& path : DemoArchive::expectedPaths()) test::writeFile(destination / path, "mine: " + path);
         },
         "Files with the demo names are already in that folder, so nothing was copied. Check the folder if you "
         "expected the demo sounds.",
         std::nullopt},
        {"the disk is full", [](const fs::path&, const fs::path&) {}, failed,
         DemoDownloadError(DemoDownloadError::Case::cannotWrite).what(), false, true},
        {"the user cancels", [](const fs::path&, const fs::path&) {}, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelLibrary library;
        const std::string bytes = demoSoundsArchive(library.data.path());
        const auto archive = library.data / "DemoSounds-v1.zip";
        test::writeFile(archive, bytes);
        const auto destination = library.data / "Chosen Demo";
        test::writeFile(destination / "My Loop.wav", "the user's own");
        c.arrange(archive, destination);
        // Taken after arrange, so that files planted by the case count as the user's own.
        const auto before = contentsOf(destination);

        DemoDownloader downloader;
        downloader.localArchive = archive;
        downloader.size = static_cast<std::int64_t>(bytes.size());
        // Hashes the bytes in memory, which arrange never touches. An archive altered on disk
        // therefore no longer matches.
        downloader.sha256 = sha256Of(bytes);
        downloader.workFolder = library.data / "work";
        // Made up front because fs::is_empty throws on a missing path, and a cancelled run may
        // stop before it needs the folder.
        fs::create_directories(*downloader.workFolder);
        library.demo = std::make_shared<DemoContent>(downloader);
        auto& model = library.open();
        auto& firstRun = area<FirstRunCoordinator>(model);
        library.platform->folderAnswers = {destination.string()};

        // A full disk: no file may grow past 64 KB while the demo is set up.
        struct rlimit unlimited {};
        ::getrlimit(RLIMIT_FSIZE, &unlimited);
        if (c.fullDisk) {
            // By default SIGXFSZ ends the process. When it is ignored, a write past the limit
            // fails with EFBIG instead, and the code under test can report it.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit full = unlimited;
            // Only the soft limit is lowered, so it can be raised again without privileges. A
            // generated sound is about 9 KB (4410 frames of 2 bytes) and stays below it; only
            // larger files meet the limit.
            full.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &full);
        }
        firstRun.chooseDemoFolder();
        // Cancels before the queue is pumped again, while the set-up has only just begun.
        if (c.cancel) firstRun.cancelDemo();
        // Kept in a variable and asserted after the limit is restored: a failing ASSERT returns at
        // once and would leave the limit on the whole test process.
        const bool settled = test::pumpUntil(library.queue, [&] { return !firstRun.onboarding().isPreparingDemo(); });
        if (c.fullDisk) ::setrlimit(RLIMIT_FSIZE, &unlimited);
        ASSERT_TRUE(settled);
        library.settle();

        const auto& messages = area<MessagesCoordinator>(model);
        EXPECT_EQ(messages.errorMessage(), c.message);
        if (c.detail) {
            ASSERT_TRUE(messages.errorDetail());
            EXPECT_NE(messages.errorDetail()->find(*c.detail), std::string::npos) << *messages.errorDetail();
        }
        // The user's files are all there, byte for byte; whatever else is
        // there is a whole demo file (a cancelled copy keeps those it made).
        const auto after = contentsOf(destination);
        // A file that is gone compares as empty text, which differs from every content written
        // here, so it is reported by name and at() does not throw.
        for (const auto& [path, content] : before) EXPECT_EQ(after.count(path) ? after.at(path) : "", content) << path;
        for (const auto& [path, content] : after) {
            if (before.count(path)) continue;
            EXPECT_FALSE(fs::path(path).filename().string().starts_with(".")) << path;
            EXPECT_TRUE(DemoSounds::find(path) != nullptr || path == "README.txt") << path;
        }
        // These failures come before any demo file is in place, so nothing may have been added
        // either. A cancel may leave whole files behind and is covered by the loops above.
        if (!c.cancel && c.message == failed) {
            EXPECT_EQ(after, before);
        }
        // Pumped and not checked at once, since the folder may be removed a little after the
        // preparation has ended.
        EXPECT_TRUE(test::pumpUntil(library.queue, [&] { return fs::is_empty(*downloader.workFolder); }))
            << "the work folder is gone";
    }
}

TEST(DemoContentFlowTest, FirstRunTextsUseTheLinuxDesktopsWords) {
    EXPECT_NE(GuidedTour::hints[0].message.find("Ctrl+2"), std::string_view::npos);
    EXPECT_NE(Welcome::removalHelp.find("in your file manager"), std::string_view::npos);
    const std::string cannotWrite = DemoDownloadError(DemoDownloadError::Case::cannotWrite).what();
    EXPECT_NE(cannotWrite.find("on this computer"), std::string::npos);
    DemoContent content;
    EXPECT_EQ(content.soundCount(), 100u);
    EXPECT_EQ(content.category("Drums/Conga 02.wav"), "Percussion");
    // Not every demo sound carries a category; for this one the lookup gives no value.
    EXPECT_EQ(content.category("Drums/Tom 01.wav"), std::nullopt);
}

}  // namespace
}  // namespace velk
