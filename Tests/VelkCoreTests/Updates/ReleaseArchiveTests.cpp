/*
 * Builds small ZIP archives in memory and checks which of them `ReleaseArchive::validate` accepts
 * for a list of top folders. The `passes` overloads form a chain: entries become bytes, bytes
 * become a file in a temporary folder, and the outcome becomes a bool. Many refused archives
 * differ from an accepted one in a single detail, which ties the refusal to that detail. Missing
 * files and cancellation are kept apart from refusals, because they leave `validate` as other
 * exception types.
 */
#include <gtest/gtest.h>

#include "TestSupport/TempDir.hpp"
#include "TestSupport/ZipBuilder.hpp"
#include "VelkCore/Features/Updates/ReleaseArchive.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

using test::ZipBuilder;
using test::ZipEntry;

// An entry with one thing changed.
template <class Change>
ZipEntry entry(const std::string& name, Change change) {
    ZipEntry e(name, "x");
    change(e);
    return e;
}

class ReleaseArchiveTest : public ::testing::Test {
protected:
    test::TempDir dir{"archives"};
    const std::vector<std::string> app = {"Tessmere.app"};

    // Whether the bytes pass the check as an archive file.
    bool passes(const std::string& bytes, const std::vector<std::string>& folders) {
        const auto path = dir / "a.zip";
        test::writeFile(path, bytes);
        // `validate` reports a refusal by throwing and a pass by returning. Only
        // `ReleaseInstallError` is turned into false here; another exception, such as one for an
        // unreadable file, escapes and fails the test instead of looking like a refused archive.
        try {
            ReleaseArchive::validate(path, folders);
            return true;
        } catch (const ReleaseInstallError& e) {
            EXPECT_EQ(e.errorCase(), ReleaseInstallError::Case::invalidArchive);
            return false;
        }
    }
    bool passes(const std::string& bytes) { return passes(bytes, app); }
    bool passes(std::initializer_list<ZipEntry> entries) {
        ZipBuilder zip;
        for (const auto& e : entries) zip.add(e);
        return passes(zip.bytes());
    }
};

