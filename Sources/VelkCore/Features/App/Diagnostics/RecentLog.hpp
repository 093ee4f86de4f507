#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velk {

// One entry of the program's own log.
struct LogLine {
    double date = 0;  // seconds since 1970
    std::string category;
    std::string level;  // "debug", "info", "notice", "error", "fault" or "log"
    std::string message;

    bool operator==(const LogLine&) const = default;

    // "14:02:07 error [storage] disk I/O error", the time in the local zone.
    std::string text() const;
};

namespace RecentLog {

// The last `limit` entries this process logged since `since` (seconds since
// 1970), oldest first; a negative limit gives none.
std::vector<LogLine> read(double since, long limit);

}  // namespace RecentLog

// The technical text behind an error alert.
struct ErrorDetails {
    std::string sentence;
    std::string error;
    std::vector<LogLine> log;
    std::vector<std::string> terms;

    bool operator==(const ErrorDetails&) const = default;

    // "What happened", "The error", "Recent log (N entries)" and the log
    // lines, redacted with `terms`.
    std::string text() const;
};

// "Recent log (N entries)" and one line per entry, as both reports end.
void appendLogSection(std::vector<std::string>& lines, const std::vector<LogLine>& log);
// The lines joined by line feeds, no line feed after the last.
std::string joinedLines(const std::vector<std::string>& lines);

}  // namespace velk
