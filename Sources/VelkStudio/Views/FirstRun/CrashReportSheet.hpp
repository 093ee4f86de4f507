#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The report of an earlier crash or hang, whole and redacted, with Send,
// Copy Report and Don't Send (without a report server: Keep Report, Copy
// Report and Delete Report). It stays while the report is being sent (its
// buttons dimmed, Escape and Return refused) and after a failed upload,
// which it explains above the buttons.
QWidget* makeCrashReportSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
