#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

using namespace velk;
namespace fs = std::filesystem;

namespace {

// Real calls, except the one named in `failOn`, which fails with `code`.
struct FailingCalls : FileSystemCalls {
    // One of the names recorded in `seen`, or "rename#2". Empty lets each call through.
    std::string failOn;
    int code = EIO;
    bool refuseExchange = false;  // as vfat and exFAT do
    // A call is recorded before it can fail, so the failing one is listed as well.
    std::vector<std::string> seen;

    void syncFile(const fs::path& file) override {
        seen.push_back("syncFile");
        if (failOn == "syncFile") throw PosixError("fsync", code);
        FileSystemCalls::syncFile(file);
    }
    void syncDirectory(const fs::path& folder) override {
        seen.push_back("syncDirectory");
        if (failOn == "syncDirectory") throw PosixError("fsync", code);
        FileSystemCalls::syncDirectory(folder);
    }
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        std::string name = flags == exchange ? "exchange" : flags == noReplace ? "noReplace" : "rename";
        seen.push_back(name);
        // The code that a rename with an unsupported flag returns, which is what sends the caller
        // to its fallback. Other codes count as real failures.
        if (refuseExchange && flags == exchange) return EINVAL;
        if (failOn == name) return code;
        // "rename#2": only the second plain rename fails (the move back in).
        if (failOn == "rename#2" && name == "rename" &&
            std::count(seen.begin(), seen.end(), std::string("rename")) == 2) {
            return code;
        }
        return FileSystemCalls::renameAt(from, to, flags);
    }
};

// Returns 0 when the file cannot be read, which matches no mode expected here. The mask drops the
// file type and keeps the permission bits.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Finds both kinds of helper names: temporary files beginning with .velk- and old items set aside
// with the ending .old. The fixtures' own old.txt and .staging match neither.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".velk-") || name.ends_with(".old")) names.push_back(name);
    }
    return names;
}

void writeWith(const fs::path& temporary, const std::string& bytes) { test::writeFile(temporary, bytes); }

}  // namespace

TEST(AtomicFileReplace, FailureAtAnyStepLeavesTheOriginalAndNoTemporaryFile) {
    struct Case {
        const char* name;
        std::string failOn;        // a call of FailingCalls
        bool prepareThrows = false;
        bool beforeThrows = false;
    };
    const std::vector<Case> cases = {
        {"prepare", "", true, false},
        {"flush", "syncFile", false, false},
        {"beforeReplace", "", false, true},
        {"swap", "rename", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path target = dir / "take.wav";
        // The length is given because the content has a zero byte inside: 4 + 1 + 3 = 8 bytes.
        // Without it the string would end after "RIFF" and the comparison would miss the rest.
        test::writeFile(target, std::string("RIFF\0old", 8));
        FailingCalls calls;
        calls.failOn = c.failOn;
        bool beforeRan = false;
        EXPECT_ANY_THROW(AtomicFileReplace::replace(
            target,
            [&](const fs::path& temporary) {
                writeWith(temporary, "new content, partly written");
                if (c.prepareThrows) throw std::runtime_error("check failed");
            },
            [&]() -> std::optional<fs::path> {
                beforeRan = true;
                if (c.beforeThrows) throw std::runtime_error("backup failed");
                return std::nullopt;
            },
            calls));
        EXPECT_EQ(test::readFile(target), std::string("RIFF\0old", 8));
        EXPECT_TRUE(leftovers(dir.path()).empty());
        // The callback runs after the flush and before the rename. It must therefore have run when
        // the rename fails or when it throws itself, but not when preparing or flushing failed.
        EXPECT_EQ(beforeRan, c.failOn == "rename" || c.beforeThrows);
    }
}

TEST(AtomicFileReplace, ReplacesKeepingTheModeAndReturnsTheBeforeReplaceResult) {
    test::TempDir dir;
    const fs::path target = dir / "loop.wav";
    test::writeFile(target, "old");
    // An unusual mode set by hand, so that a file created with default permissions cannot pass the
    // check by chance.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    FailingCalls calls;
    // By this point the new content is already in place, so reporting an error would wrongly
    // suggest that the old file is still there.
    calls.failOn = "syncDirectory";  // after the swap: ignored
    fs::path seenTemporary;
    auto result = AtomicFileReplace::replace(
        target,
        [&](const fs::path& temporary) {
            seenTemporary = temporary;
            writeWith(temporary, "new");
        },
        [&]() -> std::optional<fs::path> { return dir / "loop.wav.backup"; }, calls);
    EXPECT_EQ(result, dir / "loop.wav.backup");
    EXPECT_EQ(test::readFile(target), "new");
    EXPECT_EQ(modeOf(target), 0640u);
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems. The path is made canonical since the target is resolved through symlinks first.
    EXPECT_EQ(seenTemporary.parent_path(), fs::canonical(dir.path()));
    const std::string name = seenTemporary.filename().string();
    // The prefix has 6 characters, the UUID 36 and the ending 4, so 46 in all.
    EXPECT_TRUE(name.starts_with(".velk-") && name.ends_with(".tmp") && name.size() == 6 + 36 + 4) << name;
    // Starts at 6 to skip the "e" in the prefix. The ending .tmp has none of these letters, so
    // only the UUID can fail the check.
    EXPECT_EQ(name.find_first_of("abcdef", 6), std::string::npos);  // upper-case UUID
    // The content must be flushed before the rename; otherwise a crash could leave the target's
    // name on an incomplete file. The folder comes last, to make the rename itself durable.
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"syncFile", "rename", "syncDirectory"}));
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(AtomicFileReplace, MissingTargetIsCreated) {
    test::TempDir dir;
    const fs::path target = dir / "new.wav";
    AtomicFileReplace::replace(target, [](const fs::path& temporary) {
        writeWith(temporary, "fresh");
        ::chmod(temporary.c_str(), 0600);
    });
    EXPECT_EQ(test::readFile(target), "fresh");
    // There is no old file to take a mode from, so the one set while preparing stays.
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST(AtomicFileReplace, SymlinkedTargetChangesTheRealFileAndKeepsTheLink) {
    test::TempDir dir;
    const fs::path real = dir / "real" / "kick.wav";
    test::writeFile(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
    fs::create_directories(dir / "links");
    // A relative link is resolved from the folder that holds it, here links, and not from the
    // working directory.
    fs::create_symlink("../real/kick.wav", dir / "links" / "kick.wav");
    fs::create_symlink(dir / "links" / "kick.wav", dir / "chain.wav");  // a link to a link

    fs::path seenTemporary;
    AtomicFileReplace::replace(dir / "chain.wav", [&](const fs::path& temporary) {
        seenTemporary = temporary;
        writeWith(temporary, "new");
    });
    // Renaming onto the link's own path would have put a plain file in its place and left the real
    // one unchanged.
    EXPECT_TRUE(fs::is_symlink(dir / "chain.wav"));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "kick.wav"));
    EXPECT_EQ(test::readFile(real), "new");
    EXPECT_EQ(modeOf(real), 0604u);
    EXPECT_EQ(seenTemporary.parent_path(), fs::canonical(dir / "real"));
    EXPECT_EQ(AtomicFileReplace::resolvedTarget(dir / "chain.wav"), fs::canonical(real));
}

