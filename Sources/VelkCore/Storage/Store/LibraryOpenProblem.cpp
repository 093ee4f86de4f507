// The causes of a library that cannot be opened or written, and their sentences.

#include "VelkCore/Storage/Store/LibraryOpenProblem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk {

namespace {

namespace fs = std::filesystem;
const std::string product(ProductIdentity::name);

std::string quoted(const fs::path& path) { return "“" + path.string() + "”"; }

// Up to `limit` bytes from the start of the file; empty when it cannot be read.
std::string leadingBytes(const fs::path& file, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path names a pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string bytes(limit, '\0');
    const ssize_t got = ::read(fd, bytes.data(), limit);
    ::close(fd);
    // A failed read gives -1, which becomes a length of 0, so the caller sees an empty string just
    // as for a file that cannot be opened.
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool looksLikeText(const std::string& bytes) {
    if (bytes.empty()) return false;
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        // Without the cast, a signed char such as 0xC3 would be negative and count as below 0x09.
        // With it, bytes from 0x80 up pass, so UTF-8 text is accepted, as are tab and the line
        // breaks (0x09 to 0x0D); a single zero byte rules the text out.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x09 || (byte > 0x0D && byte < 0x20) || byte == 0x7F;
    });
}

// The length is given because the 16 bytes include the closing zero; a view made from the literal
// alone would stop before it, at 15.
constexpr std::string_view sqliteMagic{"SQLite format 3\0", 16};

// "name (process 1234)" of another process that has the file or its log open.
std::optional<std::string> processHolding(const fs::path& file) {
    std::error_code error;
    // The links in /proc name resolved paths, so the file's own path must have its links resolved
    // before the two can be compared as text.
    const fs::path canonical = fs::weakly_canonical(file, error);
    if (error) return std::nullopt;
    // A program may be found through the write-ahead log or its shared memory file as well as the
    // database itself.
    const std::array<std::string, 3> names = {canonical.string(), canonical.string() + "-wal",
                                              canonical.string() + "-shm"};
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return std::nullopt;
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string pid = entry->d_name;
        // Only names made wholly of digits are processes; entries such as "meminfo" are passed
        // over. This process is left out because its own connections may have the file open.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            pid == self)
            continue;
        const fs::path fds = fs::path("/proc") / pid / "fd";
        // The descriptors of another user's process usually cannot be listed. That sets the error
        // and ends this loop at once, and the search goes on with the next process.
        for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
            const fs::path target = fs::read_symlink(it->path(), error);
            if (error) {
                // A descriptor can close between the listing and this read. The error is cleared
                // because the loop's condition would take it as the end of the folder.
                error.clear();
                continue;
            }
            if (std::find(names.begin(), names.end(), target.string()) == names.end()) continue;
            // The name ends with a line break, which is stripped below. It is empty when the
            // process has ended in the meantime, and a general word then takes its place.
            std::string comm = leadingBytes(fs::path("/proc") / pid / "comm", 64);
            while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
            if (comm.empty()) comm = "a program";
            return comm + " (process " + pid + ")";
        }
        error.clear();
    }
    return std::nullopt;
}

