// velkdev crash --library DATA_DIR: a child process installs the crash
// handler over the library's data folder and dies of SIGSEGV; prints the
// child's id, the signal it died of and the report file it left.
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"

namespace {

[[noreturn]] void crashHere(const std::filesystem::path& incoming) {
    if (!velk::CrashCapture::install(incoming)) _exit(2);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    _exit(3);  // not reached
}

velkdev::Json runCrash(const velkdev::Args& args) {
    const velkdev::Options options(args, {}, {"--library"});
    const auto incoming = velk::CrashCapture::incomingFolder(options.required("--library"));
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("Could not start the child process.");
    if (child == 0) crashHere(incoming);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    const auto file = incoming / ("incoming-" + std::to_string(child) + ".json");
    return velkdev::Json{{"pid", child},
                         {"signal", WIFSIGNALED(status) ? WTERMSIG(status) : 0},
                         {"file", std::filesystem::exists(file) ? velkdev::Json(file.string()) : velkdev::Json(nullptr)}};
}

VELKDEV_COMMAND("crash", "--library DATA_DIR",
                "a child process that installs the crash handler and dies of SIGSEGV: pid, signal, file (the report "
                "it left in CrashReports/Incoming, or null)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return runCrash(args); }); });

}  // namespace
