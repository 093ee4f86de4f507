#pragma once

#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace velk {

class AppModel;

// The main window's library table reads the model's visible list: each
// row's record, whether its file is not found (drawn dimmed), the best
// matching moment of the current sound search and the spinner of a pending
// sample; a drag out is recorded as a grab.
LibraryTableSource libraryRowSource(AppModel& model);

}  // namespace velk