// Only a folder that is there can be read-only: a missing one, or a file in
// a folder's place, is another failure.
bool folderIsReadOnly(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    struct statvfs disk {};
    // A disk mounted read-only is recognised by its flag, before the folder's own permissions are
    // asked.
    if (::statvfs(folder.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0) return true;
    // errno is looked at only after access has failed, and only these three values mean read-only;
    // a folder that vanished in between gives another value and so false.
    return ::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

bool fileIsReadOnly(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    // The same three values as for a folder count here; a file that is missing was already
    // answered with false.
    return ::access(file.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

// Room below which a write that failed on input or output is taken as a full disk.
constexpr std::int64_t nearlyFull = 1'000'000;

std::string longDate(double seconds) {
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale::getDefault()));
    // ICU can return no formatter; the plain timestamp then stands in, so the sentence still has a
    // date.
    if (!formatter) return LibraryBackup::timestamp(seconds);
    icu::UnicodeString text;
    // ICU counts in milliseconds: 1.5 seconds since 1970 is passed as 1500.
    formatter->format(seconds * 1000.0, text);
    return icutext::toUTF8(text);
}

// The text starts in lower case and has no full stop at the end of its first clause because both
// callers join it to their own sentence after a semicolon.
std::string backupOffer(const std::optional<KnownBackup>& newest, const fs::path& backups) {
    if (newest) {
        return "the newest backup is " + quoted(newest->folder.filename()) + " from " + longDate(newest->created) +
               ", in " + quoted(newest->folder.parent_path()) + ": quit, move the damaged file out of its folder, open " +
               product + " again and restore that backup with File > Restore Library…";
    }
    return "no backup was found in " + quoted(backups) + ": quit, move the damaged file out of its folder and open " +
           product + " again to start an empty library, then restore a backup you saved elsewhere with File > "
           "Restore Library…";
}

}  // namespace

std::optional<std::int64_t> freeBytesAt(const fs::path& path) {
    // statvfs needs a path that exists, so the search climbs to the nearest parent that does: for
    // /data/velk/library.db with only /data there, /data is measured. A relative path with no
    // existing part ends up empty and gives no figure.
    fs::path place = path;
    std::error_code error;
    while (!place.empty() && !fs::exists(place, error)) place = place.parent_path();
    struct statvfs disk {};
    if (place.empty() || ::statvfs(place.c_str(), &disk) != 0) return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1,000 blocks of
    // 4,096 bytes are 4,096,000 bytes. Both are widened first so that the product is made in 64
    // bits.
    return static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
}

// The order of the tests decides the cause. What stands at the path comes first, since a link to
// nothing or a folder explains the failure better than the error code does; damage, a full disk,
// another program and missing permission follow, and the first match returns.
LibraryOpenProblem LibraryOpenProblem::of(const fs::path& file, const std::exception& error) {
    LibraryOpenProblem problem;
    problem.file = file;
    const auto* db = dynamic_cast<const DBError*>(&error);
    problem.detail = db ? db->message() : std::string(error.what());
    std::error_code fsError;
    // One status describes the path itself and the other what it leads to; a dangling link shows
    // only in the two together.
    const auto own = fs::symlink_status(file, fsError);
    const auto target = fs::status(file, fsError);
    const fs::path folder = file.parent_path();

    if (own.type() == fs::file_type::symlink && target.type() == fs::file_type::not_found) {
        problem.cause = Cause::danglingLink;
        problem.linkTarget = fs::read_symlink(file, fsError);
        return problem;
    }
    if (target.type() == fs::file_type::directory) {
        problem.cause = Cause::folder;
        return problem;
    }
    // A status of none means the path could not be examined, which says nothing about its type.
    // That case and a missing file go on to the tests of the error below.
    if (target.type() != fs::file_type::not_found && target.type() != fs::file_type::regular &&
        target.type() != fs::file_type::none) {
        problem.cause = Cause::notAFile;
        return problem;
    }
    if (db && db->isDamage()) {
        // The start of the file tells kinds of damage apart. An intact SQLite header means a
        // database with bad contents, while readable text means some other document was put in its
        // place. The header is tested first, and code 26 or an empty head decides only when
        // neither fits.
        const std::string head = leadingBytes(file, 512);
        if (head.size() >= sqliteMagic.size() && std::string_view(head).substr(0, sqliteMagic.size()) == sqliteMagic)
            problem.cause = Cause::damaged;
        else if (looksLikeText(head))
            problem.cause = Cause::textFile;
        else if (head.empty() || (db->code() & 0xff) == 26 /* SQLITE_NOTADB */)
            problem.cause = Cause::notADatabase;
        else
            problem.cause = Cause::damaged;
        return problem;
    }
    problem.freeBytes = freeBytesAt(file);
    // The low byte of an extended SQLite code is its primary code: 526 (SQLITE_CANTOPEN_ISDIR)
    // gives 14. An error that is not a DBError gives 0, which matches neither number below.
    const int primary = db ? (db->code() & 0xff) : 0;
    const bool ioFailure = primary == 10 /* SQLITE_IOERR */ || primary == 14 /* SQLITE_CANTOPEN */;
    // SQLite may report a full disk as a plain input/output or open failure, so little free room
    // settles it: 800,000 bytes left with code 10 counts as full. A read-only folder is excepted,
    // because its disk may also show no room while the real obstacle is permission.
    if ((db && db->isDiskFull()) || (ioFailure && problem.freeBytes && *problem.freeBytes < nearlyFull &&
                                     !folderIsReadOnly(folder))) {
        problem.cause = Cause::diskFull;
        return problem;
    }
    if (db && db->isBusy()) {
        problem.cause = Cause::inUse;
        // The search can come back empty, for instance when the other process has let go by now;
        // the sentence then speaks of another program.
        problem.otherProcess = processHolding(file);
        return problem;
    }
    // The folder and the file are asked directly as well, so this cause is also found when the
    // error is not a DBError or carries a different code.
    if ((db && db->isReadOnlyFile()) || folderIsReadOnly(folder) || fileIsReadOnly(file)) {
        problem.cause = Cause::readOnly;
        return problem;
    }
    // Nothing matched, so the cause keeps its default, and the room measured above is dropped
    // because it explains nothing here.
    problem.freeBytes.reset();
    return problem;
}

std::optional<LibraryOpenProblem> LibraryOpenProblem::ofWrite(const fs::path& file, const std::exception& error) {
    const auto* db = dynamic_cast<const DBError*>(&error);
    // Other write failures give no problem at all, so the caller must be ready for an empty
    // result.
    if (!db || !(db->isDiskFull() || db->isDamage())) return std::nullopt;
    LibraryOpenProblem problem;
    problem.file = file;
    problem.detail = db->message();
    // Damage wins should an error count as both, and free room is then not measured.
    problem.cause = db->isDamage() ? Cause::damaged : Cause::diskFull;
    if (problem.cause == Cause::diskFull) problem.freeBytes = freeBytesAt(file);
    return problem;
}

std::string LibraryOpenProblem::openingSentence(const std::optional<KnownBackup>& newest,
                                                const fs::path& backups) const {
    const fs::path folder = file.parent_path();
    // This piece continues a sentence, hence the leading comma; it is used for the causes where
    // the file's contents were the reason to refuse it.
    const std::string unchanged = ", so " + product + " did not open it and wrote nothing to it";
    const std::string startEmpty = "Move it out of " + quoted(folder) + " and open " + product +
                                   " again to start an empty library.";
    switch (cause) {
        case Cause::damaged:
            return "The library file " + quoted(file) + " is damaged (" + detail + ")" + unchanged + "; " +
                   backupOffer(newest, backups);
        case Cause::notADatabase:
            return quoted(file) + " is not a library database" + unchanged + ". " + startEmpty;
        case Cause::textFile:
            return quoted(file) + " is a text file, not a library database" + unchanged + ". " + startEmpty;
        case Cause::folder:
            return "A folder stands where the library file " + quoted(file) + " belongs, so " + product +
                   " did not open the library. Move or rename that folder and open " + product + " again.";
        case Cause::danglingLink:
            return "The library file " + quoted(file) + " is a link to " +
                   quoted(linkTarget.value_or(fs::path("nothing"))) + ", which does not exist, so " + product +
                   " did not open the library. Connect the disk it points to, or remove the link, and open " +
                   product + " again.";
        case Cause::notAFile:
            return quoted(file) + " is not a regular file, so " + product + " did not open the library. " + startEmpty;
        case Cause::readOnly:
            return "The library cannot be opened for writing: the folder " + quoted(folder) +
                   " or its file is read-only. Nothing was changed. Make the folder writable (or mount its disk "
                   "for writing) and open " + product + " again.";
        case Cause::diskFull:
            // Free room is unknown when statvfs failed, and the sentence then reads "no room free
            // in" the folder.
            return "The disk that holds the library is full (" +
                   (freeBytes ? fileSizeText(*freeBytes) : std::string("no room")) + " free in " + quoted(folder) +
                   "), so the library could not be opened. Your library file is unchanged; free some space on that "
                   "disk and open " + product + " again.";
        case Cause::inUse:
            return "The library is in use by " + otherProcess.value_or(std::string("another program")) + ", so " +
                   product + " could not open it; the file is unchanged. Quit that program (or the other " + product +
                   ") and open " + product + " again.";
        // Leaves the switch for the general sentence below, which also answers a cause value that
        // no case names.
        case Cause::other:
            break;
    }
    return "Could not open the library database. Your library file is unchanged; quit and open " + product +
           " again, and copy the diagnostics from Help if it keeps happening.";
}

// The file is looked at again when the sentence is made, so the advice fits the present state:
// gone first, then in use, and otherwise an unreadable disk.
std::string LibraryOpenProblem::uncheckedSentence() const {
    const std::string head = "The library file " + quoted(file) + " could not be checked (" + detail + "), so " +
                             product + " is not writing to it and nothing you change now is kept; ";
    const std::string again = " and open " + product + " again.";
    std::error_code error;
    // The link itself is examined, not its target, so a link whose disk is missing still counts as
    // being there.
    if (!fs::exists(fs::symlink_status(file, error)))
        return head + "it is no longer in " + quoted(file.parent_path()) +
               ". Quit, put it back (or connect the disk it was on)" + again;
    if (cause == Cause::inUse)
        return head + "it is in use by " + otherProcess.value_or(std::string("another program")) +
               ". Quit that program (or the other " + product + ")" + again;
    return head + "its disk could not be read. Quit, make sure the disk that holds it is connected and readable," +
           again;
}

// A folder that is missing or cannot be read adds nothing and raises no error. Backups are
// searched for directly inside each folder, not deeper.
std::vector<KnownBackup> knownBackups(const std::vector<fs::path>& folders) {
    std::vector<KnownBackup> found;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            // Kept apart from the loop's own error, so that one entry that cannot be examined does
            // not end the walk through the rest.
            std::error_code kind;
            if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
            const std::string name = it->path().filename().string();
            if (name.empty() || name.front() == '.') continue;  // staging folders
            try {
                const LibraryBackupSummary summary = LibraryBackup::inspect(it->path());
                found.push_back({it->path(), summary.created});
            } catch (const std::exception&) {
                // Not a backup a restore would take: not offered.
                continue;
            }
        }
    }
    // The newest comes first, so the front of the list is the one to offer; backups made in the
    // same second may come in either order.
    std::sort(found.begin(), found.end(), [](const KnownBackup& a, const KnownBackup& b) { return a.created > b.created; });
    return found;
}

