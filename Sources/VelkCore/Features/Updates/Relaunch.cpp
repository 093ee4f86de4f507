/*
 * Starts a second copy of the running program that holds off until this one has exited. The old
 * process finds its own executable and spawns it with a pid on the command line; the new one reads
 * that pid, drops the pair from its arguments and asks an ExitWatch until the process is gone or
 * the limit passes. The watch supplies both the exit test and the clock, so the waiting loop
 * depends on neither the kernel nor real time.
 */
#include "VelkCore/Features/Updates/Relaunch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <thread>

extern char** environ;

namespace velk::Relaunch {

namespace {

// Signal 0 delivers nothing and only tests for existence. EPERM means the process exists but
// belongs to someone else, so ESRCH alone counts as gone.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class LiveExitWatch final : public ExitWatch {
public:
    explicit LiveExitWatch(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
        // The descriptor stays tied to this one process even if its pid is reused later. ESRCH
        // means it had already ended; after another failure fd_ stays negative and ended() falls
        // back to signal checks.
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd_ < 0 && errno == ESRCH) gone_ = true;
#endif
    }
    ~LiveExitWatch() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool ended(std::chrono::milliseconds upTo) override {
        if (gone_) return true;
        if (fd_ >= 0) {
            pollfd watched{fd_, POLLIN, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(upTo.count()));
            // A process descriptor becomes readable when the process ends. Both a timeout (0) and
            // an interrupted poll (-1) read as still running, and waitForExit simply asks again.
            return ready > 0;
        }
        if (processGone(pid_)) return true;
        std::this_thread::sleep_for(upTo);
        return processGone(pid_);
    }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

private:
    pid_t pid_;
    int fd_ = -1;
    bool gone_ = false;
};

}  // namespace

std::optional<std::filesystem::path> runningProgram() {
    std::error_code error;
    // Linux adds " (deleted)" to this link's target once the executable is unlinked, and the name
    // test then fails, so the path has to be fetched before the file is removed.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.filename() != programName) return std::nullopt;
    return program;
}

bool start(const std::filesystem::path& program, pid_t waitFor) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    for (const int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSID));
    const std::string path = program.string();
    std::string name = programName;
    std::string flag = afterArgument;
    std::string pid = std::to_string(waitFor);
    // argv needs writable strings, hence the local copies, which must live until posix_spawn
    // returns.
    char* argv[] = {name.data(), flag.data(), pid.data(), nullptr};
    pid_t child = 0;
    const int result = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

std::optional<pid_t> waitArgument(const std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), afterArgument);
    if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
    const std::string& text = *(found + 1);
    long value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12x" stops before the end and gives none.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value <= 0) return std::nullopt;
    return static_cast<pid_t>(value);
}

std::vector<std::string> withoutWaitArgument(std::vector<std::string> arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), afterArgument);
    if (found != arguments.end()) arguments.erase(found, std::min(found + 2, arguments.end()));
    return arguments;
}

std::unique_ptr<ExitWatch> ExitWatch::live(pid_t pid) { return std::make_unique<LiveExitWatch>(pid); }

bool waitForExit(ExitWatch& watch, std::chrono::seconds limit) {
    const auto deadline = watch.now() + limit;
    for (auto now = watch.now(); now < deadline; now = watch.now()) {
        // Time left is worked out from the clock on each pass, so an early return from ended()
        // costs nothing. With 400 ms left the slice is 400 ms, otherwise at most a second; a limit
        // of zero gives false without asking.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (watch.ended(std::min(left, std::chrono::milliseconds(1000)))) return true;
    }
    return false;
}

}  // namespace velk::Relaunch
