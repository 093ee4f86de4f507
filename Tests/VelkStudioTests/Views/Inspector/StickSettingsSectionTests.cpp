// The card's own settings section: read off the main queue, only the
// current sample's read lands, and a file is read at its chunk headers and
// settings chunk only, whatever it claims to hold.

#include <gtest/gtest.h>

#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "TestSupport/QueuePump.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Views/Inspector/StickSettingsSection.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

const DeviceProfile& squidCard() { return DeviceProfile::squidSalmple(); }

// Counts what work posts back, so a test knows a late result has arrived.
struct CountingQueue final : MainQueue {
    // Work can be posted from a reading thread while the test thread looks at the count, so the
    // count is atomic. Delayed work goes through postAfter and is not counted.
    void post(Work work) override {
        ++posts;
        manual.post(std::move(work));
    }
    void postAfter(Duration delay, Work work) override { manual.postAfter(delay, std::move(work)); }
    bool isCurrent() const override { return manual.isCurrent(); }
    ManualMainQueue manual;
    std::atomic<int> posts{0};
};

struct StickSettingsSectionTest : testing::Test {
    StickSettingsSectionTest() { test::offscreenApplication(); }

    // Writes 400 mono frames at 8000 Hz, which is 0.05 seconds, and adds the settings to the
    // finished file when some are given. Without them the file is a plain WAV, which the tests use
    // for the case of no settings.
    fs::path wav(const std::string& name, std::optional<SampleParameterValues> settings = std::nullopt) {
        const fs::path file = dir.path() / name;
        EXPECT_TRUE(test::writeSoundFile(file, test::SoundFormat::wav16, 8000, 1, std::vector<float>(400, 0.1f)));
        if (settings) SquidWavSettings::apply(*settings, 1, file, SampleParameterSpec::squidSalmple());
        return file;
    }
    SampleRecord sample(std::int64_t id, const fs::path& file) {
        SampleRecord record;
        record.id = id;
        // The path is split into folder and file name, so joining root and relative path leads
        // back to the same file.
        record.rootPath = file.parent_path().string();
        record.relPath = file.filename().string();
        return record;
    }
    void make(StickSettingsSection::Reader reader = StickSettingsSection::readFile) {
        // The old widget goes before its section is replaced. The new section is made without a
        // parent, so the fixture takes its widget, and the member order below repeats this: owner
        // is destroyed before section.
        owner.reset();
        section = std::make_unique<StickSettingsSection>(queue, nullptr, std::move(reader));
        owner.reset(section->widget());
    }
    // Starts a read and pumps the queue until it has landed. The spinner can be checked right
    // after show() because a result arrives through the queue, which has not been pumped yet.
    StickSettingsSection::Shown read(const SampleRecord& record) {
        section->show(record, squidCard());
        EXPECT_TRUE(section->shown().spinner);
        EXPECT_TRUE(test::pumpUntil(queue.manual, [&] { return !section->isReading(); }));
        return section->shown();
    }

    test::TempDir dir{"stick"};
    CountingQueue queue;
    std::unique_ptr<StickSettingsSection> section;
    std::unique_ptr<QWidget> owner;
};

TEST_F(StickSettingsSectionTest, TheSpinnerThenTheValuesOrTheSentenceThatSaysWhyNot) {
    make();
    // The stored pitch is in hundredths, so 150 must be shown as "1.50". Level is set to 30 and
    // must still be marked as a default, so that mark depends on the value and not on whether the
    // file states it.
    const auto values = read(sample(1, wav("set.wav", SampleParameterValues{{{"pitch", 150}, {"level", 30}}})));
    EXPECT_EQ(values.title, "Squid Settings on the Card");
    EXPECT_FALSE(values.spinner);
    EXPECT_EQ(values.line, std::nullopt);
    // The flags make sure both rows were met; the expectations inside the loops would pass
    // silently if the groups were empty.
    bool pitchShown = false, levelShown = false;
    for (const auto& group : values.groups)
        for (const auto& row : group.rows) {
            if (row.id == "pitch") {
                pitchShown = true;
                EXPECT_EQ(row.text, "1.50");
                EXPECT_FALSE(row.isDefault);
            }
            if (row.id == "level") {
                levelShown = true;
                EXPECT_TRUE(row.isDefault);
                EXPECT_EQ(row.help, SampleParameterSpec::squidSalmple().parameter("level")->help());
            }
        }
    EXPECT_TRUE(pitchShown && levelShown);

    // Another sample: the spinner, then its own line.
    const auto plain = read(sample(2, wav("plain.wav")));
    EXPECT_EQ(plain.line, "No Squid settings in this file.");
    EXPECT_FALSE(plain.lineIsWarning);
    EXPECT_TRUE(plain.groups.empty());

    // This file was never written. A file that cannot be found gives the same line as one without
    // settings.
    const auto gone = read(sample(3, dir.path() / "removed.wav"));
    EXPECT_EQ(gone.line, "No Squid settings in this file.");

    // A chunk cut short by the end of the file.
    const fs::path cut = wav("cut.wav", SampleParameterValues{{{"pitch", 150}}});
    // Taking 6 bytes off the end leaves the chunk's header in place while its stated size now runs
    // past the end of the file. That is reported as a warning, unlike a file with no settings at
    // all.
    fs::resize_file(cut, fs::file_size(cut) - 6);
    const auto cutShown = read(sample(4, cut));
    EXPECT_EQ(cutShown.line, "The Squid settings in this file are cut off.");
    EXPECT_TRUE(cutShown.lineIsWarning);
}

