/*
 * Downloads a release archive under a temporary name and gives it its final name only once size
 * and digest have passed. download() leaves the transfer and its checks to VerifiedFileDownloader,
 * then renames; each failure on the way removes the partial file. verify() and sha256Of() hash a
 * file already on disk, apart from any download.
 */
#include "VelkCore/Features/Updates/ReleaseDownloader.hpp"

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"
#include "VelkCore/Support/Text/PercentEncoding.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The archive's name from its address; it comes from the server's feed, so
// it must be a plain name before it is joined to the folder.
std::string archiveFileName(const std::string& url) {
    const auto address = WebAddress::parse(url);
    if (!address) throw ReleaseInstallError(ReleaseInstallError::Case::downloadFailed);
    const std::size_t slash = address->path.rfind('/');
    // Split first and decoded after, so an encoded slash ends up in the name and meets the
    // plain-name check instead of moving the split. A last component "a%20b" becomes "a b".
    const auto name = PercentEncoding::decode(slash == std::string::npos ? address->path : address->path.substr(slash + 1));
    if (!name || !FileName::isPlainName(*name)) throw ReleaseInstallError(ReleaseInstallError::Case::downloadFailed);
    return *name;
}

}  // namespace

fs::path ReleaseDownloader::download(const ReleaseUpdate& update, const fs::path& folder, const Progress& progress,
                                     const CancelToken* cancel) const {
    const std::string name = archiveFileName(update.download.archiveURL);
    const fs::path final = folder / name;
    // In the same folder as the final name, so the rename stays within one file system and
    // replaces an older file in one step. The UUID keeps two downloads of one archive from writing
    // to the same partial file.
    const fs::path partial = folder / ("." + randomUUIDString() + "-" + name);
    const std::int64_t size = update.download.size;
    const VerifiedFileDownloader downloader{size, update.download.sha256, transport, allowLocal, std::nullopt, {}, VerifiedFileDownloader::defaultIdleTimeout};
    try {
        downloader.download(
            update.download.archiveURL, partial, 0,
            [&](std::int64_t bytes) {
                // Guards the division below against a zero size, and the call against an empty
                // function, which would throw. With a size of 200, 50 bytes report 0.25.
                if (size < 1 || !progress) return;
                progress(std::clamp(static_cast<double>(bytes) / static_cast<double>(size), 0.0, 1.0));
            },
            cancel);
        // A cancel that comes after the last byte still keeps the archive from getting its final
        // name.
        checkCancelled(cancel);
        if (::rename(partial.c_str(), final.c_str()) != 0) throw PosixError("rename", errno);
    } catch (const DownloadFailure& failure) {
        std::error_code ec;
        // The error_code overload does not throw for a failed removal, so the caller gets the
        // download's own error.
        fs::remove(partial, ec);
        throw ReleaseInstallError(failure.errorCase() == DownloadFailure::Case::checksumMismatch
                                      ? ReleaseInstallError::Case::checksumMismatch
                                      : ReleaseInstallError::Case::downloadFailed);
    } catch (...) {
        // Cancellation and a failed rename pass on as they are.
        std::error_code ec;
        fs::remove(partial, ec);
        throw;
    }
    Log::updates().info("Downloaded and verified " + update.tag);
    return final;
}

namespace {

std::string lowerHexDigits(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        // Only A to F change; other characters stay, so a malformed digest is not turned into a
        // matching one.
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace

void ReleaseDownloader::verify(const fs::path& archive, std::string_view sha256, const CancelToken* cancel) {
    // Both sides are lowered, since the digest given may be in either letter case.
    if (sha256Of(archive, cancel) != lowerHexDigits(sha256))
        throw ReleaseInstallError(ReleaseInstallError::Case::checksumMismatch);
}

std::string ReleaseDownloader::sha256Of(const fs::path& file, const CancelToken* cancel) {
    return lowerHexDigits(FileHash::sha256(file, cancel));
}

}  // namespace velk
