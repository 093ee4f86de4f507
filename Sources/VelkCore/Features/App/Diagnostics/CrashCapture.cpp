/*
 * Records crashes and main-queue hangs as small JSON files in one folder, and hands them over in a
 * later run. install() prepares fixed buffers and then sets the signal handlers; on a crash,
 * onSignal lets writeCrash fill a .part file from those buffers, renames it and lets the signal
 * end the process. Meanwhile a watchdog thread posts pings to the main queue and writes a hang
 * file when an answer is late. Both kinds of file carry the process id in their name, which
 * collect() uses to take only those of processes that are gone.
 */
#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

// ---- What the handler uses, prepared by install() ---------------------------

constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The sizes are fixed at build time because a signal handler must not allocate: the heap may be
// locked or damaged at the moment of the crash.
constexpr std::size_t stackBytes = 256 * 1024;
constexpr std::size_t mapsBytes = 1024 * 1024;
constexpr int mostFrames = 64;

// install() fills this, its length and beganText before it sets a handler, so the handler can read
// them without a lock.
char folderPath[4096];
std::size_t folderLength = 0;
// The time install() ran, used as the start of the reported period.
char beganText[32];
alignas(16) char alternateStack[stackBytes];
char maps[mapsBytes];
void* frames[mostFrames];
// Set by the first crash and never cleared, so writeCrash runs at most once in a process.
std::atomic<bool> handling{false};

// Appends to a fixed buffer and writes it out when full: no allocation.
struct Writer {
    explicit Writer(int descriptor) : fd(descriptor) {}
    int fd;
    char buffer[4096];
    std::size_t used = 0;

    // write() may take only part of the buffer, so the loop goes on from where it stopped, and an
    // interrupted call is repeated. After any other error the remaining bytes are dropped; used
    // still returns to 0, because put() relies on having room after a flush.
    void flush() {
        std::size_t done = 0;
        while (done < used) {
            const ssize_t written = ::write(fd, buffer + done, used - done);
            if (written < 0) {
                if (errno == EINTR) continue;
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        used = 0;
    }
    void put(char c) {
        if (used == sizeof buffer) flush();
        buffer[used++] = c;
    }
    void put(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) put(text[i]);
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    // Digits come out lowest first and are put in reverse. The do-while makes 0 print as "0", and
    // 24 places hold the 20 digits of the largest 64-bit value.
    void number(unsigned long long value) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
    }
    // A JSON string's content.
    void escaped(const char* text, std::size_t length) {
        static const char hex[] = "0123456789abcdef";
        for (std::size_t i = 0; i < length; ++i) {
            // Unsigned, so that bytes from 0x80 up do not compare as negative and pass for control
            // characters.
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                put('\\');
                put(static_cast<char>(c));
            } else if (c < 0x20) {
                put("\\u00");
                put(hex[c >> 4]);
                put(hex[c & 0xF]);
            } else {
                put(static_cast<char>(c));
            }
        }
    }
};

