#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class CancelToken;

// Finds the plug-in host executable and runs one host process per job under
// supervision: started with its arguments, watched through its heartbeat,
// killed on time-out or cancellation, always reaped.
namespace VST3Process {

inline constexpr std::string_view executableName = "VelkVSTHost";
// What a job says when the host ended in any way but with its reply.
inline constexpr const char* stoppedUnexpectedly =
        "The plug-in stopped unexpectedly. You can remove it or try another effect. Original samples are unchanged.";
// The starting place itself and up to four parents.
inline constexpr int foldersPerStartingPlace = 5;

// A location taken before any search when it is an executable file (tests,
// velkdev --host); nothing puts the search back.
void useHostExecutable(std::optional<std::filesystem::path> path);

// The host: the location set above, else the first executable "VelkVSTHost"
// in the running program's real folder or up to four parents, else in the
// install prefix's "bin". Never the current folder, never argument zero.
// Throws VST3Error after one fault line.
std::filesystem::path helperURL();
// The search alone, from these starting places; throws like helperURL().
std::filesystem::path helperURL(const std::vector<std::filesystem::path>& startingPlaces);

// The environment a host starts with: this program's, with OpenBLAS held to
// one thread. The host runs no parallel matrix work, and OpenBLAS otherwise
// starts a spinning thread per core at every host start.
std::vector<std::string> hostEnvironment();

// Runs the host to its end and returns when it exited with status 0. With a
// heartbeat file the limit is `startupTimeout` (else `timeout`) until its
// first change, then `timeout` from each change. The child gets
// hostEnvironment(), no descriptor above 2, stdout on /dev/null and a process group of its own,
// which is killed with it. Throws CancellationError, PosixError when it
// cannot start, or VST3Error.
void run(const std::filesystem::path& executable, const std::vector<std::string>& arguments, double timeout,
         const std::optional<std::filesystem::path>& heartbeat, std::optional<double> startupTimeout,
         const CancelToken* cancel);

}  // namespace VST3Process

}  // namespace velk
