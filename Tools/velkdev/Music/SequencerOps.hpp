#pragma once

// The operations and line fields of `velkdev sequencer` that other files
// register, so each sequencer area adds its own without a block in the
// command's list.

#include <filesystem>
#include <functional>
#include <string>

#include "Command.hpp"

namespace velk {
class AppModel;
class ManualMainQueue;
}  // namespace velk

namespace velkdev::sequencer {

struct Context {
    velk::AppModel& model;
    velk::ManualMainQueue& queue;
    // The data folder the script runs on.
    const std::filesystem::path& library;
};

using Op = std::function<void(Context&, const Json&)>;
using Fields = std::function<void(Context&, Json&)>;

// Registered at static initialisation; the value only makes that possible.
bool addOp(const std::string& name, Op op);
bool addFields(Fields fields);

// The registered operation of that name; none: unknown.
const Op* findOp(const std::string& name);
// Adds every registered field to a printed line.
void fillLine(Context& context, Json& line);

}  // namespace velkdev::sequencer
