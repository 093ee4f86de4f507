#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The sheet of the split flow: the recordings being measured with their
// piece counts, one recording's strip and its preview, sensitivity and
// minimum silence, the file name, the summary, Cancel and Choose Folder….
// It keeps nothing of its own: every redraw reads the split state, every
// control calls it or the split coordinator.
QWidget* makeSplitSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
