#pragma once

// The values of the Locate Moved Folder flow: where a picked folder may have
// come from, the move the user confirmed, its outcome, the added folders that
// are gone, and why a folder cannot be relocated.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

namespace RelocationPaths {
// The last component of a path ("" for "/" and for "").
inline std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
// max(0, a - b) without overflow.
inline std::int64_t saturatingRemainder(std::int64_t a, std::int64_t b) {
    if (b <= 0) return std::max<std::int64_t>(a, 0);
    return a > b ? a - b : 0;
}
}  // namespace RelocationPaths

// A stored folder the picked one may be: a whole root (empty prefix) or a
// sub-folder of one.
struct RelocationCandidate {
    std::int64_t rootID;
    std::string prefix;   // below the root, ending with "/"; "" for the root itself
    std::string oldPath;  // the folder's stored absolute path
    std::int64_t storedCount;
    std::int64_t matchedCount;  // distinct stored samples a sampled file matched

    // The decimal root id, "|" and the prefix.
    std::string id() const { return std::to_string(rootID) + "|" + prefix; }
    std::string name() const { return RelocationPaths::lastComponent(oldPath); }

    bool operator==(const RelocationCandidate&) const = default;
    std::size_t hashValue() const { return hashFields(rootID, prefix, oldPath, storedCount, matchedCount); }
};

struct RelocationTarget {
    std::optional<std::int64_t> expectedRootID;  // the root the flow was opened for
    std::string path;                            // the picked folder, links resolved

    bool operator==(const RelocationTarget&) const = default;
    std::size_t hashValue() const { return hashFields(expectedRootID, path); }
};

struct RelocationPlan {
    RelocationTarget target;
    RelocationCandidate candidate;

    std::int64_t rootID() const { return candidate.rootID; }
    const std::string& prefix() const { return candidate.prefix; }
    std::int64_t storedCount() const { return candidate.storedCount; }
    std::int64_t matchedCount() const { return candidate.matchedCount; }
    std::string name() const { return candidate.name(); }
    const std::string& newPath() const { return target.path; }
    std::int64_t remainingCount() const {
        return RelocationPaths::saturatingRemainder(candidate.storedCount, candidate.matchedCount);
    }
    bool movesRoot() const { return candidate.prefix.empty(); }

    bool operator==(const RelocationPlan&) const = default;
    std::size_t hashValue() const { return hashFields(target, candidate); }
};

struct RelocationResult {
    std::int64_t oldRootID;
    std::int64_t rootID;  // the new root's id when a sub-folder became a root of its own
    std::string prefix;   // "" for a whole root
    std::string name;
    std::string oldPath;
    std::string newPath;
    std::int64_t soundCount;  // samples that now point at the new place
    std::int64_t matchedCount;

    std::int64_t keptCount() const { return std::min(soundCount, matchedCount); }
    std::int64_t remainingCount() const { return RelocationPaths::saturatingRemainder(soundCount, matchedCount); }
    bool becameNewRoot() const { return !prefix.empty(); }

    bool operator==(const RelocationResult&) const = default;
    std::size_t hashValue() const {
        return hashFields(oldRootID, rootID, prefix, name, oldPath, newPath, soundCount, matchedCount);
    }
};

// An added folder whose place is gone.
struct MissingFolder {
    std::int64_t rootID;
    std::string name;
    std::string path;
    std::int64_t soundCount;

    std::int64_t id() const { return rootID; }
    bool operator==(const MissingFolder&) const = default;
    std::size_t hashValue() const { return hashFields(rootID, name, path, soundCount); }
};

// One stored sample found by its content fingerprint.
struct StoredFingerprintMatch {
    std::int64_t sampleID;
    std::int64_t rootID;
    std::string relPath;
    std::string fingerprint;

    bool operator==(const StoredFingerprintMatch&) const = default;
    std::size_t hashValue() const { return hashFields(sampleID, rootID, relPath, fingerprint); }
};

// Why a folder cannot be relocated; `what()` is the sentence the sheet shows.
// Every refusal comes before any write.
class RelocationProblem : public Error {
public:
    enum class Case {
        notAFolder,
        alreadyInLibrary,
        insideLibrary,
        oldFolderStillHasSounds,
        nothingMatches,
        unreadableFolder,
        storedFolderMissing,
        storeFailure,
    };

    static RelocationProblem notAFolder();
    static RelocationProblem alreadyInLibrary();
    static RelocationProblem insideLibrary(std::string name);
    static RelocationProblem oldFolderStillHasSounds(std::string name);
    static RelocationProblem nothingMatches();
    static RelocationProblem unreadableFolder();
    static RelocationProblem storedFolderMissing();
    static RelocationProblem storeFailure(std::string message);

    Case which() const noexcept { return case_; }
    // The folder name or message; "" for the cases without one.
    const std::string& payload() const noexcept { return payload_; }

    bool operator==(const RelocationProblem& other) const noexcept {
        return case_ == other.case_ && payload_ == other.payload_;
    }
    std::size_t hashValue() const { return hashFields(static_cast<int>(case_), payload_); }

private:
    RelocationProblem(Case which, std::string payload, const std::string& sentence)
        : Error(sentence), case_(which), payload_(std::move(payload)) {}
    Case case_;
    std::string payload_;
};

}  // namespace velk

VELK_STD_HASH(velk::RelocationCandidate);
VELK_STD_HASH(velk::RelocationTarget);
VELK_STD_HASH(velk::RelocationPlan);
VELK_STD_HASH(velk::RelocationResult);
VELK_STD_HASH(velk::MissingFolder);
VELK_STD_HASH(velk::StoredFingerprintMatch);
VELK_STD_HASH(velk::RelocationProblem);
