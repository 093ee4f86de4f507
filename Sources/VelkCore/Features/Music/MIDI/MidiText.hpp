#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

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

// The notice of an import that found no notes at all.
inline constexpr std::string_view noNotesNotice = "That MIDI file has no notes.";

// A MIDI track's name as an imported track's label: trimmed, else "Track n"
// counting the used tracks from 1.
inline std::string trackLabel(std::string_view name, std::size_t index) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(name);
    if (!trimmed.empty()) return std::string(trimmed);
    return filledCounts("Track %lld", {static_cast<std::int64_t>(index) + 1});
}

// The sentences joined by one space; none without any.
inline std::optional<std::string> joinedNotice(const std::vector<std::string>& sentences) {
    if (sentences.empty()) return std::nullopt;
    std::string out = sentences.front();
    for (std::size_t i = 1; i < sentences.size(); ++i) out += " " + sentences[i];
    return out;
}

}  // namespace velk::MidiText
