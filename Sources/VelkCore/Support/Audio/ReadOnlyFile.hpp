#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A file opened read-only for positioned reads. The audio readers never map
// the user's files: another program may truncate a file while it is read, and
// a mapping would turn that into SIGBUS instead of a short read.
namespace velk {

class ReadOnlyFile {
public:
    // Opens `path`; `isOpen()` tells whether it worked.
    explicit ReadOnlyFile(const std::filesystem::path& path);
    // Opens `name` relative to the folder descriptor `dirFD` when it is 0 or
    // more, otherwise `fullPath`.
    ReadOnlyFile(int dirFD, const std::string& name, const std::filesystem::path& fullPath);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    // Moved, so a reader can keep the descriptor it opened instead of
    // opening the file again.
    ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The size from the file's status, nothing when it cannot be read.
    std::optional<std::int64_t> size() const;
    // Reads up to `count` bytes at `offset`, retrying short and interrupted
    // reads until the count is reached, the file ends or a read fails.
    // Returns the number of bytes read.
    std::size_t readAt(void* into, std::size_t count, std::int64_t offset) const;
    // One positioned read (retried only when interrupted): fewer bytes than
    // `count` mean the file ends there, without the second call `readAt`
    // makes to see it. Returns the number of bytes read, 0 on failure.
    std::size_t readOnce(void* into, std::size_t count, std::int64_t offset) const;

private:
    int fd_ = -1;
};

}  // namespace velk
