#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velk {

// One library is opened by one process: a lock file in the library's data
// folder, locked with flock for as long as the holder lives and holding its
// process id. The system lets go of the lock when the process ends, however
// it ends, so a lock file left by a process that is gone is simply taken over.
class LibraryLock {
public:
    static constexpr const char* fileName = "library.lock";

    // The lock for the library in `dataFolder`, or none when another process
    // holds it; `holder` then receives that process's id when it can be read
    // (0 when not).
    static std::optional<LibraryLock> acquire(const std::filesystem::path& dataFolder, long* holder = nullptr);

    // The sentence a second start shows.
    static std::string openElsewhere(long holder);

    LibraryLock(LibraryLock&& other) noexcept;
    LibraryLock& operator=(LibraryLock&& other) noexcept;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    ~LibraryLock();

private:
    explicit LibraryLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace velk
