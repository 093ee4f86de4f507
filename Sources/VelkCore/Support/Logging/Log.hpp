#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace velk {

// One logged line as the in-memory ring keeps it.
struct LogEntry {
    double date = 0;        // seconds since 1970
    std::string subsystem;  // always Log::subsystem
    std::string category;   // "storage", "errors", ...
    std::string level;      // "debug", "info", "notice", "error" or "fault"
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

// One of the program's shared loggers. Messages are plain text: callers put
// values in themselves and never log secrets.
class Logger {
public:
    std::string_view category() const noexcept { return category_; }

    void debug(std::string_view message) const;
    void info(std::string_view message) const;
    void notice(std::string_view message) const;
    void error(std::string_view message) const;
    void fault(std::string_view message) const;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    friend struct LoggerFactory;
    Logger(std::string_view category, spdlog::logger* impl) : category_(category), impl_(impl) {}

    std::string_view category_;
    spdlog::logger* impl_;
};

// The program's loggers: exactly these ten, each made once on first use and
// usable from any thread. Every line goes to the in-memory ring and, once the
// data folder can be found, to a rotating file "tessmere.log" in it (mode 0600).
namespace Log {

// The application's identifier; every logger's subsystem.
inline constexpr std::string_view subsystem = "org.tessmere.Tessmere";

const Logger& indexing();
const Logger& storage();
const Logger& errors();
const Logger& models();
const Logger& squid();
const Logger& vst3();
const Logger& updates();
const Logger& crashReports();
const Logger& playback();
const Logger& contributions();

// A failure the caller deliberately goes past (a clean-up step, an optional
// extra): one debug line naming what failed, why it may, and the error.
void goingPast(const Logger& logger, std::string_view what, const std::exception& error);
void goingPast(const Logger& logger, std::string_view what);

// The last `limit` lines this process logged, oldest first (the ring keeps
// the latest 1,000).
std::vector<LogEntry> recentLines(std::size_t limit);

// The log file, once it has been opened; nothing before the first line or
// when the data folder was unavailable.
std::optional<std::filesystem::path> filePath();

}  // namespace Log

}  // namespace velk
