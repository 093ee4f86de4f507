#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/Collections/PackFormat.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackReport.hpp"

namespace velk {

// What the sample pack sheet shows and decides, from its inputs alone.
namespace SamplePackSheetValues {

inline constexpr int width = 560;
inline constexpr std::string_view formatsKey = "pack.formats";
inline constexpr std::string_view destinationKey = "pack.destination";
// Shared with the export sheet.
inline constexpr std::string_view templateKey = "export.template";
inline constexpr std::string_view canceledNote = "Export canceled. Nothing was written.";
inline constexpr std::string_view originalNote = "Copies originals; trimmed or edited files are written as WAV.";
inline constexpr std::string_view removeFormat = "Remove this format";

// WAV, 24-bit, each file at its own rate.
PackFormat defaultFormat();
// Later repeats (by id) left out, first occurrences in order.
std::vector<PackFormat> chosenFormats(const std::vector<PackFormat>& formats);
// The ids joined by ",".
std::string storedFormats(const std::vector<PackFormat>& formats);
// A stored value's formats; empty and unknown pieces dropped, the default
// format when none is left.
std::vector<PackFormat> restoredFormats(std::string_view stored);
// The stored destination when something is there, else `fallback`.
std::string preparedDestination(const std::optional<std::string>& stored, const std::filesystem::path& fallback);

// The root folder's name: the sanitised name, numbered when taken at `destination`.
std::string rootName(const std::string& name, const std::filesystem::path& destination);
std::string packPath(const std::string& destination, const std::string& rootName);
std::optional<std::string> renamedNote(const std::string& name, const std::string& rootName);
std::optional<std::string> reservedNote(const std::string& name, const std::string& rootName);
std::optional<std::string> numberedNote(const std::string& name, const std::string& rootName);
// True when `destination` is one of the added folders or inside one.
bool insideLibrary(const std::string& destination, const std::vector<std::string>& rootPaths);
std::string libraryNote();

std::string formatSummary(const std::vector<PackFormat>& chosen);
// `own` none: the record's own count is used.
std::string subtitle(const std::string& name, std::int64_t count, std::int64_t own, std::int64_t subCollections);
std::string exportTitle(std::int64_t count);
bool canExport(std::int64_t count, const std::vector<PackFormat>& chosen);
std::optional<std::string> noSamplesNote(const std::string& name, std::int64_t count);
std::string progressLine(const SamplePackProgress& progress);

std::string resultTitle(const SamplePackReport& report);
std::string resultFormats(const SamplePackReport& report);
std::optional<std::string> heldBackLine(std::int64_t heldBack);
std::optional<std::string> skipsLine(std::size_t skips);
std::string skipLine(const SamplePackSkip& skip);

// The format row's menus.
std::string removeHelp(bool canRemove);
// The rates the rate menu offers, "Source" first (0).
inline constexpr double menuRates[] = {0, 44100, 48000, 88200, 96000};
// The menu entry showing `format`'s rate; none for a rate it does not offer.
std::optional<std::size_t> rateChoice(const PackFormat& format);
PackFormat withContainer(const PackFormat& format, std::optional<ExportContainer> container);
PackFormat withBitDepth(const PackFormat& format, int bitDepth);
PackFormat withRateChoice(const PackFormat& format, std::size_t choice);

}  // namespace SamplePackSheetValues

}  // namespace velk
