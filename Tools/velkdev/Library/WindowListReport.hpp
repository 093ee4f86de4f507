#pragma once

// The sample list's part of `velkdev window`: --select and --expand, and the
// "selectedRows" and "lines" it reports.
#include <nlohmann/json_fwd.hpp>

#include <set>
#include <string>

namespace velk {
class StudioApp;
}

namespace velkdev {

class Options;

// Selects the ids (the first one focused) and expands the rows of the ids,
// as the list's own controls do, then lets the list settle.
void applyListOptions(velk::StudioApp& app, const Options& options);

// {"selectedRows": [...], "lines": [{"row", "kind", "id", "text"}] (the first 40)}.
nlohmann::json listReport(velk::StudioApp& app);

}  // namespace velkdev
