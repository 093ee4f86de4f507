#pragma once

#include <filesystem>
#include <string>

namespace velk::test {

// Counts the opens of the files in one folder as the kernel reports them
// (inotify), so a test can see how often a reader went back to a file. The
// kernel queues the event inside open(), so counting after the call misses
// none.
class FileOpens {
public:
    explicit FileOpens(const std::filesystem::path& folder);
    ~FileOpens();
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // The opens of `name` since the last call (or since watching began).
    int take(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace velk::test
