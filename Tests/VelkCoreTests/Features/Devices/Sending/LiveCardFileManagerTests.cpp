// The rules every writer to a card inherits from the live card file layer.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Devices/Setup/DriveFileCalls.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The live calls, except the flushes the test makes fail.
class FlushFailingCalls final : public DriveFileCalls {
public:
    // Both switches start off, so a new object passes its flushes on to the live calls. The tests
    // flip them after the manager has been built on this object, which works because the manager
    // asks the same object at each flush.
    bool failFsync = false;
    bool failSyncfs = false;
    // Fails as the system call does: -1 with the cause left in errno. Without setting errno the
    // manager could not report EIO, the code the flush test expects.
    int fsync(int fd) override {
        if (!failFsync) return DriveFileCalls::fsync(fd);
        errno = EIO;
        return -1;
    }
    int syncfs(int fd) override {
        if (!failSyncfs) return DriveFileCalls::syncfs(fd);
        errno = EIO;
        return -1;
    }
};

// Turns the outcome of a call into a number the tables can compare: the errno value from a
// CardFileError, or 0 when nothing was thrown. A call that wrongly succeeds therefore shows up as
// 0 against EEXIST. Any other exception type passes through and fails the test.
int cardErrorCode(const std::function<void()>& body) {
    try {
        body();
    } catch (const CardFileError& error) {
        return error.code();
    }
    return 0;
}

TEST(LiveCardFileManagerTest, CreatesOnlyWhereNothingIs) {
    test::CardBuilder card;
    test::TempDir elsewhere("elsewhere");
    // The target of link.wav is never created, so the link dangles. linked.wav points at a real
    // file, so a copy that followed it would succeed instead of answering ELOOP.
    card.file("from.wav", "bytes").file("taken.wav", "mine").link("link.wav", elsewhere / "target.wav")
        .link("linked.wav", card / "taken.wav").folder("Folder");
    LiveCardFileManager files;
    // Taken once the card is laid out and before the first call, so the comparison after the loop
    // covers all the refused calls together.
    const CardSnapshot before = CardSnapshot::of(card.volume());

    // Each body is a call that must be refused, with the errno value it must carry. The bodies
    // capture the manager and the card by reference, so they have to run while both are alive.
    const struct {
        const char* what;
        std::function<void()> body;
        int code;
    } cases[] = {
        {"copy onto a file", [&] { files.copyFile(card / "from.wav", card / "taken.wav"); }, EEXIST},
        {"copy onto a dangling link", [&] { files.copyFile(card / "from.wav", card / "link.wav"); }, EEXIST},
        {"copy from a link", [&] { files.copyFile(card / "linked.wav", card / "new.wav"); }, ELOOP},
        {"write onto a file", [&] { files.writeNewFile(card / "taken.wav", "x"); }, EEXIST},
        {"folder onto a folder", [&] { files.makeFolder(card / "Folder", 0777); }, EEXIST},
        {"folder onto a file", [&] { files.makeFolder(card / "taken.wav", 0777); }, EEXIST},
        {"move onto a file", [&] { files.moveItem(card / "from.wav", card / "taken.wav"); }, EEXIST},
        {"move onto a link", [&] { files.moveItem(card / "from.wav", card / "link.wav"); }, EEXIST},
    };
    for (const auto& c : cases) EXPECT_EQ(cardErrorCode(c.body), c.code) << c.what;
    EXPECT_EQ(CardSnapshot::of(card.volume()), before);
    // The card's snapshot cannot show a file made outside the card, so the dangling link's target
    // is checked separately. Creating through the link would have made it here.
    EXPECT_FALSE(fs::exists(elsewhere / "target.wav"));
    EXPECT_TRUE(CardFileError("open", card / "taken.wav", EEXIST).isExists());
    // The text is the last part of the path and the system's message for the code. The operation,
    // "open", and the folders above the file are left out.
    EXPECT_STREQ(CardFileError("open", card / "taken.wav", ENOSPC).what(), "taken.wav: No space left on device");
}