TEST_F(ReleaseArchiveTest, PathRule) {
    // A name must lie in an allowed folder or in `__MACOSX`, with no empty, "." or ".." part, no
    // backslash, no NUL and only valid UTF-8 (the byte FF never occurs in it). The explicit length
    // 16 keeps the NUL and the "b" after it; without it the string would end at "Tessmere.app/a".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Tessmere.app/Contents/Info.plist", true},
        {"Tessmere.app/", true},
        {"Tessmere.app", true},
        {"__MACOSX/._Tessmere.app", true},
        {"../x", false},
        {"Tessmere.app//x", false},
        {"Tessmere.app/./x", false},
        {"Tessmere.app/x/..", false},
        {"Other.app/x", false},
        {"readme", false},
        {"/Tessmere.app/x", false},
        {"Tessmere.app\\x", false},
        {std::string("Tessmere.app/a\0b", 16), false},
        {"Tessmere.app/\xFF", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(passes({ZipEntry(name, "x")}), ok) << name;
}

TEST_F(ReleaseArchiveTest, NamesMustDifferBeyondCaseFormAndTrailingSlash) {
    // The pairs differ in letter case, in the Unicode form of é (one code point, or e plus a
    // combining accent) and in a trailing slash. On a file system that ignores such differences,
    // both names of a pair would land on the same item.
    const std::vector<std::pair<std::string, std::string>> duplicates = {
        {"Tessmere.app/Contents/MacOS/Tessmere", "Tessmere.app/contents/macos/TESSMERE"},
        {"Tessmere.app/caf\xC3\xA9", "Tessmere.app/cafe\xCC\x81"},
        {"Tessmere.app/x", "Tessmere.app/x/"},
    };
    for (const auto& [a, b] : duplicates) {
        EXPECT_FALSE(passes(ZipBuilder().addFile(a, "1").addFile(b, "2").bytes())) << b;
        // The control: a second name that really differs is accepted, so the refusal above is due
        // to the clash and not to having two entries.
        EXPECT_TRUE(passes(ZipBuilder().addFile(a, "1").addFile(a + "2", "2").bytes())) << a;
    }
}

TEST_F(ReleaseArchiveTest, EntryKindsAndFields) {
    const std::string name = "Tessmere.app/x";
    // The high bits of a Unix mode give the file type. No type (0) and a folder (040000) pass,
    // while a symbolic link (0120000) and a block device (060000) are refused.
    EXPECT_TRUE(passes({entry(name, [](ZipEntry& e) { e.unixMode = 0; })}));
    EXPECT_TRUE(passes({entry("Tessmere.app/", [](ZipEntry& e) { e.unixMode = 040755; })}));
    EXPECT_FALSE(passes({entry(name, [](ZipEntry& e) { e.unixMode = 0120777; })}));
    EXPECT_FALSE(passes({entry(name, [](ZipEntry& e) { e.unixMode = 060644; })}));
    EXPECT_TRUE(passes({entry(name, [](ZipEntry& e) { e.unixExtra = true; })}));
    EXPECT_FALSE(passes({entry(name, [](ZipEntry& e) { e.extraFlags = 1; })}));
    EXPECT_TRUE(passes({entry(name, [](ZipEntry& e) { e.dataDescriptor = true; })}));
    // The ZIP format leaves the descriptor's signature optional, but this check requires it: the
    // same entry with the signature passes just above.
    EXPECT_FALSE(passes({entry(name, [](ZipEntry& e) {
        e.dataDescriptor = true;
        e.descriptorSignature = false;
    })}));
    // The local header and the central directory must agree on the name, or two readers could see
    // different files in one archive.
    EXPECT_FALSE(passes({entry(name, [](ZipEntry& e) { e.localName = "Tessmere.app/y"; })}));
}

TEST_F(ReleaseArchiveTest, LayoutAroundTheRecords) {
    const std::string two = ZipBuilder().addFile("Tessmere.app/a", "1").addFile("Tessmere.app/b", "2").bytes();
    EXPECT_TRUE(passes(two));
    // A gap between local records, or hidden bytes before the central directory.
    const ZipEntry gap = entry("Tessmere.app/a", [](ZipEntry& e) { e.junkAfter = "?"; });
    // The stray byte sits between the two local records here, and directly before the central
    // directory in the next case.
    EXPECT_FALSE(passes({gap, ZipEntry("Tessmere.app/b")}));
    EXPECT_FALSE(passes({gap}));
    // A comment must reach exactly to the end of the file.
    const std::string commented = ZipBuilder().addFile("Tessmere.app/a", "1").bytes("release 1");
    EXPECT_TRUE(passes(commented));
    // The end record announces a comment of 9 bytes, "release 1", but 10 bytes now follow it.
    EXPECT_FALSE(passes(commented + "!"));
    EXPECT_FALSE(passes("PK\x05\x06"));
    // One byte fewer than the 22 an end record takes at the least.
    EXPECT_FALSE(passes(std::string(21, '\0')));

    // No entries, and more than 65,534.
    EXPECT_FALSE(passes(ZipBuilder().bytes()));
    std::string many = ZipBuilder().addFile("Tessmere.app/a", "1").bytes();
    // Without a comment the end record is the last 22 bytes. Its offsets 8 and 10 hold the entry
    // counts for this disk and for the whole archive, two bytes each, so FF in all four makes both
    // counts 65,535.
    const std::size_t end = many.size() - 22;
    many[end + 8] = many[end + 10] = '\xFF';
    many[end + 9] = many[end + 11] = '\xFF';
    EXPECT_FALSE(passes(many));
    // A spanned archive.
    std::string spanned = two;
    // Offset 4 of the end record is the number of the disk it lies on, counted from 0; 1 therefore
    // claims an earlier disk.
    spanned[spanned.size() - 22 + 4] = 1;
    EXPECT_FALSE(passes(spanned));
}

TEST_F(ReleaseArchiveTest, ReadFailuresAndCancellation) {
    EXPECT_THROW(ReleaseArchive::validate(dir / "absent.zip", app), PosixError);
    const auto path = dir / "b.zip";
    test::writeFile(path, ZipBuilder().addFile("Tessmere.app/a", "1").bytes());
    CancelToken cancel;
    // Cancelled before the call, so even an archive that would pass ends in `CancellationError`.
    cancel.cancel();
    EXPECT_THROW(ReleaseArchive::validate(path, app, &cancel), CancellationError);
    EXPECT_STREQ(ReleaseInstallError(ReleaseInstallError::Case::invalidArchive).what(),
                 "The downloaded archive could not be safely opened. The installed app was kept.");
    EXPECT_STREQ(ReleaseInstallError::notInApplications("Tessmere").what(),
                 "Move Tessmere to ~/Applications and try again.");
    EXPECT_STREQ(ReleaseInstallError(ReleaseInstallError::Case::installFailed).what(),
                 "The update could not be installed in ~/Applications. Try again after checking the folder's "
                 "permissions.");
}

}  // namespace
}  // namespace velk
