#pragma once

#include <functional>
#include <string>

class QDialog;
class QMessageBox;
class QWidget;

namespace velk {

struct CollectionDeleteAlert;

// The sidebar's collection alerts, window-modal, deleted once closed.
namespace CollectionSidebarDialogs {
// "Rename Collection": a name field filled with `name`; "Rename" hands the
// text on as typed (the model trims and refuses), "Cancel" does nothing.
QDialog* openRename(QWidget* parent, const std::string& name, std::function<void(const std::string&)> renamed);
// The delete confirmation; only its destructive button calls `confirmed`.
QMessageBox* openDeleteConfirmation(QWidget* parent, const CollectionDeleteAlert& texts,
                                    std::function<void()> confirmed);
}  // namespace CollectionSidebarDialogs

}  // namespace velk