TEST_F(StickSettingsSectionTest, ASupersededReadNeverLands) {
    std::mutex lock;
    std::condition_variable opened;
    bool release = false;
    // The reader holds back "slow.wav" until the test releases it and then reads it normally. The
    // wait checks the flag, so a reader that arrives after the release does not block.
    make([&](const DeviceProfile& device, const fs::path& file) {
        if (file.filename() == "slow.wav") {
            std::unique_lock held(lock);
            opened.wait(held, [&] { return release; });
        }
        return StickSettingsSection::readFile(device, file);
    });
    section->show(sample(1, wav("slow.wav", SampleParameterValues{{{"pitch", 150}}})), squidCard());
    // This read has to finish while the first is still held, so the two cannot be waiting in line
    // for one another.
    const auto fast = read(sample(2, wav("fast.wav")));
    EXPECT_EQ(fast.line, "No Squid settings in this file.");
    {
        // The flag changes under the same lock the reader waits with, so the wake-up cannot slip
        // in between its check and its sleep.
        const std::lock_guard held(lock);
        release = true;
    }
    opened.notify_all();
    // Both reads have posted their results, and both have run.
    ASSERT_TRUE(test::pumpUntil(queue.manual, [&] { return queue.posts == 2 && queue.manual.pendingCount() == 0; }));
    // The slow file holds a pitch of 150, so a late result that landed would replace the line and
    // fill the groups. Comparing the whole state catches either change.
    EXPECT_EQ(section->shown(), fast);
}

// A file whose data chunk claims almost 4 GiB, sparse on disk, with the
// settings chunk after it: only the headers and that chunk are read.
TEST_F(StickSettingsSectionTest, AHugeDataChunkIsReadOnlyAtItsHeaders) {
    const fs::path small = wav("small.wav", SampleParameterValues{{{"pitch", 250}}});
    std::ifstream in(small, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Walks the chunks and returns the offset and size of the one with this id. The walk starts at
    // 12, after the RIFF header, so an offset of 0 can stand for not found.
    const auto at = [&](const char* id) {
        for (std::size_t i = 12; i + 8 <= bytes.size();) {
            std::uint32_t size = 0;
            std::memcpy(&size, bytes.data() + i + 4, 4);
            if (std::memcmp(bytes.data() + i, id, 4) == 0) return std::pair{i, std::size_t(size)};
            // A chunk takes 8 header bytes, its data, and one padding byte if the size is odd.
            // From offset 12, a size of 16 leads to 36, and a size of 17 leads to 38.
            i += 8 + size + (size & 1);
        }
        return std::pair{std::size_t(0), std::size_t(0)};
    };
    const auto [data, dataSize] = at("data");
    const auto [busy, busySize] = at("busy");
    ASSERT_GT(data, 0u);
    ASSERT_GT(busy, 0u);
    // This is 4,026,531,840 bytes, or 3.75 GiB. It still fits the 32-bit size field, and being
    // even it needs no padding byte before the next chunk.
    const std::uint32_t claimed = 0xF0000000u;
    const fs::path huge = dir.path() / "huge.wav";
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Copies everything up to and including the "data" id, and the next write puts the claimed
    // size where the real one stood. The RIFF size near the start is copied too, so it still
    // describes the small file.
    ASSERT_EQ(::pwrite(fd, bytes.data(), data + 4, 0), ssize_t(data + 4));
    ASSERT_EQ(::pwrite(fd, &claimed, 4, off_t(data + 4)), 4);
    // The settings chunk goes where a walk over the claimed size would look for it. Writing past
    // the end leaves a hole that reads as zeros, so gigabytes of audio need not be written.
    ASSERT_EQ(::pwrite(fd, bytes.data() + busy, 8 + busySize, off_t(data + 8 + claimed)), ssize_t(8 + busySize));
    ::close(fd);
    // Confirms that the last write really landed beyond the claimed data and that its offset was
    // not cut to 32 bits.
    ASSERT_GT(fs::file_size(huge), 0xF0000000u);

    make();
    const auto shown = read(sample(1, huge));
    std::optional<std::string> pitch;
    for (const auto& group : shown.groups)
        for (const auto& row : group.rows)
            if (row.id == "pitch") pitch = row.text;
    // A pitch of 250 becomes "2.50", which can come only from the chunk behind the hole. The
    // optional stays empty if no pitch row appears, and the comparison then fails.
    EXPECT_EQ(pitch, "2.50");
    fs::remove(huge);
}

}  // namespace
}  // namespace velk