std::string damagedWhileOpenSentence(const fs::path& file, const std::string& detail,
                                     const std::optional<KnownBackup>& newest, const fs::path& backups) {
    return "The library file " + quoted(file) + " is damaged (" + detail + "), so " + product +
           " stopped writing to it and nothing you change now is kept; " + backupOffer(newest, backups);
}

std::string newerVersionSentence(std::int64_t storedVersion, std::int64_t newestKnown) {
    return "This library was made by a newer version of " + product + " (library version " +
           std::to_string(storedVersion) + "; this one knows up to " + std::to_string(newestKnown) +
           "), so it is open read-only and nothing you change is kept. Open it with that newer version to work in it.";
}

// whatFailed follows a colon and is followed by another sentence, so it has to bring its own full
// stop.
std::string diskFullSentence(const fs::path& file, std::optional<std::int64_t> freeBytes, const std::string& whatFailed) {
    return "The disk that holds the library is full (" +
           (freeBytes ? fileSizeText(*freeBytes) : std::string("no room")) + " free in " + quoted(file.parent_path()) +
           "): " + whatFailed + " Free some space on that disk and try again.";
}

// Call this only from inside a catch block: the bare throw picks up the exception being handled,
// and with none the program terminates. Errors other than DBError pass straight through, so the
// function never returns normally.
void rethrowNamingFullDisk(const fs::path& file, const std::string& whatFailed) {
    try {
        throw;
    } catch (const DBError& error) {
        // Rethrows the same object, so the caller's handlers still see its original type and code.
        if (!error.isDiskFull()) throw;
        throw DiskFullError(diskFullSentence(file, freeBytesAt(file), whatFailed));
    }
}

std::optional<std::string> fullDiskSentence(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so no error is answered before the try.
    if (!error) return std::nullopt;
    try {
        // An exception_ptr does not reveal its type; throwing it again lets the handlers below
        // sort it.
        std::rethrow_exception(error);
    } catch (const DiskFullError& full) {
        return std::string(full.what());
    } catch (...) {
        // Any other error keeps the sentence of the road it failed on.
        return std::nullopt;
    }
}

}  // namespace velk
