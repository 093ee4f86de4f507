#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {

// Everything a folder sync learns from the files themselves. The store never
// opens a user's file: the scanner hands it a reader, and tests hand it one
// that answers from a table.
class SyncFileReader {
public:
    virtual ~SyncFileReader() = default;

    // True: every new file is fingerprinted; false: only new files that may
    // continue a vanished row under another path.
    virtual bool fingerprintsEveryNewFile() const = 0;
    // One entry per relative path, in the same order; nothing where a file
    // could not be read. A shorter list when `isCanceled` answered true.
    virtual std::vector<std::optional<std::string>> fingerprints(const std::string& rootPath,
                                                                 const std::vector<std::string>& relPaths,
                                                                 const std::function<bool()>& isCanceled) = 0;
    // A whole-file digest of a joined file; nothing when it changed while read.
    virtual std::optional<JoinedFileFingerprint::Snapshot> joinedSnapshot(const std::filesystem::path& url,
                                                                          const std::function<bool()>& isCanceled) = 0;
    // The file's identity now; nothing when it cannot be read.
    virtual std::optional<JoinedFileFingerprint::Identity> identity(const std::filesystem::path& url) = 0;
};

}  // namespace velk
