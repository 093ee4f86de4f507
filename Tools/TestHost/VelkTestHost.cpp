// Speaks the plug-in host's job protocol without loading any plug-in, so the
// supervisor and the job round trip can be tested. Built with the tests,
// never installed. VELK_TEST_HOST_MODE picks what it does:
//   (unset) or reply   decode the request; answer VELK_TEST_HOST_REPLY as
//                      given, else {"plugins": []} for inspect and {} otherwise
//   hang               write "started" (its process id) beside the reply, then wait
//   crash | exit2 | exit3
//   bytes:N            a reply of exactly N bytes
//   link-fifo          reply.json is a symbolic link to a FIFO
//   beat:S:THEN | beat-back:S:THEN | beat-same:S:THEN
//                      rewrite the heartbeat every 100 ms for S seconds (with
//                      the time now, going back, or always the same), THEN
//                      "reply" or "hang"
//   grandchild         start a child that waits forever, then reply
//   descriptors        reply with `error` listing its open descriptors
//   bridge             run inspect and parameters jobs on the tests' fake
//                      bundles through the fake plug-in bridge
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport/FakePluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

namespace fs = std::filesystem;
using velk::VST3HostReply;
using velk::VST3HostRequest;

constexpr int replyUnwritable = 3;

[[noreturn]] void waitForever() {
    for (;;) ::pause();
}

// The application has gone when the parent changes: end without a reply.
void watchParent() {
    const pid_t parent = ::getppid();
    std::thread([parent] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (::getppid() != parent) std::_Exit(0);
        }
    }).detach();
}

[[noreturn]] void answer(const fs::path& replyFile, const std::string& text) {
    try {
        velk::FileBytes::writeAtomically(replyFile, text);
    } catch (const std::exception&) {
        std::_Exit(replyUnwritable);
    }
    std::_Exit(0);
}

std::string encodedOrExit(const VST3HostReply& reply) {
    try {
        return reply.encoded();
    } catch (const std::exception&) {
        std::_Exit(replyUnwritable);
    }
}

// One heartbeat, whole or not at all, with the given modification time.
void beat(const fs::path& heartbeat, const timespec& when) {
    const fs::path temporary = heartbeat.string() + ".new";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return;
    const timespec times[2] = {when, when};
    ::futimens(file, times);
    ::close(file);
    ::rename(temporary.c_str(), heartbeat.c_str());
}

void beatFor(const std::string& mode, const fs::path& heartbeat) {
    // "beat:S:THEN", "beat-back:S:THEN" or "beat-same:S:THEN".
    const std::size_t first = mode.find(':'), second = mode.find(':', first + 1);
    const std::string kind = mode.substr(0, first);
    const double seconds = std::stod(mode.substr(first + 1, second - first - 1));
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (long count = 1; std::chrono::steady_clock::now() < end; ++count) {
        timespec when{};
        if (kind == "beat-back") {
            when = {start.tv_sec - count, start.tv_nsec};
        } else if (kind == "beat-same") {
            when = start;
        } else {
            ::clock_gettime(CLOCK_REALTIME, &when);
        }
        beat(heartbeat, when);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (mode.substr(second + 1) == "hang") waitForever();
}

std::string openDescriptors() {
    std::string list;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return "unreadable";
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        if (std::atoi(entry->d_name) == own) continue;
        list += list.empty() ? "" : " ";
        list += entry->d_name;
    }
    ::closedir(folder);
    return list;
}

// What the host's worker answers for the reading jobs.
VST3HostReply readThroughBridge(const VST3HostRequest& request) {
    velk::PluginBridge::install(&velk::test::FakePluginBridge::table());
    VST3HostReply reply;
    try {
        if (request.operation == VST3HostRequest::Operation::inspect && request.bundle) {
            reply.plugins = velk::VST3PluginReading::pluginsInProcess(*request.bundle);
        } else if (request.operation == VST3HostRequest::Operation::parameters && request.plugin) {
            reply.slot = velk::VST3PluginReading::slotInProcess(*request.plugin);
        } else {
            reply.error = "This job needs a bundle or a plug-in.";
        }
    } catch (const velk::VST3Error& error) {
        reply.error = error.what();
    }
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    watchParent();
    const fs::path requestFile = argv[1], replyFile = argv[2];
    const char* chosen = std::getenv("VELK_TEST_HOST_MODE");
    const std::string mode = chosen ? chosen : "reply";

    if (mode == "exit2") return 2;
    if (mode == "exit3") return replyUnwritable;
    if (mode == "crash") {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    if (mode == "hang") {
        velk::FileBytes::writeAtomically(replyFile.parent_path() / "started", std::to_string(::getpid()));
        waitForever();
    }
    if (mode == "link-fifo") {
        const fs::path fifo = replyFile.parent_path() / "fifo";
        ::mkfifo(fifo.c_str(), 0600);
        ::symlink(fifo.c_str(), replyFile.c_str());
        return 0;
    }
    if (mode.starts_with("bytes:")) {
        std::string text = R"({"plugins":[]})";
        text.resize(std::stoull(mode.substr(6)), ' ');
        answer(replyFile, text);
    }
    if (mode == "descriptors") answer(replyFile, encodedOrExit(VST3HostReply{{}, {}, {}, openDescriptors()}));
    if (mode == "grandchild" && ::fork() == 0) waitForever();

    VST3HostRequest request;
    try {
        request = VST3HostRequest::decoded(velk::FileBytes::read(requestFile).value_or(""));
    } catch (const std::exception& error) {
        answer(replyFile, encodedOrExit(VST3HostReply{{}, {}, {}, error.what()}));
    }
    if (mode.starts_with("beat")) {
        if (!request.heartbeat) answer(replyFile, encodedOrExit(VST3HostReply{{}, {}, {}, "No heartbeat."}));
        beatFor(mode, *request.heartbeat);
    }
    if (const char* canned = std::getenv("VELK_TEST_HOST_REPLY")) answer(replyFile, canned);
    if (mode == "bridge") answer(replyFile, encodedOrExit(readThroughBridge(request)));
    VST3HostReply reply;
    if (request.operation == VST3HostRequest::Operation::inspect) reply.plugins.emplace();
    answer(replyFile, encodedOrExit(reply));
}
