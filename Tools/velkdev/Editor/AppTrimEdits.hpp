#pragma once

// velkdev app's sound-edit steps, done once the library is idle: trim
// (the sample's edit kept), edits (fields of a sound edit, through the
// multi-sample edit), bpm, tag and untag. Their options (--trim
// ID:START:END[:FADE], --edits ID,...:JSON, --bpm ID,...:VALUE|detected,
// --tag ID,...:TEXT, --untag ID,...:TEXT) become steps in the order given,
// before --undo. The reports "trims" (sample id to start, end, fadeOut and
// edit) and "undo" (undoNames, oldest first) tell what they left.

#include <set>
#include <string>
#include <vector>

#include "Options.hpp"

namespace velkdev::apptrims {

inline const std::string actionsNeedIdle = "--hide, --undo, --duplicates and the sound edits come after --wait idle.";

// The option names.
const std::set<std::string>& names();
// Any library action or sound edit was asked for: the output tells what they left.
bool anyActionAsked(const Options& options);
// The steps of those actions and edits.
std::vector<std::string> actionSteps();

}  // namespace velkdev::apptrims
