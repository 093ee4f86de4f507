#pragma once

// The Models tab as `velkdev window --settings models` prints it.

#include "WindowReports.hpp"

class QWidget;

namespace velkdev {

// content [{id, title, buttons, status}], diskSpaceUsed, checkEnabled and
// failure (null unless the last fetch failed).
void addModelsTab(QWidget* page, Json& out);

}  // namespace velkdev
