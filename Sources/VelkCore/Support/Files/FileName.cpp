/*
 * Makes file-name stems from free text and brings paths into one common form. Text is decoded to
 * code points, filtered, and encoded again, so malformed input comes out as valid UTF-8. The stem
 * is then cut at boundaries between user-perceived characters, with ICU supplying the character
 * classes and the breaks. Numbering and the path helpers work on the text as given and do no
 * cleaning.
 */
#include "VelkCore/Support/Files/FileName.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

struct CodePoint {
    UChar32 value;
    std::size_t begin;  // byte range in the text
    std::size_t end;
};

// Decodes UTF-8; a malformed sequence reads as U+FFFD so the result is
// always valid UTF-8 again.
std::vector<CodePoint> decode(std::string_view text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT gives a negative value for a malformed sequence, but still moves `i` on, so the
        // loop ends.
        if (c < 0) c = 0xFFFD;
        out.push_back({c, static_cast<std::size_t>(start), static_cast<std::size_t>(i)});
    }
    return out;
}

void append(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buf, static_cast<std::size_t>(n));
}

bool isReplaced(UChar32 c) {
    if (c == '/' || c == ':' || c == '\\') return true;
    // The control-character set: general categories Cc and Cf.
    const int8_t type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isWhitespaceOrNewline(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// `drop` is asked about code points from both ends inward; those between the first and last kept
// ones stay, even if they match.
template <typename Pred>
std::string trimmed(std::string_view text, Pred drop) {
    const auto points = decode(text);
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && drop(points[first].value)) ++first;
    while (last > first && drop(points[last - 1].value)) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) append(out, points[i].value);
    return out;
}

// Byte length of the first `maxCharacters` user-perceived characters that
// together take at most `maxBytes` bytes.
std::size_t cutLength(const std::string& text, std::size_t maxCharacters, std::size_t maxBytes) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        utext_close(ut);
        // Without the break iterator, cut at code points within the byte limit.
        std::size_t end = 0;
        for (const auto& cp : decode(text)) {
            // maxCharacters plays no part in this fallback; a code point is kept only when it ends
            // within the byte limit.
            if (cp.end > maxBytes) break;
            end = cp.end;
        }
        return end;
    }
    it->setText(ut, status);
    std::size_t end = 0;
    std::size_t count = 0;
    for (int32_t next = it->next(); next != icu::BreakIterator::DONE && count < maxCharacters; next = it->next()) {
        // Boundaries are byte offsets, because the text was opened as UTF-8. Seventy emoji of 4
        // bytes each are cut to 60 at a limit of 240, since the next would end at byte 244.
        if (static_cast<std::size_t>(next) > maxBytes) break;
        end = static_cast<std::size_t>(next);
        ++count;
    }
    utext_close(ut);
    return end;
}

}  // namespace

namespace FileName {

std::string sanitize(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    for (const auto& cp : decode(text)) {
        if (isReplaced(cp.value)) replaced.push_back('-');
        else append(replaced, cp.value);
    }
    // Dots go after the replacement: "..a/b:c." becomes "..a-b-c." and then "a-b-c".
    return trimmed(replaced, [](UChar32 c) { return c == '.'; });
}

std::string baseName(std::string_view text, std::string_view fallback) {
    // White space is trimmed first because a line break is also a control character: "Take\n"
    // would otherwise end up as "Take-".
    std::string stem = sanitize(trimmed(text, isWhitespaceOrNewline));
    stem.resize(cutLength(stem, maxStemLength, maxStemBytes));
    // Removing dots can expose spaces, and the cut can end on either, so both are trimmed
    // together: ".. My/Take ." reaches this point as " My-Take " and leaves as "My-Take".
    stem = trimmed(stem, [](UChar32 c) { return c == '.' || isWhitespaceOrNewline(c); });
    // The fallback is returned as given, neither sanitised nor cut.
    return stem.empty() ? std::string(fallback) : stem;
}

std::string numbered(std::string_view stem, std::int64_t number) {
    // The longest stem from baseName, 240 bytes, becomes 247 with number 3.
    return std::string(stem) + " " + NumberText::padded(number, 2) + ".wav";
}

bool isPlainName(std::string_view name) {
    // A NUL would end the name early in C calls, so the file opened would not be the one checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace FileName

std::string filesystemPath(std::string_view path) {
    std::string text(path);
    // The length test keeps "/" whole. One slash is dropped at most, so "/a//" becomes "/a/".
    if (text.size() >= 2 && text.back() == '/') text.pop_back();
    return text;
}

std::string filesystemPath(const std::filesystem::path& path) { return filesystemPath(std::string_view(path.native())); }

}  // namespace velk
