/*
 * Rewrites text so that paths, file names and personal terms become fixed placeholders. The main
 * entry point runs five scans in sequence, each reading the output of the one before, and then
 * applies the personal terms one at a time. The scans share one scheme: they collect matches as
 * byte ranges of the text they were given, and a common helper builds the new string from those
 * ranges. Text is walked as UTF-8, with ICU supplying the character classes. Placeholders written
 * by an early step have to survive the later ones.
 */
#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"

#include <pwd.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::PrivacyRedactor {
namespace {

// Each prefix ends in a slash, so a whole directory name has to match: /usr/lib/x qualifies,
// /usrdata/x and a bare /usr do not.
constexpr std::array<std::string_view, 6> systemPrefixes{"/System/", "/usr/",  "/bin/",
                                                         "/sbin/",   "/dev/", "/Library/Apple/"};

// Both name passes, in the order alternatives are tried.
constexpr std::array<std::string_view, 22> extensions{"wav",  "wave", "bwf", "w64", "rf64", "aif",  "aiff", "aifc",
                                                      "flac", "mp3",  "m4a", "mp4", "aac",  "alac", "caf",  "ogg",
                                                      "oga",  "opus", "mov", "mid", "midi", "sqlite"};

// redactTerm steps over a placeholder by a fixed 6 bytes, so an entry of another length needs a
// change there too.
constexpr std::array<std::string_view, 3> placeholders{"<path>", "<file>", "<name>"};

// A half-open byte range [begin, end) of the scanned text. The replacement is a view and must
// outlive the match, as the string literals used here do.
struct Match {
    std::size_t begin;
    std::size_t end;
    std::string_view replacement;
};

// The code point at `at` and its length in bytes; malformed bytes read as
// one U+FFFD each.
std::pair<UChar32, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return {byte, 1};
    int32_t offset = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    // ICU reports an ill-formed sequence as a negative value but still moves offset past it, so
    // callers that step by the returned length keep advancing.
    if (c < 0) c = 0xFFFD;
    return {c, static_cast<std::size_t>(offset) - at};
}

// The code point that ends right before `at`.
UChar32 codePointBefore(std::string_view text, std::size_t at) {
    if (at == 0) return U_SENTINEL;
    const auto byte = static_cast<unsigned char>(text[at - 1]);
    if (byte < 0x80) return byte;
    int32_t offset = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, offset, c);
    return c < 0 ? 0xFFFD : c;
}

// White space as the patterns' "\s" has it: tab, line and form feed,
// carriage return and the separators (general category Z).
bool isSpace(UChar32 c) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') return true;
    if (c < 0x80) return false;
    const auto mask = U_GET_GC_MASK(c);
    return (mask & U_GC_Z_MASK) != 0;
}

// The word character that the boundary test in bareNames needs: letters, marks, decimal digits,
// connector punctuation and the two zero-width joiners. In "take.wavé" the é counts, so "wav" does
// not end a name there.
bool isWordChar(UChar32 c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (c == 0x200C || c == 0x200D) return true;
    const auto mask = U_GET_GC_MASK(c);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// A character that ends a bare path or name: white space, a quote or an
// angle bracket.
bool stopsRun(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '"' || c == '\'' || c == '<' || c == '>') return true;
    return isSpace(codePointAt(text, at).first);
}

// The end of the run of non-stop characters that starts at `at`.
std::size_t runEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && !stopsRun(text, at)) at += codePointAt(text, at).second;
    return at;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds the text side alone, so word must already be lower case. at must not exceed text.size(),
// or the subtraction wraps; extensionAfter ensures that by testing its end against the limit
// first.
bool startsWithCaseless(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (asciiLower(text[at + i]) != word[i]) return false;
    return true;
}

// The matches must ascend and must not overlap, because the text copied between two of them runs
// from the end of one to the beginning of the next. The scans meet this by resuming at or after
// the end of their last match.
std::string withReplacements(std::string_view text, const std::vector<Match>& matches) {
    if (matches.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const auto& match : matches) {
        out.append(text.substr(at, match.begin - at));
        out.append(match.replacement);
        at = match.end;
    }
    out.append(text.substr(at));
    return out;
}

// file://[^\s"'<>]*
std::string fileAddresses(std::string_view text) {
    std::vector<Match> matches;
    for (std::size_t at = text.find("file://"); at != std::string_view::npos; at = text.find("file://", at)) {
        // Skipping the 7 bytes of the prefix keeps end beyond at, so the search advances even when
        // nothing follows the slashes. A comma that touches the address goes into the match with
        // it.
        const auto end = runEnd(text, at + 7);
        matches.push_back({at, end, "<path>"});
        at = end;
    }
    return withReplacements(text, matches);
}

