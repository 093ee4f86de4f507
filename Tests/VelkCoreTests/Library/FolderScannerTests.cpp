#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

std::vector<std::string> sortedPaths(const std::vector<ScannedFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.relPath);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// "<prefix><number><suffix>", built without operator+ on a literal, which
// GCC 12 misreads as an overlapping copy in release builds.
std::string numbered(std::string_view prefix, int number, std::string_view suffix = {}) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

// Takes the list by value, so the caller's own result keeps its order.
std::vector<ScannedFile> sortedFiles(std::vector<ScannedFile> files) {
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relPath < b.relPath; });
    return files;
}

// A file system that offers no bulk reads: the first getdents64 is refused.
ssize_t refusedGetdents(int, void*, std::size_t) {
    // errno has to be set along with the -1, since that is how a failed call tells the scanner its
    // reason.
    errno = EOPNOTSUPP;
    return -1;
}
// Bulk folder reads work, but statx does not exist (old kernels, sandboxes).
int missingStatx(int, const char*, int, unsigned int, struct ::statx*) {
    errno = ENOSYS;
    return -1;
}

struct Walked {
    FolderScanResult result;
    FolderScanner::Walker walker;
    std::vector<std::int64_t> progress;
};

Walked walk(const fs::path& root, const FolderScanner::BulkReadCalls& calls = FolderScanner::BulkReadCalls::system(),
            const FolderScanner::IsCanceled& isCanceled = {}) {
    // The walker starts as fast, so a slow value can only have been written by the scan. The
    // progress callback holds a reference to `out`, which is valid because scanResult finishes
    // before `out` is returned.
    Walked out{{}, FolderScanner::Walker::fast, {}};
    out.result = FolderScanner::scanResult(
        root, isCanceled, [&](std::int64_t count) { out.progress.push_back(count); }, calls, &out.walker);
    return out;
}

// A tree with every kind of name the scanner must keep or pass over.
class ScannerTree : public ::testing::Test {
protected:
    void SetUp() override {
        // The first four names are the sounds to be found. They show that letter case in
        // extensions is ignored and that a dot in a folder name, as in Drum.Kit, does not make it
        // a package. The others each miss by one rule: hidden, no dot, an unsupported or longer
        // extension, or a place inside a package.
        for (const char* name : {"Kick.WAV", "Drums/loop.aiff", "Drum.Kit/x.Flac", "Drums/Deep/Er/a.wav",
                                 // passed over
                                 ".wav", "wav", "a.wa", "a.mp4", "a.wavx", "track.mp3.part", ".hidden.wav",
                                 ".Hidden/in.wav", "Thing.vst3/in.wav", "Song.BAND/in.wav", "Mix.logicx/Audio/b.wav",
                                 "Drums/notes.txt"}) {
            // Each file is as long as its own name, 8 bytes for Kick.WAV and 19 for
            // Drums/Deep/Er/a.wav, so sizes swapped between those two would be noticed.
            writeFile(dir / name, std::string(std::strlen(name), 'x'));
        }
        // A name that is not UTF-8, a link to a sound and a link to a folder.
        writeFile(dir.path() / std::string("bad\xff\xfe.wav"), "x");
        fs::create_symlink(dir / "Kick.WAV", dir / "link.wav");
        writeFile(outside / "elsewhere.wav", "x");
        // If the link were followed, Linked/elsewhere.wav would appear in the list.
        fs::create_directory_symlink(outside.path(), dir / "Linked");
    }

    TempDir dir{"scan"};
    TempDir outside{"outside"};
    // In byte order, as sortedPaths gives it: "Drum.Kit" precedes "Drums" because "." is smaller
    // than "s".
    const std::vector<std::string> expected{"Drum.Kit/x.Flac", "Drums/Deep/Er/a.wav", "Drums/loop.aiff", "Kick.WAV"};
};

