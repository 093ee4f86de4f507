#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A backup the user can put back, as a sentence names it.
struct KnownBackup {
    std::filesystem::path folder;
    double created = 0;  // seconds since 1970
};

// Why the library file could not be opened or written, told from the error
// and from the file system, with what the user can do about it.
struct LibraryOpenProblem {
    enum class Cause {
        damaged,       // a database whose pages are broken, or cut short
        notADatabase,  // bytes that are not SQLite's
        textFile,      // a text file in the library file's place
        folder,        // a folder in its place
        danglingLink,  // a link to nothing
        notAFile,      // a device, pipe or socket
        readOnly,      // the file or its folder cannot be written
        diskFull,      // no room on the disk that holds it
        inUse,         // another process holds it locked
        other,
    };

    Cause cause = Cause::other;
    std::filesystem::path file;
    std::string detail;                     // SQLite's or the system's words
    std::optional<std::int64_t> freeBytes;  // diskFull: room left on the file's disk
    std::optional<std::string> otherProcess;  // inUse: "name (process 1234)" when it could be found
    std::optional<std::filesystem::path> linkTarget;  // danglingLink

    // Looks at `error` and at the file's place. Never throws.
    static LibraryOpenProblem of(const std::filesystem::path& file, const std::exception& error);
    // The same for an error thrown while the open library was written.
    static std::optional<LibraryOpenProblem> ofWrite(const std::filesystem::path& file, const std::exception& error);

    // The sentence for an opening that failed; `newest` is the newest backup
    // known (for a damaged file), `backups` where they were looked for.
    std::string openingSentence(const std::optional<KnownBackup>& newest, const std::filesystem::path& backups) const;
    // The sentence for an open library whose check could not finish (not for
    // damage): it is not written until it opens again. Looks at the file's place.
    std::string uncheckedSentence() const;
};

// Free bytes for an unprivileged user on the disk that holds `path`.
std::optional<std::int64_t> freeBytesAt(const std::filesystem::path& path);

// The backups in `folders` that pass a restore's check, the newest first.
std::vector<KnownBackup> knownBackups(const std::vector<std::filesystem::path>& folders);

// "The library file … is damaged (…), so Tessmere stopped writing to it." and
// the newest backup offered in the same sentence.
std::string damagedWhileOpenSentence(const std::filesystem::path& file, const std::string& detail,
                                     const std::optional<KnownBackup>& newest, const std::filesystem::path& backups);

// The banner of a library made by a newer version, opened read-only.
std::string newerVersionSentence(std::int64_t storedVersion, std::int64_t newestKnown);

// A write that found the disk full: names the disk's folder and its free space.
std::string diskFullSentence(const std::filesystem::path& file, std::optional<std::int64_t> freeBytes,
                             const std::string& whatFailed);

// A write that found the disk full; what() is the whole sentence.
class DiskFullError : public Error {
public:
    using Error::Error;
};

// Inside a catch block: rethrows the error in hand, as a DiskFullError whose
// sentence names the disk of `file` and its free space when the error is a
// full disk (`whatFailed` says what was not done, as a sentence).
[[noreturn]] void rethrowNamingFullDisk(const std::filesystem::path& file, const std::string& whatFailed);
// The sentence of a DiskFullError; nothing for any other error.
std::optional<std::string> fullDiskSentence(const std::exception_ptr& error);

}  // namespace velk
