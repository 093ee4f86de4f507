#pragma once

// What the main window presents over itself, for `velkdev window` and the
// named states' pictures.

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>

class QPixmap;
class QWidget;

namespace velkdev {

// {"kind": "sheet", "alert" or "prompt", "title", "texts", "buttons"}, or
// null when nothing is presented.
nlohmann::ordered_json presentedReport(QWidget* window);
// While the sheet up over `window` holds a widget named one of `names` and
// out["presented"] is an object: out["presented"]["buttons"] becomes the
// sheet's visible buttons as [{title, enabled, default}].
void addPresentedSheetButtons(QWidget* window, std::initializer_list<const char*> names, nlohmann::ordered_json& out);
// The window with the dialogs it presents drawn over it: sheets hang from
// the top edge, alerts and prompts sit in the middle.
QPixmap windowPicture(QWidget* window);

}  // namespace velkdev
