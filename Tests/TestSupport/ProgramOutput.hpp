#pragma once

#include <string>
#include <vector>

namespace velk::test {

struct ProgramOutput {
    int status = -1;  // as pclose gives it; -1 when the program could not start
    std::string text;  // standard output; standard error is dropped
};

// Runs a program with these arguments, each quoted for the shell, and waits
// for it to end.
ProgramOutput runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace velk::test
