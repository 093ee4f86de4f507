#include "VelkCore/Features/Library/Metadata/MarkupMatcher.hpp"

#include <cstdint>
#include <string>

#include "VelkCore/Support/Audio/ByteText.hpp"

namespace velk::MarkupMatcher {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '.' || c == '-';
}

// The code point at `at` and its length in bytes; a byte that does not
// start valid UTF-8 stands for itself.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    char32_t c = 0;
    length = ByteText::decodeOne(text, at, c);
    if (length == 0) {
        length = 1;
        return static_cast<unsigned char>(text[at]);
    }
    return c;
}

// Length in bytes of the white space code point at `at`, or 0.
std::size_t spaceAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return (lead >= 0x09 && lead <= 0x0D) || lead == 0x20 ? 1 : 0;
    // White space beyond ASCII starts with one of these bytes (U+0085 to U+3000).
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3) return 0;
    std::size_t length = 0;
    return ByteText::isSpace(decode(text, at, length)) ? length : 0;
}

// Start of the code point that ends at `end` (end > from).
std::size_t previousStart(std::string_view text, std::size_t from, std::size_t end) {
    std::size_t at = end - 1;
    while (at > from && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    std::size_t length = 0;
    decode(text, at, length);
    return at + length == end ? at : end - 1;
}

// Whether [from, to) holds at most `cap` code points.
bool withinCap(std::string_view text, std::size_t from, std::size_t to, std::size_t cap) {
    if (to - from <= cap) return true;
    std::size_t count = 0;
    for (std::size_t at = from; at < to; ++count) {
        if (count == cap) return false;
        std::size_t length = 0;
        decode(text, at, length);
        at += length;
    }
    return true;
}

// The value an element's content gives: the text between the opening tag's
// end `open` and the first "<" or ">" after it, trimmed of white space; when
// it is all white space, its last code point (the lazy group must take one).
struct Content {
    std::size_t end = npos;  // first "<" or ">" at or after open; npos for none
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    bool usable = false;
};

Content contentAt(std::string_view text, std::size_t open, std::size_t cap) {
    Content content;
    content.end = npos;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '<' || text[at] == '>') {
            content.end = at;
            break;
        }
    }
    if (content.end == npos) return content;
    std::size_t first = open;
    while (first < content.end) {
        const std::size_t length = spaceAt(text, first);
        if (!length) break;
        first += length;
    }
    if (first == content.end) {
        if (open == content.end) return content;
        content.valueStart = previousStart(text, open, content.end);
        content.valueEnd = content.end;
        content.usable = true;
        return content;
    }
    std::size_t last = content.end;
    while (last > first) {
        const std::size_t start = previousStart(text, first, last);
        if (!spaceAt(text, start)) break;
        last = start;
    }
    content.valueStart = first;
    content.valueEnd = last;
    content.usable = withinCap(text, first, last, cap);
    return content;
}

}  // namespace

// Every position is visited a bounded number of times: the name runs of
// successive "<" are disjoint, the first ">" after a name only moves forward,
// and each element content (the text after one ">") is measured once.
std::vector<Match> elements(std::string_view text, std::size_t maxValueCodePoints) {
    std::vector<Match> matches;
    if (maxValueCodePoints == 0) return matches;
    const std::size_t n = text.size();
    std::size_t nextGreater = 0;  // first ">" at or after the last place asked; npos for none
    bool greaterKnown = false;
    std::size_t cachedOpen = npos;
    Content content;
    std::size_t p = 0;
    while ((p = text.find('<', p)) != npos) {
        std::size_t q = p + 1;
        while (q < n && isNameByte(static_cast<unsigned char>(text[q]))) ++q;
        if (q == p + 1) {
            ++p;
            continue;
        }
        if (q >= n) break;
        std::size_t open;
        if (text[q] == '>') {
            open = q + 1;
        } else if (spaceAt(text, q)) {
            if (!greaterKnown || (nextGreater != npos && nextGreater < q)) {
                nextGreater = text.find('>', q);
                greaterKnown = true;
            }
            if (nextGreater == npos) break;  // no tag can close from here on
            open = nextGreater + 1;
        } else {
            p = q;
            continue;
        }
        if (open != cachedOpen) {
            content = contentAt(text, open, maxValueCodePoints);
            cachedOpen = open;
        }
        const std::string_view name = text.substr(p + 1, q - p - 1);
        const std::size_t e = content.end;
        if (content.usable && e + 3 + name.size() <= n && text[e] == '<' && text[e + 1] == '/' &&
            text.compare(e + 2, name.size(), name) == 0 && text[e + 2 + name.size()] == '>') {
            matches.push_back({name, text.substr(content.valueStart, content.valueEnd - content.valueStart)});
            p = e + 3 + name.size();
        } else {
            p = q;
        }
    }
    return matches;
}

// A name run either matches from its first byte or not at all, and the white
// space and value scans after different runs never overlap.
std::vector<Match> attributes(std::string_view text, std::size_t maxValueCodePoints) {
    std::vector<Match> matches;
    if (maxValueCodePoints == 0) return matches;
    const std::size_t n = text.size();
    auto skipSpace = [&](std::size_t at) {
        while (at < n) {
            const std::size_t length = spaceAt(text, at);
            if (!length) break;
            at += length;
        }
        return at;
    };
    std::size_t p = 0;
    while (p < n) {
        while (p < n && !isNameByte(static_cast<unsigned char>(text[p]))) ++p;
        if (p >= n) break;
        std::size_t q = p;
        while (q < n && isNameByte(static_cast<unsigned char>(text[q]))) ++q;
        std::size_t r = skipSpace(q);
        if (r < n && text[r] == '=') {
            r = skipSpace(r + 1);
            if (r < n && text[r] == '"') {
                const std::size_t valueStart = r + 1;
                std::size_t v = valueStart;
                std::size_t count = 0;
                while (v < n && count <= maxValueCodePoints && text[v] != '"' && text[v] != '<' && text[v] != '>') {
                    std::size_t length = 0;
                    decode(text, v, length);
                    v += length;
                    ++count;
                }
                if (count >= 1 && count <= maxValueCodePoints && v < n && text[v] == '"') {
                    matches.push_back({text.substr(p, q - p), text.substr(valueStart, v - valueStart)});
                    p = v + 1;
                    continue;
                }
            }
        }
        p = q;
    }
    return matches;
}

}  // namespace velk::MarkupMatcher
