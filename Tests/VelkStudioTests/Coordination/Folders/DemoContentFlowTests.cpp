#include <gtest/gtest.h>

#include <filesystem>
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
#include "VelkStudio/Coordination/Core/Onboarding.hpp"
#include "VelkStudio/Coordination/Folders/DemoContent.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The demo archive of short generated sounds, one tone a file, and the read-me.
std::string demoSoundsArchive(const fs::path& scratch) {
    std::vector<std::string> contents;
    int n = 0;
    for (const auto& path : DemoArchive::expectedPaths()) {
        if (path == "README.txt") {
            contents.emplace_back("The demo sounds.\n");
            continue;
        }
        std::vector<float> frames(4410);
        const int period = 20 + 3 * n++;
        for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = (static_cast<int>(i) % period < period / 2) ? 0.4f : -0.4f;
        const auto file = scratch / "one.wav";
        test::writeSoundFile(file, test::SoundFormat::wav16, 44100, 1, frames);
        contents.push_back(test::readFile(file));
    }
    std::vector<std::pair<std::string, std::string_view>> entries;
    for (std::size_t i = 0; i < contents.size(); ++i) entries.emplace_back(DemoArchive::expectedPaths()[i], contents[i]);
    return DemoArchive::encode(entries);
}

TEST(DemoContentFlowTest, TryTheDemoSoundsDownloadsCopiesIndexesFilesAndLoadsTheProject) {
    test::ModelLibrary library;
    const std::string archive = demoSoundsArchive(library.data.path());
    test::LoopbackServer server([&](httplib::Server& s) {
        s.Get("/demo.zip", [&](const httplib::Request&, httplib::Response& res) { res.set_content(archive, "application/zip"); });
    });
    DemoDownloader downloader;
    downloader.url = server.url("/demo.zip");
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
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !area<LibraryDataCoordinator>(model).roots().empty(); }));
    EXPECT_EQ(DemoArchive::files(destination), DemoArchive::expectedPaths());
    EXPECT_TRUE(fs::is_empty(library.data / "work"));  // the download's work folder is gone
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    library.settle();
    firstRun.finishDemoWhenIndexed();

    const auto& samples = area<LibraryDataCoordinator>(model).sampleByID();
    EXPECT_EQ(samples.count(), 100);  // the read-me is no sound
    int congas = 0;
    for (const auto& sample : samples.records())
        if (sample.relPath.find("Drums/Conga ") != std::string::npos) {
            EXPECT_EQ(sample.categoryManual, "Percussion") << sample.relPath;
            ++congas;
        }
    EXPECT_EQ(congas, 2);
    const auto& steps = area<UndoCoordinator>(model).undoList().undoable();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().name, "Load Demo Project");
    EXPECT_EQ(area<PlaybackCoordinator>(model).project().bpm, 124);
    EXPECT_EQ(area<DrumState>(model).pattern().tracks.size(), 5u);
    EXPECT_EQ(area<MelodyState>(model).pattern().tracks.size(), 2u);
    EXPECT_EQ(area<DrumState>(model).session().document.presetID, "house");
}

TEST(DemoContentFlowTest, FirstRunTextsUseTheLinuxDesktopsWords) {
    EXPECT_NE(GuidedTour::hints[0].message.find("Ctrl+2"), std::string_view::npos);
    EXPECT_NE(Welcome::removalHelp.find("in your file manager"), std::string_view::npos);
    const std::string cannotWrite = DemoDownloadError(DemoDownloadError::Case::cannotWrite).what();
    EXPECT_NE(cannotWrite.find("on this computer"), std::string::npos);
    DemoContent content;
    EXPECT_EQ(content.soundCount(), 100u);
    EXPECT_EQ(content.category("Drums/Conga 02.wav"), "Percussion");
    EXPECT_EQ(content.category("Drums/Tom 01.wav"), std::nullopt);
}

}  // namespace
}  // namespace velk
