#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

class LibraryStore;

// Why a training export stopped; `what()` is the user's sentence.
class TrainingExportError : public Error {
public:
    enum class Kind { cannotCreateFolder, changedDuringExport };

    // "Could not create the export folder: <reason>"
    static TrainingExportError cannotCreateFolder(const std::string& reason);
    // "The library changed while exporting. Try again once indexing has finished."
    static TrainingExportError changedDuringExport();

    Kind kind() const noexcept { return kind_; }

private:
    TrainingExportError(Kind kind, const std::string& sentence) : Error(sentence), kind_(kind) {}
    Kind kind_;
};

// The library's embeddings with their categories, written as training data
// for an outside classifier: embeddings.npy (a float32 matrix), labels.csv
// (one line per row) and metadata.json, in a new dated folder.
namespace TrainingExport {

inline constexpr std::string_view embeddingsFile = "embeddings.npy";
inline constexpr std::string_view labelsFile = "labels.csv";
inline constexpr std::string_view metadataFile = "metadata.json";
// Rows read under the connection's lock at a time, so indexing can go on
// between pages and memory stays bounded by one page.
inline constexpr std::int64_t pageRows = 4096;
// The width written when no row is exported.
inline constexpr std::int64_t defaultDimension = 512;

// The hooks `write` offers `FileSystemCalls::step`, so tests can fail or
// interleave each step.
namespace Steps {
inline constexpr std::string_view createFiles = "training create files";
inline constexpr std::string_view betweenPages = "training between pages";
inline constexpr std::string_view metadata = "training metadata";
}  // namespace Steps

// What one export wrote and what it left out.
struct Summary {
    std::filesystem::path folder;  // the export folder it made
    std::int64_t rows = 0;
    std::int64_t manual = 0;     // rows whose category the user set
    std::int64_t automatic = 0;  // rows - manual
    std::int64_t skippedUncategorized = 0;
    std::int64_t skippedFieldRecordings = 0;
    std::int64_t skippedAutomatic = 0;  // only when manual-only

    bool operator==(const Summary&) const = default;
};

// Makes a new dated folder inside `into` and writes the export into it;
// a failed write removes the folder again. `date` is in seconds since 1970.
// Throws TrainingExportError, DBError, PosixError or the file system's error.
// Blocking; never on the main queue.
Summary write(LibraryStore& store, const std::filesystem::path& into, bool manualOnly, double date,
              FileSystemCalls& calls = FileSystemCalls::live());

// "velk-training-export-yyyy-MM-dd-HHmm" in the local time zone, or the
// first free "<that>-N" from 2; made without its parents.
std::filesystem::path makeFolder(const std::filesystem::path& in, double date);

// The NPY 1.0 preamble of a little-endian float32 matrix, padded so the data
// starts on a multiple of 64 bytes.
std::string npyHeader(std::int64_t rows, std::int64_t columns);

// One CSV line without its line end: a field is quoted only when it holds a
// comma, a double quote, CR or LF (quotes inside doubled).
std::string csvLine(const std::vector<std::string>& fields);
void appendCSVLine(std::string& out, std::span<const std::string_view> fields);

// metadata.json's bytes: sorted keys, two-space indent, " : ", every "/"
// escaped, no newline at the end.
std::string metadata(const Summary& summary, std::int64_t dimension, bool manualOnly, double date,
                     const std::string& versionTag);

}  // namespace TrainingExport

}  // namespace velk
