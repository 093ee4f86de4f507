#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Library/Export/SampleExporter.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

class TrimExportError : public Error {
public:
    enum class Case { destinationExists, verificationFailed, tooLarge };

    // "<name> already exists, so it was not replaced."
    static TrimExportError destinationExists(const std::string& name);
    // "The exported file did not read back correctly, so it was not kept."
    static TrimExportError verificationFailed();
    // "<name> is too large to export with its sound edit. Trim it in the
    // inspector before exporting."
    static TrimExportError tooLarge(const std::string& name);

    Case which() const { return which_; }

private:
    TrimExportError(Case which, const std::string& text) : Error(text), which_(which) {}
    Case which_;
};

// The one writer of a library sound, as the user hears it, to a new file:
// the trimmed region with its edit and fades, converted to an export format,
// written under a hidden name beside the target, read back, and only then
// moved to its name, never over an existing file. Synchronous.
namespace TrimExporter {

struct Item {
    std::filesystem::path source;
    std::optional<SampleTrim> trim;  // absent: the whole file
    std::string fileName;
};

// Writes one file at `to` or throws: the reader's errors, AudioDecodeError
// (empty region, conversion, "unsupported FLAC depth", "buffer allocation"),
// the noise reduction's, TrimExportError, PosixError or the file system's.
// `declick` absent declicks exactly when a trim is given. An edited region
// whose result would pass EditRender::exportFrameLimit frames fails before
// anything is written. On a throw no temporary file remains and `to` is
// untouched.
void write(const std::filesystem::path& source, const std::optional<SampleTrim>& trim, const ExportFormat& format,
           const std::filesystem::path& to, std::optional<double> maxSeconds = std::nullopt,
           std::optional<bool> declick = std::nullopt, bool matchLevel = false,
           const DenoiseSource& denoise = DenoiseSource::standard(),
           FileSystemCalls& calls = FileSystemCalls::live());

// Exports each item into `folder`: untrimmed items in the default format are
// copied as they are, the rest written as `write` does under a free name made
// of the item's stem and the container's extension. Never throws.
SampleExporter::Report exportItems(const std::vector<Item>& items, const ExportFormat& format,
                                   const std::filesystem::path& folder,
                                   FileSystemCalls& calls = FileSystemCalls::live());

// "." + target name + "." + a new UUID + ".partial." + extension, the name
// part shortened (on a character boundary) so the whole fits 255 bytes.
std::string temporaryName(const std::string& targetName, ExportContainer container);

}  // namespace TrimExporter

}  // namespace velk
