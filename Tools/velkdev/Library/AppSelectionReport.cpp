// velkdev app's "selection" report: what the selection holds after the
// steps, {"focused": the focused sample's id or null, "ids": every selected
// id, smallest first}.
#include <nlohmann/json.hpp>

#include "AppSteps.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"

namespace {

VELKDEV_APP_REPORT({.name = "selection",
                    .summary = "selection: {focused: the focused sample's id or null, ids: every selected id, smallest first}",
                    .add = [](velkdev::AppRun& run, velkdev::Json& out) {
                        const velk::SelectionState& selection = run.area<velk::SelectionState>();
                        velkdev::Json ids = velkdev::Json::array();
                        for (const std::int64_t id : selection.ids()) ids.push_back(id);
                        const auto focused = selection.selectedID();
                        out["selection"] = {{"focused", focused ? velkdev::Json(*focused) : velkdev::Json(nullptr)},
                                            {"ids", ids}};
                    }});

}  // namespace
