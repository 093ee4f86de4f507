/*
 * Prepares what the sample pack sheet shows and what it stores: the list of formats, the
 * destination, the pack's folder name and the sentences around them. Stored text becomes formats
 * through restoredFormats, the format row alters copies through the with... functions, and
 * chosenFormats drops repeats before storedFormats can write the ids back. The folder name is
 * derived from the pack's name and the destination by rootName, and the note functions take that
 * result to explain why it differs from what was typed. No state is kept between calls, but
 * preparedDestination reads the file system.
 */
#include "VelkStudio/Composition/SamplePacks/SamplePackSheetValues.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <unordered_set>

#include "VelkCore/Features/Library/Collections/SamplePackNames.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk::SamplePackSheetValues {

namespace {

// The next code point of UTF-8 text at `at`, and its length in bytes.
std::pair<char32_t, std::size_t> packCodePoint(const std::string& text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length, and its payload bits are then extended by six bits from each
    // following byte. For "é", bytes C3 A9, the length is 2, C3 leaves 3, and 3 * 64 + 0x29 gives
    // 0xE9.
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text yields its lead byte with length 1, so nothing
    // past the end is read and the caller's walk still moves on.
    if (at + length > text.size()) return {byte, 1};
    char32_t point = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {point, length};
}

bool isIllegalInFolderName(char32_t point) {
    static constexpr std::u32string_view forbidden = U"/\\:*?\"<>|";
    if (forbidden.find(point) != std::u32string_view::npos) return true;
    // The control characters: those below the space, then DEL and the block after it up to 0x9F.
    return point < 0x20 || (point >= 0x7F && point < 0xA0);
}

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

}  // namespace

PackFormat defaultFormat() { return PackFormat::wav(24, PackFormat::SourceRate{}); }

std::vector<PackFormat> chosenFormats(const std::vector<PackFormat>& formats) {
    std::vector<PackFormat> chosen;
    std::unordered_set<std::string> seen;
    for (const auto& format : formats)
        if (seen.insert(format.id()).second) chosen.push_back(format);
    return chosen;
}

std::string storedFormats(const std::vector<PackFormat>& formats) {
    std::string text;
    for (const auto& format : formats) {
        if (!text.empty()) text += ",";
        text += format.id();
    }
    return text;
}

std::vector<PackFormat> restoredFormats(std::string_view stored) {
    std::vector<PackFormat> formats;
    std::size_t start = 0;
    // The <= lets a text that ends in a comma, or is empty, go through one last empty piece.
    // "a,,b" is cut at 0, 2 and 3 into "a", "" and "b"; the empty one is passed over. Repeated ids
    // are kept here, chosenFormats removes them.
    while (start <= stored.size()) {
        const auto comma = stored.find(',', start);
        const auto piece = stored.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!piece.empty())
            if (const auto format = PackFormat::fromID(piece)) formats.push_back(*format);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // The sheet thus starts with at least one format, which canExport also requires.
    if (formats.empty()) formats.push_back(defaultFormat());
    return formats;
}

std::string preparedDestination(const std::optional<std::string>& stored, const std::filesystem::path& fallback) {
    std::error_code failed;
    // The link itself is looked at, not its target, so a link whose target is gone still counts as
    // present. An error while looking, such as a denied folder, leads to the fallback instead of
    // an exception.
    if (stored && !stored->empty() && std::filesystem::symlink_status(*stored, failed).type() !=
                                          std::filesystem::file_type::not_found && !failed)
        return *stored;
    return fallback.string();
}

std::string rootName(const std::string& name, const std::filesystem::path& destination) {
    // The name is sanitised first, because the search for a free name has to test the name that
    // will really be used on disk.
    return SamplePackNames::availableFolderName(SamplePackNames::sanitizeComponent(name), destination);
}

std::string packPath(const std::string& destination, const std::string& rootName) {
    return (std::filesystem::path(destination) / rootName).string();
}

std::optional<std::string> renamedNote(const std::string& name, const std::string& rootName) {
    for (std::size_t at = 0; at < name.size();) {
        const auto [point, length] = packCodePoint(name, at);
        // Stops at the first character that cannot be kept and names that one alone:
        // "Kick/Snare:1" is explained by the slash. The substring takes the whole code point, so
        // the quoted text never holds half a character.
        if (isIllegalInFolderName(point))
            return "The folder is called " + quoted(rootName) + " because a folder name cannot hold " +
                   quoted(name.substr(at, length)) + ".";
        at += length;
    }
    return std::nullopt;
}

std::optional<std::string> reservedNote(const std::string& name, const std::string& rootName) {
    std::string upper = name;
    // The whole name is looked up in upper case, so "con" is searched as "CON". The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!SamplePackNames::reservedNames().contains(upper)) return std::nullopt;
    return "The folder is called " + quoted(rootName) + " because some computers cannot use " + quoted(name) +
           " as a folder name.";
}

std::optional<std::string> numberedNote(const std::string& name, const std::string& rootName) {
    const std::string sanitized = SamplePackNames::sanitizeComponent(name);
    // Compared with the sanitised name, not the typed one, so a change made by sanitising alone
    // does not claim that a folder is already there.
    if (rootName == sanitized) return std::nullopt;
    return "A folder called " + quoted(sanitized) + " is already there, so this pack goes into " + quoted(rootName) +
           ".";
}

bool insideLibrary(const std::string& destination, const std::vector<std::string>& rootPaths) {
    return std::any_of(rootPaths.begin(), rootPaths.end(), [&](const std::string& root) {
        // The added slash keeps neighbours apart: with the root "/a/Music", "/a/Music/Packs" is
        // inside and "/a/Music2" is not. The comparison is on text, so both paths must be spelled
        // the same way.
        return destination == root || destination.starts_with(root + "/");
    });
}

