/*
 * Turns the text of a label list into species values and answers lookups by scientific name. The
 * text is cut into lines, a line into tab fields, and a usable line becomes a label whose position
 * in the list is its index. Loading refuses bytes that are not UTF-8 before it parses them and
 * treats a list without labels as absent. The name index is built once, in the constructor that
 * takes the finished vector, and holds positions into it.
 */
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

bool isLabelLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The lines of the text, empty ones dropped (CR LF gives an empty line
// between its two breaks, which goes with them).
std::vector<std::string_view> labelLines(std::string_view text) {
    // The views point into the text, which must outlive them; parsedLabels copies the fields into
    // strings before it returns.
    std::vector<std::string_view> lines;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t lineStart = 0;
    std::int32_t i = 0;
    while (i < length) {
        // U8_NEXT moves i past the whole character, so the line ends at its first byte and the
        // next begins at i, even when the break takes two or three bytes.
        const std::int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (!isLabelLineBreak(c)) continue;
        if (at > lineStart) lines.push_back(text.substr(lineStart, at - lineStart));
        lineStart = i;
    }
    if (length > lineStart) lines.push_back(text.substr(lineStart));
    return lines;
}

// Keeps empty fields: two tabs in a row give an empty one between them, and a line without a tab
// gives one field.
std::vector<std::string_view> tabFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::vector<SpeciesLabel> parsedLabels(std::string_view text) {
    std::vector<SpeciesLabel> labels;
    for (const std::string_view line : labelLines(text)) {
        const auto fields = tabFields(line);
        // A skipped line takes no position: the index counts labels, not lines of the file.
        if (fields.size() < 2 || fields[0].empty()) continue;
        SpeciesKind kind = SpeciesKind::other;
        if (fields.size() >= 3) kind = SpeciesKinds::ofTaxon(fields[2], fields.size() >= 4 ? fields[3] : "");
        labels.push_back(SpeciesLabel{std::string(fields[0]), std::string(fields[1]), kind});
    }
    return labels;
}

}  // namespace

SpeciesLabels::SpeciesLabels(std::string_view text) : SpeciesLabels(parsedLabels(text)) {}

SpeciesLabels::SpeciesLabels(std::vector<SpeciesLabel> species) : species_(std::move(species)) {
    for (std::size_t i = 0; i < species_.size(); ++i) indexByScientific_[species_[i].scientific] = i;
}

std::optional<SpeciesLabels> SpeciesLabels::load(std::string_view name) {
    const auto file = ModelLocator::resource(name);
    if (!file) return std::nullopt;
    const auto bytes = FileBytes::read(*file);
    if (!bytes || !UnicodeText::isValidUTF8(*bytes)) return std::nullopt;
    SpeciesLabels labels(*bytes);
    if (labels.species().empty()) return std::nullopt;
    return labels;
}

std::optional<std::size_t> SpeciesLabels::indexOfScientific(std::string_view scientific) const {
    const auto found = indexByScientific_.find(std::string(scientific));
    if (found == indexByScientific_.end()) return std::nullopt;
    return found->second;
}

std::optional<SpeciesKind> SpeciesLabels::kindOfScientific(std::string_view scientific) const {
    const auto index = indexOfScientific(scientific);
    if (!index) return std::nullopt;
    return species_[*index].kind;
}

}  // namespace velk

// Covers the three fields that the defaulted operator== compares, so equal labels hash alike. The
// seed so far goes into each step, which makes the order of the fields matter.
std::size_t std::hash<velk::SpeciesLabel>::operator()(const velk::SpeciesLabel& label) const noexcept {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(label.scientific));
    combine(std::hash<std::string>{}(label.common));
    combine(std::hash<std::string_view>{}(toString(label.kind)));
    return seed;
}
