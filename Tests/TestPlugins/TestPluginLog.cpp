/*
 * Gathers call lines in one string that a mutex guards, until velkTestLog() hands them out and
 * forgets them. startCallLog() has to come first for lines to reach the file too.
 */
#include "TestPluginLog.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>


namespace velktest {

namespace {

struct CallLog {
    std::mutex lock;
    std::string text;
    std::string file;
    // Atomic because processCallsQuiet() reads it without the lock.
    std::atomic<bool> quietProcess{false};
};

CallLog& callLog() {
    static CallLog log;
    return log;
}

}  // namespace

void startCallLog() {
    CallLog& log = callLog();
    const std::lock_guard<std::mutex> hold(log.lock);
    const char* file = std::getenv("VELK_TEST_PLUGIN_LOG");
    log.file = file ? file : "";
    const char* quiet = std::getenv("VELK_TEST_PLUGIN_QUIET");
    log.quietProcess = quiet && std::string(quiet) == "1";
}

void logCall(const std::string& call) {
    CallLog& log = callLog();
    const std::string line = std::to_string(::syscall(SYS_gettid)) + "|" + call + "\n";
    const std::lock_guard<std::mutex> hold(log.lock);
    log.text += line;
    // Opened and closed per line, so the line is handed to the file before the call returns.
    if (!log.file.empty()) std::ofstream(log.file, std::ios::app) << line;
}

bool processCallsQuiet() { return callLog().quietProcess; }

}  // namespace velktest

extern "C" __attribute__((visibility("default"))) std::size_t velkTestLog(char* out, std::size_t capacity) {
    velktest::CallLog& log = velktest::callLog();
    const std::lock_guard<std::mutex> hold(log.lock);
    const std::size_t length = log.text.size();
    if (!out || capacity == 0) return length;
    // Ten bytes waiting and a capacity of 5 copy 4, leave 6 for the next read and return 10.
    const std::size_t copied = std::min(length, capacity - 1);
    std::memcpy(out, log.text.data(), copied);
    out[copied] = 0;
    log.text.erase(0, copied);
    return length;
}
