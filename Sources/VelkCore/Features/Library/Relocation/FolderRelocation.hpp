#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// What identifying a picked folder needs of the library.
class FolderRelocationStore {
public:
    virtual ~FolderRelocationStore() = default;
    // The added folders (connected drives left out); does not throw.
    virtual std::vector<RootRecord> roots() = 0;
    // Samples stored under the root and prefix ("" for all of the root).
    virtual std::int64_t folderSampleCount(std::int64_t rootID, const std::string& prefix) = 0;
    // Every stored sample whose fingerprint is in the list, in no given order.
    virtual std::vector<StoredFingerprintMatch> samplesByFingerprints(const std::vector<std::string>& fingerprints) = 0;
};

// Works out, from audio content alone, which stored folder a picked folder
// is, and holds the path rules the library's relocation writes share.
// Nothing on disk is ever moved or changed.
struct FolderRelocation {
    // Files sampled from the picked folder, however large it is.
    static constexpr std::size_t fingerprintLimit = 24;
    // Candidates the user is shown at most.
    static constexpr std::size_t candidateLimit = 5;

    // One stored sample that one sampled file matched.
    struct Match {
        std::int64_t rootID;
        std::string prefix;
        std::int64_t sampleID;

        bool operator==(const Match&) const = default;
        std::size_t hashValue() const { return hashFields(rootID, prefix, sampleID); }
    };

    // A sampled relative path with its composed (NFC) form, whose byte
    // order is the order of Unicode scalar values.
    struct SampledPath {
        std::string composed;
        std::string path;

        bool operator==(const SampledPath&) const = default;
    };

    // The stored folders the picked one may be, best first, never empty.
    // Throws RelocationProblem or the store's errors.
    static std::vector<RelocationCandidate> identify(const std::string& picked, FolderRelocationStore& store,
                                                     std::optional<std::int64_t> expectedRootID);

    // The `limit` smallest relative paths of the folder's audio files (hidden
    // names skipped, links not followed), in composed scalar order. Throws
    // unreadableFolder when the folder cannot be opened.
    static std::vector<std::string> pickedAudioFiles(const std::string& folder, std::size_t limit);
    // Bounded sorted insertion: after equal entries; the largest falls off
    // when the list grows past `limit`.
    static void insert(std::string_view path, std::vector<SampledPath>& into, std::size_t limit);
    // Fingerprint to sampled relative paths, matched against the library.
    static std::vector<Match> matches(const std::unordered_map<std::string, std::vector<std::string>>& byFingerprint,
                                      FolderRelocationStore& store);

    // Throws when the path is one of the roots, contains one (alreadyInLibrary)
    // or lies inside one (insideLibrary naming it).
    static void ensureNotLibraryFolder(const std::string& path, const std::vector<RootRecord>& among,
                                       std::optional<std::int64_t> excludingRootID);
    // The same three rules for two resolved paths: nothing when `path`
    // neither is, contains, nor lies inside `existing`.
    static std::optional<RelocationProblem> libraryFolderProblem(const std::string& path, const std::string& existing);

    // False when the path is not an existing folder; nothing when it cannot
    // be opened; else whether any audio file lies below it.
    static std::optional<bool> containsSupportedAudio(const std::string& path);

    // The path with symbolic links resolved; unchanged when that fails.
    static std::string canonicalPath(const std::string& path);
    // A picked path made comparable: one trailing "/" dropped (unless the
    // path is "/"), links resolved.
    static std::string pickedPath(const std::string& path);
    // The path followed by "/" unless it ends with one.
    static std::string folderForm(std::string path);
    // Prefix range: the first string past every path that begins with the
    // folder form `prefix` (its final "/" turned into "0").
    static std::string prefixRangeEnd(const std::string& prefix);
    // The stored absolute path of a folder below a root ("" prefix: the root).
    static std::string folderPath(const std::string& rootPath, const std::string& prefix);

    // A sidebar folder selection ("<root id>|<relative folder>/") after the
    // prefix of `oldRootID` became the root `newRootID`.
    static std::string selection(const std::string& afterMoving, std::int64_t oldRootID, const std::string& prefix,
                                 std::int64_t newRootID);

    // Calls `visit` with the relative path of every audio file below the
    // folder until it answers false: hidden names skipped, links never
    // followed, only regular files. False when the folder itself cannot be
    // opened; sub-folders that cannot be opened are passed over.
    static bool forEachAudioFile(const std::string& folder, const std::function<bool(const std::string&)>& visit);
};

}  // namespace velk

VELK_STD_HASH(velk::FolderRelocation::Match);
