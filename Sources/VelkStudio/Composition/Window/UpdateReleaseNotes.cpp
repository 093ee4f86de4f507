/*
 * Turns release notes written in a small Markdown subset into styled lines, and builds the texts
 * of the update alerts. formatted() has the notes unwrapped, splits them into lines, decides each
 * line's kind from its first characters and passes the rest to the inline parser. That parser
 * calls itself for links and emphasis, handing the outer marks down, and collects runs that
 * append() merges. Marks without a partner stay in the text as typed. Fonts and spacing are chosen
 * separately from the finished line's kind and level.
 */
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"

#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"

namespace velk {

namespace UpdateReleaseNotes {

namespace {

// The line feed is left out because text is split at it before these tests run.
bool isNotesSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as word characters, so an
// underscore beside an accented letter is still inside a word. The cast is needed where char is
// signed, as such bytes would compare as negative.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           static_cast<unsigned char>(c) >= 0x80;
}
// A backslash before any other character is kept as text, so "C:\dir" shows its backslash.
bool isEscapable(char c) {
    return std::string_view("\\`*_{}[]()#+-.!<>~|").find(c) != std::string_view::npos;
}

struct Marks {
    bool strong = false;
    bool emphasis = false;
};

// Drops empty runs and extends the last run when the style is the same, so neighbouring runs
// always differ in style. Callers can therefore flush freely without creating fragments.
void append(std::vector<Run>& runs, Run run) {
    if (run.text.empty()) return;
    if (!runs.empty()) {
        Run& last = runs.back();
        if (last.strong == run.strong && last.emphasis == run.emphasis && last.code == run.code) {
            last.text += run.text;
            return;
        }
    }
    runs.push_back(std::move(run));
}

// Where the closing run of `count` times `mark` stands, from `from`: not
// after white space, and for "_" not inside a word.
std::size_t closingMark(std::string_view text, std::size_t from, char mark, std::size_t count) {
    const std::string marks(count, mark);
    for (std::size_t at = text.find(marks, from); at != std::string_view::npos; at = text.find(marks, at + 1)) {
        // A mark directly at the start would enclose nothing, and one after white space cannot
        // close.
        if (at == from || isNotesSpace(text[at - 1])) continue;
        // A longer run of marks here belongs to something else.
        const std::size_t after = at + count;
        if (after < text.size() && text[after] == mark) {
            // Steps to the last mark of the longer run, so the loop goes on behind it: in "*a**b*"
            // the middle pair is passed over and 5 is returned. If the run ends the text, npos - 1
            // plus the loop's + 1 is npos again and the search stops.
            at = text.find_first_not_of(mark, at) - 1;
            continue;
        }
        if (mark == '_' && after < text.size() && isWordChar(text[after])) continue;
        return at;
    }
    return std::string_view::npos;
}

// Reads left to right, gathering unstyled characters in `plain`. Each branch moves `at` forward by
// at least one character, which is what ends the loop. Marks come by value, so a nested call
// cannot change the style of the text around it.
void parseInline(std::string_view text, Marks marks, std::vector<Run>& runs) {
    std::string plain;
    const auto flush = [&] {
        append(runs, Run{plain, marks.strong, marks.emphasis, false});
        plain.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        // Handled before the other marks, so an escaped star or bracket goes into the text and
        // never opens anything.
        if (c == '\\' && at + 1 < text.size() && isEscapable(text[at + 1])) {
            plain += text[at + 1];
            at += 2;
            continue;
        }
        if (c == '`') {
            // A run that reaches the end of the text gives npos, which is cut to the text's size
            // before the length is taken.
            const std::size_t count = std::min(text.find_first_not_of('`', at), text.size()) - at;
            const std::string ticks(count, '`');
            const std::size_t close = text.find(ticks, at + count);
            if (close == std::string_view::npos || close == at + count) {
                plain += ticks;
                at += count;
                continue;
            }
            // The text gathered so far must go out before the styled run, or the two would change
            // places.
            flush();
            // Code is stored as it stands, not parsed again, so stars inside it remain visible.
            append(runs, Run{std::string(text.substr(at + count, close - at - count)), marks.strong,
                             marks.emphasis, true});
            at = close + count;
            continue;
        }
        if (c == '[') {
            // Only the label survives, with any emphasis inside it; the target is dropped. A
            // bracket that does not start a complete link falls through and is added as an
            // ordinary character.
            const std::size_t close = text.find(']', at + 1);
            if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
                const std::size_t end = text.find(')', close + 2);
                if (end != std::string_view::npos) {
                    flush();
                    parseInline(text.substr(at + 1, close - at - 1), marks, runs);
                    at = end + 1;
                    continue;
                }
            }
        }
        if (c == '*' || c == '_') {
            const std::size_t count = std::min(text.find_first_not_of(c, at), text.size()) - at;
            const std::size_t start = at + count;
            // One to three marks can open, and only when text follows directly, so "a * b" keeps
            // its star. An underscore after a word character does not open either, which leaves
            // "snake_case" whole.
            const bool opens = count <= 3 && start < text.size() && !isNotesSpace(text[start]) &&
                               !(c == '_' && at > 0 && isWordChar(text[at - 1]));
            const std::size_t close = opens ? closingMark(text, start, c, count) : std::string_view::npos;
            if (close == std::string_view::npos) {
                plain.append(count, c);
                at = start;
                continue;
            }
            flush();
            Marks inner = marks;
            // One mark means emphasis, two strong, three both. The outer style is kept: in "**a
            // *b* c**" the "b" ends up strong and emphasized.
            inner.emphasis = inner.emphasis || count != 2;
            inner.strong = inner.strong || count >= 2;
            parseInline(text.substr(start, close - start), inner, runs);
            at = close + count;
            continue;
        }
        plain += c;
        ++at;
    }
    flush();
}

// The pieces are views into `text`, whose storage must outlive them. A trailing line feed adds no
// empty line at the end, while "a\n\nb" does give an empty one in the middle.
std::vector<std::string_view> notesLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

}  // namespace

