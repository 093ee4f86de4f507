#pragma once

#include <nlohmann/json_fwd.hpp>

namespace velk {
class AppModel;
class RunLoopMainQueue;
}  // namespace velk

namespace velkdev {
class Options;

// velkdev app's focus options, run once the library is idle:
// --map-coloring MODE colours the map and adds "mapColoring" ({legend,
// gradient, filtered} or null); each --grab ID counts a drag of that sample
// and "useCount" gives its use count afterwards.
void addFocusReport(nlohmann::ordered_json& result, velk::AppModel& model, velk::RunLoopMainQueue& queue,
                    const Options& options);
}  // namespace velkdev
