#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

namespace {

constexpr std::string_view dashSeparator = " \xE2\x80\x94 ";  // " — "
constexpr std::string_view timesSeparator = " \xC3\x97 ";     // " × "
constexpr std::string_view productName = "Tessmere";

std::string formatText(const SamplePackManifest::FileLine& file) {
    if (file.lossyContainer && !file.bitDepth) return std::string(label(*file.lossyContainer));
    if (!file.bitDepth) return "unknown format";
    std::string text = file.isFloat ? std::string("32-bit float") : NumberText::integer(*file.bitDepth) + "-bit";
    if (file.fromLossy) text += " (from " + std::string(label(*file.fromLossy)) + ")";
    return text;
}

std::string channelsText(int channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return NumberText::integer(channels) + " channels";
}

// Each line followed by a line feed; carriage returns of any line ending
// become line feeds.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A carriage return before the joining line feed ends the line
            // already; any other becomes a line feed.
            if (line[i] != '\r')
                text += line[i];
            else if (i + 1 < line.size() && line[i + 1] != '\n')
                text += '\n';
        }
        text += '\n';
    }
    return text;
}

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
    std::string line = file.path;
    line += dashSeparator;
    line += formatText(file);
    line += ", ";
    line += PackRate::label(file.sampleRate);
    line += ", ";
    line += channelsText(file.channels);
    line += ", ";
    line += NumberText::fixed(file.seconds, 1);
    line += " s";
    std::vector<std::string> extras;
    if (file.category && !file.category->empty()) extras.push_back(SoundCategories::displayName(*file.category));
    if (file.bpm) extras.push_back(NumberText::fixed(*file.bpm, 0) + " BPM");
    if (file.key && !file.key->empty()) extras.push_back(*file.key);
    if (!file.tags.empty()) {
        std::string tags = "tags: ";
        for (std::size_t i = 0; i < file.tags.size(); ++i) tags += (i ? ", " : "") + file.tags[i];
        extras.push_back(std::move(tags));
    }
    if (!extras.empty()) {
        line += dashSeparator;
        for (std::size_t i = 0; i < extras.size(); ++i) line += (i ? ", " : "") + extras[i];
    }
    return line;
}

std::string SamplePackManifest::render() const {
    std::vector<std::string> lines;
    std::size_t fileCount = 0;
    for (const auto& section : formats) fileCount += section.files.size();
    lines.reserve(fileCount + formats.size() * 2 + 16);
    lines.push_back(name);
    if (description && !description->empty()) {
        lines.emplace_back();
        for (auto& line : paragraph(*description)) lines.push_back(std::move(line));
    }
    lines.emplace_back();
    lines.push_back(Plural::count(sampleCount, "%lld sample", "%lld samples") + ", " +
                    Plural::count(std::int64_t(fileCount), "%lld audio file", "%lld audio files") + ", " +
                    Plural::count(std::int64_t(formats.size()), "%lld format", "%lld formats"));
    for (const auto& section : formats) {
        lines.emplace_back();
        lines.push_back(section.format.folderName() + std::string(dashSeparator) +
                        Plural::count(std::int64_t(section.files.size()), "%lld file", "%lld files"));
        for (const auto& file : section.files) lines.push_back("  " + fileLine(file));
    }
    if (!subDescriptions.empty()) {
        lines.emplace_back();
        lines.emplace_back("Sub-collections");
        for (const auto& sub : subDescriptions) {
            lines.push_back("  " + sub.name);
            for (const auto& line : indented(sub.text)) lines.push_back("  " + line);
        }
    }
    if (!covers.empty()) {
        lines.emplace_back();
        lines.emplace_back("Covers");
        for (const auto& cover : covers)
            lines.push_back("  " + cover.path + std::string(dashSeparator) + NumberText::integer(cover.width) +
                            std::string(timesSeparator) + NumberText::integer(cover.height));
    }
    if (!skips.empty()) {
        lines.emplace_back();
        lines.emplace_back("Left out");
        for (const auto& skip : skips) {
            std::string line = "  " + skip.name + std::string(dashSeparator) + skip.reason;
            if (skip.format) line += " (" + skip.format->folderName() + ")";
            lines.push_back(std::move(line));
        }
    }
    if (!emptySubCollections.empty()) {
        lines.emplace_back();
        lines.emplace_back("Empty sub-collections");
        for (const auto& subName : emptySubCollections) lines.push_back("  " + subName);
    }
    lines.emplace_back();
    lines.push_back("Made with " + std::string(productName) + std::string(dashSeparator) + PublicWebsite::home());
    return joinedLines(lines);
}

}  // namespace velk
