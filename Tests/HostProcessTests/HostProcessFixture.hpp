#pragma once

// Runs the real plug-in host built in the tree, directly or through the
// supervisor, on the test plug-ins.

#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/VST3Plugin.hpp"

extern char** environ;

namespace velk::test {

inline std::string vstHost() { return VELK_VST_HOST; }
inline std::string vst3Bundle(const std::string& name) {
    return std::string(VELK_TEST_PLUGINS_DIR) + "/" + name + ".vst3";
}
inline std::string clapFile(const std::string& name) {
    return std::string(VELK_TEST_PLUGINS_DIR) + "/" + name + ".clap";
}

// Starts the host with exactly these arguments (after its path) and returns
// its process id.
inline pid_t spawnHost(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{vstHost()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return child;
}

// The host's wait status once it has ended.
inline int hostStatus(const std::vector<std::string>& arguments) {
    const pid_t child = spawnHost(arguments);
    int status = -1;
    if (child > 0) ::waitpid(child, &status, 0);
    return status;
}

inline VST3HostRequest inspectOf(const std::string& bundle) {
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::inspect;
    request.bundle = bundle;
    return request;
}

inline VST3HostRequest parametersOf(const VST3Plugin& plugin) {
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::parameters;
    request.plugin = plugin;
    return request;
}

// A time-out no healthy job comes near.
inline constexpr double generousTimeout = 30;

inline VST3HostReply sentToHost(const VST3HostRequest& request, double timeout = generousTimeout) {
    return VST3HostRequest::send(request, timeout, std::filesystem::path(vstHost()));
}

}  // namespace velk::test