TEST(LiveCardFileManagerTest, CopiesMovesAndComparesWhatItWrote) {
    test::CardBuilder card;
    // The size is 3,145,745 bytes. The extra 17 make it odd, so a copy in power-of-two blocks must
    // also handle a short last one.
    const std::string big(3 * (1 << 20) + 17, 'k');  // more than one copy block
    // other.wav is as long as from.wav and differs only in its last byte, so the comparison must
    // read to the end to tell them apart. short.wav matches in its first byte but stops there, so
    // a matching start must not be enough.
    card.file("from.wav", big).file("other.wav", big.substr(1) + "x").file("short.wav", "k");
    LiveCardFileManager files;
    files.copyFile(card / "from.wav", card / "copy.wav");
    EXPECT_EQ(test::readFile(card / "copy.wav"), big);
    EXPECT_TRUE(files.contentsEqual(card / "from.wav", card / "copy.wav"));
    EXPECT_FALSE(files.contentsEqual(card / "from.wav", card / "other.wav"));
    EXPECT_FALSE(files.contentsEqual(card / "from.wav", card / "short.wav"));
    files.makeFolder(card / "Bank", 0777);
    files.moveItem(card / "copy.wav", card / "Bank/Kick.wav");
    EXPECT_EQ(test::readFile(card / "Bank/Kick.wav"), big);
    EXPECT_FALSE(fs::exists(card / "copy.wav"));
    files.writeNewFile(card / "Bank/name.txt", "Drums");
    EXPECT_EQ(test::readFile(card / "Bank/name.txt"), "Drums");
    EXPECT_NO_THROW(files.syncVolume(card.volume()));
}

