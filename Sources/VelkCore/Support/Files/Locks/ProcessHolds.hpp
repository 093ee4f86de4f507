#pragma once

// Whether a process that once wrote something down still runs, and whether any
// other process holds a file: what a clean-up asks before it removes a file
// or folder it did not make in this run.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace velk::ProcessHolds {

// This process told apart from any other, a later one given the same id
// included: "BOOT PID START" (the boot's id, the process id and its start
// in clock ticks after boot).
std::string ownStamp();

// The stamp of a running process, or empty when no such process runs.
std::string stampOf(pid_t pid);

// Whether the process a stamp names still runs. A stamp that cannot be read,
// or a system that cannot tell, counts as running: nothing is proven gone.
bool stampRuns(std::string_view stamp);

// One file, by its device and inode.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileKey&) const = default;
};

// Whether another process of this user has one of `files` open, or as its
// working or root folder. This process's own holds are not counted: the
// callers tell those by their locks. Processes of other users cannot be
// looked into and count as holding nothing; without /proc, everything
// counts as held.
bool heldByAnother(const std::vector<FileKey>& files);

}  // namespace velk::ProcessHolds
