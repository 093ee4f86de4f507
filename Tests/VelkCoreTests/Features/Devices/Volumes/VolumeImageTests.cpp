// File-system images made by the real tools, read by libblkid, and, where the
// machine lets the test mount them, listed by the live source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/ProgramOutput.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Volumes/BlockDeviceInfo.hpp"
#include "VelkCore/Features/Devices/Volumes/LinuxVolumeSource.hpp"
#include "VelkCore/Features/Devices/Volumes/MountWatcher.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Long enough for a loaded machine; a pass never waits for it.
constexpr auto mountEventLimit = std::chrono::seconds(20);

// Creates a file of the given size and has an external tool write a file system into it. The image
// path is appended as the last argument, so callers pass options only.
bool makeVolumeImage(const fs::path& image, std::uintmax_t bytes, const std::string& tool, std::vector<std::string> arguments) {
    {
        // resize_file needs an existing file, so an empty one is written first.
        test::writeFile(image, "");
        fs::resize_file(image, bytes);
    }
    arguments.push_back(image.string());
    return test::runProgram(tool, arguments).status == 0;
}

bool imageToolInstalled(const std::string& tool) { return test::runProgram("which", {tool}).status == 0; }

TEST(VolumeImageTest, LibblkidReadsFATAndExFATImages) {
    if (!imageToolInstalled("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
    test::TempDir dir("images");
    // 40u << 20 is 40 MiB. Without -F the tool would choose the FAT width itself, and -i fixes the
    // serial number so that the expected UUID is known.
    ASSERT_TRUE(makeVolumeImage(dir / "fat32.img", 40u << 20, "mkfs.fat", {"-F", "32", "-i", "1234ABCD", "-n", "CARD"}));
    const auto fat32 = probeFileSystem(dir / "fat32.img");
    ASSERT_TRUE(fat32);
    EXPECT_EQ(*fat32, (FileSystemProbe{"vfat", "FAT32", "1234-ABCD", "CARD"}));
    // The mount type is "vfat" for FAT16 and FAT32 alike, so the width has to come from the probed
    // version.
    EXPECT_EQ(volumeFormatDescription("vfat", fat32->type, fat32->version), "FAT32");

    ASSERT_TRUE(makeVolumeImage(dir / "fat16.img", 16u << 20, "mkfs.fat", {"-F", "16"}));
    const auto fat16 = probeFileSystem(dir / "fat16.img");
    ASSERT_TRUE(fat16);
    EXPECT_EQ(volumeFormatDescription("vfat", fat16->type, fat16->version), "FAT16");

    if (imageToolInstalled("mkfs.exfat")) {
        ASSERT_TRUE(makeVolumeImage(dir / "exfat.img", 16u << 20, "mkfs.exfat", {}));
        const auto exfat = probeFileSystem(dir / "exfat.img");
        ASSERT_TRUE(exfat);
        EXPECT_EQ(volumeFormatDescription("exfat", exfat->type, exfat->version), "exFAT");
        ASSERT_TRUE(exfat->uuid);
        // No serial number is passed, so only the shape can be checked: eight hex digits and a
        // dash make nine characters.
        EXPECT_EQ(exfat->uuid->size(), 9u);
    }

    test::writeFile(dir / "plain.bin", std::string(4096, '\0'));
    EXPECT_EQ(probeFileSystem(dir / "plain.bin"), std::nullopt);
    EXPECT_EQ(probeFileSystem(dir / "missing.img"), std::nullopt);
}

TEST(VolumeImageTest, WatcherStopsWithoutAnEventAndWithoutATable) {
    {
        // The watcher is destroyed at the end of this scope with no mount event pending. If its
        // destructor waited for one, the test would hang here.
        MountWatcher watcher([] {});
        EXPECT_TRUE(watcher.isWatching());
    }
    MountWatcher none([] {}, "/nonexistent/mountinfo");
    EXPECT_FALSE(none.isWatching());
}

// Mounts need root and loop devices; elsewhere the test is skipped.
class LoopMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps GoogleTest from running the test body, so no image is made.
        if (::geteuid() != 0 || !fs::exists("/dev/loop-control")) GTEST_SKIP() << "needs root and loop devices";
    }

    // Mounts the image, checks the listing, unmounts, then checks that the change was reported and
    // the drive is gone. A skip in here returns from this helper only, so callers make it their
    // last step.
    void mountAndList(const fs::path& image, const std::string& expectedID, const std::string& expectedFormat) {
        const fs::path point = media_ / "u" / "CARD";
        fs::create_directories(point);
        if (test::runProgram("mount", {"-o", "loop", image.string(), point.string()}).status != 0)
            GTEST_SKIP() << "this machine does not mount the image";

        LinuxVolumeSource live({media_.path()});
        const auto drives = UsbDrive::current(live);
        const auto found = std::find_if(drives.begin(), drives.end(), [&](const UsbDrive& d) { return d.url == point; });
        // Kept in a variable and asserted after the unmount: a fatal check here would return early
        // and leave the image mounted inside the temporary folder.
        const bool listed = found != drives.end();
        if (listed) {
            EXPECT_EQ(found->id(), expectedID);
            EXPECT_EQ(found->formatDescription, expectedFormat);
            EXPECT_TRUE(found->capacity && *found->capacity > 0);
        }

        // The callback may run on another thread, so the counter is guarded. These three are
        // declared before the watcher and so outlive it.
        std::mutex mutex;
        std::condition_variable changed;
        int events = 0;
        // Watching has to begin before the unmount, or the event could pass unseen.
        MountWatcher watcher([&] {
            std::lock_guard lock(mutex);
            ++events;
            changed.notify_all();
        });
        const int unmounted = test::runProgram("umount", {point.string()}).status;
        std::unique_lock lock(mutex);
        // The predicate is tested before the first wait, so an event that arrived while umount was
        // still running counts as well.
        const bool reported = changed.wait_for(lock, mountEventLimit, [&] { return events > 0; });
        // Releases the mutex so that a further event does not block the callback during the checks
        // below.
        lock.unlock();
        ASSERT_TRUE(listed);
        ASSERT_EQ(unmounted, 0);
        EXPECT_TRUE(reported);
        const auto after = UsbDrive::current(live);
        EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const UsbDrive& d) { return d.url == point; }));
    }

    // Holds both the images and the mount point, so the volume must be unmounted before the
    // fixture is destroyed.
    test::TempDir media_{"media"};
};

TEST_F(LoopMountTest, AnExt4ImageIsListedThenGone) {
    if (!imageToolInstalled("mkfs.ext4")) GTEST_SKIP() << "e2fsprogs is not installed";
    const fs::path image = media_ / "ext4.img";
    // -U fixes the UUID, which ext4 has in the long form, unlike the short FAT serial number.
    ASSERT_TRUE(makeVolumeImage(image, 32u << 20, "mkfs.ext4", {"-q", "-U", "11111111-2222-3333-4444-555555555555"}));
    mountAndList(image, "11111111-2222-3333-4444-555555555555", "ext4");
}

TEST_F(LoopMountTest, AFAT32ImageIsListedThenGone) {
    if (!imageToolInstalled("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
    const fs::path image = media_ / "fat32.img";
    ASSERT_TRUE(makeVolumeImage(image, 40u << 20, "mkfs.fat", {"-F", "32", "-i", "1234ABCD", "-n", "CARD"}));
    mountAndList(image, "1234-ABCD", "FAT32");
}

}  // namespace
}  // namespace velk
