#include "VelkCore/Features/Library/Collections/SamplePackNames.hpp"

#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>

#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk {

namespace {

// Characters a file system or a sampler refuses in a name, for ASCII, which
// holds no format characters.
bool asciiReplacedInComponent(std::uint8_t byte) {
    switch (byte) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': return true;
        default: return byte < 0x20 || byte == 0x7F;
    }
}

bool replacedInComponent(UChar32 c) {
    if (c >= 0 && c < 0x80) return asciiReplacedInComponent(static_cast<std::uint8_t>(c));
    const auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Whether replacedCharacters would leave the text as it is.
bool nothingReplaced(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const auto byte = s[i];
        if (byte < 0x80) {
            if (asciiReplacedInComponent(byte)) return false;
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0 || replacedInComponent(c)) return false;
    }
    return true;
}

std::string replacedCharacters(std::string_view text) {
    if (nothingReplaced(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const auto byte = s[i];
        if (byte < 0x80) {
            // ASCII holds no format characters; its controls are below space and DEL.
            const bool replaced = byte < 0x20 || byte == 0x7F || replacedInComponent(byte);
            out += replaced ? '-' : char(byte);
            ++i;
            continue;
        }
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else if (replacedInComponent(c))
            out += '-';
        else
            out.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    return out;
}

void trimTrailingDotsAndSpaces(std::string& text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

// Whether anything, even a dangling link, is at the path.
bool somethingAt(const std::filesystem::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

}  // namespace

const std::unordered_set<std::string>& SamplePackNames::reservedNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> set = {"CON", "PRN", "AUX", "NUL"};
        for (char digit = '1'; digit <= '9'; ++digit) {
            set.insert(std::string("COM") + digit);
            set.insert(std::string("LPT") + digit);
        }
        return set;
    }();
    return names;
}

std::string SamplePackNames::sanitizeComponent(std::string_view text) {
    std::string out = replacedCharacters(text);
    out.erase(0, std::min(out.find_first_not_of('.'), out.size()));
    trimTrailingDotsAndSpaces(out);
    // Long but legal names must still fit a file system's 255 bytes once
    // numbered, given an extension or staged.
    if (out.size() > ExportNaming::maxComponentBytes) out = ExportNaming::limitedComponent(out);
    const auto dot = out.rfind('.');
    const std::size_t baseEnd = dot == std::string::npos || dot == 0 ? out.size() : dot;
    constexpr std::size_t longestReserved = 4;
    if (baseEnd >= 3 && baseEnd <= longestReserved) {
        std::string base = out.substr(0, baseEnd);
        for (char& c : base) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        if (reservedNames().contains(base)) out.insert(baseEnd, "_");
    }
    return out.empty() ? std::string("Untitled") : out;
}

std::string SamplePackNames::availableFolderName(const std::string& name, const std::filesystem::path& folder) {
    if (!somethingAt(folder / name)) return name;
    for (long long n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!somethingAt(folder / candidate)) return candidate;
    }
}

std::string SamplePackNames::Allocator::key(std::string_view name) {
    // ASCII is its own composition, and folds to lower case.
    std::string folded(name);
    bool ascii = true;
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (ascii) return folded;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = icutext::toUnicode(name);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = std::move(composed);
    }
    text.foldCase(U_FOLD_CASE_DEFAULT);
    return icutext::toUTF8(text);
}

void SamplePackNames::Allocator::reserve(std::string_view name) { used.insert(key(name)); }

void SamplePackNames::Allocator::reserve(const std::vector<std::string>& names) {
    for (const auto& name : names) reserve(name);
}

std::string SamplePackNames::Allocator::allocate(std::string_view stem, const std::optional<std::string>& extension) {
    std::string candidate = sanitizeComponent(stem);
    const std::size_t cleanSize = candidate.size();
    const auto addExtension = [&] {
        if (!extension) return;
        candidate += '.';
        candidate += *extension;
    };
    addExtension();
    std::string candidateKey = key(candidate);
    // A refused key is made again for the next candidate, so it may be left moved from.
    for (long long n = 2; !used.insert(std::move(candidateKey)).second; ++n) {
        candidate.resize(cleanSize);
        candidate += ' ';
        char digits[24];
        candidate.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
        addExtension();
        candidateKey = key(candidate);
    }
    return candidate;
}

}  // namespace velk
