#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

class LibraryStore;

// Why a backup cannot be made at a place or restored from a folder.
class LibraryBackupError : public Error {
public:
    enum class Kind { notABackup, newerVersion, damaged, destinationInUse };

    static LibraryBackupError notABackup();
    static LibraryBackupError newerVersion();
    // "This backup is damaged and cannot be restored (<detail>)."
    static LibraryBackupError damaged(const std::string& detail);
    // Something that is neither an earlier backup nor an empty folder stands
    // where a backup should go; it is never replaced.
    static LibraryBackupError destinationInUse(const std::string& name);

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    LibraryBackupError(Kind kind, const std::string& sentence, std::string detail = {})
        : Error(sentence), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

struct LibraryBackupSummary {
    double created = 0;  // seconds since 1970, whole seconds
    std::string appVersion;
    std::int64_t samples = 0;  // samples of the backup's added folders
    std::int64_t folders = 0;  // its added folders

    bool operator==(const LibraryBackupSummary&) const = default;
};

// Backup folders of the library: the database, the two sequencer documents
// and "backup.json". Built in a hidden staging folder, checked, flushed and
// then moved into place, so a failure never leaves half a backup.
namespace LibraryBackup {

inline constexpr std::array<std::string_view, 2> patternFiles = {"drums.json", "melody.json"};

// "Tessmere Library 2024-05-01 14.03" in the current time zone.
std::string suggestedName(double date);
// "yyyy-MM-dd HH.mm" in the named time zone (empty: the current one).
std::string timestamp(double date, std::string_view timeZone = {});
// The path itself when nothing is there; else the first free "<name> 2",
// "<name> 3", ...
std::filesystem::path uniqueURL(const std::filesystem::path& url);

// Writes a backup of the store and the data folder's sequencer documents to
// `at`. What stands at `at` is replaced only when it is an earlier backup or
// an empty folder. Throws (LibraryBackupError, DBError, PosixError, ...).
LibraryBackupSummary create(LibraryStore& store, const std::filesystem::path& dataFolder,
                            const std::filesystem::path& at, std::string_view appVersion, double date,
                            FileSystemCalls& calls = FileSystemCalls::live());

// Checks a backup folder as a restore would. Throws LibraryBackupError.
LibraryBackupSummary inspect(const std::filesystem::path& folder);

// Writes a safety backup of the current state into `safetyCopyIn`, then
// replaces the store's database (migrated to the current schema) and the
// sequencer documents with the backup's. Returns the safety backup's path.
// Nothing changes before the safety backup is complete. Writes are frozen
// afterwards by the caller, not here: the migration needs them.
std::filesystem::path restore(const std::filesystem::path& backup, LibraryStore& store,
                              const std::filesystem::path& dataFolder, const std::filesystem::path& safetyCopyIn,
                              std::string_view appVersion, double date,
                              FileSystemCalls& calls = FileSystemCalls::live());

}  // namespace LibraryBackup

}  // namespace velk
