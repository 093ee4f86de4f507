/*
 * Rebuilds by hand the byte stream a fingerprint hashes and compares digests, which pins the
 * format down to its separators. A single file gives its size and content between bars; a folder
 * gives the same for its regular files, each led by its path from the root. The last test turns to
 * installed models, where the result is cached against the package's date and two folders are
 * searched in order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <span>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk::test {
namespace {

// The first 4 digest bytes of `stream`, as the fingerprint writes them.
std::string expectedFingerprint(const std::string& stream) {
    // Four digest bytes make a fingerprint of eight hex digits.
    Sha256 hash;
    hash.update(stream.data(), stream.size());
    auto digest = hash.finish();
    return hexString(std::span(digest.data(), 4));
}

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Without the second term the bytes would repeat every 256. With it, each 4096-byte block is
    // shifted by one from the block before: byte 0 is 0, byte 1 is 131, and byte 4096 is 1. A
    // window read from a slightly wrong offset therefore changes the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return bytes;
}

TEST(ModelFingerprintTests, DigestsMatchTheStreamBuiltByHand) {
    TempDir dir;
    fs::create_directories(dir / "empty.ptpackage" / "sub");
    // Directories add nothing to the stream, so this is the SHA-256 of no input. A missing path
    // gives no value instead of that digest.
    EXPECT_EQ(ModelFingerprint::of(dir / "empty.ptpackage"), "e3b0c442");
    EXPECT_EQ(ModelFingerprint::of(dir / "missing"), std::nullopt);

    writeFile(dir / "single", "abc");
    EXPECT_EQ(ModelFingerprint::of(dir / "single"), expectedFingerprint("|3|abc"));

    // Hidden files count; links and FIFOs do not; paths are relative to the root.
    const fs::path package = dir / "A.ptpackage";
    writeFile(package / "model.pt", "weights");
    writeFile(package / ".hidden", "h");
    writeFile(package / "sub" / "io.json", "{}");
    fs::create_symlink(package / "model.pt", package / "link");
    // Opening a FIFO for reading blocks until a writer appears, so a walk that did not pass over
    // it could hang here.
    ASSERT_EQ(::mkfifo((package / "fifo").c_str(), 0600), 0);
    // Entries follow path order, not the order of writing above: .hidden was written second but
    // comes first. Nothing separates one entry from the next.
    const std::string stream = "/.hidden|1|h" "/model.pt|7|weights" "/sub/io.json|2|{}";
    EXPECT_EQ(ModelFingerprint::of(package), expectedFingerprint(stream));
    EXPECT_EQ(ModelFingerprint::of(package.string() + "/"), expectedFingerprint(stream));

    // The same files elsewhere, reached through a link, fingerprint the same.
    fs::create_directories(dir / "elsewhere");
    // A link is followed when it is the root itself, unlike the link inside the package.
    fs::create_directory_symlink(package, dir / "elsewhere" / "B.ptpackage");
    EXPECT_EQ(ModelFingerprint::of(dir / "elsewhere" / "B.ptpackage"), expectedFingerprint(stream));
}

TEST(ModelFingerprintTests, LargeFilesContributeTheirFirstAndLastMiB) {
    TempDir dir;
    constexpr std::size_t mib = 1 << 20;
    for (std::size_t size : {2 * mib, 2 * mib + 1}) {
        const std::string bytes = pattern(size);
        writeFile(dir / "large", bytes);
        std::string stream = "|";
        stream.append(std::to_string(size)).append("|").append(bytes, 0, mib);
        // At exactly 2 MiB the stream holds just the first MiB. At 2097153 bytes the tail starts
        // at offset 1048577, so the single byte at 1048576 is left out.
        if (size > 2 * mib) stream.append(bytes, size - mib);
        EXPECT_EQ(ModelFingerprint::of(dir / "large"), expectedFingerprint(stream)) << size;

        // The byte at 1 MiB is never hashed; the last byte only past 2 MiB.
        std::string changed = bytes;
        changed[mib] ^= 1;
        writeFile(dir / "large", changed);
        EXPECT_EQ(ModelFingerprint::of(dir / "large"), expectedFingerprint(stream)) << size;
        changed.back() ^= 1;
        writeFile(dir / "large", changed);
        // The changed last byte must go unnoticed at 2 MiB and alter the fingerprint one byte
        // later, hence the comparison with a bool.
        EXPECT_EQ(ModelFingerprint::of(dir / "large") == expectedFingerprint(stream), size == 2 * mib) << size;
    }
}

TEST(ModelFingerprintTests, InstalledIsCachedUntilThePackageDateChanges) {
    ModelFolders folders;
    EXPECT_EQ(ModelFingerprint::installed("CLAPAudio"), std::nullopt);

    const fs::path package = folders.models() / "CLAPAudio.ptpackage";
    writeFile(package / "model.pt", "one");
    const auto first = ModelFingerprint::installed("CLAPAudio");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, ModelFingerprint::of(package));

    // A change inside the package that leaves its own date alone is not seen.
    const auto date = fs::last_write_time(package);
    writeFile(package / "model.pt", "two");
    // Putting the date back keeps the cached entry valid however the file was rewritten.
    fs::last_write_time(package, date);
    EXPECT_EQ(ModelFingerprint::installed("CLAPAudio"), first);

    touch(package);
    EXPECT_EQ(ModelFingerprint::installed("CLAPAudio"), ModelFingerprint::of(package));
    EXPECT_NE(ModelFingerprint::installed("CLAPAudio"), first);

    // The bundled copy is found first and wins.
    writeFile(folders.resources() / "CLAPAudio.ptc" / "model.pt", "bundled");
    // The models folder still holds its package with a cached fingerprint, and neither may hide
    // the copy in the resources folder.
    EXPECT_EQ(ModelFingerprint::installed("CLAPAudio"), ModelFingerprint::of(folders.resources() / "CLAPAudio.ptc"));
}

}  // namespace
}  // namespace velk::test
