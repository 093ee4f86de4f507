#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velk {

class MainQueue;

// The program's own crash and hang diagnostics: a crash handler on an
// alternate signal stack and a watchdog on the main queue each leave a
// payload file in "CrashReports/Incoming"; the next start hands the files
// of ended processes to the crash-report store. Payloads have the form the
// crash reports read ("crashDiagnostics" or "hangDiagnostics").
namespace CrashCapture {

// "CrashReports/Incoming" beside the library database of `dataFolder`.
std::filesystem::path incomingFolder(const std::filesystem::path& dataFolder);

// Makes the folder and installs the handler for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT. Everything the handler needs (the folder's path, its
// buffers, the stack it runs on) is prepared here; the handler itself only
// calls open, read, write, rename, close and the signal functions, writes
// "incoming-<pid>.json", then lets the signal end the process as it would
// have. False when the folder cannot be made (nothing is installed then).
bool install(const std::filesystem::path& incoming);

// The process id a payload file names ("incoming-<pid>.json",
// "incoming-<pid>-hang-<n>.json"); none for other names.
std::optional<long> processOf(std::string_view fileName);

// Hands each payload file of a process that has ended to `deliver`, oldest
// name first, and deletes the file once it was handed over (also when
// `deliver` declined it). Files of this process and of processes still
// running stay. Returns how many files were handed over.
std::size_t collect(const std::filesystem::path& incoming, const std::function<void(const std::string&)>& deliver);

// The payload of one hang of `seconds`, begun and ended at the given times
// (seconds since 1970).
std::string hangPayload(double seconds, double began, double ended);

}  // namespace CrashCapture

// Posts a ping to the main queue and waits for it to run: when it has not
// run after `threshold`, the main queue hangs, and a hang payload is written
// (again with its final length once the queue answers).
class HangWatchdog {
public:
    static constexpr std::chrono::milliseconds standardThreshold{2000};

    HangWatchdog(MainQueue& queue, std::filesystem::path incoming,
                 std::chrono::milliseconds threshold = standardThreshold);
    ~HangWatchdog();  // stops the watching; the thread exits on its own
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // Hangs seen so far.
    int hangs() const { return hangs_.load(); }

private:
    void run();
    void writeHang(double seconds, double began, double ended);

    // Shared with the pings still posted, which may run after this is gone.
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::uint64_t answered = 0;
        bool stopping = false;
        // Until the watching thread's run has returned.
        bool watching = true;
    };

    MainQueue& queue_;
    const std::filesystem::path incoming_;
    const std::chrono::milliseconds threshold_;
    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::atomic<int> hangs_{0};
    std::thread thread_;
};

}  // namespace velk
