/*
 * Picks this program's entries out of the in-memory log and formats them for reports. Reading
 * filters by subsystem and time before it applies the limit, and error details combine a sentence,
 * an error and such entries into one text that is redacted last.
 */
#include "VelkCore/Features/App/Diagnostics/RecentLog.hpp"

#include <ctime>

#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {
namespace {

// The ring holds no more than this, so reading all of it is the whole log.
constexpr std::size_t ringSize = 1000;

std::string levelName(const std::string& level) {
    for (const char* known : {"debug", "info", "notice", "error", "fault"})
        if (level == known) return level;
    return "log";
}

}  // namespace

std::string LogLine::text() const {
    // The cast drops the fraction of a second, so times are cut, not rounded.
    const auto seconds = static_cast<std::time_t>(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    char clock[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return std::string(clock) + " " + level + " [" + category + "] " + message;
}

std::vector<LogLine> RecentLog::read(double since, long limit) {
    if (limit <= 0) return {};
    std::vector<LogLine> lines;
    for (auto& entry : Log::recentLines(ringSize)) {
        if (entry.subsystem != Log::subsystem || entry.date < since) continue;
        lines.push_back({entry.date, std::move(entry.category), levelName(entry.level), std::move(entry.message)});
    }
    // Drops from the front, which keeps the newest entries: with 5 lines and a limit of 3, the
    // first 2 go.
    if (lines.size() > static_cast<std::size_t>(limit))
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(limit));
    return lines;
}

void appendLogSection(std::vector<std::string>& lines, const std::vector<LogLine>& log) {
    lines.push_back("Recent log (" + std::to_string(log.size()) + " entries)");
    for (const auto& line : log) lines.push_back(line.text());
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

std::string ErrorDetails::text() const {
    std::vector<std::string> lines{"What happened", sentence, "", "The error", error, ""};
    appendLogSection(lines, log);
    // Redacting the joined text, not its parts, puts the sentence, the error and the log messages
    // through the same filter.
    return PrivacyRedactor::redact(joinedLines(lines), terms);
}

}  // namespace velk