TEST_F(ScannerTree, BothWalkersFindTheSameSoundsWithTheirFacts) {
    struct Road {
        const char* label;
        FolderScanner::BulkReadCalls calls;
        FolderScanner::Walker walker;
    };
    // Each fallback row replaces one call and keeps the other real, so the loss of either one
    // alone must lead to the slow walker.
    const Road roads[] = {
        {"fast", FolderScanner::BulkReadCalls::system(), FolderScanner::Walker::fast},
        {"no bulk folder reads", {&refusedGetdents, FolderScanner::BulkReadCalls::system().statx}, FolderScanner::Walker::slow},
        {"no statx", {FolderScanner::BulkReadCalls::system().getdents64, &missingStatx}, FolderScanner::Walker::slow},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.label);
        const Walked walked = walk(dir.path(), road.calls);
        EXPECT_EQ(walked.walker, road.walker);
        ASSERT_NE(walked.result.files(), nullptr);
        const auto files = sortedFiles(*walked.result.files());
        EXPECT_EQ(sortedPaths(files), expected);
        // A single report of 4, below the interval of 2,000. On the fallback rows it also shows
        // that nothing counted by the abandoned fast walk is carried over.
        EXPECT_EQ(walked.progress, std::vector<std::int64_t>{4});
        for (const ScannedFile& file : files) {
            struct stat info;
            // The expected facts come from a separate lstat, so both walkers are held to the same
            // source, down to the nanoseconds of the modification time.
            ASSERT_EQ(::lstat((dir.path() / file.relPath).c_str(), &info), 0);
            EXPECT_EQ(file.size, info.st_size) << file.relPath;
            EXPECT_DOUBLE_EQ(file.mtime, static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec * 1e-9);
            EXPECT_EQ(file.fileID, static_cast<std::int64_t>(info.st_ino)) << file.relPath;
        }
    }
}

TEST_F(ScannerTree, RootSpellingsGiveTheSameListRelativeToTheTarget) {
    // The link lies outside the scanned tree, so it adds nothing to the list.
    const fs::path link = outside / "root-link";
    fs::create_directory_symlink(dir.path(), link);
    for (const std::string& root : {dir.path().string(), dir.path().string() + "/", link.string(), link.string() + "/"}) {
        SCOPED_TRACE(root);
        const auto files = FolderScanner::scan(root, {});
        EXPECT_EQ(sortedPaths(files), expected);
    }
}

TEST(FolderScanner, UnreadableRootsNameTheirReason) {
    TempDir dir("unreadable");
    writeFile(dir / "file.wav", "x");
    struct Case {
        std::string root;
        std::string path;
        std::string_view reason;
    };
    // The missing root is given with a trailing slash and reported without it.
    const Case cases[] = {
        {(dir / "missing").string() + "/", (dir / "missing").string(), FolderScanner::reasonNotThere},
        {(dir / "file.wav").string(), (dir / "file.wav").string(), FolderScanner::reasonNotAFolder},
    };
    for (const Case& c : cases) {
        const auto result = FolderScanner::scanResult(c.root, {}, {});
        ASSERT_NE(result.unreadable(), nullptr) << c.root;
        EXPECT_EQ(result.unreadable()->path, c.path);
        EXPECT_EQ(result.unreadable()->reason, c.reason);
        EXPECT_EQ(result.files(), nullptr);
        // scan() turns a failure into an empty list; a caller that must tell an unreadable folder
        // from an empty one needs scanResult.
        EXPECT_TRUE(FolderScanner::scan(c.root, {}).empty());
    }
    // The slow walker names the caller's path when the folder cannot be opened.
    const auto slow = FolderScanner::scanWithFileManager("given/", (dir / "missing").string(), {}, {});
    ASSERT_NE(slow.unreadable(), nullptr);
    EXPECT_EQ(*slow.unreadable(), (FolderScanResult::Unreadable{"given/", "the folder could not be opened"}));
}

TEST(FolderScanner, AFolderThatCannotBeOpenedIsUnreadable) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser opens every folder";
    TempDir dir("locked");
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::none);
    const auto result = FolderScanner::scanResult(dir / "locked", {}, {});
    // Permissions go back before any assertion can leave the test, so that TempDir can remove the
    // folder.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    ASSERT_NE(result.unreadable(), nullptr);
    EXPECT_EQ(result.unreadable()->reason, FolderScanner::reasonCannotOpen);
}

