#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Storage/Store/SampleFacts.hpp"

namespace velk {

class LibraryStore;

// Samples with identical audio, best copy first.
struct DuplicateGroup {
    std::string id;                 // the shared content digest
    std::vector<std::int64_t> ids;  // at least two

    // The copy to keep; nothing for an empty group.
    std::optional<std::int64_t> keeper() const {
        return ids.empty() ? std::nullopt : std::optional<std::int64_t>(ids.front());
    }
    // The copies the user may hide.
    std::vector<std::int64_t> extras() const {
        return ids.size() < 2 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>(ids.begin() + 1, ids.end());
    }

    bool operator==(const DuplicateGroup&) const = default;
};

// Groups the library's samples by content and orders each group by which
// copy is best kept.
struct DuplicateFinder {
    using RootIDSet = std::unordered_set<std::int64_t>;
    // A file's whole-content digest; nothing when it cannot be read now.
    using Digest = std::function<std::optional<std::string>(const std::filesystem::path&)>;

    // Groups by stored fingerprint, then confirms every group by the
    // whole-file SHA-256 of its members (a fingerprint covers only the size
    // and both ends of a file). A failed read of the library finds nothing.
    static std::vector<DuplicateGroup> find(LibraryStore& store, const RootIDSet& unavailableRootIDs);

    // Candidates sharing a fingerprint, each group best first; groups with
    // more members first, then the larger keeper first.
    static std::vector<DuplicateGroup> groups(const std::vector<DuplicateCandidate>& candidates,
                                              const RootIDSet& unavailableRootIDs);
    // True when `lhs` is the better copy to keep: a reachable root, more
    // uses, a favourite, a higher rate, a larger file, a shorter path, an
    // older id, in that order.
    static bool better(const DuplicateCandidate& lhs, const DuplicateCandidate& rhs,
                       const RootIDSet& unavailableRootIDs);

    // Splits each group by the digest of its members' files, taken in
    // parallel; a member whose file cannot be read stays with the first one
    // that can (a group none of whose files can be read stays whole). Parts
    // keep their group's order, are named by their digest, and are sorted as
    // `groups` sorts.
    static std::vector<DuplicateGroup> confirmed(const std::vector<DuplicateGroup>& groups,
                                                 const std::unordered_map<std::int64_t, std::filesystem::path>& urls,
                                                 const Digest& digest);
    // The whole-file SHA-256, nothing when the file cannot be read.
    static std::optional<std::string> fileDigest(const std::filesystem::path& url);

    // More members first, then the larger keeper first; stable.
    static void sortGroups(std::vector<DuplicateGroup>& groups);
};

}  // namespace velk
