#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/Library/Export/ShortFixedText.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

namespace {

constexpr std::string_view dashSeparator = " \xE2\x80\x94 ";  // " — "
constexpr std::string_view timesSeparator = " \xC3\x97 ";     // " × "
constexpr std::string_view productName = "Tessmere";

// A short piece copied with a few moves instead of a call: two overlapping
// copies of a fixed width cover any length from that width to twice it,
// never reading outside the piece.
[[gnu::always_inline]] inline void copyPiece(char* to, const char* from, std::size_t size) {
    if (size >= 16 && size <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8 && size < 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, size);
    }
}

// Lines' bytes gathered in a buffer on the stack and handed to the text a
// buffer at a time. The writing position is a member of this small local
// object, whose methods are all inlined and whose address never escapes, so
// the compiler keeps it in a register: kept in memory beside the buffer, it
// was read again after every piece, since the bytes written could alias it.
//
// Pieces of a line whose length is bounded ("mono", ", ", the digits of a
// number) are written without a check: every checked piece leaves room for
// `slack` more bytes, more than such pieces add between two checks.
class LineCursor {
public:
    static constexpr std::size_t slack = 128;

    LineCursor(std::string& out, char* begin, char* end) : out_(out), begin_(begin), end_(end), at_(begin) {}
    LineCursor(const LineCursor&) = delete;
    LineCursor& operator=(const LineCursor&) = delete;

    // A piece of any length.
    [[gnu::always_inline]] void put(std::string_view piece) {
        if (piece.size() + slack > std::size_t(end_ - at_)) [[unlikely]] {
            at_ = spillLong(out_, begin_, at_, end_, piece);
            return;
        }
        copyPiece(at_, piece.data(), piece.size());
        at_ += piece.size();
    }
    // A literal, within the slack.
    template <std::size_t N>
    [[gnu::always_inline]] void putShort(const char (&literal)[N]) {
        static_assert(N - 1 <= 16);
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
    }
    [[gnu::always_inline]] void putShort(char c) { *at_++ = c; }
    // Room for a bounded piece written in place; `wrote` takes its end.
    [[gnu::always_inline]] char* at() const { return at_; }
    [[gnu::always_inline]] void wrote(char* end) { at_ = end; }
    // Starts a line with the slack free.
    [[gnu::always_inline]] void startLine() {
        if (std::size_t(end_ - at_) < slack) [[unlikely]] at_ = spill(out_, begin_, at_);
    }
    void finish() { at_ = spill(out_, begin_, at_); }

private:
    [[gnu::noinline]] static char* spill(std::string& out, char* begin, char* at) {
        out.append(begin, at);
        return begin;
    }
    // Flushes, then copies the piece into the empty buffer or, when it
    // would not leave the slack there, straight to the text.
    [[gnu::noinline]] static char* spillLong(std::string& out, char* begin, char* at, char* end,
                                             std::string_view piece) {
        out.append(begin, at);
        if (piece.size() + slack > std::size_t(end - begin)) {
            out.append(piece);
            return begin;
        }
        std::memcpy(begin, piece.data(), piece.size());
        return begin + piece.size();
    }

    std::string& out_;
    char* const begin_;
    char* const end_;
    char* at_;
};

// The line buffer of one run of lines.
constexpr std::size_t lineBufferBytes = 4096;

void appendFormat(std::string& out, const SamplePackManifest::FileLine& file) {
    if (file.lossyContainer && !file.bitDepth) {
        out += label(*file.lossyContainer);
        return;
    }
    if (!file.bitDepth) {
        out += "unknown format";
        return;
    }
    if (file.isFloat) {
        out += "32-bit float";
    } else {
        out += NumberText::integer(*file.bitDepth);
        out += "-bit";
    }
    if (file.fromLossy) {
        out += " (from ";
        out += label(*file.fromLossy);
        out += ')';
    }
}

