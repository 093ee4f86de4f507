#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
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

// Lines' bytes gathered on the stack and handed to the text a buffer at a
// time; pieces that do not fit go straight to the text.
class LineBuilder {
public:
    explicit LineBuilder(std::string& out) : out_(out) {}
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;
    ~LineBuilder() { flush(); }

    // Inlined: a line is a dozen short pieces, and a call for each costs more
    // than copying it.
    [[gnu::always_inline]] LineBuilder& operator+=(std::string_view piece) {
        if (piece.size() <= sizeof buffer_ - used_) {
            copyPiece(buffer_ + used_, piece.data(), piece.size());
            used_ += piece.size();
        } else {
            addLong(piece);
        }
        return *this;
    }
    // A literal's length is known here, so its copy is a few moves.
    template <std::size_t N>
    [[gnu::always_inline]] LineBuilder& operator+=(const char (&literal)[N]) {
        constexpr std::size_t size = N - 1;
        if (size <= sizeof buffer_ - used_) {
            std::memcpy(buffer_ + used_, literal, size);
            used_ += size;
        } else {
            addLong(std::string_view(literal, size));
        }
        return *this;
    }
    LineBuilder& operator+=(char c) { return *this += std::string_view(&c, 1); }
    // Room for `bytes` more, flushing first when needed; `bytes` is small.
    char* room(std::size_t bytes) {
        if (bytes > sizeof buffer_ - used_) flush();
        return buffer_ + used_;
    }
    void wrote(char* end) { used_ = std::size_t(end - buffer_); }

private:
    void flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }
    void addLong(std::string_view piece) {
        flush();
        if (piece.size() > sizeof buffer_) {
            out_.append(piece);
            return;
        }
        std::memcpy(buffer_, piece.data(), piece.size());
        used_ = piece.size();
    }

    std::string& out_;
    char buffer_[4096];
    std::size_t used_ = 0;
};

void appendInteger(LineBuilder& out, int value) {
    char* start = out.room(16);
    out.wrote(std::to_chars(start, start + 16, value).ptr);
}

void appendFormat(LineBuilder& out, const SamplePackManifest::FileLine& file) {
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
        appendInteger(out, *file.bitDepth);
        out += "-bit";
    }
    if (file.fromLossy) {
        out += " (from ";
        out += label(*file.fromLossy);
        out += ')';
    }
}

void appendChannels(LineBuilder& out, int channels) {
    if (channels == 1) {
        out += "mono";
    } else if (channels == 2) {
        out += "stereo";
    } else {
        out += NumberText::integer(channels);
        out += " channels";
    }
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
    const std::string& formatText(const SamplePackManifest::FileLine& file) {
        if (!formatFile || !sameFormat(*formatFile, file)) {
            formatFile = file.sampleRate == file.sampleRate ? &file : nullptr;
            formatLabel.clear();
            LineBuilder line(formatLabel);
            line += dashSeparator;
            appendFormat(line, file);
            line += ", ";
            line += rateText(file.sampleRate);
            line += ", ";
        }
        return formatLabel;
    }
    const std::string& categoryText(const std::string& key) {
        if (key != categoryKey || categoryName.empty()) {
            categoryKey = key;
            categoryName = SoundCategories::displayName(key);
        }
        return categoryName;
    }
};

// "%.0f" and "%.1f" of a non-negative value below 2^44 without a general
// formatter: the digits of the exact binary value rounded half to even, as the
// C library rounds. The value is m × 2^e exactly; ten times it is 10m × 2^e,
// which fits 64 bits, so a shift and its remainder give the exact tenths with
// integer steps only.
bool writeShortFixed(char* out, char*& end, double value, int decimals) {
    if (decimals < 0 || decimals > 1 || !(value >= 0) || std::signbit(value) || !(value < 0x1p44)) return false;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = int(bits >> 52);
    std::uint64_t units = 0;
    if (biased != 0) {  // zero and subnormals round to 0
        const std::uint64_t mantissa = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
        const std::uint64_t scaled = decimals == 1 ? mantissa * 10 : mantissa;  // below 2^57
        const int shift = 1075 - biased;  // value = mantissa × 2^-shift
        if (shift <= 0) {
            units = scaled << -shift;  // whole, and below 2^48
        } else if (shift < 64) {
            units = scaled >> shift;
            const std::uint64_t rest = scaled & ((std::uint64_t(1) << shift) - 1);
            const std::uint64_t half = std::uint64_t(1) << (shift - 1);
            if (rest > half || (rest == half && units % 2 == 1)) ++units;
        }
        // A shift of 64 or more leaves less than a sixteenth: 0.
    }
    if (decimals == 0) {
        end = std::to_chars(out, out + 24, units).ptr;
        return true;
    }
    end = std::to_chars(out, out + 24, units / 10).ptr;
    *end++ = '.';
    *end++ = char('0' + units % 10);
    return true;
}

// "%.<decimals>f" without the locale.
void appendFixed(LineBuilder& out, double value, int decimals) {
    char* start = out.room(32);
    char* end = nullptr;
    if (writeShortFixed(start, end, value, decimals)) {
        out.wrote(end);
        return;
    }
    char buffer[64];
    const auto [last, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec == std::errc())
        out += std::string_view(buffer, std::size_t(last - buffer));
    else
        out += NumberText::fixed(value, decimals);
}

void appendFileLine(LineBuilder& out, const SamplePackManifest::FileLine& file, FileLineTexts& texts) {
    out += file.path;
    out += texts.formatText(file);
    appendChannels(out, file.channels);
    out += ", ";
    appendFixed(out, file.seconds, 1);
    out += " s";
    std::string_view separator = dashSeparator;
    const auto extra = [&]() -> LineBuilder& {
        out += separator;
        separator = ", ";
        return out;
    };
    if (file.category && !file.category->empty()) extra() += texts.categoryText(*file.category);
    if (file.bpm) {
        appendFixed(extra(), *file.bpm, 0);
        out += " BPM";
    }
    if (file.key && !file.key->empty()) extra() += *file.key;
    if (!file.tags.empty()) {
        extra() += "tags: ";
        for (std::size_t i = 0; i < file.tags.size(); ++i) {
            if (i) out += ", ";
            out += file.tags[i];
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
    {
        LineBuilder builder(line);
        appendFileLine(builder, file, texts);
    }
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
        // One builder for the whole section: the text takes its lines a
        // buffer at a time rather than one append per line.
        LineBuilder lines(out.open());
        for (const auto& file : section.files) {
            lines += "  ";
            appendFileLine(lines, file, texts);
            lines += '\n';
        }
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
