/*
 * Reshapes changelog Markdown into the text of the notes window. Text from a file passes from
 * bundled to load, which requires UTF-8, and on to display, which cuts it into sections at "## "
 * headings and runs each body through unwrapped. Both display and unwrapped split their input with
 * changelogLines, whose views point into a buffer the caller holds. The window's size is worked
 * out separately at the end.
 */
#include "VelkCore/Features/Updates/ChangelogNotes.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// The returned views point into `normalised`, which must outlive them unchanged. Only a CR
// directly before a line feed is dropped; a lone one stays. Empty text gives one empty line, and
// "a\n" gives "a" and an empty line.
std::vector<std::string_view> changelogLines(std::string_view text, std::string& normalised) {
    normalised.clear();
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normalised += text[i];
    }
    std::vector<std::string_view> lines;
    std::string_view rest = normalised;
    while (true) {
        const std::size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimmedLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The code point at `at` (advancing it), or none past the end.
std::optional<UChar32> nextCodePoint(std::string_view text, std::int32_t& at) {
    const auto length = static_cast<std::int32_t>(text.size());
    if (at >= length) return std::nullopt;
    UChar32 c;
    // Ill-formed bytes yield a negative value, which is why the two tests below check the sign
    // before asking ICU.
    U8_NEXT(text.data(), at, length, c);
    return c;
}

bool isNumeric(UChar32 c) { return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool isWhiteSpace(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// A heading, a list item, a code fence or a numbered item begins here, so
// the line is never joined to the one before.
bool startsBlock(std::string_view line) {
    // A line of nothing but hashes counts as its full length, and so fails the test for something
    // after them.
    const std::size_t hashes = std::min(line.find_first_not_of('#'), line.size());
    if (hashes >= 1 && hashes <= 6 && hashes < line.size()) {
        std::int32_t at = static_cast<std::int32_t>(hashes);
        if (const auto next = nextCodePoint(line, at); next && isWhiteSpace(*next)) return true;
    }
    if (line.starts_with("- ") || line.starts_with("* ") || line.starts_with("+ ") || line.starts_with("```"))
        return true;
    std::int32_t at = 0;
    std::size_t numerals = 0;
    std::optional<UChar32> c = nextCodePoint(line, at);
    while (c && isNumeric(*c)) {
        ++numerals;
        c = nextCodePoint(line, at);
    }
    // The loop has already read past the full stop, so the next code point is the one after it.
    // "12. Text" and a bare "12." begin an item; "3.5 dB" does not.
    if (numerals == 0 || c != UChar32('.')) return false;
    const auto after = nextCodePoint(line, at);
    return !after || isWhiteSpace(*after);
}

}  // namespace

// "a\nb\n\n- c\n  d" becomes "a b\n- c d": b and d continue the line before them, while the blank
// line and the dash each start a new one.
std::string ChangelogNotes::unwrapped(std::string_view markdown) {
    std::string normalised;
    std::vector<std::string> out;
    bool afterBlank = false;
    for (const std::string_view line : changelogLines(markdown, normalised)) {
        const std::string_view trimmed = trimmedLine(line);
        if (trimmed.empty()) {
            // Blank lines before any content don't count as a break.
            afterBlank = !out.empty();
            continue;
        }
        if (out.empty() || afterBlank || startsBlock(trimmed)) {
            // The line goes in untrimmed, so a nested item keeps its indent; continuation lines
            // lose theirs.
            out.emplace_back(line);
        } else {
            out.back() += ' ';
            out.back() += trimmed;
        }
        afterBlank = false;
    }
    std::string joined;
    for (const auto& line : out) {
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return joined;
}

std::optional<std::string> ChangelogNotes::display(std::string_view changelog) {
    struct Section {
        std::string title;
        std::string body;  // its lines joined with line feeds
        bool empty = true;
    };
    std::string normalised;
    std::vector<Section> sections;
    for (const std::string_view line : changelogLines(changelog, normalised)) {
        // "### " doesn't match, its third character being a hash, so subheadings stay in the body.
        // Lines before the first section are dropped.
        if (line.starts_with("## ")) {
            sections.push_back({std::string(trimmedLine(line.substr(3))), {}});
        } else if (!sections.empty()) {
            auto& section = sections.back();
            // The flag is needed because a blank first line leaves the body empty yet must still
            // be followed by a line feed.
            if (!section.empty) section.body += '\n';
            section.body += line;
            section.empty = false;
        }
    }
    std::string text;
    for (const auto& section : sections) {
        const std::string body = unwrapped(section.body);
        // A section with nothing but blank lines vanishes along with its heading.
        if (body.empty()) continue;
        text += "## ";
        // Only the exact title is renamed; "[Unreleased]" would be shown as it stands.
        text += section.title == "Unreleased" ? std::string(notReleasedTitle) : section.title;
        text += '\n';
        text += body;
        text += '\n';
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> ChangelogNotes::load(const std::filesystem::path& file) {
    const auto bytes = FileBytes::read(file);
    if (!bytes || !UnicodeText::isValidUTF8(*bytes)) return std::nullopt;
    return display(*bytes);
}

std::optional<std::string> ChangelogNotes::bundled(const std::optional<std::filesystem::path>& folder) {
    if (!folder) return std::nullopt;
    return load(*folder / std::string(fileName));
}

std::optional<std::string> ChangelogNotes::bundled() { return bundled(ResourceFolder::location()); }

ReleaseNotesLayout ReleaseNotesLayout::fitting(double visibleWidth, double visibleHeight) {
    // Written as negations so that NaN, which fails every comparison, also gets the comfortable
    // size.
    if (!(visibleWidth > 0) || !(visibleHeight > 0)) return comfortable();
    // A visible area of 600 x 500 gives 520 x 140: 600 - 80 lies within the limits, while 500 -
    // 420 = 80 is raised to the minimum. The minimum holds even where the screen is smaller.
    return {std::min(std::max(visibleWidth - reservedWidth, minimumWidth), comfortableWidth),
            std::min(std::max(visibleHeight - reservedHeight, minimumHeight), comfortableHeight)};
}

}  // namespace velk