// Short texts compared without a call: most category keys are a few bytes.
[[gnu::always_inline]] inline bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() <= 8) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// The texts that repeat from one file line to the next (a section's rate, a
// category's display name), made once per readme.
struct FileLineTexts {
    double rate = std::numeric_limits<double>::quiet_NaN();
    std::string rateLabel;
    std::string categoryKey;
    std::string categoryName;
    const SamplePackManifest::FileLine* formatFile = nullptr;  // the one the format text was made for
    std::string formatLabel;

    static bool sameFormat(const SamplePackManifest::FileLine& a, const SamplePackManifest::FileLine& b) {
        return a.bitDepth == b.bitDepth && a.isFloat == b.isFloat && a.sampleRate == b.sampleRate &&
               a.fromLossy == b.fromLossy && a.lossyContainer == b.lossyContainer;
    }

    const std::string& rateText(double sampleRate) {
        if (!(sampleRate == rate)) {
            rate = sampleRate;
            rateLabel = PackRate::label(sampleRate);
        }
        return rateLabel;
    }
    // " — <format>, <rate>, ": the same for every file of one format.
    [[gnu::always_inline]] const std::string& formatText(const SamplePackManifest::FileLine& file) {
        if (!formatFile || !sameFormat(*formatFile, file)) [[unlikely]]
            makeFormatText(file);
        return formatLabel;
    }
    [[gnu::noinline]] void makeFormatText(const SamplePackManifest::FileLine& file) {
        formatFile = file.sampleRate == file.sampleRate ? &file : nullptr;
        formatLabel.assign(dashSeparator);
        appendFormat(formatLabel, file);
        formatLabel += ", ";
        formatLabel += rateText(file.sampleRate);
        formatLabel += ", ";
    }
    [[gnu::always_inline]] const std::string& categoryText(const std::string& key) {
        if (!sameText(key, categoryKey) || categoryName.empty()) [[unlikely]]
            makeCategoryText(key);
        return categoryName;
    }
    [[gnu::noinline]] void makeCategoryText(const std::string& key) {
        categoryKey = key;
        categoryName = SoundCategories::displayName(key);
    }
};

// "%.<decimals>f" of any other value, without the locale.
[[gnu::noinline]] std::string longFixed(double value, int decimals) {
    char buffer[64];
    const auto [last, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec == std::errc()) return std::string(buffer, std::size_t(last - buffer));
    return NumberText::fixed(value, decimals);
}

// "%.<decimals>f" without the locale; the short form writes at most 20 bytes.
template <int decimals>
[[gnu::always_inline]] inline void appendFixed(LineCursor& out, double value) {
    if (char* end = ShortFixedText::write<decimals>(out.at(), value)) [[likely]] {
        out.wrote(end);
        return;
    }
    out.put(longFixed(value, decimals));
}

[[gnu::always_inline]] inline void appendChannels(LineCursor& out, int channels) {
    if (channels == 2) {
        out.putShort("stereo");
    } else if (channels == 1) {
        out.putShort("mono");
    } else {
        out.put(NumberText::integer(channels));
        out.putShort(" channels");
    }
}

// Between a line's extras: " — " before the first, ", " after.
[[gnu::always_inline]] inline void appendExtraSeparator(LineCursor& out, bool& first) {
    if (first) {
        out.putShort(" \xE2\x80\x94 ");
        first = false;
    } else {
        out.putShort(", ");
    }
}

[[gnu::always_inline]] inline void appendFileLine(LineCursor& out, const SamplePackManifest::FileLine& file,
                                                  FileLineTexts& texts) {
    out.put(file.path);
    out.put(texts.formatText(file));
    appendChannels(out, file.channels);
    out.putShort(", ");
    appendFixed<1>(out, file.seconds);
    out.putShort(" s");
    bool first = true;
    if (file.category && !file.category->empty()) {
        appendExtraSeparator(out, first);
        out.put(texts.categoryText(*file.category));
    }
    if (file.bpm) {
        appendExtraSeparator(out, first);
        appendFixed<0>(out, *file.bpm);
        out.putShort(" BPM");
    }
    if (file.key && !file.key->empty()) {
        appendExtraSeparator(out, first);
        out.put(*file.key);
    }
    if (!file.tags.empty()) {
        appendExtraSeparator(out, first);
        out.putShort("tags: ");
        for (std::size_t i = 0; i < file.tags.size(); ++i) {
            if (i) out.putShort(", ");
            out.put(file.tags[i]);
        }
    }
}

