#pragma once

#include <string_view>

class QWidget;

namespace velk {

class Preferences;

// The main window's size and place across starts: restored from the
// settings before the window first shows, kept whenever it moves or
// resizes. A stored value that does not read (or no longer fits any screen,
// which the toolkit corrects) leaves the default size in place.
namespace WindowGeometry {

inline constexpr std::string_view key = "window.mainGeometry";

// True when a stored geometry was applied.
bool restore(QWidget& window, const Preferences& preferences);
// Follows the window until it goes away; `preferences` outlives it.
void keep(QWidget& window, Preferences& preferences);

}  // namespace WindowGeometry

}  // namespace velk
