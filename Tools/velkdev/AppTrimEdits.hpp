#pragma once

// velkdev app's sound-edit options, applied in the order given once the
// library is idle and before --undo: --trim ID:START:END[:FADE] (the sample's
// edit kept), --edits ID,...:JSON (fields of a sound edit, through the
// multi-sample edit), --bpm ID,...:VALUE|detected, --tag ID,...:TEXT and
// --untag ID,...:TEXT. The output adds "trims" (sample id to start, end,
// fadeOut and edit) and "undoNames" (oldest first).

#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Command.hpp"

namespace velk {
class AppModel;
}

namespace velkdev::apptrims {

// The option names, for the command's option set.
const std::set<std::string>& names();
bool wanted(const Args& args);
// Each option in command-line order; throws on a malformed value.
void apply(velk::AppModel& model, const Args& args);
void report(nlohmann::ordered_json& result, velk::AppModel& model);

}  // namespace velkdev::apptrims