// Carriage returns of any line ending become line feeds: a CR LF pair one,
// a lone CR one.
void normaliseLineEnds(std::string& text) {
    if (text.find('\r') == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    text = std::move(out);
}

// The readme's text, one line at a time.
class ReadmeLines {
public:
    explicit ReadmeLines(std::size_t expectedBytes) { text_.reserve(expectedBytes); }
    void line(std::string_view text) {
        text_ += text;
        text_ += '\n';
    }
    void empty() { text_ += '\n'; }
    // The text itself, for lines built elsewhere.
    std::string& open() { return text_; }
    std::string finished() {
        normaliseLineEnds(text_);
        return std::move(text_);
    }

private:
    std::string text_;
};

}  // namespace

std::vector<std::string> SamplePackManifest::paragraph(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c == '\t' ? ' ' : c;
    }
    return lines;
}

std::vector<std::string> SamplePackManifest::indented(const std::string& text) {
    auto lines = paragraph(text);
    for (auto& line : lines) line.insert(0, "  ");
    return lines;
}

std::string SamplePackManifest::fileLine(const FileLine& file) {
    std::string line;
    FileLineTexts texts;
    char buffer[lineBufferBytes];
    LineCursor cursor(line, buffer, buffer + sizeof buffer);
    cursor.startLine();
    appendFileLine(cursor, file, texts);
    cursor.finish();
    return line;
}

std::string SamplePackManifest::render() const {
    std::size_t fileCount = 0;
    for (const auto& section : formats) fileCount += section.files.size();
    constexpr std::size_t typicalLineBytes = 96;
    ReadmeLines out((fileCount + 32) * typicalLineBytes);
    FileLineTexts texts;
    out.line(name);
    if (description && !description->empty()) {
        out.empty();
        for (const auto& line : paragraph(*description)) out.line(line);
    }
    out.empty();
    out.line(Plural::count(sampleCount, "%lld sample", "%lld samples") + ", " +
             Plural::count(std::int64_t(fileCount), "%lld audio file", "%lld audio files") + ", " +
             Plural::count(std::int64_t(formats.size()), "%lld format", "%lld formats"));
    for (const auto& section : formats) {
        out.empty();
        out.line(section.format.folderName() + std::string(dashSeparator) +
                 Plural::count(std::int64_t(section.files.size()), "%lld file", "%lld files"));
        // One buffer for the whole section: the text takes its lines a
        // buffer at a time rather than one append per line.
        char buffer[lineBufferBytes];
        LineCursor lines(out.open(), buffer, buffer + sizeof buffer);
        for (const auto& file : section.files) {
            lines.startLine();
            lines.putShort("  ");
            appendFileLine(lines, file, texts);
            lines.putShort('\n');
        }
        lines.finish();
    }
    if (!subDescriptions.empty()) {
        out.empty();
        out.line("Sub-collections");
        for (const auto& sub : subDescriptions) {
            out.line("  " + sub.name);
            for (const auto& line : indented(sub.text)) out.line("  " + line);
        }
    }
    if (!covers.empty()) {
        out.empty();
        out.line("Covers");
        for (const auto& cover : covers)
            out.line("  " + cover.path + std::string(dashSeparator) + NumberText::integer(cover.width) +
                     std::string(timesSeparator) + NumberText::integer(cover.height));
    }
    if (!skips.empty()) {
        out.empty();
        out.line("Left out");
        for (const auto& skip : skips) {
            std::string line = "  " + skip.name + std::string(dashSeparator) + skip.reason;
            if (skip.format) line += " (" + skip.format->folderName() + ")";
            out.line(line);
        }
    }
    if (!emptySubCollections.empty()) {
        out.empty();
        out.line("Empty sub-collections");
        for (const auto& subName : emptySubCollections) out.line("  " + subName);
    }
    out.empty();
    out.line("Made with " + std::string(productName) + std::string(dashSeparator) + PublicWebsite::home());
    return out.finished();
}

}  // namespace velk