// "(~?/[^"\n]*)" ; system paths stay.
std::string quotedPaths(std::string_view text) {
    std::vector<Match> matches;
    std::size_t at = text.find('"');
    while (at != std::string_view::npos) {
        std::size_t body = at + 1;
        if (body < text.size() && text[body] == '~') ++body;
        if (body >= text.size() || text[body] != '/') {
            at = text.find('"', at + 1);
            continue;
        }
        const auto close = text.find_first_of("\"\n", body);
        // With neither a quote nor a line feed left, no later match is possible.
        if (close == std::string_view::npos) break;
        if (text[close] == '\n') {
            at = text.find('"', close);
            continue;
        }
        // The tested text includes a leading tilde, so a home path never counts as a system path.
        // The range covers both quotes and the replacement writes them back.
        if (!isSystem(text.substr(at + 1, close - at))) matches.push_back({at, close + 1, "\"<path>\""});
        at = text.find('"', close + 1);
    }
    return withReplacements(text, matches);
}

// Decides by the character in front whether a slash or tilde can open a path: in "and/or" the d
// rules it out, in "dir=/home/u" the equals sign allows it.
bool beginsBarePath(UChar32 before) {
    if (before == U_SENTINEL) return true;
    switch (before) {
        case '\'': case '(': case '=': case '[': case ',': case ':': return true;
        default: return isSpace(before);
    }
}

bool endsBarePath(char c) {
    switch (c) {
        case ':': case ',': case '.': case ';': case ')': case ']': return false;
        default: return true;
    }
}

bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// (?<![^\s'(=\[,:])~?/[A-Za-z](?:[^\s"'<>]*[^\s"'<>:,.;)\]])? ; system paths stay.
std::string barePaths(std::string_view text) {
    std::vector<Match> matches;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c != '/' && c != '~') {
            ++at;
            continue;
        }
        std::size_t slash = at + (c == '~' ? 1 : 0);
        // Requiring an ASCII letter after the slash leaves web addresses alone: their first slash
        // is followed by a second one, and the second has a slash in front of it.
        if (slash + 1 >= text.size() || text[slash] != '/' || !isASCIILetter(text[slash + 1]) ||
            !beginsBarePath(codePointBefore(text, at))) {
            ++at;
            continue;
        }
        const std::size_t letterEnd = slash + 2;
        const std::size_t run = runEnd(text, letterEnd);
        std::size_t end = letterEnd;
        // Walks back over trailing punctuation: for "/home/u/a.txt: denied" the run takes in the
        // colon, and the match stops before it. If nothing but punctuation follows the first
        // letter, the match ends at that letter.
        for (std::size_t i = run; i > letterEnd; --i)
            if (endsBarePath(text[i - 1])) {
                end = i;
                break;
            }
        if (!isSystem(text.substr(at, end - at))) matches.push_back({at, end, "<path>"});
        at = end;
    }
    return withReplacements(text, matches);
}

// The first listed extension (in list order) that follows the dot at `dot`,
// ends by `limit` and satisfies `fits`; 0 when none.
template <typename Fits>
std::size_t extensionAfter(std::string_view text, std::size_t dot, std::size_t limit, Fits fits) {
    // The order shows when one entry begins another: for "take.wave", wav is tried first and
    // bareNames refuses it because an e follows, then wave fits. Testing the limit before
    // comparing keeps the bytes read inside the text.
    for (const auto extension : extensions) {
        const auto end = dot + 1 + extension.size();
        if (end <= limit && startsWithCaseless(text, dot + 1, extension) && fits(end)) return end;
    }
    return 0;
}

// "[^"\n]*\.(?:ext) — a closing quote right after the extension goes with
// the match, so the replacement keeps the text's quoting balanced.
std::string quotedNames(std::string_view text) {
    std::vector<Match> matches;
    std::size_t at = text.find('"');
    while (at != std::string_view::npos) {
        auto stop = text.find_first_of("\"\n", at + 1);
        if (stop == std::string_view::npos) stop = text.size();
        std::size_t end = 0;
        // First choice is an extension that reaches the closing quote; that quote then belongs to
        // the match. Just the last dot can start such an extension, hence the break.
        if (stop < text.size() && text[stop] == '"') {
            // The whole quoted text ends in an extension.
            for (std::size_t dot = stop; dot > at + 1 && end == 0;) {
                --dot;
                if (text[dot] != '.') continue;
                if (extensionAfter(text, dot, stop, [&](std::size_t e) { return e == stop; }) != 0) end = stop + 1;
                break;
            }
        }
        // Otherwise the dots are tried from the right, and the match ends straight after the first
        // listed extension found.
        for (std::size_t dot = stop; end == 0 && dot > at + 1;) {
            --dot;
            if (text[dot] == '.') end = extensionAfter(text, dot, stop, [](std::size_t) { return true; });
        }
        if (end != 0) {
            matches.push_back({at, end, "\"<file>\""});
            at = text.find('"', end);
        } else {
            at = stop < text.size() && text[stop] == '"' ? stop : text.find('"', stop);
        }
    }
    return withReplacements(text, matches);
}

