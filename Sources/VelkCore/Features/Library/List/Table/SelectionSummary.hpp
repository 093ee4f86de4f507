#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

struct SampleRowList;

// What several selected samples have in common, for editing them together.
struct SelectionSummary {
    struct TagCount {
        std::string tag;
        std::int64_t count = 0;

        const std::string& id() const { return tag; }
        bool operator==(const TagCount&) const = default;
    };

    std::int64_t count = 0;
    double totalDuration = 0;
    bool allFavorite = true;
    std::map<std::string, std::int64_t> moodCounts;
    std::vector<TagCount> tagCounts;  // by tag, case-insensitive in the user's language
    bool hasManualCategory = false;
    bool hasManualMoods = false;

    SelectionSummary() = default;
    explicit SelectionSummary(const std::vector<SampleRecord>& records);
    explicit SelectionSummary(const SampleRowList& records);

    bool isEmpty() const { return count == 0; }
    std::int64_t moodCount(const std::string& mood) const;
    // Every summarised record has the mood (never for no records).
    bool hasEvery(const std::string& mood) const { return !isEmpty() && moodCount(mood) == count; }
    std::int64_t numberOfTags() const { return static_cast<std::int64_t>(tagCounts.size()); }
    // Some tag is missing from some record.
    bool hasPartialTags() const;

    bool operator==(const SelectionSummary&) const = default;
};

namespace SelectionPruning {
// The ids still shown, in order; none when every id is shown, so the caller
// keeps its list.
std::optional<std::vector<std::int64_t>> pruned(const std::vector<std::int64_t>& ids,
                                                const std::function<bool(std::int64_t)>& shown);
}  // namespace SelectionPruning

}  // namespace velk
