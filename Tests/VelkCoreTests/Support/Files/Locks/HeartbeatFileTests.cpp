/*
 * Checks that a touch leaves one empty, newly dated file in its folder, and that a touch that
 * cannot succeed throws. Listing the whole folder afterwards is what would show a leftover working
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/Locks/HeartbeatFile.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> entriesOf(const fs::path& folder) {
    // The default-built iterator marks the end. Listing order is unspecified, which does no harm
    // while one entry is expected.
    return std::vector<fs::path>(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST(HeartbeatFile, EachTouchReplacesTheFileWithAnEmptyOneAndLeavesNothingBeside) {
    velk::test::TempDir folder("heartbeat");
    const fs::path beat = folder / "heartbeat";
    // The old content is not empty, so a size of 0 later proves that it was replaced.
    velk::test::writeFile(beat, "left by an older beat");
    // Back-date the old file so the touch must move its time.
    const timespec old[2] = {{1'000'000, 0}, {1'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, beat.c_str(), old, 0), 0);
    for (int round = 0; round < 3; ++round) {
        velk::HeartbeatFile::touch(beat);
        EXPECT_EQ(fs::file_size(beat), 0u);
        EXPECT_EQ(entriesOf(folder.path()), std::vector<fs::path>{beat});
    }
    struct stat status{};
    ASSERT_EQ(::stat(beat.c_str(), &status), 0);
    EXPECT_GT(status.st_mtim.tv_sec, 1'000'000);
}

TEST(HeartbeatFile, AFolderThatIsGoneOrAFolderInTheWayFailsWithoutLeftovers) {
    velk::test::TempDir folder("heartbeat-fail");
    EXPECT_THROW(velk::HeartbeatFile::touch(folder / "missing" / "heartbeat"), velk::PosixError);
    fs::create_directory(folder / "heartbeat");
    // With a file inside, the folder cannot simply be removed as an empty one to make room.
    velk::test::writeFile(folder / "heartbeat" / "inside", "x");
    EXPECT_THROW(velk::HeartbeatFile::touch(folder / "heartbeat"), velk::PosixError);
    EXPECT_EQ(entriesOf(folder.path()), std::vector<fs::path>{folder / "heartbeat"});
}

}  // namespace
