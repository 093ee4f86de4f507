#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The first-run sheet: a greeting and the two ways in, a folder of one's own
// or the demo sounds. It only records the choice; the folder panel or the
// demo download starts once the sheet has gone.
QWidget* makeWelcomeSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
