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

bool plainASCIIName(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '/' || c == ':' || c == '\\') return false;
    }
    return true;
}

// FileName::sanitize, without decoding names that need nothing replaced.
std::string sanitizedName(std::string_view text) {
    if (!plainASCIIName(text)) return FileName::sanitize(text);
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return std::string(text);
}

std::string tempoToken(const SampleRecord& sample) {
    const auto bpm = sample.effectiveBPM();
    if (!bpm || !std::isfinite(*bpm)) return {};
    double whole = std::round(*bpm);
    if (whole == 0) whole = 0;  // no "-0"
    return NumberText::fixed(whole, 0);
}

std::string tokenValue(std::string_view token, const SampleRecord& sample, std::int64_t position, int width) {
    if (token == "name") return sample.name;
    if (token == "folder") {
        const std::string folder = SampleRecord::folderFor(sample.relPath);
        const auto slash = folder.rfind('/');
        return slash == std::string::npos ? folder : folder.substr(slash + 1);
    }
    if (token == "category") return sample.effectiveCategory().value_or("");
    if (token == "bpm") return tempoToken(sample);
    if (token == "key") return sample.keyName.value_or("");
    if (token == "tags") {
        std::string text;
        for (const auto& tag : sample.tags) {
            if (!text.empty()) text += ' ';
            text += tag;
        }
        return text;
    }
    return NumberText::padded(position, width);
}

// One scan, so a value that itself holds "{bpm}" is not expanded again.
std::string expanded(std::string_view text, const SampleRecord& sample, std::int64_t position, int width) {
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto token : tokens) {
                if (text.substr(i + 1, token.size()) == token && i + 1 + token.size() < text.size() &&
                    text[i + 1 + token.size()] == '}') {
                    out += tokenValue(token, sample, position, width);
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

// Whether tidying leaves the text as it is: ASCII with single spaces between
// words, no separator that could repeat, no run of hyphens, nothing to trim.
bool alreadyTidy(std::string_view text) {
    const auto edge = [](char c) { return c == ' ' || c == '-' || c == '_'; };
    if (edge(text.front()) || edge(text.back())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || byte < 0x20) return false;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == ' ' && (next == ' ' || next == '-' || next == '_')) return false;
        if (text[i] == '-' && next == '-') return false;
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

std::string fileName(std::string_view templateText, const SampleRecord& sample, std::int64_t position,
                     std::int64_t count) {
    const int width = std::max(2, digitCount(count));
    const std::string_view used = templateText.empty() ? defaultTemplate : templateText;
    const std::string clean = tidy(sanitizedName(expanded(used, sample, position, width)));
    std::string stem(trimmedDotsAndSpaces(clean));
    if (stem.empty()) stem = sanitizedName(sample.name);
    if (stem.empty()) stem = "Untitled";
    if (stem.size() > maxComponentBytes) stem = limitedComponent(stem);
    if (!sample.ext.empty()) stem += "." + sample.ext;
    return stem;
}

}  // namespace velk::ExportNaming