std::string libraryNote() {
    return "This folder is inside your library, so " + std::string(ProductIdentity::name) +
           " may add the new pack to it after it is written.";
}

std::string formatSummary(const std::vector<PackFormat>& chosen) {
    // The default format has a sentence of its own; another single format goes by its summary
    // name, and several are counted and then listed.
    if (chosen.size() == 1 && chosen.front() == defaultFormat())
        return "WAV, up to 24-bit, at each file's own sample rate.";
    if (chosen.size() == 1) return chosen.front().summaryName() + ".";
    std::vector<std::string> names;
    for (const auto& format : chosen) names.push_back(format.summaryName());
    return Plural::count(static_cast<std::int64_t>(chosen.size()), "%lld format", "%lld formats") + ": " +
           localizedList(names) + ".";
}

std::string subtitle(const std::string& name, std::int64_t count, std::int64_t own, std::int64_t subCollections) {
    if (subCollections <= 0) return quoted(name) + " \u2014 " + Plural::count(count, "%lld sample", "%lld samples") + ".";
    // The count includes the collection's own samples: 12 in all with 5 own leaves 7 in the
    // sub-collections. An own count above the total gives 0, not a negative number.
    const std::int64_t rest = std::max<std::int64_t>(0, count - own);
    return quoted(name) + " \u2014 " + Plural::count(own, "%lld sample", "%lld samples") + " in the collection and " +
           std::to_string(rest) + " in " +
           Plural::count(subCollections, "%lld sub-collection", "%lld sub-collections") + ".";
}

std::string exportTitle(std::int64_t count) {
    if (count == 1) return "Export 1 Sample";
    return "Export " + Plural::count(count, "%lld Sample", "%lld Samples");
}

bool canExport(std::int64_t count, const std::vector<PackFormat>& chosen) { return count >= 1 && !chosen.empty(); }

std::optional<std::string> noSamplesNote(const std::string& name, std::int64_t count) {
    if (count > 0) return std::nullopt;
    return quoted(name) + " has no samples to export.";
}

std::string progressLine(const SamplePackProgress& progress) {
    return "Writing " + quoted(progress.currentName) + " \u2014 " + std::to_string(progress.done) + " of " +
           std::to_string(progress.total);
}

std::string resultTitle(const SamplePackReport& report) {
    return "Exported " + Plural::count(report.sampleCount, "%lld sample", "%lld samples") + " as " +
           Plural::count(report.fileCount, "%lld file", "%lld files") + " to " +
           quoted(report.url.filename().string()) + ".";
}

std::string resultFormats(const SamplePackReport& report) {
    std::string line;
    for (const auto& each : report.formats) {
        // A space goes between the sentences, not before the first; a report without formats gives
        // an empty line.
        if (!line.empty()) line += " ";
        line += each.format.folderName() + ": " + Plural::count(each.count, "%lld file", "%lld files") + ".";
    }
    return line;
}

std::optional<std::string> heldBackLine(std::int64_t heldBack) {
    if (heldBack < 1) return std::nullopt;
    return Plural::count(heldBack, "%lld file stayed", "%lld files stayed") +
           " at a lower bit depth or sample rate than you asked for, because that is how they were recorded.";
}

std::optional<std::string> skipsLine(std::size_t skips) {
    if (skips == 0) return std::nullopt;
    // The singular is written out because the verb and the second sentence change with the number
    // too.
    if (skips == 1) return std::string("1 sample was left out. The readme lists it.");
    return Plural::count(static_cast<std::int64_t>(skips), "%lld sample", "%lld samples") +
           " were left out. The readme lists them.";
}

std::string skipLine(const SamplePackSkip& skip) { return skip.name + " \u2014 " + skip.reason; }

std::string removeHelp(bool canRemove) {
    return canRemove ? std::string(removeFormat) : std::string("A pack needs at least one format");
}

std::optional<std::size_t> rateChoice(const PackFormat& format) {
    // The source rate is a type of its own in the variant, so it is settled before the hertz value
    // is read; std::get would throw on it.
    if (std::holds_alternative<PackFormat::SourceRate>(format.rate)) return 0;
    const double hz = std::get<PackFormat::HertzRate>(format.rate).hz;
    // Starts at 1 because entry 0 is the source rate. The match is exact: 88200 gives 3, 32000
    // gives none.
    for (std::size_t i = 1; i < std::size(menuRates); ++i)
        if (menuRates[i] == hz) return i;
    return std::nullopt;
}

PackFormat withContainer(const PackFormat& format, std::optional<ExportContainer> container) {
    // No container means the files are copied as originals, so the former bit depth and rate are
    // given up.
    if (!container) return PackFormat::original();
    // A format coming from the originals may have no bit depth; it gets 24, the depth of the
    // default format.
    return PackFormat{container, format.bitDepth.value_or(24), format.rate};
}

PackFormat withBitDepth(const PackFormat& format, int bitDepth) {
    PackFormat changed = format;
    changed.bitDepth = bitDepth;
    return changed;
}

PackFormat withRateChoice(const PackFormat& format, std::size_t choice) {
    PackFormat changed = format;
    // An index past the end of the menu falls back to the source rate, so the array is read just
    // for 1 to 4.
    if (choice == 0 || choice >= std::size(menuRates)) changed.rate = PackFormat::SourceRate{};
    else changed.rate = PackFormat::HertzRate{menuRates[choice]};
    return changed;
}

}  // namespace velk::SamplePackSheetValues
