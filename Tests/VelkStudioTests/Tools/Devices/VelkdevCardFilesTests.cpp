// `velkdev card-files` on folders the tests make.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(VelkdevCardFilesTest, SnapshotListsEveryEntrySortedByPath) {
    test::CardBuilder card;
    // Covers the cases that differ in the listing: a hidden folder, an empty file, a link and a
    // file with content.
    card.file("b.wav", "abc").file(".hidden/x", "").link("a-link", "b.wav");
    const test::VelkdevRun ran = test::runVelkdev({"card-files", "snapshot", card.volume().string()});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1U);
    // Paths sort by character, so ".hidden" comes before "a-link". A folder has no hash, while an
    // empty file does. The link is not followed: its size 5 is the length of its target "b.wav",
    // not the 3 bytes that file holds.
    EXPECT_EQ(ran.lines[0],
              (nlohmann::json{{"entries",
                               {{{"path", ".hidden"}, {"type", "folder"}, {"size", 0}, {"sha256", nullptr}},
                                {{"path", ".hidden/x"},
                                 {"type", "file"},
                                 {"size", 0},
                                 {"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}},
                                {{"path", "a-link"},
                                 {"type", "link"},
                                 {"size", 5},
                                 {"sha256", "d4d76cc36e11ef3f27520ffbd47647a014091017b8963fb7e882cbc1a1014b58"}},
                                {{"path", "b.wav"},
                                 {"type", "file"},
                                 {"size", 3},
                                 {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}}}}));
}

TEST(VelkdevCardFilesTest, TrashAndSpace) {
    test::CardBuilder card;
    test::TempDir data("data");
    // Keeps the user's own data folder, where the home Trash lives, out of the test. It is
    // declared after the folder it points to, so the old value is restored before that folder
    // goes.
    const test::ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
    card.file("Kick.wav", "kick");
    const std::string volume = card.volume().string();
    // One path exists and one does not. Output lines follow the order of the arguments, and the
    // failure of one does not stop the other from being trashed.
    const test::VelkdevRun ran = test::runVelkdev(
        {"card-files", "trash", "--volume", volume, (card / "Kick.wav").string(), (card / "gone.wav").string()});
    // The status is the raw wait value, which holds the exit code in its second byte: 256 shifted
    // right by 8 gives 1. One failed path is enough for that code.
    EXPECT_EQ(ran.status >> 8, 1);
    ASSERT_EQ(ran.lines.size(), 2U);
    // On Linux a volume's own Trash is a top-level folder named after the user id, with the items
    // under files and their records under info.
    const fs::path trash = card / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(ran.lines[0], (nlohmann::json{{"path", (card / "Kick.wav").string()},
                                            {"trash", (trash / "files/Kick.wav").string()},
                                            {"name", "Kick.wav"},
                                            {"info", (trash / "info/Kick.wav.trashinfo").string()}}));
    EXPECT_EQ(ran.lines[1], (nlohmann::json{{"error", "gone.wav could not be moved to the Trash: it is no longer there."}}));

    const test::VelkdevRun space = test::runVelkdev({"card-files", "space", volume});
    EXPECT_EQ(space.status, 0);
    ASSERT_EQ(space.lines.size(), 1U);
    // Free space depends on the machine, so any amount above zero will do.
    EXPECT_GT(space.lines[0]["available"].get<std::int64_t>(), 0);
    const test::VelkdevRun missing = test::runVelkdev({"card-files", "space", (card / "gone").string()});
    ASSERT_EQ(missing.lines.size(), 1U);
    // A folder that is not there gives null in the usual field, not an error line.
    EXPECT_EQ(missing.lines[0], (nlohmann::json{{"available", nullptr}}));
}

}  // namespace
}  // namespace velk
