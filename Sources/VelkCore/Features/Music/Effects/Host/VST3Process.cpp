/*
 * Locates the host executable, starts it and supervises it until it ends. run makes a cancellation
 * waker, starts a HostChild and then loops, watching the process, the cancellation and the
 * heartbeat file's modification time. HostChild owns the process and its pidfd, and its destructor
 * kills and reaps on paths that have not done so. The sole state kept between calls is the host
 * override, guarded by its mutex.
 */
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/CancelWaker.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

extern char** environ;

#ifndef VELK_INSTALL_BINDIR
#define VELK_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace velk::VST3Process {

namespace fs = std::filesystem;

namespace {

// The longest wait in one pass of run's loop, and so roughly how late a heartbeat change or a
// time-out may be noticed. The host's end and a cancellation with a descriptor wake the loop
// sooner.
constexpr int pollMilliseconds = 20;

// Through the system calls: this C library's <sys/pidfd.h> declares them
// without C linkage.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// A pidfd stays tied to the one process it was opened for, whereas a bare process id can be reused
// once the process is reaped.
void killThroughPidfd(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

// Held for both setting and reading hostOverride, so a search never sees a path half assigned.
std::mutex hostOverrideLock;
std::optional<fs::path> hostOverride;

// stat follows links, so a link to an executable file counts. The regular-file test is needed
// because folders usually carry execute permission too; AT_EACCESS checks with the effective user,
// as starting the program does.
bool isExecutableFile(const fs::path& candidate) {
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0;
}

// Keeps counting while the computer sleeps, as the host's silence does.
double bootSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The heartbeat's modification time to the nanosecond; nothing when the file
// is missing or unreadable.
std::optional<std::pair<std::int64_t, std::uint32_t>> modificationTime(const fs::path& file) {
    struct statx info {};
    if (::statx(AT_FDCWD, file.c_str(), AT_STATX_SYNC_AS_STAT, STATX_MTIME, &info) != 0 ||
        !(info.stx_mask & STATX_MTIME))
        return std::nullopt;
    return std::pair{static_cast<std::int64_t>(info.stx_mtime.tv_sec), info.stx_mtime.tv_nsec};
}

// The started host: killed with its process group and reaped however the
// supervisor leaves, so no host and no child of it outlives the job.
class HostChild {
public:
    // Starts the host as leader of a new process group, whose id then equals pid_; reap relies on
    // this when it signals -pid_.
    HostChild(const fs::path& executable, const std::vector<std::string>& arguments) {
        // argv will point into these strings, so the vector must be complete before the pointers
        // are taken and must live until posix_spawn returns. The environment below follows the
        // same rule.
        std::vector<std::string> texts{executable.string()};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
        // Plug-in code of other makers gets none of the program's open files
        // (the library, listeners, other jobs' files).
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // Blocked and ignored signals pass through exec, so the host is given an empty mask and
        // default handling instead of whatever the calling thread had.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        std::vector<std::string> environment = hostEnvironment();
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int failure = ::posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        // posix_spawn returns its error number directly, so errno is not consulted.
        if (failure != 0) throw PosixError("posix_spawn", failure);

        // The id can't have been reused yet, even if the host has already ended, because it has
        // not been reaped.
        pidfd_ = openPidfd(pid_);
        if (pidfd_ < 0) {
            // Saved first, since kill and waitpid may overwrite errno. The child is cleaned up by
            // hand here because a constructor that throws never gets its destructor run.
            const int error = errno;
            ::kill(pid_, SIGKILL);
            reap();
            throw PosixError("pidfd_open", error);
        }
    }
    ~HostChild() {
        if (!reaped_) {
            kill();
            reap();
        }
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    HostChild(const HostChild&) = delete;
    HostChild& operator=(const HostChild&) = delete;

    int pidfd() const { return pidfd_; }

    // A pidfd becomes readable when its process ends. The zero time-out makes this a check without
    // waiting, and the process stays unreaped, which keeps its id valid for the group kill in
    // reap.
    bool hasEnded() const {
        pollfd entry{pidfd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

    void kill() const {
        // Once reaped, the id may belong to another process, so nothing may be signalled.
        if (reaped_) return;
        if (pidfd_ >= 0) killThroughPidfd(pidfd_);
        ::kill(pid_, SIGKILL);
    }

    // Kills what is left of the group while the host's id is still held
    // (ended, not yet reaped), then reaps the host. Returns its wait status.
    int reap() {
        // Makes repeated calls harmless: the status of the first is returned without signalling or
        // waiting again.
        if (reaped_) return status_;
        ::kill(-pid_, SIGKILL);
        // A signal can interrupt the wait; without the retry the host would be marked as reaped
        // too early.
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

[[noreturn]] void stopUnresponsive(HostChild& child, double limit) {
    // The cast drops the fraction: a limit of 2.5 is logged as 2 s.
    Log::vst3().error("The plug-in helper stopped responding after " + std::to_string(static_cast<long>(limit)) +
                      " s and was closed");
    child.kill();
    // Reaped before the throw, so the host is gone when the caller sees the error; the destructor
    // then only closes the pidfd.
    child.reap();
    throw VST3Error::message("The plug-in stopped responding and was closed. Original samples are unchanged.");
}

[[noreturn]] void stopCancelled(HostChild& child) {
    child.kill();
    child.reap();
    throw CancellationError();
}

}  // namespace

void useHostExecutable(std::optional<fs::path> path) {
    const std::lock_guard lock(hostOverrideLock);
    hostOverride = std::move(path);
}

// Searches one starting place and its parents fully before the next. From /a/b/c/d/e/f it tries
// that folder, then /a/b/c/d/e, /a/b/c/d, /a/b/c and /a/b, and goes no higher.
fs::path helperURL(const std::vector<fs::path>& startingPlaces) {
    for (const fs::path& place : startingPlaces) {
        // Resolves dots by text alone, so each parent_path really climbs: /opt/x/../bin becomes
        // /opt/bin.
        fs::path folder = place.lexically_normal();
        for (int step = 0; step < foldersPerStartingPlace && !folder.empty(); ++step) {
            const fs::path candidate = folder / executableName;
            if (isExecutableFile(candidate)) return candidate;
            // The root is its own parent and would be tried again; a relative path instead runs
            // out to an empty folder, which ends the loop.
            if (folder == folder.parent_path()) break;
            folder = folder.parent_path();
        }
    }
    Log::vst3().fault("The plug-in helper is missing from the app");
    throw VST3Error::message("The plug-in helper is missing. Reinstall Tessmere to use VST3 effects.");
}

fs::path helperURL() {
    {
        const std::lock_guard lock(hostOverrideLock);
        // An override that is not an executable file is passed over, and the normal search goes
        // on.
        if (hostOverride && isExecutableFile(*hostOverride)) return *hostOverride;
    }
    // The program's real location: argument zero or the current folder would
    // let whoever chose them decide which host runs with the user's rights.
    std::vector<fs::path> places;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // If the link can't be read, the install folder is still searched.
    if (!error && program.is_absolute()) places.push_back(program.parent_path());
    places.emplace_back(VELK_INSTALL_BINDIR);
    return helperURL(places);
}

std::vector<std::string> hostEnvironment() {
    constexpr std::string_view blasThreads = "OPENBLAS_NUM_THREADS=";
    std::vector<std::string> environment;
    // Inherited settings of this variable are dropped before the fixed one is added, so the host
    // never sees two entries for it.
    for (char** entry = environ; entry && *entry; ++entry)
        if (!std::string_view(*entry).starts_with(blasThreads)) environment.emplace_back(*entry);
    environment.push_back(std::string(blasThreads) + "1");
    return environment;
}

void run(const fs::path& executable, const std::vector<std::string>& arguments, double timeout,
         const std::optional<fs::path>& heartbeat, std::optional<double> startupTimeout, const CancelToken* cancel) {
    // Made before the child, so a job cancelled beforehand starts no process.
    const CancelWaker waker(cancel);
    if (waker.failure()) throw PosixError("eventfd", waker.failure());
    if (waker.cancelled()) throw CancellationError();
    HostChild child(executable, arguments);

    // The silence is counted from the start, so a host that never touches its heartbeat still runs
    // into a limit.
    double lastActivity = bootSeconds();
    std::optional<std::pair<std::int64_t, std::uint32_t>> lastBeat;
    while (!child.hasEnded()) {
        if (waker.cancelled()) stopCancelled(child);
        if (heartbeat) {
            // Any change counts, a time going back too: only the host writes it.
            if (const auto beat = modificationTime(*heartbeat); beat && beat != lastBeat) {
                lastBeat = beat;
                lastActivity = bootSeconds();
            }
        }
        // With a startup limit of 30 and a timeout of 10, the host may take up to 30 seconds to
        // its first beat, then 10 between changes. Without a heartbeat file lastActivity never
        // moves, so the timeout bounds the whole run.
        const double limit = heartbeat && !lastBeat ? startupTimeout.value_or(timeout) : timeout;
        if (bootSeconds() - lastActivity >= limit) stopUnresponsive(child, limit);

        // The second entry is passed only when the waker has a descriptor.
        pollfd waits[2] = {{child.pidfd(), POLLIN, 0}, {waker.descriptor(), POLLIN, 0}};
        ::poll(waits, waker.descriptor() >= 0 ? 2 : 1, pollMilliseconds);
    }
    // An end seen together with a cancellation is still a cancellation.
    if (waker.cancelled()) stopCancelled(child);

    const int status = child.reap();
    // Status 0 alone counts as success here; whether a reply was written is for the caller to
    // check.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    const bool signalled = WIFSIGNALED(status);
    Log::vst3().error("The plug-in helper ended with status " +
                      std::to_string(signalled ? WTERMSIG(status) : WEXITSTATUS(status)) + " (" +
                      (signalled ? "signal" : "exit") + ")");
    throw VST3Error::message(stoppedUnexpectedly);
}

}  // namespace velk::VST3Process
