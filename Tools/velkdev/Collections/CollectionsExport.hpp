#pragma once

// velkdev collections --export and --pack: the selection export and the
// sample pack run through the model, answered by the tool.

#include <set>
#include <string>

#include "JsonValues.hpp"
#include "Options.hpp"

namespace velk {
class AppModel;
}  // namespace velk

namespace velkdev {

// The option names the two steps read.
const std::set<std::string>& collectionExportValueNames();
inline constexpr const char* collectionExportFlag = "--mono";

// {"copied", "revealed", "errorMessage"} after copying the ids to the folder.
Json exportSelectionReport(velk::AppModel& model, const Options& parse);
// {"phase", "report", "progressUpdates"} once the pack run has ended.
Json samplePackReport(velk::AppModel& model, const Options& parse);

}  // namespace velkdev
