/*
 * Dispatches a command-line tool: the first argument picks an entry from a table of commands, and
 * the rest are handed to its run function, whose result becomes the exit status. registerCommand
 * fills that table and keeps it in name order, and both lookup and the help listing read it, so
 * registration has to come before main searches it. Command bodies can go through forEachInput or
 * single, which turn exceptions into JSON error lines and a status of 1. main catches whatever
 * still escapes a command in the same way.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace velkdev {

namespace {
// The table is a function-local static, so it is constructed on first use, even when a
// registration runs during another translation unit's static initialisation.
std::vector<Command>& commandTable() {
    static std::vector<Command> table;
    return table;
}

// Returns null when no name matches. The pointer goes into the table's vector, so a later
// registerCommand can invalidate it.
const Command* findCommand(const std::string& name) {
    for (const auto& command : commandTable())
        if (command.name == name) return &command;
    return nullptr;
}

// Breaks `text` into lines of at most `width` characters, each indented.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width = 100) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last word find returns npos, which min turns into the text's end; at then moves
        // past the end and the loop stops.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        // The 1 is the joining space. With indent 42 and width 100, a 50-character line still
        // takes a 7-character word (exactly 100) but not one of 8. A word too long for any line is
        // never split and overruns the width on a line of its own.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

// `velkdev help NAME`: its usage, what it prints, and what its registrations add.
int printCommandHelp(const std::string& name) {
    const Command* command = findCommand(name);
    if (!command) {
        printLine(Json{{"error", "Unknown command: " + name + ". See velkdev --help."}});
        return 1;
    }
    std::cout << "usage: velkdev " << command->name << (command->usage.empty() ? "" : " " + command->usage) << "\n\n"
              << wrapped(command->summary, 0);
    if (command->details) std::cout << "\n" << command->details();
    return 0;
}

void printHelp() {
    std::cout << "usage: velkdev <command> [arguments]\n\n"
                 "Developer driver for checks and benchmarks. Each command prints one JSON\n"
                 "object per input on its own line; a failed input prints {\"error\": ...}\n"
                 "and the program exits 1 at the end.\n\ncommands:\n";
    // The frame's commands (group "") first, then one heading per folder; the
    // table is in name order, so each group's commands are too.
    std::set<std::string> groups;
    // The set removes duplicates and sorts; the empty string sorts before any other, which puts
    // the group without a heading first.
    for (const auto& command : commandTable()) groups.insert(command.group);
    for (const auto& group : groups) {
        if (!group.empty()) {
            std::string heading = group;
            // The lambda takes unsigned char because tolower is undefined for negative values
            // other than EOF.
            std::transform(heading.begin(), heading.end(), heading.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::cout << "\n" << heading << ":\n";
        }
        for (const auto& command : commandTable())
            if (command.group == group)
                std::cout << helpLine(command.name + (command.usage.empty() ? "" : " " + command.usage), command.summary);
    }
    std::cout << "\nvelkdev help COMMAND tells more of one command (app: its steps and reports; window: its\n"
                 "reports; states: its states).\n";
}
}  // namespace

void registerCommand(Command command) {
    auto& table = commandTable();
    // lower_bound relies on the table already being sorted, which inserting at its result
    // preserves. For a duplicate name it lands before the existing entry, so findCommand then
    // returns the newer one.
    const auto at = std::lower_bound(table.begin(), table.end(), command.name,
                                     [](const Command& c, const std::string& name) { return c.name < name; });
    table.insert(at, std::move(command));
}

const std::vector<Command>& commands() { return commandTable(); }

// Gives the directory part below the last "velkdev/": "Tools/velkdev/app/Run.cpp" gives "app", and
// "Tools/velkdev/main.cpp" gives "" because its last slash lies before from. Without that root in
// the path, the whole directory part is returned.
std::string commandGroup(const std::string& file) {
    const std::string root = "velkdev/";
    const std::size_t at = file.rfind(root);
    const std::size_t from = at == std::string::npos ? 0 : at + root.size();
    const std::size_t name = file.rfind('/');
    return name == std::string::npos || name < from ? std::string() : file.substr(from, name - from);
}

std::string helpLine(const std::string& head, const std::string& text) {
    constexpr std::size_t column = 42;
    const std::string first = "  " + head;
    std::string body = wrapped(text, column);
    // The body's first line starts with 42 spaces, and the head replaces as many of them as it is
    // long: a 10-character head makes first 12 long and leaves 30. Heads of up to 39 characters
    // fit with at least one space left; longer ones get their own line. The empty check keeps
    // substr from throwing on an empty body.
    if (first.size() + 1 <= column && !body.empty()) return first + body.substr(first.size());
    return first + "\n" + body;
}

void printLine(const Json& object) {
    // Replace invalid UTF-8 (file names are bytes) rather than failing the dump.
    std::cout << object.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n" << std::flush;
}

int forEachInput(const Args& inputs, const std::function<Json(const std::string&)>& body) {
    if (inputs.empty()) {
        printLine(Json{{"error", "No input was given."}});
        return 1;
    }
    int status = 0;
    for (const auto& input : inputs) {
        try {
            // The body finishes before anything is printed, so an input that throws yields just
            // its error line, and the loop goes on to the next input.
            printLine(body(input));
        } catch (const std::exception& e) {
            printLine(Json{{"error", e.what()}});
            status = 1;
        } catch (...) {
            printLine(Json{{"error", "Unknown failure."}});
            status = 1;
        }
    }
    return status;
}

int single(const std::function<Json()>& body) {
    try {
        printLine(body());
        return 0;
    } catch (const std::exception& e) {
        printLine(Json{{"error", e.what()}});
    } catch (...) {
        printLine(Json{{"error", "Unknown failure."}});
    }
    return 1;
}

}  // namespace velkdev

int main(int argc, char** argv) {
    using namespace velkdev;
    // As the program does: OpenBLAS's idle workers would spin through every command's start.
    velk::MatrixProduct::holdToOneThread();
    // Has to precede the general help test, which would also match "help NAME" and print the full
    // listing.
    if (argc >= 3 && std::string(argv[1]) == "help") return printCommandHelp(argv[2]);
    // The argc test comes first so that argv[1] is not read when no argument was given.
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
        std::string(argv[1]) == "help") {
        printHelp();
        return argc < 2 ? 1 : 0;
    }
    const Command* command = findCommand(argv[1]);
    if (!command) {
        printLine(Json{{"error", std::string("Unknown command: ") + argv[1] + ". See velkdev --help."}});
        return 1;
    }
    Args args(argv + 2, argv + argc);
    // Applies only when the flag is the sole argument; among others it reaches the command as
    // ordinary input.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return printCommandHelp(command->name);
    // Starts as failure, so a command that throws leaves 1 in place.
    int status = 1;
    try {
        status = command->run(args);
    } catch (const std::exception& e) {
        printLine(Json{{"error", e.what()}});
    } catch (...) {
        printLine(Json{{"error", "Unknown failure."}});
    }
    // As the program ends: a model's run left inside a step that cannot be
    // stopped ends with the process, not beside its static destructors.
    velk::ProcessEnd::finish(status);
    return status;
}
