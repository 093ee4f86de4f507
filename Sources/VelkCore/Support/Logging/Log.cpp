/*
 * Turns each logged message into an entry in an in-memory ring and a line in a rotating file, both
 * shared by all ten category loggers. A Logger method passes its text to write, which hands it to
 * that category's spdlog logger, and this calls the ring sink and then the file sink. Each sink
 * works under its own mutex, so lines from several threads arrive whole. Sinks and loggers are
 * built on first use and never freed, and opening the file is tried once, at the first line to
 * reach its sink.
 */
#include "VelkCore/Support/Logging/Log.hpp"

#include <fcntl.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

constexpr std::size_t ringCapacity = 1000;
constexpr std::size_t fileMaxBytes = 5 * 1024 * 1024;
// Counts the rotated files kept beside the current one, so the log takes about 4 x 5 MiB = 20 MiB
// at most.
constexpr std::size_t fileMaxFiles = 3;
constexpr const char* fileName = "tessmere.log";

// The platform levels map onto spdlog's: notice sits on warn, fault on critical.
std::string_view levelText(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug: return "debug";
    case spdlog::level::info: return "info";
    case spdlog::level::warn: return "notice";
    case spdlog::level::err: return "error";
    case spdlog::level::critical: return "fault";
    default: return "log";
    }
}

class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        auto text = levelText(msg.level);
        dest.append(text.data(), text.data() + text.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// The process's recent lines, read back for error details.
class RingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogEntry> last(std::size_t limit) {
        std::lock_guard guard(mutex_);
        // Asking for 50 lines when 20 are held gives n = 20, which keeps the start iterator inside
        // the deque.
        std::size_t n = std::min(limit, entries_.size());
        return std::vector<LogEntry>(entries_.end() - static_cast<std::ptrdiff_t>(n), entries_.end());
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (entries_.size() == ringCapacity) entries_.pop_front();
        // The message holds views that are good only during this call, so its name and text are
        // copied into strings.
        entries_.push_back(LogEntry{
            std::chrono::duration<double>(msg.time.time_since_epoch()).count(),
            std::string(Log::subsystem),
            std::string(msg.logger_name.data(), msg.logger_name.size()),
            std::string(levelText(msg.level)),
            std::string(msg.payload.data(), msg.payload.size()),
        });
    }
    void flush_() override {}

private:
    std::deque<LogEntry> entries_;
};

// The rotating file in the data folder, opened on the first line. When the
// data folder cannot be had, logging goes on without the file.
class LazyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::optional<std::filesystem::path> path() {
        std::lock_guard guard(mutex_);
        return file_ ? std::optional(path_) : std::nullopt;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // base_sink holds mutex_ here, so one thread opens the file while the others wait. Nothing
        // that open() calls may log through these loggers: the same thread would lock that mutex
        // twice.
        if (!tried_) open();
        if (file_) {
            file_->log(msg);
            file_->flush();
        }
    }
    void flush_() override {
        if (file_) file_->flush();
    }

private:
    void open() {
        // Set before anything can throw: a failed opening is not tried again, and later lines go
        // to the ring alone.
        tried_ = true;
        try {
            path_ = LibraryLocation::dataFolder() / fileName;
            spdlog::file_event_handlers handlers;
            // Made private before spdlog opens it, so no line is ever readable by others.
            handlers.before_open = [](const spdlog::filename_t& name) {
                // The mode counts only when this call creates the file; one that already exists
                // gets 0600 from the fchmod after opening. spdlog runs both handlers again for the
                // new file at each rotation.
                int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
                if (fd >= 0) ::close(fd);
            };
            handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
                int fd = fileno(file);
                ::fchmod(fd, 0600);
                // Helper processes started later must not inherit the log.
                ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
            };
            // The single-threaded sink is enough, since it is reached only under this class's
            // mutex. The false makes a new start append to the existing file instead of rotating
            // it.
            auto sink = std::make_unique<spdlog::sinks::rotating_file_sink_st>(path_.string(), fileMaxBytes,
                                                                                fileMaxFiles, false, handlers);
            auto formatter = std::make_unique<spdlog::pattern_formatter>();
            // The flag is added before the pattern is set, because set_pattern looks custom flags
            // up as it compiles. A notice from storage then reads [org.tessmere.Tessmere/storage]
            // [notice] after the time.
            formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S.%e [" + std::string(Log::subsystem) +
                                                            "/%n] [%*] %v");
            sink->set_formatter(std::move(formatter));
            file_ = std::move(sink);
        } catch (const std::exception&) {
            // spdlog and std::filesystem throw standard errors. The log cannot
            // write its own failure anywhere; the ring still keeps the latest lines.
            file_.reset();
        }
    }

    bool tried_ = false;
    std::filesystem::path path_;
    std::unique_ptr<spdlog::sinks::rotating_file_sink_st> file_;
};

