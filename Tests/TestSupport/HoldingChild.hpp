#pragma once

#include <sys/types.h>

#include <filesystem>

namespace velk::test {

// A child process that holds a file or folder until the object goes: as its
// working folder, open, or open and locked (flock), a local socket bound
// there and listening, or only runs, holding nothing. The constructor returns once the hold is in place; the child is
// killed and reaped at the end.
class HoldingChild {
public:
    enum class Hold { nothing, workingFolder, open, locked, listening };

    HoldingChild(Hold hold, const std::filesystem::path& path);
    ~HoldingChild();
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // The child's id; -1 when the hold could not be taken.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace velk::test
