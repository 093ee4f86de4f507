/*
 * Runs a model with a temporary library through its first steps: the welcome, adding and removing
 * a folder, and loading the demo. Folder panels are answered in advance through the recording
 * platform, and work from other threads lands when the library's queue is pumped. Two tests switch
 * to the real indexing passes, so they wait for indexing to become idle before they go on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingDemoMachinery.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {
namespace {

TEST(AppModelFoldersTest, TheWelcomeOpensForAnEmptyLibraryOnly) {
    test::ModelLibrary empty;
    auto& fresh = empty.open();
    EXPECT_TRUE(fresh.onboarding().isWelcomeOpen());
    // Opening the welcome also stores that it was shown.
    EXPECT_EQ(fresh.preferences().boolValue(Welcome::shownKey), true);

    test::ModelLibrary filled;
    filled.addFiles({"a.wav"});
    auto& model = filled.open();
    EXPECT_FALSE(model.onboarding().isWelcomeOpen());
}

TEST(AppModelFoldersTest, AFolderFromThePanelIsWatchedAndIndexedAndItsRemovalStopsWatching) {
    test::ModelLibrary library;
    library.indexingWork = nullptr;  // the real passes
    auto& model = library.open();
    const auto folder = library.data / "Kicks";
    std::filesystem::create_directories(folder);
    test::writeFile(folder / "a.wav", "RIFF");
    // The answer must be in place before chooseFolder, which asks the platform's panel for it.
    library.platform->folderAnswers = {folder.string()};
    model.chooseFolder();
    ASSERT_EQ(model.libraryData().roots().size(), 1u);
    // A copy, not a reference: removing the root below empties the list it came from.
    const auto root = model.libraryData().roots()[0];
    EXPECT_EQ(model.indexingState().passToken(), 1);
    EXPECT_EQ(library.platform->panels.at(0).prompt, "Index Folder");
    ASSERT_TRUE(model.services().folderWatcher);
    EXPECT_EQ(model.services().folderWatcher->paths(), std::vector<std::string>{root.path});

    // The real pass runs in the background, so the removal waits until it is over.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return model.isIndexingIdle(); }));
    model.removeRoot(root);
    library.settle();
    EXPECT_TRUE(model.libraryData().roots().empty());
    // With the last root gone the watcher itself is dropped, not merely left with an empty list of
    // paths.
    EXPECT_FALSE(model.services().folderWatcher);
    // Removing a folder from the library leaves its files on disk as they were.
    EXPECT_EQ(test::readFile(folder / "a.wav"), "RIFF");
}

TEST(AppModelFoldersTest, TheDemoIsFiledAndItsProjectIsOneUndoStep) {
    test::ModelLibrary library;
    library.indexingWork = nullptr;  // the real passes
    auto& model = library.open();
    auto& demo = model.demoMachinery();
    demo.sounds = {{"Drums/kick.wav", "Kick"}};
    demo.project = DemoProjectPlan{"groove", 100, "drums", "melody"};
    // Fetching and copying are replaced by callbacks, so nothing is downloaded. The copy writes
    // one real sound file for the index to find.
    demo.onFetch = [](const auto&, const auto&) { return std::string("/unpacked"); };
    demo.onCopy = [](const std::string&, const std::string& to, const auto&) {
        const auto kick = std::filesystem::path(to) / "Drums/kick.wav";
        std::filesystem::create_directories(kick.parent_path());
        // Half a second of sound at 44100 frames per second. The sign flips every 25 frames, which
        // makes a square wave of 44100 / 50 = 882 Hz.
        std::vector<float> frames(22050);
        for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = (i % 50 < 25) ? 0.5f : -0.5f;
        test::writeSoundFile(kick, test::SoundFormat::wav16, 44100, 1, frames);
        return DemoCopyReport{1, 0, true, std::nullopt};
    };
    const auto destination = library.data / "Demo";
    std::filesystem::create_directories(destination);
    library.platform->folderAnswers = {destination.string()};
    model.chooseDemoFolder();
    // Wait for the root first, then for idle: before the copy has added its folder, indexing can
    // be idle simply because it has not begun.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !model.libraryData().roots().empty(); }));

    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return model.isIndexingIdle(); }));
    library.settle();
    model.finishDemoWhenIndexed();

    const auto& steps = model.undo().undoList().undoable();
    // The categories from the demo's list and the project are separate steps, in the order they
    // were made, with the project last as the newest.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, "Set Category to Kick for 1 sample");
    EXPECT_EQ(steps[1].name, "Load Demo Project");
    EXPECT_EQ(model.playing().project().bpm, 100);
    EXPECT_EQ(model.libraryData().sampleByID()[library.idOf("kick")]->categoryManual, "Kick");
}

}  // namespace
}  // namespace velk