// "yyyy-MM-dd HH:mm:ss +0000" of seconds since 1970, by arithmetic alone.
void formatTime(long long seconds, char* out) {
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 gives day 0 and rest -1,
    // which becomes day -1 and 86399, that is 23:59:59 on 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to civil date (proleptic Gregorian).
    days += 719468;
    // Years are counted from 1 March, which puts a leap day at the end of its year, in eras of 400
    // years or 146097 days. For 2000-02-29, day 11016 since 1970, the shifted day is 730484: era
    // 4, day of era 146096, year of era 399, so year 1999, day of year 365, mp 11, day 29, month
    // 2.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 1999 becomes 2000 in the example above.
    if (month <= 2) ++year;
    const long long fields[] = {year, month, day, rest / 3600, rest % 3600 / 60, rest % 60};
    const char separators[] = {'-', '-', ' ', ':', ':', ' '};
    int at = 0;
    for (int i = 0; i < 6; ++i) {
        const int width = i == 0 ? 4 : 2;
        long long value = fields[i];
        for (int w = width - 1; w >= 0; --w) {
            out[at + w] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += width;
        out[at++] = separators[i];
    }
    // Six bytes: the five characters and the terminating NUL.
    std::memcpy(out + at, "+0000", 6);
}

long long wallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Moves `at` past the digits it reads and stops at the first other character; with no digit there
// it returns 0 and leaves `at` in place. Only lower-case digits count, as the maps are written
// that way.
unsigned long long parseHex(const char*& at, const char* end) {
    unsigned long long value = 0;
    while (at < end) {
        const char c = *at;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else break;
        value = value * 16 + static_cast<unsigned long long>(digit);
        ++at;
    }
    return value;
}

// The frame's binary (file name) and offset in it, from the maps read at the crash.
void describeFrame(Writer& out, std::uintptr_t address, std::size_t mapsLength) {
    const char* line = maps;
    const char* end = maps + mapsLength;
    while (line < end) {
        const char* lineEnd = line;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        const char* at = line;
        const unsigned long long start = parseHex(at, lineEnd);
        if (at < lineEnd && *at == '-') ++at;
        const unsigned long long stop = parseHex(at, lineEnd);
        // The end of a mapping is exclusive: an address equal to `stop` belongs to whatever is
        // mapped next.
        if (address >= start && address < stop) {
            // perms, offset, device, inode, path
            int field = 0;
            unsigned long long fileOffset = 0;
            while (at < lineEnd && field < 4) {
                while (at < lineEnd && *at == ' ') ++at;
                if (field == 1) fileOffset = parseHex(at, lineEnd);
                while (at < lineEnd && *at != ' ') ++at;
                ++field;
            }
            while (at < lineEnd && *at == ' ') ++at;
            // Keeps what follows the last slash, so folders stay out of the report. A mapping
            // without a path leaves the name empty and is written as "?".
            const char* name = at;
            for (const char* p = at; p < lineEnd; ++p)
                if (*p == '/') name = p + 1;
            out.put("{\"binaryName\": \"");
            if (name < lineEnd) out.escaped(name, static_cast<std::size_t>(lineEnd - name));
            else out.put("?");
            out.put("\", \"offsetIntoBinaryTextSegment\": ");
            // The place in the mapping plus the mapping's own offset in the file. With a mapping
            // that starts at 7f10a000 with offset 1000, address 7f10a234 gives hexadecimal 1234,
            // written in decimal as 4660.
            out.number(address - start + fileOffset);
            out.put("}");
            return;
        }
        line = lineEnd + 1;
    }
    out.put("{\"binaryName\": \"?\", \"offsetIntoBinaryTextSegment\": 0}");
}

std::size_t readMaps() {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t length = 0;
    // One read of this file usually returns only part of it, so reading goes on until nothing more
    // comes or the buffer is full. Mappings past the buffer's end are not there for describeFrame
    // to find.
    while (length < mapsBytes) {
        const ssize_t got = ::read(fd, maps + length, mapsBytes - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return length;
}

// "<folder>/incoming-<pid>.json" (with `suffix` appended) into `out`.
void payloadPath(char* out, std::size_t size, const char* suffix) {
    std::size_t at = 0;
    const auto add = [&](const char* text, std::size_t length) {
        // Copies only while a byte remains for the NUL, so a long path is cut short instead of
        // running over the buffer.
        for (std::size_t i = 0; i < length && at + 1 < size; ++i) out[at++] = text[i];
    };
    add(folderPath, folderLength);
    add("/incoming-", 10);
    char digits[24];
    int count = 0;
    unsigned long pid = static_cast<unsigned long>(::getpid());
    do {
        digits[count++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid != 0);
    while (count > 0) {
        const char c = digits[--count];
        add(&c, 1);
    }
    add(".json", 5);
    add(suffix, std::strlen(suffix));
    out[at] = '\0';
}

// Written under the .part name and renamed when complete: processOf() refuses names that do not
// end in .json, so collect() never picks up a file still being written. When the file cannot be
// opened nothing is recorded, and onSignal still ends the process.
void writeCrash(int signal) {
    char part[4200];
    char final[4200];
    payloadPath(part, sizeof part, ".part");
    payloadPath(final, sizeof final, "");
    const int fd = ::open(part, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Taken inside the handler, so the list begins with the handler's own frames and the crashing
    // code follows.
    const int count = backtrace(frames, mostFrames);
    const std::size_t mapsLength = readMaps();
    char endedText[32];
    formatTime(wallSeconds(), endedText);

    Writer out{fd};
    out.put("{\"timeStampBegin\": \"");
    out.put(beganText);
    out.put("\", \"timeStampEnd\": \"");
    out.put(endedText);
    out.put("\", \"crashDiagnostics\": [{\"diagnosticMetaData\": {\"terminationReason\": \"Namespace SIGNAL, Code ");
    out.number(static_cast<unsigned long long>(signal));
    out.put("\", \"signal\": ");
    out.number(static_cast<unsigned long long>(signal));
    out.put("}, \"callStackTree\": {\"callStackPerThread\": true, \"callStacks\": [{\"threadAttributed\": true, "
            "\"callStackRootFrames\": [");
    for (int i = 0; i < count; ++i) {
        if (i > 0) out.put(", ");
        describeFrame(out, reinterpret_cast<std::uintptr_t>(frames[i]), mapsLength);
    }
    out.put("]}]}}]}\n");
    out.flush();
    ::close(fd);
    ::rename(part, final);
}

void onSignal(int signal, siginfo_t*, void*) {
    // A different signal raised by writeCrash itself arrives here again, finds the flag set and
    // goes straight to the default action instead of starting a second report.
    if (!handling.exchange(true)) writeCrash(signal);
    // The signal's own ending: the default action, raised again once this
    // handler returns and unblocks it.
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    ::sigaction(signal, &original, nullptr);
    ::raise(signal);
}

double wallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string timeText(double seconds) {
    char text[32];
    formatTime(static_cast<long long>(seconds), text);
    return text;
}

// to_chars ignores the locale, so the separator is always a point: 7.26 gives "7.3 seconds".
std::string secondsText(double seconds) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
    return std::string(text, result.ptr) + " seconds";
}

}  // namespace

// Adding a file name and taking its parent drops a trailing separator, so "data/" and "data" give
// the same folder.
std::filesystem::path CrashCapture::incomingFolder(const std::filesystem::path& dataFolder) {
    return (dataFolder / "library.sqlite").parent_path() / "CrashReports" / "Incoming";
}

// Everything the handler reads is prepared first and the handlers come last, as a signal may
// arrive right after they are set. A false return means that no handler was set.
bool CrashCapture::install(const std::filesystem::path& incoming) {
    std::error_code error;
    std::filesystem::create_directories(incoming, error);
    const std::string path = incoming.string();
    // The 64 bytes held back leave room for "/incoming-", the process id, ".json" and ".part".
    if (error || path.size() >= sizeof folderPath - 64) return false;
    std::memcpy(folderPath, path.data(), path.size());
    folderPath[path.size()] = '\0';
    folderLength = path.size();
    formatTime(wallSeconds(), beganText);
    // The first backtrace loads the unwinder; never inside the handler.
    backtrace(frames, mostFrames);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = stackBytes;
    stack.ss_flags = 0;
    // The handler needs a stack of its own to run after a stack overflow. sigaltstack covers only
    // the calling thread, so install() belongs on the thread whose overflow should be reported.
    if (::sigaltstack(&stack, nullptr) != 0) return false;
    for (const int signal : handledSignals) {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

// Accepts "incoming-4321.json" and "incoming-4321-hang-2.json", both giving 4321. Zero and
// negative ids are refused because kill() takes them as process groups, and collect() passes the
// result to it.
std::optional<long> CrashCapture::processOf(std::string_view fileName) {
    constexpr std::string_view prefix = "incoming-";
    if (!fileName.starts_with(prefix) || !fileName.ends_with(".json")) return std::nullopt;
    const char* begin = fileName.data() + prefix.size();
    const char* end = fileName.data() + fileName.size();
    long pid = 0;
    const auto parsed = std::from_chars(begin, end, pid);
    if (parsed.ec != std::errc() || parsed.ptr == begin || pid <= 0) return std::nullopt;
    const std::string_view rest(parsed.ptr, static_cast<std::size_t>(end - parsed.ptr));
    if (rest != ".json" && !rest.starts_with("-hang-")) return std::nullopt;
    return pid;
}

// Returns how many files were handed over. A folder that is missing or cannot be listed ends the
// search without an exception, and what was found until then is still handled.
std::size_t CrashCapture::collect(const std::filesystem::path& incoming,
                                  const std::function<void(const std::string&)>& deliver) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(incoming, error), end; !error && it != end; it.increment(error)) {
        const auto pid = processOf(it->path().filename().string());
        // This process's own files, such as hangs already recorded in this run, wait for a later
        // one.
        if (!pid || *pid == static_cast<long>(::getpid())) continue;
        // A process that still runs (or that we may not signal) keeps its files.
        if (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
        files.push_back(it->path());
    }
    // Directory order is arbitrary; sorting by path makes the order of delivery repeatable. It is
    // the order of the text, so "-hang-10" comes before "-hang-2".
    std::sort(files.begin(), files.end());
    std::size_t handed = 0;
    for (const auto& file : files) {
        if (const auto payload = FileBytes::read(file)) {
            // Delivery comes before removal: if deliver throws, this file and those after it stay
            // for the next collect().
            deliver(*payload);
            ++handed;
        }
        std::filesystem::remove(file, error);
    }
    return handed;
}

std::string CrashCapture::hangPayload(double seconds, double began, double ended) {
    return "{\"timeStampBegin\": \"" + timeText(began) + "\", \"timeStampEnd\": \"" + timeText(ended) +
           "\", \"hangDiagnostics\": [{\"diagnosticMetaData\": {\"hangDuration\": \"" + secondsText(seconds) +
           "\"}}]}\n";
}

// ---- The watchdog -------------------------------------------------------------

HangWatchdog::HangWatchdog(MainQueue& queue, std::filesystem::path incoming, std::chrono::milliseconds threshold)
    : queue_(queue), incoming_(std::move(incoming)), threshold_(threshold) {
    // The thread holds its own reference to the shared state, because its last steps may run while
    // the watchdog is being destroyed. Only run() uses `this`, and it has returned before
    // `watching` is cleared.
    thread_ = std::thread([this, shared = shared_] {
        run();
        {
            std::lock_guard guard(shared->lock);
            shared->watching = false;
        }
        shared->wake.notify_all();
    });
}

// Does not depend on the main queue answering: `stopping` also ends each wait in run(). A hang
// record being written at that moment is finished first.
HangWatchdog::~HangWatchdog() {
    std::unique_lock guard(shared_->lock);
    shared_->stopping = true;
    shared_->wake.notify_all();
    // Waits for the watching to end, not for the thread's exit: freeing its
    // stack waits for the process's memory map, which a model's unmapping at
    // the quit holds for seconds. From here the thread touches only its own.
    shared_->wake.wait(guard, [this] { return !shared_->watching; });
    guard.unlock();
    if (thread_.joinable()) thread_.detach();
}

// One ping is under way at a time. The lock is held throughout except during the waits and the
// file writes, so a slow disk does not block the main queue's answer.
void HangWatchdog::run() {
    using Clock = std::chrono::steady_clock;
    // A short threshold also shortens the pause: 250 ms gives 250 ms, while 2 s gives 500 ms.
    const auto pause = std::min(threshold_, std::chrono::milliseconds(500));
    std::uint64_t sent = 0;
    std::unique_lock guard(shared_->lock);
    while (!shared_->stopping) {
        const std::uint64_t ping = ++sent;
        // Wall time is for the stamps in the record; the length comes from the steady clock, which
        // a change of the system time does not affect. Both start at the ping, so a hang that
        // began during the pause is measured from the ping.
        const double began = wallNow();
        const auto start = Clock::now();
        // The weak reference lets a job that runs after the watchdog is gone do nothing. The job
        // takes the same lock, which this thread gives up only once it waits below.
        queue_.post([shared = std::weak_ptr<Shared>(shared_), ping] {
            const auto alive = shared.lock();
            if (!alive) return;
            {
                std::lock_guard answer(alive->lock);
                alive->answered = ping;
            }
            alive->wake.notify_all();
        });
        const auto answered = [&] { return shared_->stopping || shared_->answered >= ping; };
        if (!shared_->wake.wait_for(guard, threshold_, answered)) {
            // Hanging: say so now, in case it never ends, and again with its length once it does.
            hangs_.fetch_add(1);
            guard.unlock();
            writeHang(std::chrono::duration<double>(Clock::now() - start).count(), began, wallNow());
            guard.lock();
            shared_->wake.wait(guard, answered);
            // Stopping before the queue answered leaves the first record in place, as the full
            // length is not known.
            if (shared_->stopping) return;
            guard.unlock();
            writeHang(std::chrono::duration<double>(Clock::now() - start).count(), began, wallNow());
            guard.lock();
        }
        // The pause waits on the condition instead of sleeping, so the destructor can cut it
        // short.
        shared_->wake.wait_for(guard, pause, [&] { return shared_->stopping; });
    }
}

// Called without the lock. The name follows the pattern processOf() accepts, and the folder is
// created again in case it was removed after install().
void HangWatchdog::writeHang(double seconds, double began, double ended) {
    const auto file = incoming_ / ("incoming-" + std::to_string(::getpid()) + "-hang-" + std::to_string(hangs_.load()) +
                                   ".json");
    try {
        std::filesystem::create_directories(incoming_);
        FileBytes::writeAtomically(file, CrashCapture::hangPayload(seconds, began, ended));
    } catch (const std::exception& error) {
        // A hang that cannot be recorded is not worth more than the record.
        Log::goingPast(Log::crashReports(), "A hang could not be recorded", error);
    }
}

}  // namespace velk
