#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::MidiText {

// Fills a fixed English format's "%lld" and "%@" placeholders in order, the
// numbers written without the locale. Formats are our own texts; they never
// reach printf.
inline std::string filled(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size();) {
        const std::string_view rest = format.substr(i);
        const std::size_t width = rest.starts_with("%lld") ? 4 : rest.starts_with("%@") ? 2 : 0;
        if (width != 0 && next != values.end()) {
            out += *next++;
            i += width;
        } else {
            out += format[i++];
        }
    }
    return out;
}

inline std::string filledCounts(std::string_view format, std::initializer_list<std::int64_t> counts) {
    std::string out(format);
    for (const std::int64_t count : counts) {
        const std::size_t at = out.find("%lld");
        if (at == std::string::npos) break;
        out.replace(at, 4, NumberText::integer(count));
    }
    return out;
}

}  // namespace velk::MidiText
