#pragma once

// Each subcommand lives in its own file and registers itself with a static
// VELKDEV_COMMAND, so adding one never touches another's file.

#include <functional>
#include <string>
#include <vector>

// Only the declarations: every command file includes <nlohmann/json.hpp>
// itself, so a file that does not build JSON does not pay for it.
#include <nlohmann/json_fwd.hpp>

namespace velkdev {

using Json = nlohmann::ordered_json;
using Args = std::vector<std::string>;

struct Command {
    std::string name;
    // The folder below velkdev/ of the file that registers it ("Library",
    // "Models/Packs"); empty for the frame's own files. --help groups by it.
    std::string group;
    std::string usage;    // arguments, e.g. "FILE..."
    std::string summary;  // one line for --help
    // Returns the process exit status.
    std::function<int(const Args&)> run;
    // More for `velkdev help NAME` (its steps, reports, states); may be empty.
    std::function<std::string()> details;
};

// Every registered command, by name.
const std::vector<Command>& commands();

void registerCommand(Command command);

// The group of a registering file's path: what lies between the last
// "velkdev/" and the file name.
std::string commandGroup(const std::string& file);

struct Registrar {
    Registrar(const char* file, std::string name, std::string usage, std::string summary,
              std::function<int(const Args&)> run, std::function<std::string()> details = {}) {
        registerCommand(Command{std::move(name), commandGroup(file), std::move(usage), std::move(summary), std::move(run),
                                std::move(details)});
    }
};

// "  head   text" for help: the text from column 42, wrapped at 100; a long
// head stands on a line of its own.
std::string helpLine(const std::string& head, const std::string& text);

// Prints one JSON object per line.
void printLine(const Json& object);

// Runs `body` for each input and prints its object; an exception becomes
// {"error": "<sentence>"} for that input. Returns 1 when any input failed.
// With no inputs, prints the usage error and returns 1.
int forEachInput(const Args& inputs, const std::function<Json(const std::string&)>& body);

// Runs `body` once; the same error convention as forEachInput.
int single(const std::function<Json()>& body);

}  // namespace velkdev

#define VELKDEV_CONCAT_(a, b) a##b
#define VELKDEV_CONCAT(a, b) VELKDEV_CONCAT_(a, b)
// __FILE__ names the registering source, also inside a unity batch (which
// includes each source by its full path), so the group follows its folder.
#define VELKDEV_COMMAND(...) \
    static const ::velkdev::Registrar VELKDEV_CONCAT(velkdevRegistrar_, __COUNTER__)(__FILE__, __VA_ARGS__)
