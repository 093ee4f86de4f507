#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// Starting the program again once this process has ended: the new process
// is given "--relaunch-after <pid>" and waits for the old one before it
// opens anything. No shell is involved.
namespace Relaunch {

inline constexpr const char* afterArgument = "--relaunch-after";
inline constexpr std::chrono::seconds waitLimit{120};
inline constexpr const char* programName = "tessmere";

// This process's program when it is `tessmere` (the application), so it can
// be started again; none for tests and tools.
std::optional<std::filesystem::path> runningProgram();

// Starts `program` with "--relaunch-after <pid>", its standard streams on
// the null device, in a session of its own. False when it could not start.
bool start(const std::filesystem::path& program, pid_t waitFor);

// The process named after "--relaunch-after" in the arguments (the
// program's name excluded); none without one or for anything but a
// positive number.
std::optional<pid_t> waitArgument(const std::vector<std::string>& arguments);
// The arguments without "--relaunch-after" and its value.
std::vector<std::string> withoutWaitArgument(std::vector<std::string> arguments);

// How the wait sees the other process and the time.
class ExitWatch {
public:
    virtual ~ExitWatch() = default;
    // Waits at most `upTo`; true once the process has ended.
    virtual bool ended(std::chrono::milliseconds upTo) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // A process descriptor where the kernel has them, else a check a second.
    static std::unique_ptr<ExitWatch> live(pid_t pid);
};

// True once the process has ended; false when it still runs after `limit`.
bool waitForExit(ExitWatch& watch, std::chrono::seconds limit = waitLimit);

}  // namespace Relaunch

}  // namespace velk
