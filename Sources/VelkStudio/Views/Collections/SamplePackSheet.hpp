#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The sheet that writes one collection as a sample pack: where it goes,
// its formats and file names, the run's progress with Cancel, and the
// result or the failure.
QWidget* makeSamplePackSheet(const SheetContext& context, QWidget* parent);

// The sheet that copies the chosen samples into a folder: their count, the
// file-name template with a preview, and the target format.
QWidget* makeExportSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
