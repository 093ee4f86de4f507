/*
 * Runs FolderWatcher against real folders and inotify and reads the batches of changed paths it
 * delivers. A typical test starts the watcher, takes its changes() stream, alters the disk and
 * calls readUntil for the path it expects, because how events are grouped into batches depends on
 * timing. Replaced WatchCalls hold back reads to overflow the kernel's queue or refuse watches to
 * imitate the system limit. The Changes stream and the relevance rule are also tested alone,
 * without a disk.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Batch = FolderWatcher::ChangeBatch;
using test::TempDir;
using test::writeFile;

// Short enough to keep the tests quick; nothing below depends on it being met.
constexpr double latency = 0.05;
// Generous: the machine may be busy with other test programs.
constexpr auto patience = 30s;
// How long "nothing arrives" is watched for.
constexpr auto watcherQuiet = 1500ms;

bool holds(const Batch& batch, const std::string& path) {
    return std::find(batch.paths.begin(), batch.paths.end(), path) != batch.paths.end();
}

// Reads batches until one holds `path`; gives every batch read, or nothing
// when none held it in time.
std::optional<std::vector<Batch>> readUntil(FolderWatcher::Changes& changes, const std::string& path) {
    // The batch that holds the path is the last one returned, and the earlier ones are kept so
    // that tests can look for paths that should not have come.
    std::vector<Batch> read;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        // One deadline covers all batches: each wait gets only the time left, so a steady flow of
        // other changes cannot prolong the search.
        auto batch = changes.next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        // No batch means that the time is up or the stream has ended.
        if (!batch) break;
        read.push_back(*batch);
        if (holds(*batch, path)) return read;
    }
    return std::nullopt;
}

std::string str(const fs::path& path) { return path.string(); }

// Events name folders with their links resolved.
fs::path real(const TempDir& dir) { return fs::canonical(dir.path()); }

TEST(FolderWatcherChanges, KeepsOnlyTheNewestBatchAndEndsAfterTheLastOne) {
    FolderWatcher::Changes changes;
    changes.yield(Batch{{"/a"}});
    changes.yield(Batch{{"/b"}});
    changes.yield(Batch{{"/c"}});
    // The stream has room for one unread batch, so /c has replaced /a and /b.
    EXPECT_EQ(changes.next(), Batch{{"/c"}});
    // A wait that runs out gives the same empty value as a finished stream; isFinished tells the
    // two apart.
    EXPECT_EQ(changes.next(10ms), std::nullopt);
    EXPECT_FALSE(changes.isFinished());

    changes.yield(Batch{{"/d"}});
    // finish lets the waiting batch /d be read first, but whatever is yielded afterwards is
    // dropped.
    changes.finish();
    changes.yield(Batch{{"/late"}});
    EXPECT_EQ(changes.next(), Batch{{"/d"}});
    EXPECT_EQ(changes.next(), std::nullopt);
    EXPECT_TRUE(changes.isFinished());
}

TEST(FolderWatcher, RelevanceTable) {
    using F = FolderWatcher;
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::uint32_t> flags;
        bool relevant;
    };
    // For files the extension decides, even for a mere attribute change; folders count when made,
    // removed or renamed. One relevant pair is enough for the whole list.
    const Case cases[] = {
        {{"/r/kick.WAV"}, {F::itemIsFile | F::itemInodeMetaMod}, true},
        {{"/r/a.flac"}, {F::itemIsFile | F::itemRemoved}, true},
        {{"/r/notes.txt"}, {F::itemIsFile | F::itemCreated | F::itemModified}, false},
        {{"/r/Sub"}, {F::itemIsDir | F::itemCreated}, true},
        {{"/r/Sub"}, {F::itemIsDir | F::itemRemoved}, true},
        {{"/r/Sub"}, {F::itemIsDir | F::itemRenamed}, true},
        {{"/r/Sub"}, {F::itemIsDir | F::itemInodeMetaMod}, false},
        {{"/r/notes.txt", "/r/b.aif"}, {F::itemIsFile | F::itemModified, F::itemIsFile | F::itemModified}, true},
        // taken pairwise: a path without its flag word is not looked at
        {{"/r/notes.txt", "/r/b.aif"}, {F::itemIsFile}, false},
        {{}, {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(F::isRelevant(c.paths, c.flags), c.relevant) << c.paths.size();
}

TEST(FolderWatcher, StartsOnceAndStopEndsTheOwnersLoop) {
    TempDir dir("lifecycle");
    FolderWatcher none({}, latency);
    EXPECT_FALSE(none.start());

    FolderWatcher watcher({str(dir.path())}, latency);
    ASSERT_TRUE(watcher.start());
    // A second start is refused while running, and so is the one after stop below: a watcher
    // serves for one run.
    EXPECT_FALSE(watcher.start());
    auto changes = watcher.changes();
    // next() without a time limit blocks, so this loop can end only when the stream finishes. stop
    // must therefore come before join, or join would wait forever.
    std::thread owner([&] {
        while (changes->next()) {
        }
    });
    watcher.stop();
    owner.join();  // ends: the stream finished
    EXPECT_TRUE(changes->isFinished());
    EXPECT_FALSE(watcher.start());
    // An ordinary stop is not reported as watching having been turned off.
    EXPECT_FALSE(watcher.watchingIsOff());
}

TEST(FolderWatcher, TextFilesAttributesAndTheWatchedFoldersOwnEventsGiveNothing) {
    TempDir tempDir("quiet");
    TempDir elsewhere("link");
    const fs::path dir = real(tempDir);
    fs::create_directory(dir / "Sub");
    writeFile(dir / "Sub" / "old.txt", "x");
    // Given through a link, and with a second root inside the first.
    const fs::path link = elsewhere / "root";
    fs::create_directory_symlink(dir, link);
    // Later does not exist yet, which does not prevent the start. It also lies inside the first
    // root, so its creation is seen from there.
    FolderWatcher watcher({str(link) + "/", str(dir / "Later")}, latency);
    ASSERT_TRUE(watcher.start());
    auto changes = watcher.changes();

    // Each of these changes must stay silent for its own reason: a text file, attributes of a
    // sub-folder, attributes of the root, a root's own creation, and a text file renamed.
    writeFile(dir / "notes.txt", "text");
    fs::permissions(dir / "Sub", fs::perms::owner_all | fs::perms::group_read);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read);
    fs::create_directory(dir / "Later");  // a watched folder made: its own event
    fs::rename(dir / "Sub" / "old.txt", dir / "Sub" / "new.txt");
    EXPECT_EQ(changes->next(watcherQuiet), std::nullopt);

    // A sound in the late folder shows that the silence above was not a dead watcher. The batches
    // read on the way must still not name the watched folders themselves.
    writeFile(dir / "Later" / "take.wav", "x");
    const auto read = readUntil(*changes, str(dir / "Later" / "take.wav"));
    ASSERT_TRUE(read);
    for (const Batch& batch : *read) {
        EXPECT_FALSE(holds(batch, str(dir)));
        EXPECT_FALSE(holds(batch, str(dir / "Later")));
    }
}

TEST(FolderWatcher, FollowsFoldersMadeRenamedRemovedAndMovedOut) {
    TempDir tempDir("folders");
    TempDir tempOutside("outside");
    const fs::path dir = real(tempDir), outside = real(tempOutside);
    // Made before the start, so their removal and departure act on watches set up by start, unlike
    // Sub below.
    fs::create_directories(dir / "Gone");
    fs::create_directories(dir / "Leaving" / "Inner");
    FolderWatcher watcher({str(dir)}, latency);
    ASSERT_TRUE(watcher.start());
    auto changes = watcher.changes();

    fs::create_directory(dir / "Sub");
    // Each step waits for its own path before the next one begins, so the folder's creation has
    // been handled when a file is written into it.
    ASSERT_TRUE(readUntil(*changes, str(dir / "Sub")));
    writeFile(dir / "Sub" / "kick.wav", "x");
    ASSERT_TRUE(readUntil(*changes, str(dir / "Sub" / "kick.wav")));

    // A folder made with a sound already in it: the sound is reported even
    // when it was written before the folder's watch was in place.
    writeFile(dir / "Burst" / "Deep" / "snare.wav", "x");
    ASSERT_TRUE(readUntil(*changes, str(dir / "Burst" / "Deep" / "snare.wav")));

    fs::rename(dir / "Sub", dir / "Renamed");
    ASSERT_TRUE(readUntil(*changes, str(dir / "Renamed")));
    // The file must be reported under Renamed: an inotify watch follows the folder itself, so the
    // path kept for it has to change with the name.
    writeFile(dir / "Renamed" / "hat.wav", "x");
    ASSERT_TRUE(readUntil(*changes, str(dir / "Renamed" / "hat.wav")));

    fs::remove(dir / "Gone");
    ASSERT_TRUE(readUntil(*changes, str(dir / "Gone")));

    fs::rename(dir / "Leaving", outside / "Left");
    ASSERT_TRUE(readUntil(*changes, str(dir / "Leaving")));
    // For the same reason a watch left on Inner would still report away.wav from outside the root,
    // under its old path.
    writeFile(outside / "Left" / "Inner" / "away.wav", "x");
    // Written after away.wav, so the marker's arrival bounds the wait for an event that should not
    // come.
    writeFile(dir / "marker.wav", "x");
    const auto read = readUntil(*changes, str(dir / "marker.wav"));
    ASSERT_TRUE(read);
    for (const Batch& batch : *read) {
        for (const std::string& path : batch.paths) EXPECT_EQ(path.find("away.wav"), std::string::npos) << path;
    }
}

TEST(FolderWatcher, ABusyOwnerOfACopyGetsCoalescedBatchesOfTheCopiedFiles) {
    TempDir tempDir("copy");
    const fs::path dir = real(tempDir);
    fs::create_directory(dir / "Dest");
    FolderWatcher watcher({str(dir / "Dest")}, 0.2);
    ASSERT_TRUE(watcher.start());
    auto changes = watcher.changes();
    std::vector<std::string> copied;
    // No batch is read while the copy runs, so unread batches may be replaced by newer ones. The
    // test therefore does not ask for every copied path, only that each path read belongs to the
    // copy.
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.wav", i);
        writeFile(dir / "Dest" / name, "RIFF");
        copied.push_back(str(dir / "Dest" / name));
    }
    std::sort(copied.begin(), copied.end());
    // Four-digit names sort in the order they are written, so the last path in the list is also
    // the last file made.
    const auto read = readUntil(*changes, copied.back());
    ASSERT_TRUE(read);
    EXPECT_LT(read->size(), 1000u);
    for (const Batch& batch : *read) {
        for (const std::string& path : batch.paths) {
            EXPECT_TRUE(std::binary_search(copied.begin(), copied.end(), path)) << path;
        }
    }
}

TEST(FolderWatcher, AnOverflowOfTheEventQueueIsABatch) {
    int limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // The limit stays 0 when the file cannot be read; above 200,000 the queue would take too many
    // events to fill.
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "event queue limit " << limit;
    TempDir tempDir("overflow");
    const fs::path dir = real(tempDir);
    writeFile(dir / "a.txt", "x");
    writeFile(dir / "b.txt", "x");
    std::atomic<bool> hold{true};
    auto calls = FolderWatcher::WatchCalls::system();
    const auto read = calls.read;
    // The watcher's reads wait here while the kernel queue fills. `hold` is captured by reference
    // and declared before the watcher, so it outlives it.
    calls.read = [&hold, read](int fd, void* buffer, std::size_t size) {
        while (hold.load()) std::this_thread::sleep_for(1ms);
        return read(fd, buffer, size);
    };
    FolderWatcher watcher({str(dir)}, latency, calls);
    ASSERT_TRUE(watcher.start());
    auto changes = watcher.changes();
    // Alternating files, so the kernel cannot merge repeated events.
    for (int i = 0; i < limit + 100; ++i) {
        // The mode flips on each visit to a file, so each call is a real change: b.txt gets all,
        // then read, at i = 0 and 2, a.txt at i = 1 and 3.
        fs::permissions(dir / (i % 2 ? "a.txt" : "b.txt"), i % 4 < 2 ? fs::perms::owner_all : fs::perms::owner_read);
    }
    // The queue is already over its limit, so the event for this folder is lost and the watcher
    // has to find it in another way.
    fs::create_directory(dir / "MadeDuringOverflow");
    hold = false;
    // After an overflow the lost paths are unknown, so the batch names the root itself.
    ASSERT_TRUE(readUntil(*changes, str(dir)));
    EXPECT_FALSE(watcher.watchingIsOff());
    // The folder made while events were lost is watched afterwards.
    writeFile(dir / "MadeDuringOverflow" / "late.wav", "x");
    EXPECT_TRUE(readUntil(*changes, str(dir / "MadeDuringOverflow" / "late.wav")));
}

// Watch calls that reach the system's limit after `allowed` watches.
FolderWatcher::WatchCalls limitedTo(int allowed, std::shared_ptr<std::atomic<int>> made) {
    // The counter is shared because the lambda may be copied along with the calls, and all copies
    // must draw on one allowance.
    auto calls = FolderWatcher::WatchCalls::system();
    calls.addWatch = [allowed, made](int fd, const char* path, std::uint32_t mask) {
        // fetch_add gives the value before the increment: with 2 allowed, the calls that see 0 and
        // 1 pass and the one that sees 2 is refused. ENOSPC is what inotify_add_watch reports at
        // the user's watch limit.
        if (made->fetch_add(1) >= allowed) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(fd, path, mask);
    };
    return calls;
}

TEST(FolderWatcher, TheWatchLimitAtStartFailsTheStart) {
    TempDir dir("limit");
    fs::create_directories(dir / "A" / "B");
    // The root, A and B need three watches and two are allowed. A start that cannot cover the
    // whole tree fails, and since watching never began it is not reported as off.
    FolderWatcher watcher({str(dir.path())}, latency, limitedTo(2, std::make_shared<std::atomic<int>>(0)));
    EXPECT_FALSE(watcher.start());
    EXPECT_FALSE(watcher.watchingIsOff());
}

TEST(FolderWatcher, TheWatchLimitLaterTurnsWatchingOffAfterALastBatch) {
    TempDir tempDir("limit-later");
    const fs::path dir = real(tempDir);
    // The single watch goes to the root, so the start succeeds and the folder New is the first to
    // be refused.
    FolderWatcher watcher({str(dir)}, latency, limitedTo(1, std::make_shared<std::atomic<int>>(0)));
    ASSERT_TRUE(watcher.start());
    auto changes = watcher.changes();
    fs::create_directory(dir / "New");
    std::vector<Batch> read;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The loop ends at the end of the stream or at the deadline; the isFinished check below rules
    // out the deadline.
    while (auto batch = changes->next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()))) {
        read.push_back(*batch);
    }
    EXPECT_TRUE(changes->isFinished());
    EXPECT_TRUE(watcher.watchingIsOff());
    // Must hold before back() is used, which is undefined on an empty vector.
    ASSERT_FALSE(read.empty());
    EXPECT_TRUE(holds(read.back(), str(dir / "New")));
    EXPECT_TRUE(holds(read.back(), str(dir)));  // the root is to be rescanned
}

}  // namespace
}  // namespace velk
