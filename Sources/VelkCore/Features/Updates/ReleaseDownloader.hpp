#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

class HTTPTransport;
struct ReleaseUpdate;

// Fetches the archive of an offered release into a folder of the caller's,
// with the size and SHA-256 of the signed feed enforced, so nothing of an
// archive is used before it is known to be the published one.
struct ReleaseDownloader {
    HTTPTransport* transport = nullptr;  // nothing: the live transport
    // Admits loopback http (tests and tools); the program never sets it.
    bool allowLocal = false;

    // A fraction from 0 to 1; called on the transfer's thread.
    using Progress = std::function<void(double fraction)>;

    // The verified archive, named as the last component of its address, in
    // `folder` (which must exist). It arrives under a hidden partial name
    // that is removed on every failure. Throws ReleaseInstallError
    // (checksumMismatch, downloadFailed), CancellationError, or the rename's
    // PosixError.
    std::filesystem::path download(const ReleaseUpdate& update, const std::filesystem::path& folder,
                                   const Progress& progress, const CancelToken* cancel = nullptr) const;

    // Throws ReleaseInstallError(checksumMismatch) unless the file's SHA-256
    // is `sha256` (letter case aside); a read error is thrown as it comes.
    static void verify(const std::filesystem::path& archive, std::string_view sha256,
                       const CancelToken* cancel = nullptr);
    // The file's SHA-256 in lower-case hexadecimal.
    static std::string sha256Of(const std::filesystem::path& file, const CancelToken* cancel = nullptr);
};

}  // namespace velk
