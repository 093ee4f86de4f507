#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/Export/ExportFormat.hpp"

namespace velk {

struct SampleRecord;

// What the export sheet shows and decides, from its inputs alone.
namespace ExportSheetValues {

inline constexpr int width = 480;
inline constexpr std::string_view bitDepthKey = "export.bitDepth";
inline constexpr std::string_view monoKey = "export.mono";
inline constexpr std::string_view sampleRateKey = "export.sampleRate";
inline constexpr std::string_view writtenAsWAV = "Written as WAV.";
inline constexpr std::size_t previewCount = 4;

// "keep", "int16", "int24", "float32"; anything else reads as keep.
std::string_view bitDepthName(ExportFormat::BitDepth depth);
ExportFormat::BitDepth bitDepthFrom(const std::optional<std::string>& stored);
// WAV in the chosen depth, channels and rate (0 or less: each file's own).
ExportFormat format(ExportFormat::BitDepth depth, bool mono, double sampleRate);

std::string title(std::int64_t count);
std::optional<std::string> editedLine(std::int64_t edited);
// The names of the first four records, numbered against all of them.
std::vector<std::string> previewNames(std::string_view templateText, const std::vector<SampleRecord>& records);
std::optional<std::string> moreLine(std::int64_t count);
bool showsWrittenAsWAV(const ExportFormat& format);

// The menus' entries; none for a stored value they do not offer.
inline constexpr ExportFormat::BitDepth menuDepths[] = {ExportFormat::BitDepth::keep, ExportFormat::BitDepth::int16,
                                                        ExportFormat::BitDepth::int24};
inline constexpr double menuRates[] = {0, 44100, 48000};
std::optional<std::size_t> depthChoice(ExportFormat::BitDepth depth);
std::optional<std::size_t> rateChoice(double sampleRate);

}  // namespace ExportSheetValues

}  // namespace velk
