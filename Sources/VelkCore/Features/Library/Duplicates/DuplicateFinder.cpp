/*
 * Finds samples with the same audio in two passes: a cheap one over stored fingerprints, then a
 * costly one that hashes whole files. The store's candidates go through groups, the file paths of
 * the grouped members are looked up, and confirmed splits the groups whose files differ. Order
 * carries meaning throughout, because the first id of a group is the copy to keep: groups sorts
 * members with better, and confirmed preserves that order. No state is held between calls.
 */
#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"

#include <algorithm>
#include <climits>

#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SampleFacts.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {

namespace {

// Members are referred to by 32-bit positions into the candidate list.
constexpr std::size_t maxCandidates = std::size_t{INT32_MAX} + 1;

}  // namespace

// The first criterion that differs decides, so a copy with 3 uses at 44100 beats one with 2 uses
// at 96000. The id comes last to give copies that are otherwise alike a fixed order.
bool DuplicateFinder::better(const DuplicateCandidate& lhs, const DuplicateCandidate& rhs,
                             const RootIDSet& unavailableRootIDs) {
    // With no root away the lookups are skipped, as they could not change the answer. Two copies
    // that are both away, or both reachable, fall through to the next criterion.
    if (!unavailableRootIDs.empty()) {
        const bool lhsAway = unavailableRootIDs.contains(lhs.rootID);
        const bool rhsAway = unavailableRootIDs.contains(rhs.rootID);
        if (lhsAway != rhsAway) return !lhsAway;
    }
    if (lhs.useCount != rhs.useCount) return lhs.useCount > rhs.useCount;
    if (lhs.favorite != rhs.favorite) return lhs.favorite;
    // A NaN rate tells nothing apart: both comparisons are false.
    if (lhs.sampleRate > rhs.sampleRate) return true;
    if (rhs.sampleRate > lhs.sampleRate) return false;
    if (lhs.size != rhs.size) return lhs.size > rhs.size;
    if (lhs.pathLength != rhs.pathLength) return lhs.pathLength < rhs.pathLength;
    return lhs.id < rhs.id;
}

void DuplicateFinder::sortGroups(std::vector<DuplicateGroup>& groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        if (a.ids.size() != b.ids.size()) return a.ids.size() > b.ids.size();
        // The larger keeper is the one with the higher id: two pairs kept by 12 and 90 come out as
        // 90, then 12.
        return a.keeper().value_or(INT64_MIN) > b.keeper().value_or(INT64_MIN);
    });
}

std::vector<DuplicateGroup> DuplicateFinder::groups(const std::vector<DuplicateCandidate>& candidates,
                                                    const RootIDSet& unavailableRootIDs) {
    // Candidates past the limit are ignored, which keeps the casts to 32-bit positions in range.
    const std::size_t count = std::min(candidates.size(), maxCandidates);
    // The keys are views into the candidates' own fingerprint strings, so the candidates must stay
    // unchanged while this map lives. Each group copies its fingerprint into a string.
    std::unordered_map<std::string_view, std::vector<std::int32_t>> positions;
    positions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        positions[candidates[i].fingerprint].push_back(static_cast<std::int32_t>(i));
    }

    std::vector<DuplicateGroup> groups;
    for (auto& [fingerprint, members] : positions) {
        if (members.size() < 2) continue;
        std::sort(members.begin(), members.end(), [&](std::int32_t a, std::int32_t b) {
            return better(candidates[static_cast<std::size_t>(a)], candidates[static_cast<std::size_t>(b)],
                          unavailableRootIDs);
        });
        DuplicateGroup group{std::string(fingerprint), {}};
        group.ids.reserve(members.size());
        for (auto position : members) group.ids.push_back(candidates[static_cast<std::size_t>(position)].id);
        groups.push_back(std::move(group));
    }
    // The map's order is arbitrary; this sort makes the result repeatable.
    sortGroups(groups);
    return groups;
}

std::optional<std::string> DuplicateFinder::fileDigest(const std::filesystem::path& url) {
    try {
        // Only a read error becomes an empty result; other exceptions reach the caller.
        return FileHash::sha256(url);
    } catch (const FileReadError&) {
        return std::nullopt;
    }
}

std::vector<DuplicateGroup> DuplicateFinder::confirmed(
    const std::vector<DuplicateGroup>& groups, const std::unordered_map<std::int64_t, std::filesystem::path>& urls,
    const Digest& digest) {
    // Every member of every group, hashed together so the workers stay busy
    // across small groups.
    std::vector<std::int64_t> members;
    for (const auto& group : groups) members.insert(members.end(), group.ids.begin(), group.ids.end());
    // The slicing below relies on one result per member, in the same order as members. Workers
    // share urls, which they only read, and may call digest at the same time, so it has to
    // tolerate that. An id without a path counts as unreadable.
    const auto digests = BoundedConcurrency::map(
        members, BoundedConcurrency::activeProcessorCount(), [&](std::int64_t id) -> std::optional<std::string> {
            const auto url = urls.find(id);
            return url == urls.end() ? std::nullopt : digest(url->second);
        });

    std::vector<DuplicateGroup> confirmed;
    std::size_t next = 0;
    for (const auto& group : groups) {
        const auto first = digests.begin() + static_cast<std::ptrdiff_t>(next);
        const auto last = first + static_cast<std::ptrdiff_t>(group.ids.size());
        // Advanced before the early continue below, so that a group kept whole still uses up its
        // own digests and the next group starts at the right place.
        next += group.ids.size();
        const auto firstReadable = std::find_if(first, last, [](const auto& value) { return value.has_value(); });
        if (firstReadable == last) {
            // Nothing to compare now (its drive is away): the fingerprint stands.
            confirmed.push_back(group);
            continue;
        }
        std::vector<DuplicateGroup> parts;
        for (std::size_t i = 0; i < group.ids.size(); ++i) {
            // For ids 7, 8, 9 with digests X, none, Y, the unreadable 8 joins X. The parts are
            // then X with 7 and 8, and Y with 9 alone, which is dropped below.
            const std::string& key = first[static_cast<std::ptrdiff_t>(i)] ? *first[static_cast<std::ptrdiff_t>(i)]
                                                                           : **firstReadable;
            auto part = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.id == key; });
            if (part == parts.end()) part = parts.insert(parts.end(), DuplicateGroup{key, {}});
            part->ids.push_back(group.ids[i]);
        }
        for (auto& part : parts) {
            if (part.ids.size() > 1) confirmed.push_back(std::move(part));
        }
    }
    // Splitting changes group sizes and can change keepers, so the incoming order no longer holds.
    sortGroups(confirmed);
    return confirmed;
}

std::vector<DuplicateGroup> DuplicateFinder::find(LibraryStore& store, const RootIDSet& unavailableRootIDs) {
    const auto byFingerprint = groups(store.samples().duplicateCandidates(), unavailableRootIDs);
    std::vector<std::int64_t> members;
    // Only members of a fingerprint group get a path and a hash; a sample with a fingerprint of
    // its own is not read.
    for (const auto& group : byFingerprint) members.insert(members.end(), group.ids.begin(), group.ids.end());
    return confirmed(byFingerprint, store.relocation().sampleURLs(members), fileDigest);
}

}  // namespace velk