TEST(FolderScanner, ReportsProgressEvery2000FilesAndAtTheEnd) {
    TempDir dir("many");
    // The folders must exist first, because open with O_CREAT makes the file but not its parents.
    for (int folder = 0; folder < 3; ++folder) fs::create_directory(dir / numbered("F", folder));
    for (int i = 0; i < 4500; ++i) {
        // Each of the three folders gets 1,500 files, fewer than the interval. Reports at 2,000
        // and 4,000 therefore need a count that runs across folders.
        const fs::path path = dir / numbered("F", i % 3) / numbered("s", i, ".wav");
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const Walked walked = walk(dir.path());
    ASSERT_NE(walked.result.files(), nullptr);
    EXPECT_EQ(walked.result.files()->size(), 4500u);
    EXPECT_EQ(walked.progress, (std::vector<std::int64_t>{2000, 4000, 4500}));

    // An empty folder reports nothing.
    TempDir empty("empty");
    EXPECT_TRUE(walk(empty.path()).progress.empty());
}

// Counts the sounds the fast walker has looked at: it asks statx once for
// each sound it lists, just before listing it.
std::atomic<int> soundsSeen{0};
int countingStatx(int dirfd, const char* name, int flags, unsigned int mask, struct ::statx* out) {
    // The count goes up before the real call, so a cancel check made after the third sound sees 3.
    ++soundsSeen;
    return ::statx(dirfd, name, flags, mask, out);
}

TEST(FolderScanner, ACanceledScanKeepsWhatItFound) {
    TempDir dir("cancel");
    for (int i = 0; i < 10; ++i) writeFile(dir / numbered("s", i, ".wav"), "x");
    // The counter is global and would keep its value if the test ran again in the same process.
    soundsSeen = 0;
    // The third statx makes the condition true, but that sound is still listed; the scan stops
    // before the fourth of the ten files.
    const Walked walked = walk(dir.path(), {FolderScanner::BulkReadCalls::system().getdents64, &countingStatx},
                               [] { return soundsSeen.load() >= 3; });
    // A canceled scan is not an unreadable one: it gives the partial list and closes with a
    // progress report.
    ASSERT_NE(walked.result.files(), nullptr);
    EXPECT_EQ(walked.result.files()->size(), 3u);
    EXPECT_EQ(walked.progress, std::vector<std::int64_t>{3});
}

// statx as seen on a file system mounted inside the root, or one that
// reports inode numbers beyond the signed range.
int otherDeviceStatx(int dirfd, const char* name, int flags, unsigned int mask, struct ::statx* out) {
    // The real call runs first and only successful results are altered, so size and time stay
    // true. One more on the minor number makes the device differ from the root's, and 2^63 + 5
    // does not fit a signed 64-bit number.
    const int status = ::statx(dirfd, name, flags, mask, out);
    if (status == 0 && std::strcmp(name, "mounted.wav") == 0) out->stx_dev_minor += 1;
    if (status == 0 && std::strcmp(name, "huge.wav") == 0) out->stx_ino = (std::uint64_t{1} << 63) + 5;
    return status;
}

TEST(FolderScanner, FilesOffTheRootsDeviceOrBeyondTheSignedRangeHaveNoNumber) {
    TempDir dir("devices");
    for (const char* name : {"plain.wav", "mounted.wav", "huge.wav"}) writeFile(dir / name, "x");
    const Walked walked = walk(dir.path(), {FolderScanner::BulkReadCalls::system().getdents64, &otherDeviceStatx});
    ASSERT_NE(walked.result.files(), nullptr);
    for (const ScannedFile& file : *walked.result.files()) {
        // The two altered files are still listed; they only lack a number.
        EXPECT_EQ(file.fileID.has_value(), file.relPath == "plain.wav") << file.relPath;
    }

    struct Case {
        std::uint64_t inode, device, rootDevice;
        std::optional<std::int64_t> number;
    };
    const std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // An inode number is kept up to the largest signed value and dropped from one above it. The
    // same inode 7 counts on the root's device 1 but not on device 2, where it may name a
    // different file.
    const Case cases[] = {{7, 1, 1, 7}, {7, 2, 1, std::nullopt}, {max, 1, 1, std::int64_t(max)}, {max + 1, 1, 1, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(FolderScanner::fileNumber(c.inode, c.device, c.rootDevice), c.number);
}

TEST(FolderScanner, WalksFoldersButNotHiddenOnesOrPackages) {
    for (const char* name : {"Drums", "Drum.Kit", "My.Folder.2024", "a.wav"}) {
        EXPECT_TRUE(FolderScanner::isWalkedFolderName(name)) << name;
    }
    // Package extensions match in any letter case. An empty name, a leading dot and bytes that are
    // not UTF-8 are refused as well.
    for (const char* name : {"", ".git", "Synth.app", "X.bundle", "Y.framework", "Z.plugin", "A.component", "B.vst",
                             "C.VST3", "D.clap", "Song.logicx", "Jam.band", "bad\xff"}) {
        EXPECT_FALSE(FolderScanner::isWalkedFolderName(name)) << name;
    }
}

}  // namespace
}  // namespace velk
