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
    enum class Kind { notABackup, newerVersion, damaged, destinationInUse, safetyCopyFailed };

    static LibraryBackupError notABackup();
    static LibraryBackupError newerVersion();
    // "This backup is damaged and cannot be restored (<detail>)."
    static LibraryBackupError damaged(const std::string& detail);
    // Something that is neither an earlier backup nor an empty folder stands
    // where a backup should go; it is never replaced.
    static LibraryBackupError destinationInUse(const std::string& name);
    // A restore stopped before anything changed: the copy of the current
    // library could not be made in `folder`.
    static LibraryBackupError safetyCopyFailed(const std::filesystem::path& folder, const std::string& cause);

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    LibraryBackupError(Kind kind, const std::string& sentence, std::string detail = {})
        : Error(sentence), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

// A restore that failed after its safety copy was complete: the library may
// already have been replaced; the copy at `safetyCopy()` takes it back.
class LibraryRestoreError : public Error {
public:
    LibraryRestoreError(const std::string& cause, std::filesystem::path safetyCopy)
        : Error(cause), safetyCopy_(std::move(safetyCopy)) {}
    const std::filesystem::path& safetyCopy() const noexcept { return safetyCopy_; }

private:
    std::filesystem::path safetyCopy_;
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
// The most bytes a sequencer document of a backup may hold: the largest drum
// pattern the machine makes (8 tracks of 100,000 bars) is about 80 MB of
// text; a larger one is not a document this program wrote.
inline constexpr std::int64_t maxPatternFileBytes = 128LL * 1024 * 1024;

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
// Nothing changes before the safety backup is complete: a failure until then
// throws LibraryBackupError (the backup's fault, or safetyCopyFailed), one
// after it LibraryRestoreError naming the safety copy. Writes are frozen
// afterwards by the caller, not here: the migration needs them.
std::filesystem::path restore(const std::filesystem::path& backup, LibraryStore& store,
                              const std::filesystem::path& dataFolder, const std::filesystem::path& safetyCopyIn,
                              std::string_view appVersion, double date,
                              FileSystemCalls& calls = FileSystemCalls::live());

// Removes the hidden staging folders (".<name>.<UUID>.partial") that backups
// and restores of this data folder left when their process ended before they
// did (a kill, a crash, a power cut). A folder is claimed while it is made
// (BackupStaging::Claim), so one whose maker still runs, here or in another
// process, is never touched; the unclaimed ones of earlier builds are found in
// Backups and beside the backups this library wrote, and go when they are
// older than this process and hold only what a backup holds. Returns how many
// it removed; failures are logged, never thrown.
int removeUnfinished(const std::filesystem::path& dataFolder);

}  // namespace LibraryBackup

}  // namespace velk
