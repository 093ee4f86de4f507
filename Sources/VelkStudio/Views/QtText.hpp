#pragma once

// The model speaks UTF-8 std::string; Qt widgets take QString.

#include <QString>

#include <string_view>

namespace velk {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace velk
