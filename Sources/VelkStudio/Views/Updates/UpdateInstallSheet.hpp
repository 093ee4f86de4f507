#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The sheet shown while an update downloads and installs ("Cancel"), then
// while it waits for a restart ("Later", "Restart"). Its widgets' object
// names start with "updateInstall".
QWidget* makeUpdateInstallSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
