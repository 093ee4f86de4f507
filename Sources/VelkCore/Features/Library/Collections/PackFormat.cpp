/*
 * Turns a pack format into its settings id, its folder and summary names and the export options
 * used to write files, and reads ids back. The id is built from container, depth and rate joined
 * by dashes, and fromID splits on those dashes and checks each piece in turn. A format lacking a
 * container or a depth is named, stored and exported as the original one.
 */
#include "VelkCore/Features/Library/Collections/PackFormat.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

constexpr std::string_view originalID = "original";
constexpr std::string_view sourceRateID = "source";
constexpr int narrowDepth = 16;
constexpr int wideDepth = 24;
// 2^63: doubles at or above it are no longer signed 64-bit integers.
constexpr double int64Limit = 9223372036854775808.0;

// Callers test this before they dereference container and bitDepth, so both are known to be set
// past that point.
bool countsAsOriginal(const PackFormat& format) { return !format.container || !format.bitDepth; }

std::string hertzText(double hz) {
    // The range test comes before the cast because converting a double outside the 64-bit range is
    // undefined. 48000.0 becomes "48000", while 44100.5 falls through to the shortest text that
    // reads back as the same double.
    if (hz == std::floor(hz) && hz >= -int64Limit && hz < int64Limit)
        return NumberText::integer(static_cast<std::int64_t>(hz));
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, hz);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Empty pieces are kept: "wav--source" gives three pieces with an empty middle one, which then
// fails as a depth. The views point into `id`, so they must not outlive its text.
std::vector<std::string_view> idPieces(std::string_view id) {
    std::vector<std::string_view> pieces;
    while (true) {
        const auto dash = id.find('-');
        pieces.push_back(id.substr(0, dash));
        if (dash == std::string_view::npos) return pieces;
        id.remove_prefix(dash + 1);
    }
}

}  // namespace

std::string PackFormat::id() const {
    if (countsAsOriginal(*this)) return std::string(originalID);
    std::string text(toString(*container));
    text += '-';
    text += NumberText::integer(*bitDepth);
    text += '-';
    if (const auto* hertz = std::get_if<HertzRate>(&rate))
        text += hertzText(hertz->hz);
    else
        text += sourceRateID;
    return text;
}

std::optional<PackFormat> PackFormat::fromID(std::string_view id) {
    if (id == originalID) return original();
    const auto pieces = idPieces(id);
    if (pieces.size() != 3) return std::nullopt;
    const auto container = exportContainerFrom(pieces[0]);
    if (!container) return std::nullopt;
    const auto depth = NumberText::parseInt(pieces[1]);
    // The depth is compared with 16 and 24 before it is narrowed to int, so the casts below cannot
    // change its value.
    if (!depth || (*depth != narrowDepth && *depth != wideDepth)) return std::nullopt;
    if (pieces[2] == sourceRateID) return PackFormat{container, int(*depth), SourceRate{}};
    // Ids come from the settings file: a rate that is not a finite number
    // above 0 would reach the resampler.
    const auto hz = NumberText::parseDouble(pieces[2]);
    if (!hz || !std::isfinite(*hz) || !(*hz > 0)) return std::nullopt;
    return PackFormat{container, int(*depth), HertzRate{*hz}};
}

namespace {

std::string rateText(const PackFormat::Rate& rate, std::string_view sourceText) {
    if (const auto* hertz = std::get_if<PackFormat::HertzRate>(&rate)) return PackRate::label(hertz->hz);
    return std::string(sourceText);
}

}  // namespace

std::string PackFormat::folderName() const {
    if (countsAsOriginal(*this)) return "Original";
    return std::string(label(*container)) + " " + NumberText::integer(*bitDepth) + "-bit " +
           rateText(rate, "(source rate)");
}

std::string PackFormat::summaryName() const {
    if (countsAsOriginal(*this)) return "Original";
    return std::string(label(*container)) + " " + NumberText::integer(*bitDepth) + "-bit at " +
           rateText(rate, "source rate");
}

std::string PackFormat::extensionName(std::string_view sourceExtension) const {
    return container ? std::string(fileExtension(*container)) : std::string(sourceExtension);
}

ExportFormat PackFormat::exportFormat() const {
    ExportFormat format;
    if (countsAsOriginal(*this)) return format;
    // A depth other than 16 is exported as 24-bit; fromID lets no other depth in. For a
    // source-rate format the sample rate keeps the default of ExportFormat.
    format.bitDepth = *bitDepth == narrowDepth ? ExportFormat::BitDepth::int16 : ExportFormat::BitDepth::int24;
    if (const auto* hertz = std::get_if<HertzRate>(&rate)) format.sampleRate = hertz->hz;
    format.container = *container;
    return format;
}

std::size_t PackFormat::hashValue() const {
    Hasher h;
    // Absent values are hashed as -1, and the rate adds either its number or the word for the
    // source rate, so formats that compare equal hash equally.
    h.combine(container ? int(*container) : -1);
    h.combine(bitDepth.value_or(-1));
    if (const auto* hertz = std::get_if<HertzRate>(&rate))
        h.combine(hertz->hz);
    else
        h.combine(std::string_view(sourceRateID));
    return h.finalize();
}

}  // namespace velk
