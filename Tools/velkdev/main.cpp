#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "Command.hpp"

namespace velkdev {

namespace {
std::map<std::string, Command>& commandTable() {
    static std::map<std::string, Command> commands;
    return commands;
}

void printHelp() {
    std::cout << "usage: velkdev <command> [arguments]\n\n"
                 "Developer driver for checks and benchmarks. Each command prints one JSON\n"
                 "object per input on its own line; a failed input prints {\"error\": ...}\n"
                 "and the program exits 1 at the end.\n\ncommands:\n";
    for (const auto& [name, command] : commandTable()) {
        std::string head = "  " + name + (command.usage.empty() ? "" : " " + command.usage);
        std::cout << head;
        if (head.size() < 34) std::cout << std::string(34 - head.size(), ' ');
        else std::cout << "\n" << std::string(34, ' ');
        std::cout << command.summary << "\n";
    }
}
}  // namespace

void registerCommand(Command command) {
    auto name = command.name;
    commandTable().emplace(std::move(name), std::move(command));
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
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
        std::string(argv[1]) == "help") {
        printHelp();
        return argc < 2 ? 1 : 0;
    }
    auto it = commandTable().find(argv[1]);
    if (it == commandTable().end()) {
        printLine(Json{{"error", std::string("Unknown command: ") + argv[1] + ". See velkdev --help."}});
        return 1;
    }
    Args args(argv + 2, argv + argc);
    try {
        return it->second.run(args);
    } catch (const std::exception& e) {
        printLine(Json{{"error", e.what()}});
    } catch (...) {
        printLine(Json{{"error", "Unknown failure."}});
    }
    return 1;
}