TEST(LiveCardFileManagerTest, AReadBackSeesTheSourceAndTheCopyAsTheyAreNow) {
    // The read-back of a copy may use the bytes the copy read, but only
    // while the source is the file it read; the copy is always read anew.
    test::CardBuilder card;
    const std::string bytes(200'000, 'a');
    // Same length as the source and different only at byte 100,000, so a check of sizes alone
    // would miss the change.
    std::string other = bytes;
    other[100'000] = 'b';
    card.file("from.wav", bytes).file("other.wav", other);
    LiveCardFileManager files;
    const struct {
        const char* what;
        // Runs after the copy and before the comparison, the window in which bytes remembered from
        // the copy could go stale.
        std::function<void(const fs::path& copy)> between;
        bool equal;
    } cases[] = {
        {"nothing changed", [](const fs::path&) {}, true},
        {"the copy changed", [&](const fs::path& copy) { test::writeFile(copy, other); }, false},
        {"the source replaced", [&](const fs::path&) {
             fs::copy_file(card / "other.wav", card / "next.wav");
             // The rename puts a different file of equal length under the old path, so neither the
             // path nor the size gives the change away.
             fs::rename(card / "next.wav", card / "from.wav");
         }, false},
        {"the source grew", [&](const fs::path&) { test::writeFile(card / "from.wav", bytes + "x"); }, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Earlier cases replace or lengthen the source, so each round starts by restoring it.
        test::writeFile(card / "from.wav", bytes);
        // Each round needs a name of its own, as copyFile refuses one that exists: copy1.wav,
        // copy2.wav and so on.
        const fs::path copy = card / ("copy" + std::to_string(++n) + ".wav");
        files.copyFile(card / "from.wav", copy);
        c.between(copy);
        EXPECT_EQ(files.contentsEqual(card / "from.wav", copy), c.equal) << c.what;
        // Asked again, the comparison reads both files.
        EXPECT_EQ(files.contentsEqual(card / "from.wav", copy), c.equal) << c.what;
    }
}

TEST(LiveCardFileManagerTest, MakeFoldersAnswersExactlyWhatItMade) {
    test::CardBuilder card;
    card.folder("Set 1").file("Set 2/file", "x");
    LiveCardFileManager files;
    std::vector<fs::path> made;
    // "Set 1" was there before and is left out of the list. The two new folders are listed parent
    // first, an order that lets an undo walk the list backwards.
    files.makeFolders(card / "Set 1/Bank 1/Chan-1", made);
    EXPECT_EQ(made, (std::vector<fs::path>{card / "Set 1/Bank 1", card / "Set 1/Bank 1/Chan-1"}));
    made.clear();
    files.makeFolders(card / "Set 1/Bank 1", made);
    EXPECT_TRUE(made.empty());
    // "Set 2/file" is a file, so no folder can be made beneath it. The call fails with EEXIST and
    // must not list a folder it did not make.
    EXPECT_EQ(cardErrorCode([&] { files.makeFolders(card / "Set 2/file/Bank", made); }), EEXIST);
    EXPECT_TRUE(made.empty());
}

TEST(LiveCardFileManagerTest, RemovalNeverFollowsALink) {
    test::CardBuilder card;
    test::TempDir elsewhere("elsewhere");
    test::writeFile(elsewhere / "keep.wav", "keep");
    // One link leads to a folder and one to a file, both outside the card. A removal that went
    // through the first would delete keep.wav.
    card.file("Aside/a.wav").link("Aside/out", elsewhere.path()).link("Aside/file", elsewhere / "keep.wav");
    LiveCardFileManager files;
    files.removeItem(card / "Aside");
    // symlink_status looks at the name itself, so even a leftover dangling link would count as
    // still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(card / "Aside")));
    EXPECT_EQ(test::readFile(elsewhere / "keep.wav"), "keep");
}

TEST(LiveCardFileManagerTest, AFailedFlushIsAFailedWriteAndLeavesNothing) {
    test::CardBuilder card;
    card.file("from.wav", "bytes");
    FlushFailingCalls calls;
    LiveCardFileManager files(calls);
    calls.failFsync = true;
    EXPECT_EQ(cardErrorCode([&] { files.copyFile(card / "from.wav", card / "copy.wav"); }), EIO);
    EXPECT_EQ(cardErrorCode([&] { files.writeNewFile(card / "new.txt", "x"); }), EIO);
    // Comparing also flushes first, so it can fail with EIO, even for a file compared with itself.
    // A failed flush must not come out as a plain true or false.
    EXPECT_EQ(cardErrorCode([&] { (void)files.contentsEqual(card / "from.wav", card / "from.wav"); }), EIO);
    // After a failed write the name is free again. A leftover file would make the next attempt
    // fail with EEXIST.
    EXPECT_FALSE(fs::exists(card / "copy.wav"));
    EXPECT_FALSE(fs::exists(card / "new.txt"));
    // Only one flush fails at a time, so the EIO below can come only from syncfs.
    calls.failFsync = false;
    calls.failSyncfs = true;
    EXPECT_EQ(cardErrorCode([&] { files.syncVolume(card.volume()); }), EIO);
}

TEST(LiveCardFileManagerTest, KindAndContentsDoNotFollowLinks) {
    test::CardBuilder card;
    card.file("a.wav").folder("Bank").link("link", card / "Bank");
    LiveCardFileManager files;
    EXPECT_EQ(files.kind(card / "a.wav"), CardFileManager::Kind::file);
    EXPECT_EQ(files.kind(card / "Bank"), CardFileManager::Kind::folder);
    // The link leads to a folder, yet the answer is link, so a caller walking the card can avoid
    // stepping through it.
    EXPECT_EQ(files.kind(card / "link"), CardFileManager::Kind::link);
    EXPECT_EQ(files.kind(card / "gone"), CardFileManager::Kind::missing);
    // A missing folder gives no value while an empty one gives an empty list, so callers can tell
    // the two apart.
    EXPECT_EQ(files.contents(card / "gone"), std::nullopt);
    EXPECT_EQ(files.contents(card / "Bank"), std::vector<std::string>{});
}

}  // namespace
}  // namespace velk
