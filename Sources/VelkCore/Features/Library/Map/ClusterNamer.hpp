#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

struct SampleRecord;

// The few record fields the cluster names and the cluster legend read, one
// entry per map row, as columns. A row without a record keeps every default.
struct ClusterRows {
    std::int64_t count = 0;
    BitSet present;
    std::vector<std::int32_t> category;  // into `categories`; -1 for none
    std::vector<std::string> categories;
    std::vector<std::int32_t> mood;  // into `moodSets`; -1 for none or an empty set
    std::vector<std::vector<std::string>> moodSets;
    BitSet loops;
    std::vector<double> centroidHz;  // 0 for none
    std::vector<double> duration;
    std::vector<std::int32_t> folder;  // into `folders`; -1 for none
    std::vector<std::string> folders;  // last path component of each distinct folder key

    ClusterRows() = default;
    ClusterRows(const std::vector<std::int64_t>& ids,
                const std::function<const SampleRecord*(std::int64_t)>& record);
    explicit ClusterRows(const std::vector<std::optional<SampleRecord>>& records);

    bool operator==(const ClusterRows&) const = default;

private:
    void add(std::int64_t row, const SampleRecord& record, std::map<std::string, std::int32_t, std::less<>>& categoryIndex,
             std::map<std::vector<std::string>, std::int32_t>& moodIndex,
             std::map<std::string, std::int32_t, std::less<>>& folderIndex);
    void allocate(std::int64_t rows);
};

// Rule-based names of the map's clusters from counts, shares and medians.
struct ClusterNamer {
    struct Name {
        std::string label;
        std::string detail;
        std::optional<std::string> qualifier;

        bool operator==(const Name&) const = default;
    };

    // Clusters without a categorised member get no name.
    static std::map<int, Name> names(const std::vector<std::int32_t>& clusters, const ClusterRows& rows);
    static std::map<int, Name> names(const std::vector<std::int32_t>& clusters,
                                     const std::vector<std::optional<SampleRecord>>& samples);
    // "120 sounds: 60% Kick, 25% Snare, 15% Hi-hat": at most three entries.
    static std::string detail(std::int64_t sounds, const std::vector<std::string>& breakdown);
};

namespace ClusterCount {
// The group count to show again after a regroup failed.
inline int afterFailure(int requested, std::optional<int> shown) { return shown.value_or(requested); }

// The stepper's range. k-means sizes its work by the count, so a count from
// anywhere else (a restored library, a caller) is brought into it first.
inline constexpr std::int64_t minimum = 2;
inline constexpr std::int64_t maximum = 24;
inline std::int64_t clamped(std::int64_t k) { return std::clamp(k, minimum, maximum); }
// The stored "cluster_k" text: a decimal integer with an optional sign,
// within the stepper's range; nothing when missing, empty or not a number.
std::optional<std::int64_t> fromStored(const std::optional<std::string>& text);
}  // namespace ClusterCount

}  // namespace velk
