// Moving items into the desktop's Trash on a folder standing for a card.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/CardFaults.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Files/FreedesktopTrash.hpp"
#include "VelkCore/Support/Text/PercentEncoding.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The result is 19 characters in fixed-width fields from year down to second, so comparing two of
// them as strings orders them by local time. The first test relies on this to bracket the deletion
// date.
std::string trashTestDate(std::time_t at) {
    std::tm local{};
    ::localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

class FreedesktopTrashTest : public ::testing::Test {
protected:
    // For user id 1000 this is ".Trash-1000" at the card's root.
    fs::path ownTrash() const { return card / (".Trash-" + std::to_string(::getuid())); }
    TrashedItem trash(const std::string& relative, CardFileManager& files) {
        return FreedesktopTrash::trash(card / relative, fs::path(relative).filename().string(), card / relative,
                                       card.volume(), files);
    }
    // A refusal has two halves: a TrashError, and the item still in its place. The checks don't
    // stop the test, so a table's later cases still run.
    void expectRefused(const std::string& relative, CardFileManager& files) {
        EXPECT_THROW(trash(relative, files), TrashError) << relative;
        EXPECT_TRUE(fs::exists(card / relative)) << relative;
    }

    test::CardBuilder card;
    LiveCardFileManager live;
};

TEST_F(FreedesktopTrashTest, TheItemGoesIntoTheCardsOwnTrashWithItsInfo) {
    card.file("Set Drums/Bank 2/Kick.wav", "kick");
    const std::time_t before = std::time(nullptr);
    const TrashedItem trashed = FreedesktopTrash::trash(card / "Set Drums/Bank 2", "Bank 2", card / "Set Drums/Bank 2",
                                                        card.volume(), live);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(trashed, (TrashedItem{ownTrash() / "files/Bank 2", "Bank 2", ownTrash() / "info/Bank 2.trashinfo"}));
    EXPECT_EQ(test::readFile(ownTrash() / "files/Bank 2/Kick.wav"), "kick");
    EXPECT_FALSE(fs::exists(card / "Set Drums/Bank 2"));

    const std::string info = test::readFile(trashed.info);
    // The path is relative to the card's root, with spaces encoded and slashes kept.
    const std::string head = "[Trash Info]\nPath=Set%20Drums/Bank%202\nDeletionDate=";
    ASSERT_TRUE(info.starts_with(head)) << info;
    const std::string date = info.substr(head.size(), 19);
    EXPECT_TRUE(date >= trashTestDate(before) && date <= trashTestDate(after)) << date;
    // The 19 characters of the date and one more end the file, so no further key can follow.
    EXPECT_EQ(info.size(), head.size() + 20);

    struct stat st {};
    // lstat doesn't follow a link, so the mode is that of the entry itself. The mask leaves the
    // permission bits: only the owner may enter.
    ASSERT_EQ(::lstat(ownTrash().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
}

TEST_F(FreedesktopTrashTest, ATakenNameGetsTheNextNumber) {
    card.file("A/Kick.wav", "first").file("B/Kick.wav", "second").file("C/Kick.wav", "third");
    EXPECT_EQ(trash("A/Kick.wav", live).name, "Kick.wav");
    EXPECT_EQ(trash("B/Kick.wav", live).name, "Kick 2.wav");
    EXPECT_EQ(trash("C/Kick.wav", live).name, "Kick 3.wav");
    EXPECT_EQ(test::readFile(ownTrash() / "files/Kick 2.wav"), "second");
    EXPECT_TRUE(fs::exists(ownTrash() / "info/Kick 3.wav.trashinfo"));

    // The number goes before the last extension, so "a.b.wav" becomes "a.b 3.wav" on attempt 3.
    // The leading dot of ".hidden" starts no extension, and the 2 in "Bank 2" is part of the name,
    // not a counter to raise.
    const struct {
        const char* name;
        int attempt;
        const char* candidate;
    } cases[] = {{"Kick.wav", 1, "Kick.wav"}, {"Kick.wav", 2, "Kick 2.wav"}, {"Bank 2", 2, "Bank 2 2"},
                 {"a.b.wav", 3, "a.b 3.wav"}, {".hidden", 2, ".hidden 2"}};
    for (const auto& c : cases) EXPECT_EQ(FreedesktopTrash::candidateName(c.name, c.attempt), c.candidate);
}

TEST_F(FreedesktopTrashTest, OnlyRealTrashFoldersAreUsed) {
    test::TempDir elsewhere("elsewhere");
    card.file("Kick.wav").link(ownTrash().filename().string(), elsewhere.path());
    expectRefused("Kick.wav", live);
    // Not even an empty "files" or "info" folder may appear behind the link.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    // A shared ".Trash" counts only with the sticky bit; without it the
    // user's own ".Trash-$uid" is used.
    card.remove(ownTrash().filename().string()).folder(".Trash");
    trash("Kick.wav", live);
    EXPECT_TRUE(fs::exists(ownTrash() / "files/Kick.wav"));
    EXPECT_TRUE(fs::is_empty(card / ".Trash"));

    card.file("Snare.wav");
    fs::permissions(card / ".Trash", fs::perms::sticky_bit | fs::perms::all);
    trash("Snare.wav", live);
    // The shared folder holds one subfolder for each user id, such as ".Trash/1000". It is
    // preferred here although the user's own folder exists from the step before.
    EXPECT_TRUE(fs::exists(card / ".Trash" / std::to_string(::getuid()) / "files/Snare.wav"));
}

TEST_F(FreedesktopTrashTest, ARefusedStepLeavesTheItemAndNoInfoFile) {
    card.file("Old.wav").file("Kick.wav", "kick");
    trash("Old.wav", live);  // the Trash folders are there now
    const struct {
        std::size_t call;  // 1: the info file, 2: the move
        test::CardFault mode;
    } cases[] = {{1, test::CardFault::fail}, {1, test::CardFault::halfAct}, {2, test::CardFault::fail}};
    // Each case starts a new count of calls with its own manager. The refused item stays on the
    // card, so the next case can use it again. A half-done move is tested apart, because it counts
    // as a success.
    for (const auto& c : cases) {
        test::FaultyCardFileManager faulty(live);
        faulty.failAt(c.call, c.mode);
        expectRefused("Kick.wav", faulty);
        EXPECT_EQ(test::readFile(card / "Kick.wav"), "kick");
        // An info file left behind would describe an item that was never moved.
        EXPECT_FALSE(fs::exists(ownTrash() / "info/Kick.wav.trashinfo")) << c.call;
        EXPECT_FALSE(fs::exists(ownTrash() / "files/Kick.wav")) << c.call;
    }
    // A move that happened although it was reported as failed is done.
    test::FaultyCardFileManager faulty(live);
    faulty.failAt(2, test::CardFault::halfAct);
    EXPECT_EQ(trash("Kick.wav", faulty).name, "Kick.wav");
    EXPECT_TRUE(fs::exists(ownTrash() / "info/Kick.wav.trashinfo"));
}

TEST_F(FreedesktopTrashTest, AnItemOffTheGivenDriveIsRefused) {
    card.file("Kick.wav");
    // /proc is a file system of its own, so its device differs from the card's. A missing item
    // must end in the same exception type.
    EXPECT_THROW(FreedesktopTrash::trash("/proc/version", "version", "/proc/version", card.volume(), live), TrashError);
    EXPECT_THROW(FreedesktopTrash::trash(card / "gone.wav", "gone.wav", card / "gone.wav", card.volume(), live),
                 TrashError);
}

TEST(FreedesktopHomeTrashTest, ItemsOnTheHomeFileSystemGoToTheDataFolder) {
    test::TempDir data("data");
    test::TempDir folder("items");
    // With the data folder pointed at a temporary one, the test stays out of the user's real
    // Trash.
    const test::ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
    test::writeFile(folder / "Kick.wav", "kick");
    const TrashedItem trashed =
        FreedesktopTrash::trash(folder / "Kick.wav", "Kick.wav", folder / "Kick.wav", std::nullopt, LiveCardFileManager::shared());
    EXPECT_EQ(trashed.trashedAs, data / "Trash/files/Kick.wav");
    const std::string info = test::readFile(data / "Trash/info/Kick.wav.trashinfo");
    // Without a volume, the info file holds the item's full path instead of one relative to a
    // card's root.
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + PercentEncoding::encode((folder / "Kick.wav").string(), "/") + "\n")) << info;
}

}  // namespace
}  // namespace velk
