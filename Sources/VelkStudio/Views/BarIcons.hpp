#pragma once

#include <string_view>

class QColor;
class QIcon;

namespace velk {

// The filter bar's symbols by their symbol names ("mic", "shuffle"), drawn
// in the text colour or `tint`, so they show the same on every desktop.
QIcon barIcon(std::string_view symbol);
QIcon barIcon(std::string_view symbol, const QColor& tint);

}  // namespace velk
