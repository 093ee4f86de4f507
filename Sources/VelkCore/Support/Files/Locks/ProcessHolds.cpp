/*
 * Reads /proc to tell whether the process named by a stamp still runs and whether a process other
 * than the caller holds one of a set of files. A stamp joins boot id, process id and start time;
 * stampRuns compares the boot id first, since ids and start ticks only mean something within one
 * boot. heldByAnother walks the numbered folders of /proc and hands each to processHolds, which
 * compares device and inode. Nothing is remembered between calls, so an answer describes only the
 * moment it was read.
 */
#include "VelkCore/Support/Files/Locks/ProcessHolds.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <sstream>

namespace velk::ProcessHolds {

namespace {

// A small file of /proc read whole; nothing when it cannot be read.
std::optional<std::string> procText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 64 * 1024) break;  // no stat line is this long
    }
    ::close(fd);
    return text;
}

std::string bootId() {
    std::string text = procText("/proc/sys/kernel/random/boot_id").value_or("");
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Field 22 of /proc/PID/stat; the command name before it, in parentheses,
// may itself hold spaces and ")".
std::string startTimeOf(pid_t pid) {
    const auto text = procText("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return {};
    const std::size_t close = text->rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    // The text after the last ")" begins with field 3, so the count starts there. For "7 (a) b) S
    // 1 ..." rfind lands on the second ")" and "S" is read as index 3.
    for (int index = 3; index <= 22 && (fields >> field); ++index)
        if (index == 22) return field;
    return {};
}

bool isNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
    return true;
}

bool matches(int folder, const char* name, const std::vector<FileKey>& files) {
    struct stat facts {};
    // With flags 0 fstatat follows links, so "cwd", "root" and the numbered fd entries yield the
    // file they lead to, not the link itself.
    if (::fstatat(folder, name, &facts, 0) != 0) return false;
    return std::find(files.begin(), files.end(), FileKey{facts.st_dev, facts.st_ino}) != files.end();
}

bool processHolds(int process, const std::vector<FileKey>& files) {
    if (matches(process, "cwd", files) || matches(process, "root", files)) return true;
    const int fdFolder = ::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) return false;  // another user's, or gone
    // On success the stream owns fdFolder and closedir closes it; only the failed branch closes it
    // by hand.
    DIR* open = ::fdopendir(fdFolder);
    if (!open) {
        ::close(fdFolder);
        return false;
    }
    bool held = false;
    while (const dirent* entry = ::readdir(open)) {
        if (isNumber(entry->d_name) && matches(fdFolder, entry->d_name, files)) {
            held = true;
            break;
        }
    }
    ::closedir(open);
    return held;
}

}  // namespace

std::string stampOf(pid_t pid) {
    const std::string start = startTimeOf(pid);
    const std::string boot = bootId();
    // Half a stamp could not be compared later, so one missing part empties it all; stampRuns
    // counts an empty stamp as running.
    if (start.empty() || boot.empty()) return {};
    return boot + " " + std::to_string(pid) + " " + start;
}

std::string ownStamp() { return stampOf(::getpid()); }

bool stampRuns(std::string_view stamp) {
    std::istringstream fields{std::string(stamp)};
    std::string boot, start;
    long pid = 0;
    if (!(fields >> boot >> pid >> start) || pid <= 0) return true;
    const std::string now = bootId();
    if (now.empty()) return true;
    if (now != boot) return false;  // the machine started again since
    // An ended process gives an empty start time, which never equals the non-empty one read above;
    // a reused id gives other ticks.
    return startTimeOf(static_cast<pid_t>(pid)) == start;
}

bool heldByAnother(const std::vector<FileKey>& files) {
    if (files.empty()) return false;
    DIR* processes = ::opendir("/proc");
    if (!processes) return true;
    const std::string self = std::to_string(::getpid());
    bool held = false;
    while (const dirent* entry = ::readdir(processes)) {
        if (!isNumber(entry->d_name) || self == entry->d_name) continue;
        // The open folder stays tied to this one process: if it ends and its id is reused, lookups
        // through the descriptor fail instead of reaching the newcomer.
        const int process = ::openat(::dirfd(processes), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (process < 0) continue;  // ended meanwhile
        held = processHolds(process, files);
        ::close(process);
        if (held) break;
    }
    ::closedir(processes);
    return held;
}

}  // namespace velk::ProcessHolds
