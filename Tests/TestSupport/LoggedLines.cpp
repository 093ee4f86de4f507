#include "TestSupport/LoggedLines.hpp"

#include <string>

namespace velk::test {

std::vector<LogEntry> linesLoggedDuring(const std::function<void()>& body) {
    // A line of its own marks where the body began; the ring keeps the rest.
    static int round = 0;
    const std::string marker = "-- lines logged during " + std::to_string(++round);
    Log::errors().debug(marker);
    body();
    std::vector<LogEntry> out;
    bool after = false;
    for (auto& line : Log::recentLines(1000)) {
        if (line.message == marker) {
            after = true;
            out.clear();
        } else if (after) {
            out.push_back(std::move(line));
        }
    }
    return out;
}

}  // namespace velk::test
