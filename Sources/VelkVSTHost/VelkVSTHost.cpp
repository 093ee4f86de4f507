// The plug-in host process: one job per process, started by the application
// with a request file and a reply file, so that plug-in code from other makers
// never runs inside the application. Inspect, parameters and render run here
// without Qt and without a display; editor jobs open the window host module,
// render jobs the render host module, so inspect and parameters start with
// neither Qt nor the media libraries.
// A crashing plug-in ends this process by its signal, which the supervisor
// reports.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "HostBridgeTable.hpp"
#include "HostRenderEntry.hpp"
#include "HostUIEntry.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostWorker.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

namespace fs = std::filesystem;
using velk::VST3HostReply;
using velk::VST3HostRequest;

constexpr int wrongArguments = 2;
constexpr int replyUnwritable = 3;
constexpr auto parentCheckInterval = std::chrono::seconds(1);

// A re-parented host means the application has gone: end at once, with no
// reply and no exit handlers (a plug-in's destructors could hang or crash).
void watchParent() {
    const pid_t parent = ::getppid();
    std::thread([parent] {
        for (;;) {
            if (::getppid() != parent) std::_Exit(0);
            std::this_thread::sleep_for(parentCheckInterval);
        }
    }).detach();
}

// A plug-in's crash must leave no core file in the user's working folder,
// and a closed live socket is an error of the write, not a kill.
void limitFaults() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGPIPE, SIG_IGN);
}

// The request file's bytes, or the file system's own sentence for why not.
std::string requestText(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::system_error(errno, std::generic_category());
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int failure = errno;
            ::close(descriptor);
            throw std::system_error(failure, std::generic_category());
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > velk::VST3HostJob::largestReply)
            throw std::system_error(EFBIG, std::generic_category());
    }
    ::close(descriptor);
    return text;
}

std::string sentenceOf(const std::system_error& error) { return error.code().message(); }

// A job for one of the modules beside this program, opened only now: the
// jobs that need none never load Qt or the media libraries.
template <typename Job>
VST3HostReply moduleReply(const VST3HostRequest& request, const char* moduleName, const char* symbol,
                          const char* unloadableSentence) {
    std::error_code failure;
    const fs::path module = fs::read_symlink("/proc/self/exe", failure).parent_path() / moduleName;
    void* library = failure ? nullptr : ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    auto* job = library ? reinterpret_cast<Job>(::dlsym(library, symbol)) : nullptr;
    if (!job) return VST3HostReply{{}, {}, {}, unloadableSentence};
    VST3HostReply reply;
    job(&velkhost::bridgeTable(), &request, &reply);
    return reply;
}

// Every failure of the job becomes the reply's error; a broad catch stands
// here because this is the job's boundary.
VST3HostReply replyTo(const fs::path& requestFile) {
    try {
        const VST3HostRequest request = VST3HostRequest::decoded(requestText(requestFile));
        if (request.operation == VST3HostRequest::Operation::editor)
            return moduleReply<VelkHostUIEditorJob>(request, velkhost::hostUIModuleName, velkhost::editorJobSymbol,
                                                    velkhost::editorAttachSentence);
        if (request.operation == VST3HostRequest::Operation::live)
            return moduleReply<VelkHostUIEditorJob>(request, velkhost::hostLiveModuleName, velkhost::liveJobSymbol,
                                                    velkhost::editorAttachSentence);
        if (request.operation == VST3HostRequest::Operation::render)
            return moduleReply<VelkHostRenderJob>(request, velkhost::hostRenderModuleName, velkhost::renderJobSymbol,
                                                  velkhost::renderLoadSentence);
        return velk::VST3HostWorker::readingReply(request);
    } catch (const std::system_error& error) {
        return VST3HostReply{{}, {}, {}, sentenceOf(error)};
    } catch (const std::exception& error) {
        return VST3HostReply{{}, {}, {}, error.what()};
    }
}

[[noreturn]] void answer(const fs::path& replyFile, const VST3HostReply& reply) {
    try {
        velk::FileBytes::writeAtomically(replyFile, reply.encoded());
    } catch (const std::exception&) {
        std::_Exit(replyUnwritable);
    }
    // Whatever the job left loaded stays loaded until the process is gone.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) std::_Exit(wrongArguments);
    const fs::path requestFile = argv[1], replyFile = argv[2];
    watchParent();
    limitFaults();
    velk::PluginBridge::install(&velkhost::bridgeTable());
    answer(replyFile, replyTo(requestFile));
}
