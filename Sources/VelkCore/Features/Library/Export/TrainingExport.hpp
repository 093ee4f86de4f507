#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "VelkCore/Support/Error.hpp"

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
// for an outside classifier.
namespace TrainingExport {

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
// Throws TrainingExportError, or the file system's error. The writer comes
// with the collections and exports; until then every call fails, saying so.
Summary write(LibraryStore& store, const std::filesystem::path& into, bool manualOnly, double date);

}  // namespace TrainingExport

}  // namespace velk
