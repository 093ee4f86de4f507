#pragma once

// The `velkdev app` options that split recordings once the library is idle:
// "--split ID,..." into "--into DIR", optionally at "--sensitivity S".

#include <nlohmann/json_fwd.hpp>

#include "Options.hpp"

namespace velk {
class AppModel;
}

namespace velkdev::appsplit {

// True when --split was given.
bool wanted(const Options& options);
// One step of the split: opens the sheet, waits for the measurement, sets
// the sensitivity, confirms, answers the folder panel with --into and waits
// for the export. True once it has ended (written, failed or had nothing).
bool step(velk::AppModel& model, const Options& options);
// {"written": the pieces' paths, "statusMessage"}.
nlohmann::json report(velk::AppModel& model);

}  // namespace velkdev::appsplit
