#pragma once

#include "VelkStudio/Composition/Window/MainWindowValues.hpp"

namespace velk {

// The desktop's accessibility settings from the settings portal on the
// session bus; all off without a bus, a portal or an answer within a
// moment. Main thread.
namespace DesktopAccessibility {
AccessibilityPreferences read();
}

}  // namespace velk
