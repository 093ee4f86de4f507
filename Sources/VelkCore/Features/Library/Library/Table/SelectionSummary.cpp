/*
 * Gathers in one pass over the selected records what they have in common, with counts per mood and
 * tag that the queries then compare with the number of records. A separate helper drops hidden ids
 * from a selection.
 */
#include "VelkCore/Features/Library/Library/Table/SelectionSummary.hpp"

#include <algorithm>

#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk {

SelectionSummary::SelectionSummary(const std::vector<SampleRecord>& records) {
    std::map<std::string, std::int64_t> tags;
    for (const SampleRecord& record : records) {
        ++count;
        totalDuration += record.duration;
        if (!record.favorite) allFavorite = false;
        if (record.categoryManual) hasManualCategory = true;
        if (record.hasManualMoods) hasManualMoods = true;
        record.moodSet().forEach([&](const std::string& mood) { ++moodCounts[mood]; });
        for (const std::string& tag : record.tags) ++tags[tag];
    }
    tagCounts.reserve(tags.size());
    for (auto& [tag, n] : tags) tagCounts.push_back(TagCount{tag, n});
    // The map hands tags over in byte order, and the stable sort keeps that order for tags that
    // compare equal without case.
    std::stable_sort(tagCounts.begin(), tagCounts.end(), [](const TagCount& a, const TagCount& b) {
        return localizedCaseInsensitiveCompare(a.tag, b.tag) < 0;
    });
}

std::int64_t SelectionSummary::moodCount(const std::string& mood) const {
    const auto found = moodCounts.find(mood);
    return found == moodCounts.end() ? 0 : found->second;
}

bool SelectionSummary::hasPartialTags() const {
    // A tag counted on fewer records than are selected is missing from at least one of them.
    return std::any_of(tagCounts.begin(), tagCounts.end(), [&](const TagCount& t) { return t.count < count; });
}

// Returns nullopt when every id is shown, so the caller can tell that nothing changes. Otherwise
// order is kept: {1, 2, 3} with 2 hidden gives {1, 3}.
std::optional<std::vector<std::int64_t>> SelectionPruning::pruned(const std::vector<std::int64_t>& ids,
                                                                  const std::function<bool(std::int64_t)>& shown) {
    const auto firstHidden = std::find_if_not(ids.begin(), ids.end(), shown);
    if (firstHidden == ids.end()) return std::nullopt;
    std::vector<std::int64_t> kept(ids.begin(), firstHidden);
    std::copy_if(firstHidden, ids.end(), std::back_inserter(kept), shown);
    return kept;
}

}  // namespace velk
