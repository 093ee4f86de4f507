/*
 * Answers the sync's questions about files by handing them straight to the fingerprint helpers,
 * with the cancel check passed along where there is one. The choice to fingerprint each new file
 * changes nothing here; the reader merely reports it to its caller.
 */
#include "VelkCore/Features/Library/Scanning/DiskSyncFileReader.hpp"

namespace velk {

std::vector<std::optional<std::string>> DiskSyncFileReader::fingerprints(const std::string& rootPath,
                                                                         const std::vector<std::string>& relPaths,
                                                                         const std::function<bool()>& isCanceled) {
    return FileFingerprint::computeBatch(rootPath, relPaths, isCanceled);
}

std::optional<JoinedFileFingerprint::Snapshot> DiskSyncFileReader::joinedSnapshot(
    const std::filesystem::path& url, const std::function<bool()>& isCanceled) {
    return JoinedFileFingerprint::snapshot(url, isCanceled);
}

std::optional<JoinedFileFingerprint::Identity> DiskSyncFileReader::identity(const std::filesystem::path& url) {
    return JoinedFileFingerprint::identity(url);
}

}  // namespace velk
