/*
 * Turns the export sheet's settings and its list of samples into the texts, menu positions and
 * format it works with. Bit depths are stored by name and read back through the same names, with
 * keep as the fallback. Menu positions are indexes into the arrays in the header, and the preview
 * and the line after it share one limit, so together they account for the whole count. Each result
 * depends on the arguments and fixed tables alone.
 */
#include "VelkStudio/Composition/SamplePacks/ExportSheetValues.hpp"

#include <algorithm>

#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk::ExportSheetValues {

std::string_view bitDepthName(ExportFormat::BitDepth depth) {
    switch (depth) {
    case ExportFormat::BitDepth::keep: return "keep";
    case ExportFormat::BitDepth::int16: return "int16";
    case ExportFormat::BitDepth::int24: return "int24";
    case ExportFormat::BitDepth::float32: return "float32";
    }
    return "keep";
}

ExportFormat::BitDepth bitDepthFrom(const std::optional<std::string>& stored) {
    // Compares with the names bitDepthName gives, so reading and writing cannot drift apart.
    for (const auto depth : {ExportFormat::BitDepth::keep, ExportFormat::BitDepth::int16, ExportFormat::BitDepth::int24,
                             ExportFormat::BitDepth::float32})
        if (stored && *stored == bitDepthName(depth)) return depth;
    return ExportFormat::BitDepth::keep;
}

ExportFormat format(ExportFormat::BitDepth depth, bool mono, double sampleRate) {
    ExportFormat chosen;
    chosen.bitDepth = depth;
    chosen.mono = mono;
    // With 0 or less the format keeps the sampleRate it was constructed with.
    if (sampleRate > 0) chosen.sampleRate = sampleRate;
    return chosen;
}

std::string title(std::int64_t count) { return "Copy " + Plural::count(count, "%lld sample", "%lld samples"); }

std::optional<std::string> editedLine(std::int64_t edited) {
    if (edited < 1) return std::nullopt;
    return Plural::count(edited, "%lld trimmed or edited sample is", "%lld trimmed or edited samples are") +
           " written as WAV.";
}

std::vector<std::string> previewNames(std::string_view templateText, const std::vector<SampleRecord>& records) {
    std::vector<std::string> names;
    const auto count = static_cast<std::int64_t>(records.size());
    // Ten records give names numbered 1 to 4, each told the total of 10; moreLine(10) then says
    // "and 6 more".
    for (std::size_t i = 0; i < std::min(previewCount, records.size()); ++i)
        names.push_back(ExportNaming::fileName(templateText, records[i], static_cast<std::int64_t>(i) + 1, count));
    return names;
}

std::optional<std::string> moreLine(std::int64_t count) {
    if (count <= static_cast<std::int64_t>(previewCount)) return std::nullopt;
    return "and " + std::to_string(count - static_cast<std::int64_t>(previewCount)) + " more";
}

bool showsWrittenAsWAV(const ExportFormat& format) { return !format.isDefault(); }

std::optional<std::size_t> depthChoice(ExportFormat::BitDepth depth) {
    // The menu has no float32 entry, so that depth ends in none.
    for (std::size_t i = 0; i < std::size(menuDepths); ++i)
        if (menuDepths[i] == depth) return i;
    return std::nullopt;
}

std::optional<std::size_t> rateChoice(double sampleRate) {
    // Index 0 stands for each file's own rate, so the search starts at 1: 48000 gives 2, 22050
    // gives none.
    if (sampleRate <= 0) return 0;
    for (std::size_t i = 1; i < std::size(menuRates); ++i)
        if (menuRates[i] == sampleRate) return i;
    return std::nullopt;
}

}  // namespace velk::ExportSheetValues
