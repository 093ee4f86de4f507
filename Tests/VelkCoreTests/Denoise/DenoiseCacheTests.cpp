/*
 * Tests DenoiseCache with real files in a temporary folder: how a copy's name follows from its
 * source, when a copy is rendered or reused, and which copies pruning removes. The fixture writes
 * recordings beside the cache folder, and its loader adds to `loads`, so a test can tell a
 * rendering from a reuse. `setDate` fixes file dates because the names, the refresh on reuse and
 * the order of pruning all depend on them.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "DeepFilterTestSupport.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Denoise/DenoiseCache.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

void setDate(const fs::path& path, std::int64_t seconds, long nanoseconds = 0) {
    // The first entry is the access time, the second the modification time. The no-follow flag
    // dates a link itself, which the pruning test needs for `link.caf`.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

double dateOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    // At present-day values a double still resolves well under a microsecond, far finer than the
    // 60 second tolerance used below.
    return double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) * 1e-9;
}

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    // Each byte gives two digits, leading zero included, so the 32 bytes of SHA-256 become 64
    // characters. `two` has room for both digits and the terminating null.
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

class DenoiseCacheTests : public ::testing::Test {
protected:
    fs::path recording(const std::string& name, std::size_t frames, int channels = 1) {
        const fs::path path = dir / "sources" / name;
        fs::create_directories(path.parent_path());
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // recorded and the test goes on.
        EXPECT_TRUE(writeSoundFile(path, SoundFormat::wavFloat, 48000, channels, noise(frames * channels, 4, 0.3f)));
        return path;
    }

    // A network loader that counts its calls.
    std::function<std::shared_ptr<DeepFilterNet>()> counting() {
        return [this] {
            ++loads;
            return std::make_shared<DeepFilterNet>(makeConstantDeepFilterModel(1, 1));
        };
    }

    // Declared before `cache`, which is built from it and so must be initialized later and
    // destroyed earlier.
    TempDir dir{"cache"};
    DenoiseCache cache{dir / "Denoised"};
    int loads = 0;
};

TEST_F(DenoiseCacheTests, CopiesAreNamedByTheSourcesPathSizeAndDate) {
    const fs::path source = recording("take.wav", 1000);
    // The key holds whole milliseconds: 1700000000 s and 123456789 ns give 1700000000123, and the
    // remaining 456789 ns are dropped.
    setDate(source, 1700000000, 123456789);
    const std::string key = "dfn3-1|" + source.string() + "|" + std::to_string(fs::file_size(source)) + "|1700000000123";
    EXPECT_EQ(cache.location(source), cache.directory / (sha256Hex(key).substr(0, 32) + ".caf"));
    // A trailing slash or a "." component must not give the same recording a second copy.
    EXPECT_EQ(cache.location(source.string() + "/"), cache.location(source));
    EXPECT_EQ(cache.location(source.parent_path() / "." / "take.wav"), cache.location(source));

    const auto before = cache.location(source);
    // Path and size stay the same here, so the date alone has to change the name.
    setDate(source, 1700000001);
    EXPECT_NE(cache.location(source), before);
    // A missing source has no size or date to build a key from, so it has no location.
    EXPECT_EQ(cache.location(dir / "missing.wav"), std::nullopt);
}

TEST_F(DenoiseCacheTests, ACopyIsRenderedOnceAndReusedWhileItMatches) {
    const fs::path source = recording("take.wav", 20000, 2);
    std::vector<double> progress;
    const fs::path copy = cache.render(source, [&](double p) { progress.push_back(p); }, {}, counting());
    EXPECT_EQ(copy, cache.location(source));
    EXPECT_EQ(loads, 1);
    // 20000 frames at 48 kHz last under half a second, so the only report is the final one.
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_EQ(AudioFile::open(copy)->length(), 20000);

    // Reuse loads nothing, reports nothing and refreshes the copy's date.
    setDate(copy, 1000000000);
    progress.clear();
    EXPECT_EQ(cache.render(source, [&](double p) { progress.push_back(p); }, {}, counting()), copy);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(progress.empty());
    // The copy was dated back to 2001 above, so only a refresh can bring it within a minute of
    // now.
    EXPECT_NEAR(dateOf(copy), now(), 60);

    // A copy of another length is deleted.
    ASSERT_TRUE(writeSoundFile(copy, SoundFormat::caf16, 48000, 2, std::vector<float>(2 * 100)));
    // Asking for the copy also checks it: 100 frames do not match the source's 20000, so the call
    // returns nothing and removes the file.
    EXPECT_EQ(cache.existing(source), std::nullopt);
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(DenoiseCacheTests, AMissingRecordingIsReportedAsOne) {
    try {
        cache.render(dir / "gone.wav", {}, {}, counting());
        ADD_FAILURE();
    } catch (const AudioFileError& error) {
        EXPECT_EQ(error.which(), AudioFileError::Case::open);
        EXPECT_STREQ(error.what(), "The audio file could not be opened (No such file or directory).");
    }
    // The recording is opened before the network is loaded, so a missing file costs no load.
    EXPECT_EQ(loads, 0);
}

TEST_F(DenoiseCacheTests, PruningRemovesTheOldestCopiesFirst) {
    using Entry = DenoiseCache::Entry;
    // Passed to `pruned` as the current time, so the ages below do not depend on the clock.
    const double t = 1'700'000'000;
    // The four finished copies add up to 1100 bytes. Partial files do not count towards the limit:
    // they go once older than an hour, so the one of 61 minutes is removed in every case and the
    // one of 59 minutes in none.
    const std::vector<Entry> entries{
        {"b.caf", 300, t - 100}, {"a.caf", 200, t - 300}, {"c.caf", 500, t - 50}, {"d.caf", 100, t - 300},
        {".young.partial.caf", 10'000, t - 59 * 60}, {".old.partial.caf", 10'000, t - 61 * 60}};
    struct Case {
        std::int64_t limit;
        std::optional<std::string> keeping;
        std::vector<std::string> removed;
    };
    // With a limit of 1099, a.caf and d.caf share the oldest date and the name decides, so a.caf
    // goes and 900 bytes remain. With 600, removing a, d and b leaves 900, 800 and then 500, which
    // fits. The kept name is passed over even when the limit is 0.
    for (const Case& c : {Case{1100, std::nullopt, {".old.partial.caf"}},
                          Case{1099, std::nullopt, {".old.partial.caf", "a.caf"}},
                          Case{600, std::nullopt, {".old.partial.caf", "a.caf", "d.caf", "b.caf"}},
                          Case{1099, "a.caf", {".old.partial.caf", "d.caf"}},
                          Case{0, "a.caf", {".old.partial.caf", "d.caf", "b.caf", "c.caf"}}}) {
        EXPECT_EQ(DenoiseCache::pruned(entries, c.limit, c.keeping, t), c.removed) << c.limit;
    }
    // An entry whose size and date cannot be read counts as the oldest, of no size.
    const std::vector<Entry> undated{{"x.caf", 100, t - 10}, {"y.caf", std::nullopt, std::nullopt}};
    // Removing y.caf first frees nothing, since it has no size, so the 100 bytes of x.caf still
    // exceed 50 and it goes too.
    EXPECT_EQ(DenoiseCache::pruned(undated, 50, std::nullopt, t), (std::vector<std::string>{"y.caf", "x.caf"}));

    // The same rule on a real folder, a link removed as a link.
    fs::create_directories(cache.directory);
    writeFile(cache.directory / "old.caf", std::string(100, 'o'));
    writeFile(cache.directory / "new.caf", std::string(100, 'n'));
    writeFile(dir / "target", "kept");
    fs::create_symlink(dir / "target", cache.directory / "link.caf");
    setDate(cache.directory / "old.caf", std::int64_t(t) - 1000);
    setDate(cache.directory / "link.caf", std::int64_t(t) - 2000);
    // The link is the oldest and goes first. The two files still hold 200 bytes, and as old.caf is
    // kept, the newer file has to go to reach 100.
    cache.prune(100, cache.directory / "old.caf");
    EXPECT_TRUE(fs::exists(cache.directory / "old.caf"));
    EXPECT_FALSE(fs::exists(cache.directory / "new.caf"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache.directory / "link.caf")));
    EXPECT_EQ(readFile(dir / "target"), "kept");
}

TEST_F(DenoiseCacheTests, WithoutADataFolderCopiesGoUnderTheTemporaryRoot) {
    writeFile(dir / "plain-file", "x");
    // The data folder would lie below a plain file, where no folder can be created, so the cache
    // falls back to the temporary root.
    const ScopedEnv data("TESSMERE_DATA_DIR", (dir / "plain-file" / "data").c_str());
    EXPECT_EQ(DenoiseCache::standard().directory, TempDirectory::root() / "Denoised");
    const ScopedEnv usable("TESSMERE_DATA_DIR", (dir / "data").c_str());
    EXPECT_EQ(DenoiseCache::standard().directory, dir / "data" / "Denoised");
}

}  // namespace
}  // namespace velk::test
