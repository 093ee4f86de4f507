/*
 * Brings the demo archive into a work folder of its own, from the network or from a local copy,
 * checks it and returns the unpacked sounds. fetch runs the steps in a fixed order: size and
 * digest are settled first, then the archive's structure, and the unpacked file list last, so
 * nothing is unpacked before its bytes have matched. Download failures are turned into
 * DemoDownloadError, whose sentence is worded for the user. On success the caller owns the work
 * folder and gives it back through discard.
 */
#include "VelkCore/Features/Demo/DemoDownloader.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Demo/DemoCopier.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Features/Updates/ReleaseArchive.hpp"
#include "VelkCore/Features/Updates/ReleaseHost.hpp"
#include "VelkCore/Features/Updates/ZipUnpacker.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace fs = std::filesystem;

namespace velk {
namespace {

// The status appears only in the serverRefused sentence; the other cases ignore it. With no
// default label, a compiler can warn when a new case has no sentence.
std::string demoDownloadSentence(DemoDownloadError::Case c, int status) {
    using Case = DemoDownloadError::Case;
    switch (c) {
        case Case::serverRefused:
            return "The website did not send the demo sounds (error " + std::to_string(status) +
                   "). Nothing in your folder or library was changed. Try again later, or use Choose Folder… to add "
                   "your own sounds.";
        case Case::offline:
            return "The demo sounds could not be downloaded: there is no connection to the website. Nothing in your "
                   "folder or library was changed. Try again when you are online, or use Choose Folder… to add your "
                   "own sounds.";
        case Case::sizeMismatch:
            return "The demo sounds download was not the size the website promised, so it was thrown away. Nothing "
                   "in your folder or library was changed. Try again.";
        case Case::checksumMismatch:
            return "The demo sounds download did not match its checksum, so it was thrown away. Nothing in your "
                   "folder or library was changed. Try again.";
        case Case::invalidArchive:
            return "The downloaded demo sounds could not be safely opened, so they were thrown away. Nothing in your "
                   "folder or library was changed. Try again later.";
        case Case::cannotWrite:
            return "Tessmere couldn't save the demo sounds download on this computer, so nothing was copied. Nothing "
                   "in your folder or library was changed. Free some space and try again.";
        case Case::notOffered:
            return "The demo sounds are not available from this address, so nothing was downloaded. Nothing in your "
                   "folder or library was changed.";
        case Case::badAnswer:
            return "The demo sounds could not be downloaded: the website's answer was cut short or could not be "
                   "read. Nothing in your folder or library was changed. Try again later, or use Choose Folder… to "
                   "add your own sounds.";
    }
    return {};
}

// Narrows the downloader's failures to the ones the demo has words for; two have no case of their
// own and borrow one.
DemoDownloadError translated(const DownloadFailure& failure) {
    using From = DownloadFailure::Case;
    using To = DemoDownloadError::Case;
    switch (failure.errorCase()) {
        case From::serverRefused: return DemoDownloadError::serverRefused(failure.status());
        case From::notOffered: return DemoDownloadError(To::notOffered);
        case From::offline: return DemoDownloadError(To::offline);
        case From::sizeMismatch: return DemoDownloadError(To::sizeMismatch);
        case From::checksumMismatch: return DemoDownloadError(To::checksumMismatch);
        case From::cannotWrite: return DemoDownloadError(To::cannotWrite);
        // A refused redirect reads to the user as sounds not available from this address.
        case From::redirectRefused: return DemoDownloadError(To::notOffered);
        // An untrusted certificate gets the no-connection sentence.
        case From::untrustedCertificate: return DemoDownloadError(To::offline);
        case From::badAnswer: return DemoDownloadError(To::badAnswer);
    }
    // Reached only for a value outside the listed cases.
    return DemoDownloadError(To::cannotWrite);
}

// Used for cleanup, where a failed removal must not replace the error already being reported.
void removeDemoFolderQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

bool isLink(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Validates the archive's structure, unpacks it and holds the result to the
// expected list; every failure is invalidArchive, whatever lay beneath.
void checkAndUnpack(const fs::path& archive, const fs::path& destination, const CancelToken* cancel) {
    try {
        // Validation comes before unpacking, so a rejected archive writes nothing into
        // destination.
        ReleaseArchive::validate(archive, DemoArchive::topLevelNames(), cancel);
        fs::create_directories(destination);
        ZipUnpacker::unpack(archive, destination);
    } catch (const std::exception&) {
        throw DemoDownloadError(DemoDownloadError::Case::invalidArchive);
    }
    // Archives made on macOS may carry this folder; left in, its files could break the exact
    // comparison below.
    removeDemoFolderQuietly(destination / "__MACOSX");
    for (const auto& file : DemoArchive::files(destination))
        if (isLink(destination / file)) throw DemoDownloadError(DemoDownloadError::Case::invalidArchive);
    // Both lists are sorted, so equality means that no listed file is missing or extra.
    if (DemoArchive::files(destination) != DemoArchive::expectedPaths())
        throw DemoDownloadError(DemoDownloadError::Case::invalidArchive);
}

// A file descriptor closed on every way out.
struct Descriptor {
    // -1 means there is nothing to close. A copy of this struct would close the same descriptor
    // twice, so keep it in one place.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies the program's own archive into the work folder, hashing it on the
// way, and holds it to the size and digest exactly as a download is held.
void readLocal(const fs::path& source, const fs::path& archive, std::int64_t size, const std::string& sha256,
               const DemoDownloader::Progress& progress, const CancelToken* cancel) {
    Descriptor in;
    // A signal can interrupt open; only that case is tried again.
    do {
        in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    } while (in.fd < 0 && errno == EINTR);
    struct stat info {};
    // Checked on the open descriptor, so the file examined is the one read. A missing, unreadable
    // or non-regular archive is reported as demoMissing rather than as a download error.
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) throw DemoCopier::Failure::demoMissing();
    Descriptor out;
    // O_EXCL expects a fresh work folder: an existing file of that name fails as cannotWrite.
    out.fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0) throw DemoDownloadError(DemoDownloadError::Case::cannotWrite);
    constexpr std::size_t chunk = 1 << 18;
    std::vector<char> buffer(chunk);
    Sha256 hash;
    std::int64_t total = 0;
    for (;;) {
        // Asked once per chunk of at most 262144 bytes, so a cancel takes effect between chunks.
        if (cancel && cancel->isCancelled()) throw CancellationError();
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw DemoCopier::Failure::demoMissing();
        if (got == 0) break;
        // More than promised is already wrong; nothing more is read.
        if (total + got > size) throw DemoDownloadError(DemoDownloadError::Case::sizeMismatch);
        // Short writes continue from where they stopped; a chunk is hashed and reported only after
        // all of it is written.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out.fd, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) throw DemoDownloadError(DemoDownloadError::Case::cannotWrite);
            written += put;
        }
        hash.update(buffer.data(), static_cast<std::size_t>(got));
        total += got;
        if (progress) progress({DemoDownloadPhase::downloading, total, size});
    }
    // Closed by hand because a write error may surface only here; exchange leaves -1 so the
    // destructor does not close it again.
    if (::close(std::exchange(out.fd, -1)) != 0) throw DemoDownloadError(DemoDownloadError::Case::cannotWrite);
    // Only a total at or below size gets here, so this catches a file cut short: 900 of 1000
    // bytes, for example.
    if (total != size) throw DemoDownloadError(DemoDownloadError::Case::sizeMismatch);
    // A plain string comparison, so sha256 must be written in the same letter case as finishHex
    // gives.
    if (hash.finishHex() != sha256) throw DemoDownloadError(DemoDownloadError::Case::checksumMismatch);
}

}  // namespace

