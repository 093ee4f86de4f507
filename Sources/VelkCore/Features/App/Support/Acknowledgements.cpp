/*
 * Turns a small line-based markup into a document of titled sections and renders it as RTF or
 * HTML. Loading reads the file and hands the parser a reader that looks for included files in the
 * same folder. The parser strips comments, walks the lines once and leaves out sections meant for
 * builds that were not asked for. Both renderers cut paragraphs into plain text and web links with
 * the same helper, which works in UTF-16. File lists are kept as data for the coverage check and
 * appear in neither output.
 */
#include "VelkCore/Features/App/Support/Acknowledgements.hpp"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

namespace velk {

namespace {

bool isLineSpace(char c) { return c == ' ' || c == '\t'; }

std::string trimmedLine(const std::string& line) {
    std::size_t start = 0, end = line.size();
    while (start < end && isLineSpace(line[start])) ++start;
    while (end > start && isLineSpace(line[end - 1])) --end;
    return line.substr(start, end - start);
}

// The result has at least one element, and a final line feed adds an empty last line: "a\n" gives
// "a" and "". Joining with line feeds restores the text exactly.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += between;
        out += parts[i];
    }
    return out;
}

// Blank lines off both ends; the lines between keep their indentation.
std::string trimmedBlock(const std::string& text) {
    std::vector<std::string> lines = splitLines(text);
    // If the lines are all blank, first meets last and the result is an empty string.
    std::size_t first = 0, last = lines.size();
    while (first < last && trimmedLine(lines[first]).empty()) ++first;
    while (last > first && trimmedLine(lines[last - 1]).empty()) --last;
    return joined(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                           lines.begin() + static_cast<std::ptrdiff_t>(last)),
                  "\n");
}

// Cuts out each <!-- --> span, including its line feeds, so the text on either side of it joins
// up. Inside a ``` block comments go too, because this runs before the lines are split.
std::string withoutComments(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = text.find("<!--", at);
        if (open == std::string::npos) return out + text.substr(at);
        out += text.substr(at, open - at);
        // Searching past the 4 characters of the opening mark keeps its own dashes from counting
        // as the close.
        const std::size_t close = text.find("-->", open + 4);
        // A comment that is not closed hides the rest of the text.
        if (close == std::string::npos) return out;
        at = close + 3;
    }
}

// ---- UTF-16, which the RTF escapes and the link positions count in ---------

std::u16string utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else {
            // The sequence length follows from the lead byte. Stray continuation bytes, C0, C1 and
            // values from F5 up give 0 and stay a single U+FFFD.
            const std::size_t need = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
            if (need > 0 && i + need <= text.size()) {
                // The shifted mask keeps the payload bits of the lead byte: 0x1F for two bytes,
                // 0x0F for three, 0x07 for four.
                char32_t value = lead & (0x7F >> need);
                bool valid = true;
                for (std::size_t k = 1; k < need; ++k) {
                    if ((byte(i + k) & 0xC0) != 0x80) {
                        valid = false;
                        break;
                    }
                    value = (value << 6) | (byte(i + k) & 0x3F);
                }
                // Rejects overlong forms, surrogates and values above U+10FFFF. length then stays
                // 1, so decoding resumes at the very next byte.
                const char32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (valid && value >= least && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                    code = value;
                    length = need;
                }
            }
        }
        // Values beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
        // splits into D83D and DE00.
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

std::string utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // Reverses the split made in utf16. A surrogate without its partner becomes U+FFFD, so the
        // output is valid UTF-8.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// Unicode's white space; a surrogate is never white space.
bool isWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A paragraph cut into plain runs and web addresses: "http", an optional
// "s", "://" and at least one more character that is not white space,
// leftmost first, without overlap; trailing ".,;:)" stays plain text.
struct TextRun {
    std::u16string text;
    bool link = false;
};

