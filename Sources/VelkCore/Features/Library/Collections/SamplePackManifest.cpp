#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"

#include <charconv>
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
        char buffer[16];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *file.bitDepth).ptr;
        out.append(buffer, end);
        out += "-bit";
    }
    if (file.fromLossy) {
        out += " (from ";
        out += label(*file.fromLossy);
        out += ')';
    }
}

void appendChannels(std::string& out, int channels) {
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

    const std::string& rateText(double sampleRate) {
        if (!(sampleRate == rate)) {
            rate = sampleRate;
            rateLabel = PackRate::label(sampleRate);
        }
        return rateLabel;
    }
    const std::string& categoryText(const std::string& key) {
        if (key != categoryKey || categoryName.empty()) {
            categoryKey = key;
            categoryName = SoundCategories::displayName(key);
        }
        return categoryName;
    }
};

// "%.<decimals>f" without the locale.
void appendFixed(std::string& out, double value, int decimals) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec == std::errc())
        out.append(buffer, end);
    else
        out += NumberText::fixed(value, decimals);
}

void appendFileLine(std::string& out, const SamplePackManifest::FileLine& file, FileLineTexts& texts) {
    out += file.path;
    out += dashSeparator;
    appendFormat(out, file);
    out += ", ";
    out += texts.rateText(file.sampleRate);
    out += ", ";
    appendChannels(out, file.channels);
    out += ", ";
    appendFixed(out, file.seconds, 1);
    out += " s";
    std::string_view separator = dashSeparator;
    const auto extra = [&]() -> std::string& {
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
    // An open line, ended by `end()`.
    std::string& open() { return text_; }
    void end() { text_ += '\n'; }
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
    appendFileLine(line, file, texts);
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
        for (const auto& file : section.files) {
            out.open() += "  ";
            appendFileLine(out.open(), file, texts);
            out.end();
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
