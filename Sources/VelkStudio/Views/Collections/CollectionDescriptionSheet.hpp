#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The sheet that writes one collection's description: a plain text editor
// kept within the description's limit, a live counter, Cancel and Save.
// Return types a line break in the editor; Ctrl+Return saves anywhere.
QWidget* makeCollectionDescriptionSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
