#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {
namespace {

using test::TempDir;
using test::writeFile;

// Byte i is (i * 31 + 7) mod 251: no block repeats at a 4,096-byte offset.
std::string patterned(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 251);
    return bytes;
}

std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Expected values computed with Python's hashlib over the same bytes.
struct Vector {
    const char* label;
    std::string bytes;
    const char* fingerprint;
};

TEST(FileFingerprint, MatchesIndependentVectorsOnDiskAndInMemory) {
    const std::vector<Vector> vectors = {
        {"empty", "", "af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc"},
        {"abc", "abc", "ce91dc5eec0139adf091900d225971d6ad246a845bad791b5693a9d0d55dd391"},
        {"4096", patterned(4096), "1ae22fdcf5a3dd5370b5839f44670530bc20d47113dc224acd9bd01052dff1a0"},
        {"4097", patterned(4097), "c760fece62fb200abb4c42cd2bf5958b1e40e6fb5b4f75d61f932ed2c117bcd5"},
        {"8192", patterned(8192), "a7220da17d32b0f73ec639ea55f4a57fbe44542dc1d177f0e86ea3a24319f6f8"},
        {"8193", patterned(8193), "d886158909213ff57f10249d24291325236648188df1d79eb0c578a0d65508eb"},
    };
    TempDir dir;
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.label);
        const auto file = dir / (std::string(v.label) + ".wav");
        writeFile(file, v.bytes);
        EXPECT_EQ(FileFingerprint::compute(file.native()), v.fingerprint);
        EXPECT_EQ(FileFingerprint::compute(asBytes(v.bytes)), v.fingerprint);
    }
}

TEST(FileFingerprint, ReadsOnlyTheEndsAndTheSize) {
    TempDir dir;
    std::string a = patterned(20000);
    std::string b = a;
    b[4096] ^= 0x55;
    b[20000 - 4097] ^= 0x55;
    writeFile(dir / "a.wav", a);
    writeFile(dir / "b.wav", b);
    writeFile(dir / "c.wav", a + "x");
    EXPECT_EQ(FileFingerprint::compute((dir / "a.wav").native()), FileFingerprint::compute((dir / "b.wav").native()));
    EXPECT_NE(FileFingerprint::compute((dir / "a.wav").native()), FileFingerprint::compute((dir / "c.wav").native()));
}

TEST(FileFingerprint, NothingForMissingOrUnreadableFiles) {
    TempDir dir;
    EXPECT_EQ(FileFingerprint::compute((dir / "absent.wav").native()), std::nullopt);
    // A folder opens but cannot be read.
    struct stat info {};
    ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
    if (info.st_size > 0) {
        EXPECT_EQ(FileFingerprint::compute(dir.path().native()), std::nullopt);
    }
    // A FIFO named like audio reports size 0; it must not share the empty
    // file's identity (and must not hang the read).
    const auto fifo = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FileFingerprint::compute(fifo.native()), std::nullopt);
}

TEST(FileFingerprint, EarlyEndOfFileGivesNothing) {
    // Files in sysfs claim 4,096 bytes and hold a few: a read that ends
    // before the size must not produce a content identity.
    const char* path = "/sys/devices/system/cpu/online";
    struct stat info {};
    if (::stat(path, &info) != 0 || info.st_size != 4096) GTEST_SKIP() << "no sysfs here";
    EXPECT_EQ(FileFingerprint::compute(path), std::nullopt);
}

TEST(FileFingerprint, URLFormDropsOneTrailingSlash) {
    TempDir dir;
    writeFile(dir / "a.wav", "abc");
    EXPECT_EQ(FileFingerprint::computeURL(dir / "a.wav/"), FileFingerprint::compute((dir / "a.wav").native()));
    EXPECT_EQ(FileFingerprint::computeURL("/"), FileFingerprint::compute("/"));
}

class FingerprintBatch : public ::testing::Test {
protected:
    // n files "f<i>.wav" of distinct sizes, with "f3.wav" missing.
    std::vector<std::string> make(std::size_t count) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            paths.push_back("sub/f" + std::to_string(i) + ".wav");
            if (i != 3) writeFile(dir / paths.back(), patterned(100 + i * 97));
        }
        return paths;
    }
    std::vector<std::optional<std::string>> oneByOne(const std::vector<std::string>& paths) {
        std::vector<std::optional<std::string>> out;
        for (const auto& p : paths) out.push_back(FileFingerprint::compute((dir / p).native()));
        return out;
    }
    TempDir dir;
};

