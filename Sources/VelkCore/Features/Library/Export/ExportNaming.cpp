#include "VelkCore/Features/Library/Export/ExportNaming.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::ExportNaming {

namespace {

// Byte length of the character at `i` when it is white space as a regular
// expression's \s means it (tab, line feed, form feed, carriage return and
// the separator categories), else 0.
std::size_t spaceAt(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ? 1 : 0;
    std::int32_t at = std::int32_t(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, std::int32_t(text.size()), c);
    if (c < 0) return 0;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ? std::size_t(at) - i
                                                                                                  : 0;
}

constexpr std::string_view enDash = "\xE2\x80\x93";

// Byte length of a separator mark (hyphen, underscore, en dash) at `i`, else 0.
std::size_t markAt(std::string_view text, std::size_t i) {
    if (text[i] == '-' || text[i] == '_') return 1;
    return text.substr(i, enDash.size()) == enDash ? enDash.size() : 0;
}

std::size_t spaceRunEnd(std::string_view text, std::size_t i, std::size_t* count = nullptr) {
    std::size_t n = 0;
    while (i < text.size()) {
        const std::size_t length = spaceAt(text, i);
        if (length == 0) break;
        i += length;
        ++n;
    }
    if (count) *count = n;
    return i;
}

// Every run of at least `shortest` white-space characters becomes one space.
std::string collapsedSpaces(std::string_view in, std::size_t shortest) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        if (spaceAt(in, i) == 0) {
            out += in[i++];
            continue;
        }
        std::size_t count = 0;
        const std::size_t end = spaceRunEnd(in, i, &count);
        if (count >= shortest)
            out += ' ';
        else
            out.append(in.substr(i, end - i));
        i = end;
    }
    return out;
}

// The end of a separator (space, mark, space) starting at `i`, or `i`.
std::size_t separatorEnd(std::string_view text, std::size_t i) {
    const std::size_t space = i < text.size() ? spaceAt(text, i) : 0;
    if (space == 0 || i + space >= text.size()) return i;
    const std::size_t mark = markAt(text, i + space);
    if (mark == 0 || i + space + mark >= text.size()) return i;
    const std::size_t after = spaceAt(text, i + space + mark);
    return after == 0 ? i : i + space + mark + after;
}

// A separator followed by more separators, each perhaps after more white
// space, keeps only the first.
std::string collapsedSeparators(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t first = separatorEnd(in, i);
        std::size_t end = first;
        if (first != i) {
            while (true) {
                const std::size_t k = spaceRunEnd(in, end);
                if (k >= in.size()) break;
                const std::size_t mark = markAt(in, k);
                if (mark == 0 || k + mark >= in.size()) break;
                const std::size_t space = spaceAt(in, k + mark);
                if (space == 0) break;
                end = k + mark + space;
            }
        }
        if (end == first) {
            // No repeat here: the scan moves on by one byte, as a matcher would
            // by one character (the bytes of a character never start a separator).
            out += in[i++];
            continue;
        }
        out.append(in.substr(i, first - i));
        i = end;
    }
    return out;
}

std::string collapsedHyphens(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (const char c : in)
        if (c != '-' || out.empty() || out.back() != '-') out += c;
    return out;
}

// Without white space, newlines and separator marks at both ends.
std::string_view trimmedSeparators(std::string_view text) {
    while (true) {
        const std::size_t before = text.size();
        text = UnicodeText::trimmingWhitespacesAndNewlines(text);
        while (!text.empty() && (text.front() == '-' || text.front() == '_')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == '-' || text.back() == '_')) text.remove_suffix(1);
        if (text.starts_with(enDash)) text.remove_prefix(enDash.size());
        if (text.ends_with(enDash)) text.remove_suffix(enDash.size());
        if (text.size() == before) return text;
    }
}

// Whether trimming dots and white space stops at this byte: ASCII other than
// those; other bytes are decoded by the trimming itself.
bool keptAtEnd(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && c != '.' && c != ' ' && (byte < 0x09 || byte > 0x0D);
}

// Without white space, newlines and dots at both ends.
std::string_view trimmedDotsAndSpaces(std::string_view text) {
    while (true) {
        const std::size_t before = text.size();
        text = UnicodeText::trimmingWhitespacesAndNewlines(text);
        while (!text.empty() && text.front() == '.') text.remove_prefix(1);
        while (!text.empty() && text.back() == '.') text.remove_suffix(1);
        if (text.size() == before) return text;
    }
}

// Whether FileName::sanitize would replace nothing: valid UTF-8 without
// / : \ and control or format characters.
bool nothingToReplace(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const auto byte = s[i];
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == ':' || byte == '\\') return false;
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return false;
    }
    return true;
}

// FileName::sanitize in place, without decoding names that need nothing
// replaced.
void sanitizeName(std::string& text) {
    if (!nothingToReplace(text)) {
        text = FileName::sanitize(text);
        return;
    }
    std::size_t first = 0;
    while (first < text.size() && text[first] == '.') ++first;
    std::size_t last = text.size();
    while (last > first && text[last - 1] == '.') --last;
    text.resize(last);
    text.erase(0, first);
}

