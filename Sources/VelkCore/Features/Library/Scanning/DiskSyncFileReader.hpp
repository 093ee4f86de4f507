#pragma once

#include "VelkCore/Storage/Store/SyncFileReader.hpp"

namespace velk {

// Reads the files on disk: fingerprints in parallel batches, snapshots and
// identities of joined files. By default only new files that may be moves are
// fingerprinted; the others are fingerprinted later, when they are indexed.
class DiskSyncFileReader : public SyncFileReader {
public:
    explicit DiskSyncFileReader(bool fingerprintEveryNewFile = false)
        : fingerprintEveryNewFile_(fingerprintEveryNewFile) {}

    bool fingerprintsEveryNewFile() const override { return fingerprintEveryNewFile_; }
    std::vector<std::optional<std::string>> fingerprints(const std::string& rootPath,
                                                         const std::vector<std::string>& relPaths,
                                                         const std::function<bool()>& isCanceled) override;
    std::optional<JoinedFileFingerprint::Snapshot> joinedSnapshot(const std::filesystem::path& url,
                                                                  const std::function<bool()>& isCanceled) override;
    std::optional<JoinedFileFingerprint::Identity> identity(const std::filesystem::path& url) override;

private:
    bool fingerprintEveryNewFile_;
};

}  // namespace velk