TEST_F(FingerprintBatch, SerialBelow32AndParallelFrom32WithTheSameResults) {
    EXPECT_EQ(FileFingerprint::batchWorkers(0), 1u);
    EXPECT_EQ(FileFingerprint::batchWorkers(31), 1u);
    EXPECT_GE(FileFingerprint::batchWorkers(32), 2u);
    EXPECT_LE(FileFingerprint::batchWorkers(32), 32u);

    for (std::size_t count : {31u, 32u}) {
        SCOPED_TRACE(count);
        const auto paths = make(count);
        std::mutex lock;
        std::set<std::thread::id> threads;
        auto values = FileFingerprint::computeBatch(dir.path().native(), paths, [&] {
            std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
            return false;
        });
        ASSERT_EQ(values.size(), count);
        EXPECT_EQ(values, oneByOne(paths));
        EXPECT_EQ(values[3], std::nullopt);
        EXPECT_NE(values[4], std::nullopt);
        if (count == 31) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
    EXPECT_TRUE(FileFingerprint::computeBatch(dir.path().native(), {}, [] { return true; }).empty());
}

TEST_F(FingerprintBatch, ThirtyTwoPathsRunOnTwoThreadsAtOnce) {
    const auto paths = make(32);
    // The first call waits until a second call is under way on another
    // thread; the wait is bounded so a serial road fails instead of hanging.
    // The pool may use two threads even where only one processor is ours.
    const tbb::global_control twoThreads(tbb::global_control::max_allowed_parallelism, 2);
    std::mutex lock;
    std::condition_variable cv;
    int inside = 0;
    int most = 0;
    auto values = FileFingerprint::computeBatch(dir.path().native(), paths, [&] {
        std::unique_lock guard(lock);
        most = std::max(most, ++inside);
        cv.notify_all();
        cv.wait_for(guard, std::chrono::seconds(10), [&] { return most >= 2; });
        --inside;
        return false;
    });
    EXPECT_GE(most, 2);
    EXPECT_EQ(values, oneByOne(paths));
}

TEST_F(FingerprintBatch, CancellationEmptiesEveryLaterEntry) {
    const auto paths = make(10);
    int calls = 0;
    auto values = FileFingerprint::computeBatch(dir.path().native(), paths, [&] { return ++calls > 2; });
    EXPECT_EQ(calls, 10);  // asked again for every remaining path
    EXPECT_NE(values[0], std::nullopt);
    EXPECT_NE(values[1], std::nullopt);
    for (std::size_t i = 2; i < values.size(); ++i) EXPECT_EQ(values[i], std::nullopt);
}

TEST_F(FingerprintBatch, RootThatCannotBeOpenedFallsBackToFullPaths) {
    const auto paths = make(5);
    const auto expected = oneByOne(paths);
    // A folder that may be searched but not listed cannot be opened as a
    // folder; its files still open by full path, with exactly one "/". (Run
    // as root the folder opens anyway and both roads give the same.)
    ::chmod(dir.path().c_str(), 0311);
    auto plain = FileFingerprint::computeBatch(dir.path().native(), paths, {});
    auto slashed = FileFingerprint::computeBatch(dir.path().native() + "/", paths, {});
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(slashed, expected);

    writeFile(dir / "plain.wav", "abc");
    auto notFolder = FileFingerprint::computeBatch((dir / "plain.wav").native(), {"x"}, {});
    EXPECT_EQ(notFolder, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST(FileHash, WholeFileDigestInChunks) {
    TempDir dir;
    writeFile(dir / "small", patterned(8193));
    writeFile(dir / "big", patterned(3 * 1048576 + 5));
    EXPECT_EQ(FileHash::sha256(dir / "small"), "db177745904292954f237665f6184bb94926addd10832725978d10e3ec5ef9ff");
    EXPECT_EQ(FileHash::sha256(dir / "big"), "0c413e80a4d8c904546482f7a4208a5f7f9504468c13f354d30016696ebd9eb2");
    EXPECT_THROW(FileHash::sha256(dir / "absent"), FileReadError);
    CancelToken token;
    token.cancel();
    EXPECT_THROW(FileHash::sha256(dir / "big", &token), CancellationError);
}

TEST(JoinedFileFingerprint, SnapshotOfAStillFile) {
    TempDir dir;
    writeFile(dir / "j.wav", patterned(3 * 1048576 + 5));
    int chunks = 0;
    auto snap = JoinedFileFingerprint::snapshot(dir / "j.wav", {}, [&] { ++chunks; });
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->digest, "0c413e80a4d8c904546482f7a4208a5f7f9504468c13f354d30016696ebd9eb2");
    EXPECT_EQ(chunks, 4);
    EXPECT_EQ(JoinedFileFingerprint::identity(dir / "j.wav"), snap->identity);
    EXPECT_EQ(snap->identity.size, 3 * 1048576 + 5);
    EXPECT_EQ(JoinedFileFingerprint::snapshot(dir / "absent.wav"), std::nullopt);
    EXPECT_EQ(JoinedFileFingerprint::snapshot(dir / "j.wav", [] { return true; }), std::nullopt);
}

TEST(JoinedFileFingerprint, FileChangedDuringTheReadGivesNothing) {
    TempDir dir;
    const auto file = dir / "j.wav";
    writeFile(file, patterned(3 * 1048576));
    // Grow the file after the first chunk: size and time no longer match.
    bool touched = false;
    auto snap = JoinedFileFingerprint::snapshot(file, {}, [&] {
        if (touched) return;
        touched = true;
        writeFile(dir / "other", "x");
        std::filesystem::resize_file(file, 3 * 1048576 + 1);
    });
    EXPECT_TRUE(touched);
    EXPECT_EQ(snap, std::nullopt);

    // Another file moved into its place between reads.
    writeFile(dir / "k.wav", patterned(2 * 1048576));
    writeFile(dir / "swap.wav", patterned(2 * 1048576));
    bool swapped = false;
    snap = JoinedFileFingerprint::snapshot(dir / "k.wav", {}, [&] {
        if (swapped) return;
        swapped = true;
        std::filesystem::rename(dir / "swap.wav", dir / "k.wav");
    });
    EXPECT_TRUE(swapped);
    EXPECT_EQ(snap, std::nullopt);
}

}  // namespace
}  // namespace velk