DemoDownloadError::DemoDownloadError(Case c, int status)
    : Error(demoDownloadSentence(c, status)), case_(c), status_(status) {}

// Cases without a server status carry 0.
DemoDownloadError::DemoDownloadError(Case c) : DemoDownloadError(c, 0) {}

DemoDownloadError DemoDownloadError::serverRefused(int status) { return DemoDownloadError(Case::serverRefused, status); }

std::string DemoDownloader::archiveURL() { return ReleaseHost::demoArchiveURL(DemoSounds::archiveVersion); }

fs::path DemoDownloader::fetch(const Progress& progress, const CancelToken* cancel) const {
    // Nothing downloaded is used unverified: without a digest there is nothing to fetch.
    if (sha256.empty()) throw DemoDownloadError(DemoDownloadError::Case::notOffered);
    fs::path work;
    try {
        // The random name keeps concurrent fetches apart and gives readLocal's exclusive open a
        // folder without an earlier archive.
        work = (workFolder ? *workFolder : TempDirectory::root()) / ("tessmere-demo-" + randomUUIDString());
        fs::create_directories(work);
    } catch (const std::exception&) {
        throw DemoDownloadError(DemoDownloadError::Case::cannotWrite);
    }
    const fs::path archive = work / "demo.zip";
    try {
        if (localArchive) {
            readLocal(*localArchive, archive, size, sha256, progress, cancel);
        } else {
            VerifiedFileDownloader downloader;
            // Size and digest are the same values that readLocal is held to, so both sources meet
            // one standard.
            downloader.size = size;
            downloader.sha256 = sha256;
            downloader.transport = transport;
            downloader.allowLocal = allowLocal;
            downloader.userAgent = ModelDownloader::userAgent();
            downloader.download(
                url, archive, 0,
                [&](std::int64_t bytes) {
                    if (progress) progress({DemoDownloadPhase::downloading, bytes, size});
                },
                cancel);
        }
    } catch (const DownloadFailure& failure) {
        removeDemoFolderQuietly(work);
        throw translated(failure);
    } catch (...) {
        // Cancellation and readLocal's own errors pass through unchanged.
        removeDemoFolderQuietly(work);
        throw;
    }
    // Cleans up before throwing, since these checks stand outside the try blocks.
    const auto stopIfCancelled = [&] {
        if (cancel && cancel->isCancelled()) {
            removeDemoFolderQuietly(work);
            throw CancellationError();
        }
    };
    // A cancel that arrived along with the last bytes is honored before unpacking starts.
    stopIfCancelled();
    // Both counts are the full size, so progress stays at its end while the phase changes.
    if (progress) progress({DemoDownloadPhase::verifying, size, size});
    const fs::path sounds = work / "sounds";
    try {
        checkAndUnpack(archive, sounds, cancel);
    } catch (...) {
        removeDemoFolderQuietly(work);
        throw;
    }
    std::error_code ignored;
    // The zip is no longer needed; failing to delete it does not spoil the result, and discard
    // takes it along.
    fs::remove(archive, ignored);
    // Last chance to cancel: after this the work folder belongs to the caller.
    stopIfCancelled();
    return sounds;
}

// Removes the parent, so it must be given exactly the path fetch returned: for "work/sounds" the
// whole "work" folder goes, and any other path would lose its parent folder.
void DemoDownloader::discard(const fs::path& sounds) { removeDemoFolderQuietly(sounds.parent_path()); }

}  // namespace velk
