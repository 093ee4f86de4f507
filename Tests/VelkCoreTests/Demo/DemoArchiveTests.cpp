/*
 * Checks how a folder of demo sounds becomes a zip archive and how the names in such an archive
 * are read back. Writing compares the folder with a fixed list of paths, refuses it if a file is
 * lacking or extra, and otherwise puts the archive in place and returns its size and SHA-256. The
 * tests compare the written bytes with those of the in-memory encoder, on one core and on several,
 * and then damage archives byte by byte to see the reader refuse them. The same input must give
 * the same bytes, since the digest stands for the archive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <string>
#include <vector>

#include "DemoFixtures.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Updates/ReleaseArchive.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// The loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xAC becomes digits
// 10 and 12, "ac". A signed char could be negative here.
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

TEST(DemoArchiveTest, ExpectedPathsAreSortedWithTheReadMeAmongTheFolders) {
    const auto& paths = DemoArchive::expectedPaths();
    ASSERT_EQ(paths.size(), 101u);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    // In a sorted list equal paths would be neighbours, so this finds any duplicate.
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    const auto readMe = std::find(paths.begin(), paths.end(), "README.txt");
    // Fatal, because the next lines step to both sides of the iterator. Sorting is by bytes over
    // the whole path, which puts the read-me between Pads/ and Synths/ and not before or after all
    // folders.
    ASSERT_NE(readMe, paths.end());
    EXPECT_TRUE(std::prev(readMe)->starts_with("Pads/"));
    EXPECT_TRUE(std::next(readMe)->starts_with("Synths/"));
    EXPECT_EQ(DemoArchive::topLevelNames(), (std::vector<std::string>{"Bass", "Drums", "Keys", "Loops", "Pads",
                                                                      "README.txt", "Synths", "Textures"}));
}

TEST(DemoArchiveTest, FilesListsRegularFilesOnly) {
    TempDir dir("demo-files");
    test::writeDemoFolder(dir / "full");
    // None of these may appear in the list: a hidden file, a regular file inside a hidden folder,
    // an empty folder and a symbolic link, even one that points to a listed file and has a sound's
    // name.
    writeFile(dir / "full" / ".DS_Store", "x");
    writeFile(dir / "full" / ".hidden" / "inside.wav", "x");
    fs::create_directories(dir / "full" / "Drums" / "Empty");
    fs::create_symlink(dir / "full" / "README.txt", dir / "full" / "Keys" / "Link.wav");
    EXPECT_EQ(DemoArchive::files(dir / "full"), DemoArchive::expectedPaths());
    fs::create_directories(dir / "empty");
    EXPECT_TRUE(DemoArchive::files(dir / "empty").empty());
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(DemoArchive::files(dir / "missing").empty());
}

TEST(DemoArchiveTest, WriteRefusesIncompleteOrPollutedFolders) {
    TempDir dir("demo-write");
    test::writeDemoFolder(dir / "lacking");
    // Removed with Keys first, then Drums; the error lists them in sorted order and names all that
    // is lacking, not just the first.
    fs::remove(dir / "lacking" / "Keys" / "Bell Keys C.wav");
    fs::remove(dir / "lacking" / "Drums" / "Clave 01.wav");
    try {
        DemoArchive::write(dir / "lacking", dir / "out.zip");
        FAIL() << "a lacking folder was written";
    } catch (const DemoArchive::BuildError& error) {
        EXPECT_EQ(error, DemoArchive::BuildError::missing({"Drums/Clave 01.wav", "Keys/Bell Keys C.wav"}));
        EXPECT_STREQ(error.what(), "The demo folder lacks Drums/Clave 01.wav, Keys/Bell Keys C.wav.");
    }
    test::writeDemoFolder(dir / "extra");
    // This folder is complete, so the extra file alone is the reason for the refusal.
    writeFile(dir / "extra" / "Drums" / "Cowbell.wav", "x");
    try {
        DemoArchive::write(dir / "extra", dir / "out.zip");
        FAIL() << "a polluted folder was written";
    } catch (const DemoArchive::BuildError& error) {
        EXPECT_EQ(error, DemoArchive::BuildError::unexpected({"Drums/Cowbell.wav"}));
        EXPECT_STREQ(error.what(), "The demo folder has files that are not demo sounds: Drums/Cowbell.wav.");
    }
    // Both refusals aimed at this path, so the folder is checked before anything is left there.
    EXPECT_FALSE(fs::exists(dir / "out.zip"));
}

TEST(DemoArchiveTest, WrittenArchivesAreRepeatableAndPassTheReleaseCheck) {
    TempDir dir("demo-write");
    test::writeDemoFolder(dir / "sounds");
    // A hidden file is passed over and does not count as unexpected, unlike the extra sound in the
    // test above.
    writeFile(dir / "sounds" / ".DS_Store", "finder");
    const auto first = DemoArchive::write(dir / "sounds", dir / "one.zip");
    const auto second = DemoArchive::write(dir / "sounds", dir / "two.zip");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.sha256.size(), 64u);
    const std::string bytes = test::readFile(dir / "one.zip");
    EXPECT_EQ(bytes, test::readFile(dir / "two.zip"));
    EXPECT_EQ(first.size, static_cast<std::int64_t>(bytes.size()));
    // Hashes the file as read back from disk, so the returned digest is tied to the bytes that
    // were really written.
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    EXPECT_EQ(first.sha256, digest.finishHex());
    EXPECT_NO_THROW(ReleaseArchive::validate(dir / "one.zip", DemoArchive::topLevelNames()));
    EXPECT_EQ(DemoArchive::names(dir / "one.zip"), DemoArchive::expectedPaths());
}

// Holds the calling thread to the first of its cores while it lives.
class OneCore {
public:
    // Takes a core from the thread's present mask and not simply core 0, which the process may not
    // be allowed to use. Threads started while this object lives inherit the narrowed mask.
    OneCore() {
        CPU_ZERO(&before_);
        EXPECT_EQ(::sched_getaffinity(0, sizeof before_, &before_), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &before_)) {
                CPU_SET(core, &one);
                break;
            }
        EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    // Puts the saved mask back, so later tests in the same thread run on all their cores again.
    ~OneCore() { ::sched_setaffinity(0, sizeof before_, &before_); }
    // A copy would restore the mask a second time, perhaps while another object still holds the
    // thread to one core.
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t before_;
};

// Long files have their CRC taken in pieces, and files pass through a few
// reused buffers (an empty one, a long one after short ones); the archive is
// still the one laid out with a single pass over each file, and its digest
// that of its bytes.
TEST(DemoArchiveTest, LongAndEmptyFilesGiveTheArchiveOfOnePassCrcs) {
    TempDir dir("demo-long");
    test::writeDemoFolder(dir / "sounds");
    const auto& paths = DemoArchive::expectedPaths();
    // One byte below 64 KiB, exactly 64 KiB, two longer lengths that are no multiple of it, then
    // an empty file and one of a single byte. The empty one follows the longest, so stale bytes in
    // a reused buffer would show.
    const std::vector<std::size_t> lengths = {64 * 1024 - 1, 64 * 1024, 100 * 1024 + 7, 3 * 1024 * 1024 + 5, 0, 1};
    for (std::size_t n = 0; n < lengths.size(); ++n) {
        std::string bytes(lengths[n], '\0');
        // Seeds differ by file, so no two files repeat the same bytes, and the content is the same
        // on each run. The top byte is used since the low bits of such a generator repeat after
        // short periods.
        std::uint32_t state = 0x9E3779B9u + std::uint32_t(n);
        for (char& c : bytes) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        // Spreads the six files over the list, at positions 0, 7, 14, 21, 28 and 35.
        writeFile(dir / "sounds" / paths[n * 7], bytes);
    }
    std::vector<std::string> contents;
    for (const auto& path : paths) contents.push_back(test::readFile(dir / "sounds" / path));
    // The entries hold views into contents, so that vector must be complete before this loop:
    // growing it afterwards could move short strings and leave the views dangling.
    std::vector<std::pair<std::string, std::string_view>> entries;
    for (std::size_t i = 0; i < paths.size(); ++i) entries.emplace_back(paths[i], contents[i]);

    const std::string expected = DemoArchive::encode(entries);
    Sha256 digest;
    digest.update(expected.data(), expected.size());
    const DemoArchive::Result wanted{static_cast<std::int64_t>(expected.size()), digest.finishHex()};
    // With a core to spare the archive is hashed and written on threads of
    // its own; held to one core, as the calling thread finds them.
    for (const bool oneCore : {false, true}) {
        // Set in the second round only. It is destroyed at the end of the round, which restores
        // the thread's cores.
        std::optional<OneCore> held;
        if (oneCore) held.emplace();
        const auto result = DemoArchive::write(dir / "sounds", dir / "long.zip");
        // A plain comparison, so that a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(test::readFile(dir / "long.zip") == expected) << "one core: " << oneCore;
        EXPECT_EQ(result, wanted) << "one core: " << oneCore;
        // The output folder does not exist. The error has to reach the caller in both modes,
        // including the one where other threads do the writing.
        EXPECT_THROW(DemoArchive::write(dir / "sounds", dir / "missing" / "long.zip"), DemoArchive::BuildError);
    }
}

// Lists one level, hidden files included, so a temporary file left behind would be seen. Directory
// order is unspecified, hence the sort.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The archive takes the place of an older one in one step, and nothing is
// left beside it, whether the write succeeds or is refused.
TEST(DemoArchiveTest, WriteReplacesAnOlderArchiveAndLeavesNothingBeside) {
    TempDir dir("demo-replace");
    test::writeDemoFolder(dir / "sounds");
    fs::create_directories(dir / "out");
    writeFile(dir / "out" / "demo.zip", "an older archive");
    const auto replaced = DemoArchive::write(dir / "sounds", dir / "out" / "demo.zip");
    EXPECT_EQ(test::readFile(dir / "out" / "demo.zip"), test::demoArchiveBytes());
    EXPECT_EQ(replaced, DemoArchive::write(dir / "sounds", dir / "fresh.zip"));
    EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{"demo.zip"});

    struct Case {
        const char* name;
        fs::path archive;
    };
    fs::create_directories(dir / "out" / "taken.zip");
    // A file inside makes the folder at the archive's name non-empty, and its survival shows that
    // nothing was cleared to make room.
    writeFile(dir / "out" / "taken.zip" / "kept.txt", "kept");
    const Case cases[] = {
        {"a folder at the archive's name", dir / "out" / "taken.zip"},
        {"a missing folder", dir / "out" / "missing" / "demo.zip"},
    };
    for (const auto& c : cases) {
        try {
            DemoArchive::write(dir / "sounds", c.archive);
            ADD_FAILURE() << c.name << ": written";
        } catch (const DemoArchive::BuildError& error) {
            EXPECT_EQ(error, DemoArchive::BuildError::cannotWrite()) << c.name;
        }
        // Also shows that the missing folder was not created along the way, as it would appear in
        // this list.
        EXPECT_EQ(entriesOf(dir / "out"), (std::vector<std::string>{"demo.zip", "taken.zip"})) << c.name;
        EXPECT_EQ(test::readFile(dir / "out" / "taken.zip" / "kept.txt"), "kept") << c.name;
        EXPECT_EQ(test::readFile(dir / "out" / "demo.zip"), test::demoArchiveBytes()) << c.name;
    }
}

TEST(DemoArchiveTest, NamesRefusesDamagedArchives) {
    TempDir dir("demo-names");
    const std::string good = test::demoArchiveBytes();
    std::string pastTheEnd = good;  // the central directory's offset beyond the file
    // The end record is the last 22 bytes, and the directory's offset is a little-endian number at
    // bytes 16 to 19 of it. Setting byte 18 to 0x7f adds over eight million to a small offset.
    pastTheEnd[pastTheEnd.size() - 22 + 18] = '\x7f';
    std::string wrongSignature = good;  // the offset a byte off its header
    wrongSignature[wrongSignature.size() - 22 + 16] += 1;
    // The short text has the signature of an end record but not its 22 bytes. The raised entry
    // count claims 255 entries where the directory holds 101. In the bad name, 0xC3 opens a
    // two-byte UTF-8 sequence that 0x28 cannot complete.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"short", "PK\x05\x06"},
        {"no end record", std::string(100, 'x')},
        {"directory past the end", pastTheEnd},
        {"directory offset off", wrongSignature},
        {"entries beyond the directory", good.substr(0, good.size() - 22) + [&] {
             std::string end = good.substr(good.size() - 22);
             end[10] = '\xff';  // more entries than the directory holds
             return end;
         }()},
        {"bad name", DemoArchive::encode({{std::string("Drums/\xC3\x28.wav"), std::string_view("x")}})},
    };
    for (const auto& [label, bytes] : cases) {
        writeFile(dir / "bad.zip", bytes);
        try {
            DemoArchive::names(dir / "bad.zip");
            ADD_FAILURE() << label << " was read";
        } catch (const ReleaseInstallError& error) {
            EXPECT_EQ(error.errorCase(), ReleaseInstallError::Case::invalidArchive) << label;
        }
    }
    // An archive without entries is valid, so it gives an empty list and no error.
    writeFile(dir / "empty.zip", DemoArchive::encode({}));
    EXPECT_TRUE(DemoArchive::names(dir / "empty.zip").empty());
}

TEST(DemoArchiveTest, CrcAndRecordLayout) {
    // The published check value of the common CRC-32, so the sums agree with what other zip tools
    // compute.
    EXPECT_EQ(DemoArchive::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(DemoArchive::crc32(""), 0u);
    // Longer than the eight-byte stride, in one pass and in two.
    const std::string text = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(DemoArchive::crc32(text), 0x414FA339u);
    // The second argument carries on from an earlier sum. The 43 characters are cut into 13 and
    // 30, neither a multiple of eight, so both parts also run through the handling of leftover
    // bytes.
    EXPECT_EQ(DemoArchive::crc32(text.substr(13), DemoArchive::crc32(text.substr(0, 13))), 0x414FA339u);

    const std::string archive = DemoArchive::encode({{"a.txt", "hi"}});
    // The text is constant, so the time stamps cannot come from the clock. The local part takes 30
    // + 5 + 16 + 2 = 53 bytes for header, name, extra field and data, and the end record gives
    // 0x35 as the directory's offset. The directory takes 46 + 5 + 12 = 63 bytes, 0x3f. The data
    // is stored uncompressed, as 6869.
    EXPECT_EQ(hexOf(archive),
              "504b030414000000000000002100ac2a93d8020000000200000005001000612e74787455580c0000a6ce1200a6ce12000000006869"
              "504b01021e0314000000000000002100ac2a93d8020000000200000005000c000000000000000000a48100000000612e7478745558"
              "080000a6ce1200a6ce12"
              "504b050600000000010001003f000000350000000000");
}

}  // namespace
}  // namespace velk