struct Sinks {
    std::shared_ptr<RingSink> ring = std::make_shared<RingSink>();
    std::shared_ptr<LazyFileSink> file = std::make_shared<LazyFileSink>();
};

Sinks& sinks() {
    static Sinks* shared = new Sinks();  // never destroyed: threads may log during exit
    return *shared;
}

enum Category : std::size_t {
    indexingCategory,
    storageCategory,
    errorsCategory,
    modelsCategory,
    squidCategory,
    vst3Category,
    updatesCategory,
    crashReportsCategory,
    playbackCategory,
    contributionsCategory,
    categoryCount,
};

// Indexed by Category, so both lists must keep one order. With a name too few this would still
// compile and leave the last logger's name empty.
constexpr std::array<std::string_view, categoryCount> categoryNames{
    "indexing", "storage", "errors", "models", "squid", "vst3", "updates", "crash-reports", "playback", "contributions",
};

}  // namespace

// Logger's constructor is private and its friend is velk::LoggerFactory, so this struct has to
// stay outside the unnamed namespace.
struct LoggerFactory {
    static const Logger& get(std::size_t category) {
        // A function static is built once even when several threads arrive together. The loggers
        // are never freed, so the references handed out hold until the process ends.
        static std::array<Logger*, categoryCount>* loggers = [] {
            auto* all = new std::array<Logger*, categoryCount>();
            for (std::size_t i = 0; i < categoryCount; ++i) {
                const std::string name(categoryNames[i]);
                auto* impl = new spdlog::logger(name, {sinks().ring, sinks().file});
                // spdlog's default level is info, which would drop the debug lines, those of
                // goingPast included.
                impl->set_level(spdlog::level::debug);
                impl->set_error_handler([](const std::string&) {});  // a failed write never stops the caller
                (*all)[i] = new Logger(categoryNames[i], impl);
            }
            return all;
        }();
        return *(*loggers)[category];
    }
};

namespace {
void write(spdlog::logger* logger, spdlog::level::level_enum level, std::string_view message) {
    // Passed as a string view, the text is taken as it stands: braces in a message are not read as
    // format fields.
    logger->log(level, spdlog::string_view_t(message.data(), message.size()));
}
}  // namespace

void Logger::debug(std::string_view message) const { write(impl_, spdlog::level::debug, message); }
void Logger::info(std::string_view message) const { write(impl_, spdlog::level::info, message); }
void Logger::notice(std::string_view message) const { write(impl_, spdlog::level::warn, message); }
void Logger::error(std::string_view message) const { write(impl_, spdlog::level::err, message); }
void Logger::fault(std::string_view message) const { write(impl_, spdlog::level::critical, message); }

namespace Log {

const Logger& indexing() { return LoggerFactory::get(indexingCategory); }
const Logger& storage() { return LoggerFactory::get(storageCategory); }
const Logger& errors() { return LoggerFactory::get(errorsCategory); }
const Logger& models() { return LoggerFactory::get(modelsCategory); }
const Logger& squid() { return LoggerFactory::get(squidCategory); }
const Logger& vst3() { return LoggerFactory::get(vst3Category); }
const Logger& updates() { return LoggerFactory::get(updatesCategory); }
const Logger& crashReports() { return LoggerFactory::get(crashReportsCategory); }
const Logger& playback() { return LoggerFactory::get(playbackCategory); }
const Logger& contributions() { return LoggerFactory::get(contributionsCategory); }

void goingPast(const Logger& logger, std::string_view what, const std::exception& error) {
    logger.debug(std::string(what) + ": " + technicalDescription(error));
}

// Adds the full stop itself, so callers pass the text without one.
void goingPast(const Logger& logger, std::string_view what) { logger.debug(std::string(what) + "."); }

std::vector<LogEntry> recentLines(std::size_t limit) { return sinks().ring->last(limit); }

std::optional<std::filesystem::path> filePath() { return sinks().file->path(); }

}  // namespace Log

}  // namespace velk