std::string Line::text() const {
    std::string joined;
    for (const auto& run : runs) joined += run.text;
    return joined;
}

std::vector<Run> inlineRuns(std::string_view line) {
    std::vector<Run> runs;
    parseInline(line, {}, runs);
    return runs;
}

std::vector<Line> formatted(std::string_view notes) {
    // Kept in a named variable because the lines walked below are views into it.
    const std::string joined = ChangelogNotes::unwrapped(notes);
    std::vector<Line> lines;
    for (const std::string_view raw : notesLines(joined)) {
        // Blank lines produce nothing; the distance between paragraphs comes from style().
        if (raw.empty()) continue;
        Line line;
        std::string text;
        const std::size_t hashes = std::min(raw.find_first_not_of('#'), raw.size());
        const std::size_t indent = std::min(raw.find_first_not_of(" \t\v\f\r"), raw.size());
        // A heading needs one to six hashes at the very start and white space after them, so "#12"
        // and a row of seven hashes stay paragraphs.
        if (hashes >= 1 && hashes <= 6 && hashes < raw.size() && isNotesSpace(raw[hashes])) {
            line.kind = LineKind::heading;
            line.level = static_cast<int>(hashes);
            // White space follows the hashes, so the search for the title starts there.
            text = raw.substr(std::min(raw.find_first_not_of(" \t\v\f\r", hashes), raw.size()));
        } else if (indent + 1 < raw.size() && std::string_view("-*+").find(raw[indent]) != std::string_view::npos &&
                   isNotesSpace(raw[indent + 1])) {
            line.kind = LineKind::bullet;
            // An item with nothing after its mark gives npos, and substr throws beyond the end, so
            // the position is limited to the size and the bullet stands alone.
            const std::size_t rest = std::min(raw.find_first_not_of(" \t\v\f\r", indent + 1), raw.size());
            // The indentation is kept in front of the bullet, so nested items still stand deeper:
            // "  - x" becomes "  • x".
            text = std::string(raw.substr(0, indent)) + "\u2022 " + std::string(raw.substr(rest));
        } else {
            text = raw;
        }
        line.runs = inlineRuns(text);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Levels 4 to 6 share the body size, so their weight and spacing set them apart from plain text.
FontSize headingSize(int level) {
    if (level <= 2) return FontSize::title2;
    return level == 3 ? FontSize::title3 : FontSize::body;
}

FontWeight headingWeight(int level) { return level <= 2 ? FontWeight::bold : FontWeight::semibold; }

// Only headings take space before them. Bullets differ from paragraphs by their indent alone.
LineStyle style(const Line& line) {
    switch (line.kind) {
    case LineKind::heading:
        return {line.level <= 2 ? majorHeadingSpacingBefore : minorHeadingSpacingBefore, headingSpacing, 0, 0,
                headingSize(line.level), headingWeight(line.level)};
    case LineKind::bullet:
        return {0, paragraphSpacing, lineSpacing, bulletIndent, FontSize::body, FontWeight::regular};
    case LineKind::paragraph: break;
    }
    return {0, paragraphSpacing, lineSpacing, 0, FontSize::body, FontWeight::regular};
}

// Scales with the given body size: 26 points of body text give 34 and 30 for the two title sizes.
double pointSize(FontSize size, double bodyPointSize) {
    // The desktop's title sizes stand to its body size as 17 and 15 to 13.
    switch (size) {
    case FontSize::title2: return bodyPointSize * 17.0 / 13.0;
    case FontSize::title3: return bodyPointSize * 15.0 / 13.0;
    case FontSize::body: break;
    }
    return bodyPointSize;
}

ReleaseNotesLayout size(std::optional<std::pair<double, double>> visibleFrame) {
    if (!visibleFrame) return ReleaseNotesLayout::comfortable();
    return ReleaseNotesLayout::fitting(visibleFrame->first, visibleFrame->second);
}

}  // namespace UpdateReleaseNotes

namespace UpdateAlertTexts {

std::string promptTitle(const ReleaseUpdate& update) {
    return "A new " + std::string(ProductIdentity::name) +
           (update.channel == ReleaseChannel::beta ? " beta is available" : " update is available");
}

std::string promptMessage(const ReleaseUpdate& update) { return "Version " + update.version.version() + " is ready."; }

// Return updates and Escape postpones. Skipping has neither role nor default, so neither key can
// trigger it.
AlertValue prompt(const ReleaseUpdate& update) {
    return {RootAlert::update,
            promptTitle(update),
            promptMessage(update),
            {{"Update", ButtonRole::none, true}, {"Later", ButtonRole::cancel, false},
             {"Skip This Update", ButtonRole::none, false}},
            update.releaseNotes};
}

AlertValue releaseNotes(const std::optional<std::string>& notes, const std::optional<ReleaseVersion>& version) {
    const std::string product(ProductIdentity::name);
    std::string message;
    // Missing notes take precedence over the version. With notes but no version the message stays
    // empty. The notes are passed on unchanged, so an absent value stays distinct from an empty
    // text.
    if (!notes)
        message = "The release notes are missing from this copy of " + product + " (share/tessmere/" +
                  std::string(ChangelogNotes::fileName) + ").";
    else if (version)
        message = "You are using version " + version->version() + ".";
    return {RootAlert::releaseNotes, product + " release notes", message, {{"Close", ButtonRole::cancel, true}}, notes};
}

std::string latest(const ReleaseVersion& installed) {
    return std::string(ProductIdentity::name) + " " + installed.version() + " is the latest version available.";
}

// The reason is appended as it is, so it should read as a sentence of its own.
std::string checkFailed(const std::string& reason) { return "Could not check for updates. " + reason; }

}  // namespace UpdateAlertTexts

}  // namespace velk