TEST(AtomicFileReplace, FlushAcceptsFilesThatCannotBeFlushed) {
    // fsync of a character device fails with EINVAL.
    EXPECT_NO_THROW(AtomicFileReplace::synchronizeFile("/dev/null"));
    test::TempDir dir;
    EXPECT_NO_THROW(AtomicFileReplace::synchronizeDirectory(dir.path()));
    try {
        // Only the error for files that cannot be flushed is forgiven; a missing file is still
        // reported.
        AtomicFileReplace::synchronizeFile(dir / "absent");
        FAIL() << "no error";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

// With exchange the two folders trade places in one step, after which .staging holds the old
// content and has to be deleted. Without it the old folder is renamed aside and the new one
// renamed in. Both ways must end the same.
TEST(AtomicFileReplace, ReplaceItemSwapsFoldersWithOrWithoutExchange) {
    for (bool exchangeRefused : {false, true}) {
        SCOPED_TRACE(exchangeRefused ? "fallback" : "exchange");
        test::TempDir dir;
        test::writeFile(dir / "Backup" / "old.txt", "old");
        test::writeFile(dir / ".staging" / "new.txt", "new");
        FailingCalls calls;
        calls.refuseExchange = exchangeRefused;
        AtomicFileReplace::replaceItem(dir / "Backup", dir / ".staging", calls);
        EXPECT_EQ(test::readFile(dir / "Backup" / "new.txt"), "new");
        EXPECT_FALSE(fs::exists(dir / "Backup" / "old.txt"));
        EXPECT_FALSE(fs::exists(dir / ".staging"));
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

TEST(AtomicFileReplace, ReplaceItemFailuresKeepTheOldItem) {
    struct Case {
        const char* name;
        const char* failOn;
        bool refuseExchange;
    };
    for (Case c : {Case{"exchange fails", "exchange", false}, Case{"aside fails", "rename", true},
                   Case{"move in fails, old put back", "rename#2", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFile(dir / "Backup" / "old.txt", "old");
        test::writeFile(dir / ".staging" / "new.txt", "new");
        FailingCalls calls;
        calls.failOn = c.failOn;
        calls.refuseExchange = c.refuseExchange;
        EXPECT_THROW(AtomicFileReplace::replaceItem(dir / "Backup", dir / ".staging", calls), PosixError);
        EXPECT_EQ(test::readFile(dir / "Backup" / "old.txt"), "old");
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

TEST(AtomicFileReplace, MoveNoReplaceNeverOverwrites) {
    for (bool flagRefused : {false, true}) {
        SCOPED_TRACE(flagRefused ? "fallback" : "renameat2");
        test::TempDir dir;
        test::writeFile(dir / ".staging" / "a", "a");
        test::writeFile(dir / "taken" / "b", "b");
        FailingCalls calls;
        if (flagRefused) {
            calls.failOn = "noReplace";
            // EINVAL instead of the default EIO, so the refusal reads as an unsupported flag and
            // the fallback is used.
            calls.code = EINVAL;
        }
        EXPECT_THROW(AtomicFileReplace::moveNoReplace(dir / ".staging", dir / "taken", calls), PosixError);
        EXPECT_EQ(test::readFile(dir / "taken" / "b"), "b");
        // Uses the same source again, which also shows that the refused move left it in place.
        AtomicFileReplace::moveNoReplace(dir / ".staging", dir / "free", calls);
        EXPECT_EQ(test::readFile(dir / "free" / "a"), "a");
    }
}

// A file system without the exclusive rename, where another program puts a
// file at the destination the moment before any plain rename.
struct RacedCalls : FileSystemCalls {
    fs::path intruder;
    // Makes the other program act once, and tells the test whether a plain rename onto the
    // destination was tried at all.
    bool arrived = false;
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        if (flags == noReplace) return EINVAL;
        if (to == intruder && !arrived) {
            std::error_code ec;
            // The error is ignored because there may be nothing to remove. A folder that is not
            // empty stays.
            fs::remove(to, ec);  // an empty folder or file this move made for itself
            test::writeFile(to, "theirs");
            arrived = true;
        }
        return FileSystemCalls::renameAt(from, to, flags);
    }
};

// Accepts either way the fallback may work. If it renames onto the destination, the other file
// arrives first and the move must fail with the source intact; if it never does, the move must
// succeed.
TEST(AtomicFileReplace, TheFallbackMoveLeavesNoMomentToReplaceAnotherFile) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        test::TempDir dir;
        // In the folder case the file is written inside .staging, so that the thing moved is a
        // folder with content.
        const fs::path source = folder ? dir / ".staging" / "a" : dir / ".staging";
        test::writeFile(source, "ours");
        RacedCalls calls;
        calls.intruder = dir / "target";
        bool moved = true;
        try {
            AtomicFileReplace::moveNoReplace(dir / ".staging", dir / "target", calls);
        } catch (const PosixError&) {
            moved = false;
        }
        if (calls.arrived) {
            EXPECT_EQ(test::readFile(dir / "target"), "theirs") << "the other program's file was replaced";
            EXPECT_FALSE(moved);
            EXPECT_EQ(test::readFile(source), "ours");
        } else {
            ASSERT_TRUE(moved);
            EXPECT_EQ(test::readFile(folder ? dir / "target" / "a" : dir / "target"), "ours");
            EXPECT_FALSE(fs::exists(dir / ".staging"));
        }
    }
}

// resolve() splits a path into an open descriptor for its folder and the last name. It gives -1
// where there is no folder part, the folder cannot be opened, or the cache is full.
TEST(DirectoryFDCache, ResolvesAndBoundsItsDescriptors) {
    DirectoryFDCache cache;
    auto [rootFD, rootName] = cache.resolve("/kick.wav");
    EXPECT_GE(rootFD, 0);
    EXPECT_EQ(rootName, "kick.wav");
    auto [bareFD, bareName] = cache.resolve("kick.wav");
    EXPECT_EQ(bareFD, -1);
    EXPECT_EQ(bareName, "kick.wav");

    test::TempDir dir;
    const fs::path missing = dir / "later";
    // A failure is not remembered, so the same path works once the folder exists.
    EXPECT_EQ(cache.resolve((missing / "a.wav").string()).first, -1);
    fs::create_directories(missing);
    EXPECT_GE(cache.resolve((missing / "a.wav").string()).first, 0);  // tried again

    // Counts by the cache's size, since the root and the folder above already take up places. The
    // assertion also ends the loop if a folder cannot be opened, as the count would then never
    // grow.
    for (int i = 0; cache.count() < DirectoryFDCache::capacity; ++i) {
        fs::create_directories(dir / std::to_string(i));
        ASSERT_GE(cache.resolve((dir / std::to_string(i) / "x").string()).first, 0);
    }
    fs::create_directories(dir / "one more");
    // A full cache turns new folders away instead of closing old descriptors, so those already
    // handed out stay valid until closeAll().
    EXPECT_EQ(cache.resolve((dir / "one more" / "x").string()).first, -1);
    EXPECT_EQ(cache.resolve("/kick.wav").first, rootFD);  // still cached
    cache.closeAll();
    EXPECT_EQ(cache.count(), 0u);
}