std::string sanitizedName(std::string_view text) {
    std::string name(text);
    sanitizeName(name);
    return name;
}

std::string tempoToken(const SampleRecord& sample) {
    const auto bpm = sample.effectiveBPM();
    if (!bpm || !std::isfinite(*bpm)) return {};
    double whole = std::round(*bpm);
    if (whole == 0) whole = 0;  // no "-0"
    return NumberText::fixed(whole, 0);
}

void appendTokenValue(std::string& out, std::string_view token, const SampleRecord& sample, std::int64_t position,
                      int width) {
    if (token == "name") {
        out += sample.name;
    } else if (token == "folder") {
        const std::string folder = SampleRecord::folderFor(sample.relPath);
        const auto slash = folder.rfind('/');
        out += slash == std::string::npos ? std::string_view(folder) : std::string_view(folder).substr(slash + 1);
    } else if (token == "category") {
        if (const auto category = sample.effectiveCategory()) out += *category;
    } else if (token == "bpm") {
        out += tempoToken(sample);
    } else if (token == "key") {
        if (sample.keyName) out += *sample.keyName;
    } else if (token == "tags") {
        const std::size_t start = out.size();
        for (const auto& tag : sample.tags) {
            if (out.size() != start) out += ' ';
            out += tag;
        }
    } else {
        out += NumberText::padded(position, width);
    }
}

// One scan, so a value that itself holds "{bpm}" is not expanded again.
std::string expanded(std::string_view text, const SampleRecord& sample, std::int64_t position, int width) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto token : tokens) {
                if (text.substr(i + 1, token.size()) == token && i + 1 + token.size() < text.size() &&
                    text[i + 1 + token.size()] == '}') {
                    appendTokenValue(out, token, sample, position, width);
                    i += token.size() + 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

int digitCount(std::int64_t n) {
    int digits = 1;
    for (std::uint64_t v = n < 0 ? 0 - std::uint64_t(n) : std::uint64_t(n); v >= 10; v /= 10) ++digits;
    return digits;
}

// Whether tidying leaves the text as it is: single spaces between words, no
// other white space, no separator that could repeat, no run of hyphens,
// nothing to trim. Letters beyond ASCII are fine; an en dash or invalid UTF-8
// sends the text the long way.
bool alreadyTidy(std::string_view text) {
    const auto edge = [](char c) { return c == ' ' || c == '-' || c == '_'; };
    if (edge(text.front()) || edge(text.back())) return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const auto byte = s[i];
        if (byte >= 0x80) {
            UChar32 c;
            U8_NEXT(s, i, length, c);
            if (c < 0 || c == 0x2013 || u_isUWhiteSpace(c)) return false;
            const auto type = u_charType(c);
            if (type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) return false;
            continue;
        }
        if (byte < 0x20) return false;
        const char next = i + 1 < length ? text[std::size_t(i) + 1] : '\0';
        if (byte == ' ' && (next == ' ' || next == '-' || next == '_')) return false;
        if (byte == '-' && next == '-') return false;
        ++i;
    }
    return true;
}

}  // namespace

std::string tidy(std::string_view text) {
    if (text.empty()) return {};
    if (alreadyTidy(text)) return std::string(text);
    std::string current(text);
    while (true) {
        std::string next = collapsedSpaces(current, 1);
        next = collapsedSeparators(next);
        next = collapsedSpaces(next, 2);
        next = collapsedHyphens(next);
        next = std::string(trimmedSeparators(next));
        if (next == current) return current;
        current = std::move(next);
    }
}

std::string limitedComponent(std::string_view text) {
    if (text.size() <= maxComponentBytes) return std::string(text);
    std::size_t end = maxComponentBytes;
    // Back to the first byte of a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    while (end > 0 && (text[end - 1] == '.' || text[end - 1] == ' ')) --end;
    return std::string(text.substr(0, end));
}

std::string fileStem(std::string_view templateText, const SampleRecord& sample, std::int64_t position,
                     std::int64_t count) {
    const int width = std::max(2, digitCount(count));
    const std::string_view used = templateText.empty() ? defaultTemplate : templateText;
    std::string stem = expanded(used, sample, position, width);
    sanitizeName(stem);
    if (!stem.empty() && !alreadyTidy(stem)) stem = tidy(stem);
    if (!stem.empty() && (!keptAtEnd(stem.front()) || !keptAtEnd(stem.back()))) {
        const std::string_view trimmed = trimmedDotsAndSpaces(stem);
        if (trimmed.size() != stem.size()) stem = std::string(trimmed);
    }
    if (stem.empty()) stem = sanitizedName(sample.name);
    if (stem.empty()) stem = "Untitled";
    if (stem.size() > maxComponentBytes) stem = limitedComponent(stem);
    return stem;
}

std::string fileName(std::string_view templateText, const SampleRecord& sample, std::int64_t position,
                     std::int64_t count) {
    std::string name = fileStem(templateText, sample, position, count);
    if (!sample.ext.empty()) {
        name += '.';
        name += sample.ext;
    }
    return name;
}

}  // namespace velk::ExportNaming
