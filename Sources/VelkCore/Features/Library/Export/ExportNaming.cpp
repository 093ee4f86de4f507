#include "VelkCore/Features/Library/Export/ExportNaming.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::ExportNaming {

namespace {

constexpr UChar32 enDash = 0x2013;

// Code points of UTF-8 text; malformed bytes read as U+FFFD.
std::vector<UChar32> namingCodePoints(std::string_view text) {
    std::vector<UChar32> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

std::string namingText(const std::vector<UChar32>& points) {
    std::string out;
    out.reserve(points.size());
    for (const UChar32 c : points) {
        char buffer[U8_MAX_LENGTH];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), n, U8_MAX_LENGTH, c, error);
        if (!error) out.append(buffer, std::size_t(n));
    }
    return out;
}

bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) != 0; }
bool isSeparatorMark(UChar32 c) { return c == '-' || c == '_' || c == enDash; }

template <typename Drop>
std::vector<UChar32> trimmedPoints(const std::vector<UChar32>& points, Drop drop) {
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && drop(points[first])) ++first;
    while (last > first && drop(points[last - 1])) --last;
    return {points.begin() + std::ptrdiff_t(first), points.begin() + std::ptrdiff_t(last)};
}

// Every run of white space of at least `shortest` characters becomes one space.
std::vector<UChar32> collapsedSpaces(const std::vector<UChar32>& in, std::size_t shortest) {
    std::vector<UChar32> out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        if (!isSpace(in[i])) {
            out.push_back(in[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < in.size() && isSpace(in[end])) ++end;
        if (end - i >= shortest)
            out.push_back(' ');
        else
            out.insert(out.end(), in.begin() + std::ptrdiff_t(i), in.begin() + std::ptrdiff_t(end));
        i = end;
    }
    return out;
}

// A separator (space, mark, space) followed by more separators, each perhaps
// after more white space, keeps only the first.
std::vector<UChar32> collapsedSeparators(const std::vector<UChar32>& in) {
    const auto separatorAt = [&](std::size_t i) {
        return i + 2 < in.size() && isSpace(in[i]) && isSeparatorMark(in[i + 1]) && isSpace(in[i + 2]);
    };
    std::vector<UChar32> out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        if (!separatorAt(i)) {
            out.push_back(in[i++]);
            continue;
        }
        std::size_t end = i + 3;
        std::size_t repeats = 0;
        while (true) {
            std::size_t k = end;
            while (k < in.size() && isSpace(in[k])) ++k;
            if (k + 1 < in.size() && isSeparatorMark(in[k]) && isSpace(in[k + 1])) {
                end = k + 2;
                ++repeats;
            } else {
                break;
            }
        }
        if (repeats == 0) {
            // No match here: the regular scan moves on by one character.
            out.push_back(in[i++]);
            continue;
        }
        out.insert(out.end(), in.begin() + std::ptrdiff_t(i), in.begin() + std::ptrdiff_t(i + 3));
        i = end;
    }
    return out;
}

std::vector<UChar32> collapsedHyphens(const std::vector<UChar32>& in) {
    std::vector<UChar32> out;
    out.reserve(in.size());
    for (const UChar32 c : in)
        if (c != '-' || out.empty() || out.back() != '-') out.push_back(c);
    return out;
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

}  // namespace

std::string tidy(std::string_view text) {
    if (text.empty()) return {};
    std::vector<UChar32> points = namingCodePoints(text);
    while (true) {
        std::vector<UChar32> next = collapsedSpaces(points, 1);
        next = collapsedSeparators(next);
        next = collapsedSpaces(next, 2);
        next = collapsedHyphens(next);
        next = trimmedPoints(next, [](UChar32 c) { return isSpace(c) || isSeparatorMark(c); });
        if (next == points) break;
        points = std::move(next);
    }
    return namingText(points);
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
    const std::string clean = tidy(FileName::sanitize(expanded(used, sample, position, width)));
    std::string stem =
        namingText(trimmedPoints(namingCodePoints(clean), [](UChar32 c) { return isSpace(c) || c == '.'; }));
    if (stem.empty()) stem = FileName::sanitize(sample.name);
    if (stem.empty()) stem = "Untitled";
    stem = limitedComponent(stem);
    if (!sample.ext.empty()) stem += "." + sample.ext;
    return stem;
}

}  // namespace velk::ExportNaming
