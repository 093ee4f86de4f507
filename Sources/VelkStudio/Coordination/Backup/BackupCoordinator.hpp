#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class BackupHost;

// File > Back Up Library… and Restore Library…, and starting the
// application again after a restore.
class BackupCoordinator {
public:
    explicit BackupCoordinator(BackupHost& host);
    ~BackupCoordinator();
    BackupCoordinator(const BackupCoordinator&) = delete;
    BackupCoordinator& operator=(const BackupCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    // A backup or a restore runs.
    VELK_OBSERVED_FIELD(bool, isBackingUpLibrary, setIsBackingUpLibrary)
    // A restore replaced the library and the application could not start
    // again: editing is off until the user quits.
    VELK_OBSERVED_FIELD(bool, isLibraryFrozen, setIsLibraryFrozen)

    // File > Back Up Library…: asks where, saves the sequencer documents and
    // copies the library there off the main queue; the outcome in an alert.
    void backUpLibrary();
    // File > Restore Library…: asks for a backup, confirms, holds every
    // writer of the library, replaces it, then starts the application again
    // or freezes the library until the user quits.
    void restoreLibrary();
    // A store is open, no backup or restore runs, indexing is idle or only
    // listens, no join runs and the library is not frozen.
    bool canRestoreLibrary() const;
    // Starts `program` waiting for this process to end, then asks the
    // application to quit: true. False when it could not start.
    bool relaunch(const std::filesystem::path& program);
    // Once per run, off the main queue: removes the staging folders that
    // backups and restores of earlier runs left when they were killed.
    void removeUnfinishedBackups();
    // "“<name>” holds 1 sample in 1 folder." and its kin.
    static std::string describeBackup(std::int64_t samples, std::int64_t folders);

private:
    struct RestoreHold;
    // Stops every writer of the library for a restore: passes, watching, cue
    // writes, then `then` once the schedule is idle.
    void holdWriters(std::function<void()> then);
    void releaseWriters();
    void afterIdle(std::function<void()> then);
    void runRestore(std::filesystem::path backup);
    void finishRestore(std::optional<std::string> problem, std::exception_ptr error);
    void finishBackup(const std::filesystem::path& destination, bool documentsSaved,
                      std::optional<LibraryBackupSummary> summary, std::exception_ptr error);
    std::optional<std::filesystem::path> backupDataFolder() const;

    BackupHost& host_;
    std::shared_ptr<RestoreHold> restoreHold_;
    Observation idleWatch_;
    bool cleanupStarted_ = false;
};

VELK_AREA(BackupCoordinator);

}  // namespace velk
