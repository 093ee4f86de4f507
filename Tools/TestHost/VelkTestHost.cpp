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
//   bridge             run every job through the host's worker on the tests'
//                      fake bundles, through the fake plug-in bridge
//   output:KIND        for a render job, write a faulty output instead: "long"
//                      (a frame more than the input and 10 s per effect),
//                      "mono", "rate" (another rate) or "link" (a symbolic link)
// A live job (in the reply and bridge modes) connects back and answers as a
// live session does; TestHostLive.hpp tells how it can be scripted.
// With VELK_TEST_HOST_JOBS set, each decoded job appends its operation's name
// to that file, so tests can count the jobs started.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include "TestHostLive.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostWorker.hpp"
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

// The host's job loop around its worker: what it throws becomes the
// reply's error.
VST3HostReply runThroughBridge(const VST3HostRequest& request) {
    velk::PluginBridge::install(&velk::test::FakePluginBridge::table());
    try {
        return velk::VST3HostWorker::run(request);
    } catch (const std::exception& error) {
        return VST3HostReply{{}, {}, {}, error.what()};
    }
}

void noteJob(const VST3HostRequest& request) {
    const char* jobs = std::getenv("VELK_TEST_HOST_JOBS");
    if (!jobs) return;
    const int file = ::open(jobs, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return;
    const std::string line = std::string(velk::toString(request.operation)) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
    ::close(file);
}

// A render's output that a faulty host could leave, shaped from its input.
void writeFaultyOutput(const std::string& kind, const VST3HostRequest& request) {
    if (!request.source || !request.destination || !request.chain) return;
    if (kind == "link") {
        ::symlink(request.source->c_str(), request.destination->c_str());
        return;
    }
    SF_INFO input{};
    SNDFILE* source = sf_open(request.source->c_str(), SFM_READ, &input);
    if (!source) return;
    sf_close(source);
    long effects = 0;
    for (const velk::EffectSlot& slot : *request.chain) effects += slot.bypass ? 0 : 1;
    SF_INFO output = input;
    output.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    sf_count_t frames = input.frames;
    if (kind == "long") frames += effects * static_cast<sf_count_t>(input.samplerate) * 10 + 1;
    if (kind == "mono") output.channels = 1;
    if (kind == "rate") output.samplerate += 1;
    SNDFILE* written = sf_open(request.destination->c_str(), SFM_WRITE, &output);
    if (!written) return;
    const std::vector<float> silence(static_cast<std::size_t>(frames) * static_cast<std::size_t>(output.channels));
    sf_writef_float(written, silence.data(), frames);
    sf_close(written);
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
    noteJob(request);
    if (mode.starts_with("output:")) {
        writeFaultyOutput(mode.substr(7), request);
        answer(replyFile, encodedOrExit(VST3HostReply{}));
    }
    if (mode.starts_with("beat")) {
        if (!request.heartbeat) answer(replyFile, encodedOrExit(VST3HostReply{{}, {}, {}, "No heartbeat."}));
        beatFor(mode, *request.heartbeat);
    }
    if (const char* canned = std::getenv("VELK_TEST_HOST_REPLY")) answer(replyFile, canned);
    if (request.operation == VST3HostRequest::Operation::live && (mode == "reply" || mode == "bridge"))
        answer(replyFile, encodedOrExit(velk::test::answerLiveJob(request)));
    if (mode == "bridge") answer(replyFile, encodedOrExit(runThroughBridge(request)));
    VST3HostReply reply;
    if (request.operation == VST3HostRequest::Operation::inspect) reply.plugins.emplace();
    answer(replyFile, encodedOrExit(reply));
}
