#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

struct AppIdentity;

// The copy an update replaced, kept beside the new one until the process
// that ran it has ended: that process still opens files of its own folder
// (the model module at its first use, the plug-in host per job, icons and
// credits), found through /proc/self/exe, and must not lose them or pick up
// the new version's.
namespace ReleaseBackups {

// A process as the kernel knows it: the id alone is reused, the id with
// its start time (clock ticks after boot) is not.
struct ProcessStamp {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    bool operator==(const ProcessStamp&) const = default;
};

inline constexpr std::string_view recordSuffix = ".process";

// This process, and any other from /proc/<pid>/stat (none once it ended).
ProcessStamp current();
std::optional<ProcessStamp> stampOf(pid_t pid);

// ".<file name>-backup-<new UUID>".
std::string newBackupName(const AppIdentity& identity);
// The record beside a backup: its path with recordSuffix.
std::filesystem::path recordOf(const std::filesystem::path& backup);
// Writes "<pid> <start time>" beside the backup; throws PosixError.
void writeRecord(const std::filesystem::path& backup, const ProcessStamp& owner);

// Removes each backup in `applications` (and its record) whose recorded
// process has ended, or that has no readable record; keeps the others.
// Only names of the backup form are touched. Returns what was removed.
std::vector<std::filesystem::path> removeFinished(const std::filesystem::path& applications);

}  // namespace ReleaseBackups

}  // namespace velk
