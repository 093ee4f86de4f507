/*
 * Runs DemoCopier::copy from a source folder holding the full demo set into a target folder, both
 * inside one temporary folder, and checks the report, the failure sentences and the bytes on disk.
 * The copier writes each file under a partial name and then moves it to its final name through
 * FileSystemCalls, which is where ScriptedCopyCalls steps in to fake errors and races. Across the
 * tests one rule holds: a file already at the target keeps its content, and no partial file stays
 * behind. The counts add up to 101, the size of the demo set.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "DemoFixtures.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Demo/DemoCopier.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// The exclusive rename with a hook before each call and a scripted answer.
class ScriptedCopyCalls final : public FileSystemCalls {
public:
    // The count goes up before the hook runs, so the hook and the answer both see 1 for the first
    // call. Once an answer is set the real rename is not made, even when it returns 0, so a test
    // that scripts success must move the file itself in beforeRename.
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        ++renames;
        if (beforeRename) beforeRename(from, to);
        if (answer) return answer(renames);
        return FileSystemCalls::renameAt(from, to, flags);
    }
    // Reacts to a single step name, the moment when the partial file has been written but has not
    // yet been renamed.
    void step(std::string_view name) override {
        if (name == "demo-copy-written" && afterWrite) afterWrite();
    }

    int renames = 0;
    std::function<void(const fs::path&, const fs::path&)> beforeRename;
    std::function<int(int)> answer;  // by call number; 0 = done
    std::function<void()> afterWrite;
};

// The iterator throws when the folder does not exist, so call this only once the target has been
// created.
bool anyPartialLeft(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().ends_with(".demo-partial")) return true;
    return false;
}

class DemoCopierTest : public ::testing::Test {
protected:
    // Fills the source only. The target does not exist yet, so a plain copy also has to create it.
    void SetUp() override { test::writeDemoFolder(source()); }
    fs::path source() const { return dir_ / "sounds"; }
    fs::path target() const { return dir_ / "chosen"; }
    DemoCopier::Report copy(FileSystemCalls& calls = FileSystemCalls::live(), std::function<bool()> cancel = {}) {
        return DemoCopier::copy(source(), target(), cancel, calls);
    }
    TempDir dir_{"demo-copy"};
};

TEST_F(DemoCopierTest, CopiesEveryFileIntoAnEmptyFolder) {
    const auto report = copy();
    // The fields are files copied, files skipped because the name was taken, and whether the copy
    // ran to its end.
    EXPECT_EQ(report, (DemoCopier::Report{101, 0, true}));
    EXPECT_EQ(report.skippedSummary(), std::nullopt);
    for (const auto& path : DemoArchive::expectedPaths())
        EXPECT_EQ(test::readFile(target() / path), test::demoBytes(path)) << path;
}

TEST_F(DemoCopierTest, MissingOrEmptySourceIsDemoMissing) {
    fs::create_directories(dir_ / "empty");
    // One folder exists without any demo files and the other does not exist at all; both must end
    // in the same failure.
    for (const auto& from : {dir_ / "empty", dir_ / "nowhere"}) {
        try {
            DemoCopier::copy(from, target(), {});
            ADD_FAILURE() << from;
        } catch (const DemoCopier::Failure& failure) {
            EXPECT_EQ(failure, DemoCopier::Failure::demoMissing());
        }
    }
}

// Covers the three wordings of the summary: everything skipped, exactly one file skipped, and
// several skipped.
TEST_F(DemoCopierTest, TakenNamesAreSkippedAndLeftAsTheyWere) {
    test::writeDemoFolder(dir_ / "full");
    const auto all = DemoCopier::copy(source(), dir_ / "full", {});
    EXPECT_EQ(all, (DemoCopier::Report{0, 101, true}));
    EXPECT_EQ(all.skippedSummary(), "Files with the demo names are already in that folder, so nothing was copied. "
                                    "Check the folder if you expected the demo sounds.");

    writeFile(target() / "Drums" / "Tom 01.wav", "mine");
    const auto one = copy();
    EXPECT_EQ(one, (DemoCopier::Report{100, 1, true}));
    EXPECT_EQ(one.skippedSummary(), "1 demo file was already in that folder and was left as it was.");
    EXPECT_EQ(test::readFile(target() / "Drums" / "Tom 01.wav"), "mine");
    EXPECT_EQ((DemoCopier::Report{5, 2, true}).skippedSummary(),
              "2 demo files were already in that folder and were left as they were.");
}

TEST_F(DemoCopierTest, DanglingLinkCountsAsTakenAndLeftoverPartialIsReplaced) {
    fs::create_directories(target() / "Keys");
    // A check that follows links would see nothing at this name and take it as free. The link must
    // count as the one skipped file, and its missing destination must not be created by writing
    // through it.
    fs::create_symlink(dir_ / "gone.wav", target() / "Keys" / "Bell Keys C.wav");
    // A partial is named after its file, with a dot in front, and lies in the same folder. One
    // left by an earlier run must not block the new copy or end up in it.
    writeFile(target() / "Drums" / ".Tom 02.wav.demo-partial", "left over");
    EXPECT_EQ(copy(), (DemoCopier::Report{100, 1, true}));
    EXPECT_TRUE(fs::is_symlink(target() / "Keys" / "Bell Keys C.wav"));
    EXPECT_FALSE(fs::exists(dir_ / "gone.wav"));
    EXPECT_EQ(test::readFile(target() / "Drums" / "Tom 02.wav"), test::demoBytes("Drums/Tom 02.wav"));
    EXPECT_FALSE(anyPartialLeft(target()));
}

TEST_F(DemoCopierTest, CancelledCopyResumesWhereItStopped) {
    int asked = 0;
    // The first question is answered with false and the second with true, so one file gets
    // through. The second copy then skips that file and brings the other 100.
    const auto first = copy(FileSystemCalls::live(), [&] { return ++asked > 1; });
    EXPECT_EQ(first, (DemoCopier::Report{1, 0, false}));
    EXPECT_EQ(copy(), (DemoCopier::Report{100, 1, true}));
}

TEST_F(DemoCopierTest, WriteFailuresNameHowFarTheCopyGot) {
    const std::vector<std::pair<int, std::string>> cases = {
        {3, "Tessmere couldn't write to that folder after copying 3 demo sounds. Files that were already there were "
            "not changed. Choose another folder."},
        {1, "Tessmere couldn't write to that folder after copying 1 demo sound. Files that were already there were "
            "not changed. Choose another folder."},
        {0, "Tessmere couldn't write to that folder. Nothing was changed. Choose another one."},
    };
    for (const auto& [before, sentence] : cases) {
        // Files from the previous case would count as taken and never reach the rename, which
        // would shift the call numbers.
        fs::remove_all(target());
        ScriptedCopyCalls calls;
        // The hook does the move that the scripted answer only claims. With before = 3, calls 1 to
        // 3 move their file and answer 0, then call 4 moves nothing and answers EIO, so the
        // failure must report 3.
        calls.beforeRename = [&calls, before](const fs::path& from, const fs::path& to) {
            if (calls.renames <= before) fs::rename(from, to);
        };
        calls.answer = [before](int call) { return call > before ? EIO : 0; };
        try {
            copy(calls);
            ADD_FAILURE() << before;
        } catch (const DemoCopier::Failure& failure) {
            EXPECT_EQ(failure, DemoCopier::Failure::cannotWrite(before));
            EXPECT_EQ(failure.what(), sentence);
        }
        EXPECT_FALSE(anyPartialLeft(target())) << before;
    }
}

TEST_F(DemoCopierTest, ShortCopyIsIncompleteAndLeavesNothingBehind) {
    ScriptedCopyCalls calls;
    // Cuts the partial to one byte between the write and the copier's check. Every fixture file
    // starts with "demo:" and so is longer than that, which makes the very first copy too short,
    // with 0 files copied before it.
    calls.afterWrite = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(target()))
            if (entry.path().filename().string().ends_with(".demo-partial")) fs::resize_file(entry.path(), 1);
    };
    try {
        copy(calls);
        FAIL() << "a short copy was kept";
    } catch (const DemoCopier::Failure& failure) {
        const auto name = fs::path(DemoArchive::expectedPaths().front()).filename().string();
        EXPECT_EQ(failure, DemoCopier::Failure::incomplete(name, 0));
        EXPECT_EQ(std::string(failure.what()), "The copy of " + name +
                                                   " came out incomplete, so it was left out. Files that were already "
                                                   "there were not changed. Try again, or choose another folder.");
    }
    EXPECT_FALSE(anyPartialLeft(target()));
}

TEST_F(DemoCopierTest, FileMadeAtTheTargetJustBeforeTheRenameIsKept) {
    ScriptedCopyCalls calls;
    // The name is still free when the copier prepares the second file and is taken by the time of
    // the real rename, which must refuse to replace it. Files are copied in the order of
    // expectedPaths, so call 2 belongs to index 1.
    calls.beforeRename = [&](const fs::path&, const fs::path& to) {
        if (calls.renames == 2) writeFile(to, "raced");
    };
    EXPECT_EQ(copy(calls), (DemoCopier::Report{100, 1, true}));
    EXPECT_EQ(test::readFile(target() / DemoArchive::expectedPaths()[1]), "raced");
    EXPECT_FALSE(anyPartialLeft(target()));
}

TEST_F(DemoCopierTest, FileSystemsWithoutTheExclusiveRenameStillNeverReplace) {
    ScriptedCopyCalls calls;
    // EINVAL is how a file system says it does not know the rename flag. As no scripted call moves
    // anything, the 100 files can only arrive by the copier's other way, which must respect the
    // taken README as well.
    calls.answer = [](int) { return EINVAL; };
    writeFile(target() / "README.txt", "mine");
    EXPECT_EQ(copy(calls), (DemoCopier::Report{100, 1, true}));
    EXPECT_EQ(test::readFile(target() / "README.txt"), "mine");
    EXPECT_EQ(test::readFile(target() / "Pads" / "Cloud Pad A.wav"), test::demoBytes("Pads/Cloud Pad A.wav"));
    EXPECT_FALSE(anyPartialLeft(target()));
}

}  // namespace
}  // namespace velk