// The runs, put end to end, give back the whole text. cursor marks the end of what has been
// emitted and at the search position, so everything between them is plain text still to be
// written.
std::vector<TextRun> linkRuns(const std::u16string& text) {
    std::vector<TextRun> runs;
    std::size_t cursor = 0, at = 0;
    const std::u16string http = u"http", slashes = u"://";
    while (at < text.size()) {
        if (text.compare(at, http.size(), http) != 0) {
            ++at;
            continue;
        }
        std::size_t end = at + http.size();
        // The s is taken just when "://" follows it directly.
        if (end < text.size() && text[end] == u's' && text.compare(end + 1, slashes.size(), slashes) == 0) ++end;
        if (text.compare(end, slashes.size(), slashes) != 0) {
            ++at;
            continue;
        }
        end += slashes.size();
        const std::size_t rest = end;
        while (end < text.size() && !isWhiteSpace(text[end])) ++end;
        if (end == rest) {
            ++at;
            continue;
        }
        // Trimming can't eat into the prefix, because the slash before the address text is not in
        // the set. A link run is therefore never empty.
        std::size_t kept = end;
        while (kept > at && std::u16string_view(u".,;:)").find(text[kept - 1]) != std::u16string_view::npos) --kept;
        if (at > cursor) runs.push_back({text.substr(cursor, at - cursor), false});
        runs.push_back({text.substr(at, kept - at), true});
        // The trimmed punctuation lies between kept and end, so setting cursor to kept lets it
        // open the next plain run, while the search itself goes on after it.
        cursor = kept;
        at = end;
    }
    if (cursor < text.size()) runs.push_back({text.substr(cursor), false});
    return runs;
}

// ---- RTF ---------------------------------------------------------------

std::string rtfEscaped(std::u16string_view text) {
    std::string out;
    // RTF's Unicode escape takes a signed 16-bit number, so units from 0x8000 up come out
    // negative: 0xD83D is written as -10179. Characters beyond 16 bits leave as two escapes, one
    // per surrogate. The question mark is what a reader without Unicode support shows instead.
    for (const char16_t unit : text) {
        switch (unit) {
        case u'\t': out += "\\tab "; break;
        case u'\n': out += "\\line "; break;
        case u'\\': out += "\\\\"; break;
        case u'{': out += "\\{"; break;
        case u'}': out += "\\}"; break;
        default:
            if (unit >= 32 && unit <= 127)
                out.push_back(static_cast<char>(unit));
            else
                out += "\\u" + std::to_string(static_cast<std::int16_t>(unit)) + "?";
        }
    }
    return out;
}
std::string rtfEscaped(const std::string& text) { return rtfEscaped(utf16(text)); }

std::string rtfWithLinks(const std::string& text) {
    std::string out;
    for (const TextRun& run : linkRuns(utf16(text))) {
        if (!run.link) {
            out += rtfEscaped(run.text);
            continue;
        }
        // The address is written twice, as the target of the field and as its visible text, so
        // both need the escaped form.
        const std::string address = rtfEscaped(run.text);
        out += "{\\field{\\*\\fldinst{HYPERLINK \"" + address + "\"}}{\\fldrslt " + address + "}}";
    }
    return out;
}

// ---- HTML --------------------------------------------------------------

std::string htmlEscaped(std::string_view text) {
    // Quotes are escaped too, because htmlWithLinks puts the result inside an href attribute.
    // Going byte by byte is enough, as bytes of multi-byte UTF-8 characters never equal these
    // ASCII ones.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string htmlWithLinks(const std::string& text) {
    std::string out;
    for (const TextRun& run : linkRuns(utf16(text))) {
        const std::string piece = htmlEscaped(utf8(run.text));
        out += run.link ? "<a href=\"" + piece + "\">" + piece + "</a>" : piece;
    }
    return out;
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // errno may be 0 after a failed open, and an error code of 0 would read as success, so ENOENT
    // stands in for it.
    if (!in) throw std::filesystem::filesystem_error("Could not read the file", file,
                                                     std::error_code(errno ? errno : ENOENT, std::generic_category()));
    std::ostringstream text;
    text << in.rdbuf();
    // Just a real read error counts. An empty file leaves `in` without badbit and gives an empty
    // string.
    if (in.bad()) throw std::filesystem::filesystem_error("Could not read the file", file,
                                                          std::make_error_code(std::errc::io_error));
    return text.str();
}

}  // namespace

