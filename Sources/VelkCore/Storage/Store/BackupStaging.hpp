#pragma once

#include <filesystem>
#include <string>

namespace velk::BackupStaging {

// The hidden folder a backup is built in beside its destination:
// ".<name>.<UUID>.partial".
std::filesystem::path folderFor(const std::filesystem::path& destination, const std::string& uuid);
// Whether `folder` has a staging folder's name, its UUID included.
bool isStagingName(const std::filesystem::path& folder);

// Whether `folder` holds nothing but regular files of the names a backup
// writes: what a finished backup must be before it is replaced whole.
bool holdsOnlyBackupFiles(const std::filesystem::path& folder);

// A staging folder claimed for as long as this object lives, in two ways, both
// let go by the system however the process ends: a locked entry in the data
// folder's ".backup-staging" ledger that names it (so the next start finds it
// wherever it is), and a lock on the folder itself (so a start of any library
// whose backups go to the same place sees that it is being made). The folder's
// place is also remembered in the ledger, so a start looks there again for
// staging folders no claim names (those of builds before the claims).
class Claim {
public:
    Claim(const std::filesystem::path& dataFolder, const std::string& uuid, const std::filesystem::path& staging);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // Makes the staging folder and locks it; throws what the making throws.
    void makeFolder();
    // Removes the staging folder of a backup that failed: only the files a
    // backup writes, then the folder; anything else is left, and logged.
    void removeFolder();

private:
    void release(const char* what, int code);
    std::filesystem::path staging_;
    int entryFd_ = -1;
    int folderFd_ = -1;
    std::filesystem::path entry_;
};

}  // namespace velk::BackupStaging
