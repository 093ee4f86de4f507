#pragma once

// Runs the developer driver as a program, for the tests that check it end to end.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport/ProgramOutput.hpp"

namespace velk::test {

struct VelkdevRun {
    int status = -1;  // as pclose reports it
    std::vector<nlohmann::json> lines;
};

// Runs velkdev with these arguments; every line it prints is one JSON object.
inline VelkdevRun runVelkdev(const std::vector<std::string>& arguments) {
    const ProgramOutput output = runProgram(VELKDEV_PROGRAM, arguments);
    VelkdevRun ran;
    ran.status = output.status;
    const std::string& text = output.text;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) ran.lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return ran;
}

}  // namespace velk::test
