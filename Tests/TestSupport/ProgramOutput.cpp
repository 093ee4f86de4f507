/*
 * Runs a command line through the shell with popen, reads its standard output to the end, and then
 * takes the wait status from pclose.
 */
#include "TestSupport/ProgramOutput.hpp"

#include <cstdio>

namespace velk::test {

namespace {

std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens: it's becomes 'it'\''s'.
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

ProgramOutput runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(program);
    for (const auto& argument : arguments) command += " " + shellQuoted(argument);
    ProgramOutput output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.text.append(buffer, got);
    output.status = pclose(pipe);
    return output;
}

}  // namespace velk::test
