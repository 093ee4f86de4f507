#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

class CancelToken;

// The content identity of an audio file: SHA-256 over the file size as 8
// little-endian bytes, its first min(size, 4096) bytes and, past 4,096 bytes,
// its last 4,096 bytes; 64 lower-case hex characters. Reads at most 8 KiB
// with positioned reads, never maps the file.
namespace FileFingerprint {

// Bytes read from each end of a file.
inline constexpr std::size_t blockSize = 4096;
// Batches of at least this many paths are spread over parallel workers.
inline constexpr std::size_t parallelThreshold = 32;

// Nothing when the file cannot be opened, its status cannot be read, or a
// read fails or ends before the size the status promised.
std::optional<std::string> compute(std::string_view path);
// The path without one trailing "/" ("/" itself stays).
std::optional<std::string> computeURL(const std::filesystem::path& url);
// The same value for a whole file already in memory; never nothing.
std::string compute(std::span<const std::uint8_t> bytes);
// The same value from a file's size and the blocks read from its ends: the
// first min(size, 4096) bytes and, past 4,096 bytes, the last 4,096 (empty
// otherwise).
std::string compute(std::int64_t size, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);

// One entry per relative path, in the same order: nothing where the file
// could not be fingerprinted or `isCanceled` answered true before it was
// started. `isCanceled` may be called from several threads at once. Files are
// opened relative to the root folder, or by full path when the folder itself
// cannot be opened.
std::vector<std::optional<std::string>> computeBatch(const std::string& rootPath,
                                                     const std::vector<std::string>& relPaths,
                                                     const std::function<bool()>& isCanceled);

// How many workers a batch of `count` paths uses: 1 (the calling thread)
// below parallelThreshold, else max(2, active processors) but at most `count`.
std::size_t batchWorkers(std::size_t count);

}  // namespace FileFingerprint

// A file could not be opened or read for hashing; `code` is the errno value.
class FileReadError : public Error {
public:
    FileReadError(int code, const std::string& sentence) : Error(sentence), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// The SHA-256 of a whole file, read 1 MiB at a time.
namespace FileHash {
// Throws FileReadError, or CancellationError when `cancel` is set between chunks.
std::string sha256(const std::filesystem::path& url, const CancelToken* cancel = nullptr);
}  // namespace FileHash

// A whole-file digest of a joined file, taken so that a file which changed
// while it was read gives nothing.
namespace JoinedFileFingerprint {

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const Identity&) const = default;
};

struct Snapshot {
    std::string digest;
    Identity identity;  // taken before reading, proven unchanged after

    bool operator==(const Snapshot&) const = default;
};

std::optional<Snapshot> snapshot(const std::filesystem::path& url,
                                 const std::function<bool()>& isCanceled = {},
                                 const std::function<void()>& onChunk = {});
// The file's identity now (symbolic links followed); nothing when stat fails.
std::optional<Identity> identity(const std::filesystem::path& url);

}  // namespace JoinedFileFingerprint

// Lower-case hex, two characters a byte.
std::string hexString(std::span<const std::uint8_t> bytes);

}  // namespace velk
