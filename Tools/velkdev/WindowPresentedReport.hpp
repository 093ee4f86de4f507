#pragma once

// What the main window presents over itself, for `velkdev window` and the
// named states' pictures.

#include <nlohmann/json_fwd.hpp>

class QPixmap;
class QWidget;

namespace velkdev {

// {"kind": "sheet", "alert" or "prompt", "title", "texts", "buttons"}, or
// null when nothing is presented.
nlohmann::ordered_json presentedReport(QWidget* window);
// The window with the dialogs it presents drawn over it: sheets hang from
// the top edge, alerts and prompts sit in the middle.
QPixmap windowPicture(QWidget* window);

}  // namespace velkdev