// [^\s"'<>]+\.(?:ext)\b
std::string bareNames(std::string_view text) {
    std::vector<Match> matches;
    std::size_t at = 0;
    while (at < text.size()) {
        if (stopsRun(text, at)) {
            at += codePointAt(text, at).second;
            continue;
        }
        const auto run = runEnd(text, at);
        const auto boundaryAt = [&](std::size_t e) { return e >= text.size() || !isWordChar(codePointAt(text, e).first); };
        std::size_t end = 0;
        // dot stays above at, so a name needs at least one character before its extension. The
        // rightmost fitting dot wins, which makes "a.wav,b.mp3" a single match.
        for (std::size_t dot = run; end == 0 && dot > at + 1;) {
            --dot;
            if (text[dot] == '.') end = extensionAfter(text, dot, run, boundaryAt);
        }
        if (end != 0) matches.push_back({at, end, "<file>"});
        at = run;
    }
    return withReplacements(text, matches);
}

// One case-folded code point per element.
std::vector<UChar32> folded(std::string_view text) {
    std::vector<UChar32> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = codePointAt(text, at);
        // Simple folding maps one code point to exactly one, which lets termAt compare the two
        // sides step by step.
        out.push_back(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        at += length;
    }
    return out;
}

// The byte length of an occurrence of `term` at `at`, or 0.
std::size_t termAt(std::string_view text, std::size_t at, std::size_t limit, const std::vector<UChar32>& term) {
    std::size_t pos = at;
    for (const auto wanted : term) {
        if (pos >= limit) return 0;
        const auto [c, length] = codePointAt(text, pos);
        if (u_foldCase(c, U_FOLD_CASE_DEFAULT) != wanted) return 0;
        pos += length;
    }
    // This length is measured in the text and can differ from the term's own: the Kelvin sign
    // takes 3 bytes but folds to the one-byte k.
    return pos - at;
}

// Appends the range [from, to) to out with occurrences replaced from left to right. Word
// boundaries play no part: the term "ana" turns "banana" into "b<name>na".
void replaceTerm(std::string_view text, std::size_t from, std::size_t to, const std::vector<UChar32>& term,
                 std::string& out) {
    std::size_t at = from;
    while (at < to) {
        if (const auto length = termAt(text, at, to, term); length != 0) {
            out.append("<name>");
            at += length;
        } else {
            const auto step = codePointAt(text, at).second;
            out.append(text.substr(at, step));
            at += step;
        }
    }
}

std::size_t nextPlaceholder(std::string_view text, std::size_t from) {
    for (auto at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1))
        for (const auto placeholder : placeholders)
            if (text.substr(at, placeholder.size()) == placeholder) return at;
    return std::string_view::npos;
}

}  // namespace

bool isSystem(std::string_view path) {
    return std::any_of(systemPrefixes.begin(), systemPrefixes.end(),
                       [&](std::string_view prefix) { return path.starts_with(prefix); });
}

std::string redactTerm(std::string_view text, std::string_view term) {
    const auto wanted = folded(term);
    if (wanted.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // Searching just the stretches between placeholders keeps a term such as "name" from rewriting
    // a marker set earlier, and no occurrence can reach across one.
    for (auto placeholder = nextPlaceholder(text, 0); placeholder != std::string_view::npos;
         placeholder = nextPlaceholder(text, at)) {
        replaceTerm(text, at, placeholder, wanted, out);
        out.append(text.substr(placeholder, 6));
        at = placeholder + 6;
    }
    replaceTerm(text, at, text.size(), wanted, out);
    return out;
}

std::string redact(std::string_view text, const std::vector<std::string>& terms) {
    // Quoted forms come before bare ones because the quotes show where a text with spaces ends.
    // Paths come before names, or a path ending in .wav would be marked as a file instead.
    std::string out = fileAddresses(text);
    out = quotedPaths(out);
    out = barePaths(out);
    out = quotedNames(out);
    out = bareNames(out);

    std::vector<std::pair<std::size_t, std::string>> kept;
    std::set<std::string> seen;
    for (const auto& term : terms) {
        if (!seen.insert(term).second) continue;
        const auto count = UnicodeText::characterCount(term);
        // Shorter terms, among them the empty entries personalTerms can return, are dropped: one
        // or two letters would match inside ordinary words.
        if (count >= 3) kept.emplace_back(count, term);
    }
    // Longest first, so a term contained in another cannot break it up: with "studio" ahead of
    // "studio-pc", the text "studio-pc" would end as "<name>-pc".
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, term] : kept) out = redactTerm(out, term);
    return out;
}

std::vector<std::string> personalTerms() {
    std::vector<std::string> terms{"", "", ""};
    std::array<char, 1024> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with a null result means the user has no entry, so both are tested. The
    // strings live in buffer and have to be copied before this function returns.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        if (found->pw_name != nullptr) terms[0] = found->pw_name;
        // The full name is the first field of the comment.
        if (found->pw_gecos != nullptr) {
            std::string_view gecos(found->pw_gecos);
            terms[1] = std::string(gecos.substr(0, gecos.find(',')));
        }
    }
    std::array<char, 256> host{};
    // One byte is held back because a truncated host name need not be terminated; the zero-filled
    // array then ends it.
    if (gethostname(host.data(), host.size() - 1) == 0) terms[2] = UnicodeText::fromCChars(host);
    return terms;
}

}  // namespace velk::PrivacyRedactor
