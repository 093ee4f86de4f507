/*
 * Copies a folder of demo sounds into a folder the user chose without overwriting a file already
 * there. The copy loop lists the source files with their sizes, then for each one skips a taken
 * name, writes a hidden temporary file beside the target, compares its size and moves it into
 * place only if the name is still free. Report counts what was copied and skipped; Failure ends
 * the run early and carries the number copied so far, because files already placed stay where they
 * are. No state outlives a call.
 */
#include "VelkCore/Features/Demo/DemoCopier.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace fs = std::filesystem;

namespace velk::DemoCopier {
namespace {

// One file to copy; the size is taken during the walk and is later what the temporary file is
// measured against.
struct DemoFile {
    fs::path file;
    std::string relativePath;
    std::int64_t size = 0;
};

// Uses lstat, so a dangling link also counts as taken and the copy never writes through it.
bool existsUnfollowed(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Nullopt for a link, a folder or a path that cannot be examined, so a comparison with an expected
// size then fails as well.
std::optional<std::int64_t> sizeUnfollowed(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_size;
}

// The archive's own walk (regular files, hidden names and links left out,
// sorted), with each file's size as found now.
std::vector<DemoFile> demoFiles(const fs::path& folder) {
    std::vector<DemoFile> found;
    for (std::string& relativePath : DemoArchive::files(folder)) {
        // Joined before relativePath is moved from below.
        fs::path file = folder / relativePath;
        const auto size = sizeUnfollowed(file);
        // A file that vanished or changed kind since the walk is dropped from the list.
        if (!size) continue;
        found.push_back({std::move(file), std::move(relativePath), *size});
    }
    return found;
}

// Inside the destination: no absolute part, no "..".
bool staysInside(const std::string& relativePath) {
    const fs::path path(relativePath);
    if (path.empty() || path.is_absolute()) return false;
    // Compared part by part, so "kit/a..b.wav" passes while "kit/../a.wav" is refused.
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".." || part == "."; });
}

// Copies the bytes of `from` into the new file `to` (O_EXCL, never through a
// link); errno on failure, the new file then removed.
int copyInto(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        ::close(in);
        return code;
    }
    int code = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        if (got == 0) break;
        ssize_t written = 0;
        // write may take fewer bytes than asked: with 65536 read and 40000 written, the next round
        // sends the remaining 25536 from offset 40000.
        while (written < got) {
            const ssize_t put = ::write(out, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) continue;
                code = errno;
                break;
            }
            written += put;
        }
        // The break above leaves only the inner loop; this one ends the copy.
        if (code) break;
    }
    ::close(in);
    // Some file systems report a failed write only at close; an earlier error is kept since it
    // came first.
    if (::close(out) != 0 && code == 0) code = errno;
    // Reached only once this call has created `to`, so a file that was there before is never
    // removed.
    if (code) ::unlink(to.c_str());
    return code;
}

// Puts the temporary file at the target only when nothing is there: the
// exclusive rename, else (vfat, exFAT refuse it with EINVAL) a hard link then
// unlink, else an exclusive write of the bytes into the target, removed when
// its size comes out wrong. 0, or the errno; EEXIST means the name was taken.
int placeExclusively(const fs::path& temporary, const fs::path& target, std::int64_t size, FileSystemCalls& calls) {
    const int renamed = calls.renameAt(temporary, target, FileSystemCalls::noReplace);
    // Success, EEXIST and other errors go straight back; only EINVAL leads to the fallbacks.
    if (renamed != EINVAL) return renamed;
    // link refuses an existing name, so it is as exclusive as the rename; afterwards both names
    // share one file and the temporary one can go.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // O_EXCL in copyInto gives EEXIST when the name was taken meanwhile; the temporary file is
    // left for the caller to remove.
    if (const int code = copyInto(temporary, target)) return code;
    if (sizeUnfollowed(target) != size) {
        ::unlink(target.c_str());
        return EIO;
    }
    ::unlink(temporary.c_str());
    return 0;
}

}  // namespace

