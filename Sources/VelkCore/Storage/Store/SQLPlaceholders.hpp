#pragma once

#include <cstddef>
#include <string>

namespace velk {

// "?,?,…,?" with `count` placeholders, for an SQL IN list whose values are bound.
inline std::string sqlPlaceholders(std::size_t count) {
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
    return out;
}

}  // namespace velk
