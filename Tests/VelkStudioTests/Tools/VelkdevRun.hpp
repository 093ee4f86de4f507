#pragma once

// Runs the developer driver as a program, for the tests that check it end to end.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace velk::test {

struct VelkdevRun {
    int status = -1;  // as pclose reports it
    std::vector<nlohmann::json> lines;
};

inline std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs velkdev with these arguments; every line it prints is one JSON object.
inline VelkdevRun runVelkdev(const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(VELKDEV_PROGRAM);
    for (const auto& argument : arguments) command += " " + shellQuoted(argument);
    VelkdevRun ran;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return ran;
    std::string text;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    ran.status = pclose(pipe);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) ran.lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return ran;
}

}  // namespace velk::test