std::optional<std::string> Report::skippedSummary() const {
    if (skipped < 1) return std::nullopt;
    if (copied == 0)
        return "Files with the demo names are already in that folder, so nothing was copied. Check the folder if you "
               "expected the demo sounds.";
    if (skipped == 1) return Plural::grouped(skipped) + " demo file was already in that folder and was left as it was.";
    return Plural::grouped(skipped) + " demo files were already in that folder and were left as they were.";
}

Failure::Failure(Case c, std::int64_t copied, std::string name, const std::string& sentence)
    : Error(sentence), case_(c), copied_(copied), name_(std::move(name)) {}

Failure Failure::cannotWrite(std::int64_t copied) {
    if (copied > 0)
        return Failure(Case::cannotWrite, copied, {},
                       "Tessmere couldn't write to that folder after copying " +
                           Plural::count(copied, "%lld demo sound", "%lld demo sounds") +
                           ". Files that were already there were not changed. Choose another folder.");
    return Failure(Case::cannotWrite, 0, {}, "Tessmere couldn't write to that folder. Nothing was changed. Choose another one.");
}

Failure Failure::incomplete(std::string name, std::int64_t copied) {
    // Built before name is moved into the Failure.
    const auto sentence = "The copy of " + name +
                          " came out incomplete, so it was left out. Files that were already there were not changed. "
                          "Try again, or choose another folder.";
    return Failure(Case::incomplete, copied, std::move(name), sentence);
}

Failure Failure::demoMissing() {
    return Failure(Case::demoMissing, 0, {},
                   "The demo sounds are missing, so nothing was copied. Nothing in your folder or library was changed. "
                   "Try again, or use Choose Folder… to add your own sounds.");
}

Report copy(const fs::path& from, const fs::path& to, const std::function<bool()>& isCanceled) {
    return copy(from, to, isCanceled, FileSystemCalls::live());
}

Report copy(const fs::path& from, const fs::path& to, const std::function<bool()>& isCanceled, FileSystemCalls& calls) {
    const auto files = demoFiles(from);
    if (files.empty()) throw Failure::demoMissing();
    Report report;
    for (const auto& demo : files) {
        // An empty function means the copy cannot be canceled. Stopping here leaves the finished
        // files in place and returns their counts.
        if (isCanceled && isCanceled()) {
            report.finished = false;
            return report;
        }
        if (!staysInside(demo.relativePath)) throw Failure::cannotWrite(report.copied);
        const fs::path target = to / demo.relativePath;
        if (existsUnfollowed(target)) {
            ++report.skipped;
            continue;
        }
        // "kick.wav" is written as ".kick.wav.demo-partial" in the same folder, which keeps the
        // rename within one directory.
        const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".demo-partial");
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (error) {
            ::unlink(temporary.c_str());
            throw Failure::cannotWrite(report.copied);
        }
        // A leftover from an interrupted run would make the exclusive open in copyInto fail, so it
        // is removed first.
        if (existsUnfollowed(temporary) && ::unlink(temporary.c_str()) != 0) throw Failure::cannotWrite(report.copied);
        if (copyInto(demo.file, temporary) != 0) throw Failure::cannotWrite(report.copied);
        calls.step("demo-copy-written");
        // Catches a source that shrank or grew after the walk, before the target name is touched.
        if (sizeUnfollowed(temporary) != demo.size) {
            ::unlink(temporary.c_str());
            throw Failure::incomplete(target.filename().string(), report.copied);
        }
        const int placed = placeExclusively(temporary, target, demo.size, calls);
        if (placed == 0) {
            ++report.copied;
            continue;
        }
        ::unlink(temporary.c_str());
        // The name was taken between the check above and the rename; that file stays and counts as
        // skipped.
        if (placed == EEXIST) {
            ++report.skipped;
            continue;
        }
        throw Failure::cannotWrite(report.copied);
    }
    return report;
}

}  // namespace velk::DemoCopier
