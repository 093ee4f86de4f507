#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The first step of a join: which sounds are joined in which order, the
// name of the result and the limits of each file, the settings of every
// sampler that reads cue points and the user's saved presets. Confirming
// stores the settings and queues the join flow; Cancel leaves them alone.
QWidget* makeJoinSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
