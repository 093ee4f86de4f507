/*
 * Checks where the demo sounds go and which folder the library should then watch. prepare answers
 * just the folders it had to create, and that list is what discardIfUnused later works from, so
 * folders that were there before are left alone. Paths are compared as folders, not as plain text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Demo/DemoDestination.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(DemoDestinationTest, PrepareListsTheFoldersItMadeAndDiscardRemovesThemWhileUnused) {
    TempDir home("demo-home");
    fs::create_directories(home / "Music");
    const auto folder = DemoDestination::defaultFolder(home.path());
    EXPECT_EQ(folder, home / "Music" / "Tessmere" / "Demo");

    struct Case {
        const char* label;
        const char* leftInDemo;  // nullptr: nothing
        bool removed;
    };
    // The order matters: the first two cases end with the folders removed, so prepare makes and
    // lists both again. The last one leaves Kick.wav behind, which keeps the folders for the
    // checks after the loop.
    for (const auto& c : {Case{"empty", nullptr, true}, Case{"finder only", ".DS_Store", true},
                          Case{"holding a file", "Kick.wav", false}}) {
        const auto created = DemoDestination::prepare(folder);
        ASSERT_EQ(created, (std::vector<fs::path>{home / "Music" / "Tessmere", folder})) << c.label;
        EXPECT_TRUE(fs::is_directory(folder));
        if (c.leftInDemo) test::writeFile(folder / c.leftInDemo, "x");
        // A .DS_Store alone does not count as use, while any sound file does.
        DemoDestination::discardIfUnused(created);
        EXPECT_EQ(!fs::exists(home / "Music" / "Tessmere"), c.removed) << c.label;
        EXPECT_TRUE(fs::exists(home / "Music"));
    }
    EXPECT_TRUE(fs::exists(folder / "Kick.wav"));
    EXPECT_TRUE(DemoDestination::prepare(folder).empty());
}

TEST(DemoDestinationTest, LibraryFolderContainingNeedsAFolderBoundary) {
    TempDir home("demo-home");
    const auto music = (home / "Music").string();
    const auto demo = home / "Music" / "Tessmere" / "Demo";
    EXPECT_EQ(DemoDestination::libraryFolder(demo, std::vector<std::string>{music}), music);
    // The answer is the entry as the list spells it, with its trailing slash.
    EXPECT_EQ(DemoDestination::libraryFolder(demo, std::vector<std::string>{music + "/"}), music + "/");
    EXPECT_EQ(DemoDestination::libraryFolder(demo, std::vector<std::string>{demo.string()}), demo.string());
    // Dropping two characters turns "Music" into "Mus", a prefix of the demo path as text but not
    // one of its parent folders.
    EXPECT_EQ(DemoDestination::libraryFolder(demo, std::vector<std::string>{music.substr(0, music.size() - 2)}),
              std::nullopt);
    EXPECT_EQ(DemoDestination::libraryFolder(demo, std::vector<std::string>{}), std::nullopt);
}

TEST(DemoDestinationTest, ChosenFoldersAndTheDefault) {
    TempDir home("demo-home");
    const auto folder = DemoDestination::defaultFolder(home.path());
    fs::create_directories(folder);
    fs::create_directories(home / "Other");
    fs::create_directory_symlink(folder, home / "Shortcut");
    EXPECT_TRUE(DemoDestination::isDefault(home / "Shortcut", folder));
    EXPECT_TRUE(DemoDestination::isDefault(fs::path(folder.string() + "/"), folder));
    EXPECT_FALSE(DemoDestination::isDefault(home / "Other", folder));
    // For the default folder the library gets its parent, Tessmere; a folder chosen elsewhere is
    // used itself. Both come back with links resolved, so the expected paths have to be canonical
    // too.
    EXPECT_EQ(DemoDestination::libraryFolder(folder, folder), fs::canonical(home / "Music" / "Tessmere"));
    EXPECT_EQ(DemoDestination::libraryFolder(home / "Other", folder), fs::canonical(home / "Other"));
}

}  // namespace
}  // namespace velk