// A failure to read the main file reaches the caller as a filesystem_error, while one in an
// included file is turned into a ParseError by parse.
Acknowledgements Acknowledgements::load(const std::filesystem::path& file, const std::set<std::string>& builds) {
    const std::filesystem::path folder = file.parent_path();
    return parse(readWhole(file), builds, [&](const std::string& name) { return readWhole(folder / name); });
}

Acknowledgements Acknowledgements::parse(const std::string& text, const std::set<std::string>& builds,
                                         const Include& include) {
    Acknowledgements document;
    // The section being filled. The first one has no title and collects what stands before the
    // first "## " heading.
    Section section;
    std::vector<std::string> paragraph;
    // Holds a value exactly while the walk is inside a ``` block.
    std::optional<std::vector<std::string>> fence;

    const auto where = [&] { return section.title.empty() ? std::string("the opening text") : "\"" + section.title + "\""; };
    // Ends the running paragraph, its lines joined by single spaces. It has to run before another
    // block is appended, or the paragraph would land after that block.
    const auto flush = [&] {
        if (paragraph.empty()) return;
        section.blocks.emplace_back(Paragraph{joined(paragraph, " ")});
        paragraph.clear();
    };
    const auto close = [&] {
        flush();
        // Flushing first empties the paragraph buffer even when the section is dropped, so its
        // text can't leak into the next one. A section without a Build line is kept for whatever
        // builds are passed.
        if (section.build && !builds.contains(*section.build)) return;
        // An opening section with neither title nor blocks is not recorded.
        if (!section.title.empty() || !section.blocks.empty()) document.sections.push_back(std::move(section));
    };
    const auto rest = [](const std::string& line, std::string_view prefix) {
        return trimmedLine(line.substr(prefix.size()));
    };

    for (const std::string& line : splitLines(withoutComments(text))) {
        const std::string trimmed = trimmedLine(line);
        if (fence) {
            if (trimmed == "```") {
                section.blocks.emplace_back(Preformatted{trimmedBlock(joined(*fence, "\n"))});
                fence.reset();
            } else {
                // The untrimmed line is stored so that indentation survives, and headings or
                // keywords inside the block stay plain text.
                fence->push_back(line);
            }
            continue;
        }
        if (trimmed == "```") {
            flush();
            fence.emplace();
        } else if (trimmed.empty()) {
            flush();
        } else if (trimmed.starts_with("## ")) {
            close();
            section = Section{rest(trimmed, "## "), {}, std::nullopt};
        } else if (trimmed.starts_with("# ")) {
            flush();
            // This sets the document's title without starting a section; a later line of this kind
            // replaces it.
            document.title = rest(trimmed, "# ");
        } else if (trimmed.starts_with("Files:")) {
            flush();
            Files files;
            std::size_t start = 0;
            const std::string list = trimmed.substr(6);
            // start may equal the size, so that the piece after the last comma is read too. For "
            // a, b" the pieces end at 2 and at 5, and start then becomes 6 and ends the loop.
            // Empty pieces are skipped.
            while (start <= list.size()) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                if (std::string name = trimmedLine(list.substr(start, comma - start)); !name.empty())
                    files.names.push_back(std::move(name));
                start = comma + 1;
            }
            section.blocks.emplace_back(std::move(files));
        } else if (trimmed.starts_with("Build:")) {
            // The paragraph is not flushed here, so text lines before and after a Build line join
            // into one paragraph. The last Build line in a section decides.
            section.build = rest(trimmed, "Build:");
        } else if (trimmed.starts_with("Include:")) {
            flush();
            const std::string name = rest(trimmed, "Include:");
            std::string included;
            try {
                // The file is read as soon as the line is met, so one that can't be read fails the
                // parse even in a section that would be dropped later.
                included = include(name);
            } catch (...) {  // whatever the reader throws, the sentence is the same
                throw ParseError("Could not read " + name + ", included in " + where() + ".");
            }
            // The included text is taken as it is: no comments are stripped and no headings or
            // keywords in it are interpreted.
            section.blocks.emplace_back(Preformatted{trimmedBlock(included)});
        } else {
            paragraph.push_back(trimmed);
        }
    }
    if (fence) throw ParseError("A ``` block in " + where() + " is not closed.");
    // No heading follows the last section, so it is closed here.
    close();
    return document;
}

