#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class QColor;
class QIcon;
class QPixmap;

namespace velk {

// The one map from the symbol names the views use ("play.fill") to icons:
// the desktop's Adwaita symbolic SVGs where one fits, our own SVGs in
// Resources/Icons for the rest, drawn in one colour and cached. Names that
// come from the library (categories, tags) are text, never looked up here.
namespace SymbolIcons {
// Every symbol name the map knows.
std::vector<std::string_view> names();
// The SVG drawn for `symbol`; none for a name the map does not know or whose
// file is not installed.
std::optional<std::filesystem::path> file(std::string_view symbol);
// `symbol` in `tint`, `size` logical pixels square at the screen's scale;
// a null pixmap when the file is missing. Main thread.
QPixmap pixmap(std::string_view symbol, const QColor& tint, int size);
QIcon icon(std::string_view symbol, const QColor& tint, int size = 16);
}  // namespace SymbolIcons

}  // namespace velk