// Sections dropped while parsing no longer count, so the result holds for the builds that were
// passed to parse.
std::set<std::string> Acknowledgements::coveredFiles() const {
    std::set<std::string> covered;
    for (const Section& section : sections)
        for (const Block& block : section.blocks)
            if (const auto* files = std::get_if<Files>(&block)) covered.insert(files->names.begin(), files->names.end());
    return covered;
}

std::vector<std::string> Acknowledgements::uncovered(const std::vector<std::string>& names) const {
    const std::set<std::string> covered = coveredFiles();
    std::vector<std::string> left;
    for (const std::string& name : names)
        if (!name.starts_with('.') && !name.ends_with(".lproj") && !covered.contains(name)) left.push_back(name);
    return left;
}

std::string Acknowledgements::rtf() const {
    // RTF gives font sizes in half points and spacing in twentieths of a point: fs22 is 11 pt and
    // sa120 is 6 pt.
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
                      "{\\fonttbl{\\f0\\fnil\\fcharset0 .AppleSystemUIFont;}{\\f1\\fmodern\\fcharset0 Menlo-Regular;}}\n"
                      "\\pard\\sa120\\f0\\fs22\n";
    if (!title.empty()) out += "{\\b\\fs28 " + rtfEscaped(title) + "}\\par\n";
    for (const Section& section : sections) {
        // Space before a paragraph stays in force for the ones after it, so sb0 resets it once the
        // heading is written.
        if (!section.title.empty()) out += "\\sb240{\\b\\fs24 " + rtfEscaped(section.title) + "}\\par\\sb0\n";
        for (const Block& block : section.blocks) {
            if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
                out += rtfWithLinks(paragraph->text) + "\\par\n";
            } else if (const auto* text = std::get_if<Preformatted>(&block)) {
                std::vector<std::string> lines;
                // Splitting before escaping leaves the line breaks to the join, where the raw line
                // feed also ends the control word and shows no text of its own.
                for (const std::string& line : splitLines(text->text)) lines.push_back(rtfEscaped(line));
                out += "{\\f1\\fs18 " + joined(lines, "\\line\n") + "}\\par\n";
            }
        }
    }
    return out + "}\n";
}

std::string Acknowledgements::html() const {
    // The RTF's sizes and spacing: body 11 pt with 6 pt after each paragraph,
    // title 14 pt, section titles 12 pt with 12 pt before, fixed text 9 pt
    // (margins in pixels at 96 per inch: Qt reads no point margins).
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n"
                      "<body style=\"font-size:11pt\">\n";
    // 6 pt is 6 / 72 of an inch, which at 96 pixels per inch makes 8 pixels; the 12 pt before a
    // section title make 16.
    const std::string paragraphStyle = "margin-top:0px; margin-bottom:8px";
    if (!title.empty())
        out += "<p style=\"" + paragraphStyle + "; font-size:14pt\"><b>" + htmlEscaped(title) + "</b></p>\n";
    for (const Section& section : sections) {
        if (!section.title.empty())
            out += "<p style=\"margin-top:16px; margin-bottom:8px; font-size:12pt\"><b>" + htmlEscaped(section.title) +
                   "</b></p>\n";
        for (const Block& block : section.blocks) {
            if (const auto* paragraph = std::get_if<Paragraph>(&block))
                out += "<p style=\"" + paragraphStyle + "\">" + htmlWithLinks(paragraph->text) + "</p>\n";
            else if (const auto* text = std::get_if<Preformatted>(&block))
                out += "<pre style=\"" + paragraphStyle + "; font-family:monospace; font-size:9pt; white-space:pre-wrap\">" +
                       htmlEscaped(text->text) + "</pre>\n";
        }
    }
    return out + "</body></html>\n";
}

}  // namespace velk
