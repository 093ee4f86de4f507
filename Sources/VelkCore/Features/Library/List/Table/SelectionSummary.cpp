/*
 * Folds the selected records into totals, flags and per-name counts in a single pass, and prunes a
 * selection to the ids still shown. Both constructors run the same template, so a row list is read
 * in place through its table instead of being copied into a vector. The later questions about
 * moods and tags only compare the stored counts with the number of records.
 */
#include "VelkCore/Features/Library/List/Table/SelectionSummary.hpp"

#include <algorithm>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk {

namespace {

// Expects a freshly initialised summary: the flags only ever move away from their defaults, so
// with no records allFavorite stays true.
template <class Records>
void summarise(SelectionSummary& summary, const Records& records) {
    std::map<std::string, std::int64_t> tags;
    for (const SampleRecord& record : records) {
        ++summary.count;
        summary.totalDuration += record.duration;
        if (!record.favorite) summary.allFavorite = false;
        if (record.categoryManual) summary.hasManualCategory = true;
        if (record.hasManualMoods) summary.hasManualMoods = true;
        record.moodSet().forEach([&](const std::string& mood) { ++summary.moodCounts[mood]; });
        for (const std::string& tag : record.tags) ++tags[tag];
    }
    auto& counts = summary.tagCounts;
    counts.reserve(tags.size());
    for (auto& [tag, n] : tags) counts.push_back(SelectionSummary::TagCount{tag, n});
    // The map delivers the tags in byte order, and the stable sort keeps that order for tags that
    // compare equal without case: "Kick" stays before "kick", as two entries.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const SelectionSummary::TagCount& a, const SelectionSummary::TagCount& b) {
                         return localizedCaseInsensitiveCompare(a.tag, b.tag) < 0;
                     });
}

}  // namespace

SelectionSummary::SelectionSummary(const std::vector<SampleRecord>& records) { summarise(*this, records); }

SelectionSummary::SelectionSummary(const SampleRowList& records) { summarise(*this, records); }

std::int64_t SelectionSummary::moodCount(const std::string& mood) const {
    // Uses find because indexing the map would add an entry for a mood nobody has.
    const auto found = moodCounts.find(mood);
    return found == moodCounts.end() ? 0 : found->second;
}

bool SelectionSummary::hasPartialTags() const {
    return std::any_of(tagCounts.begin(), tagCounts.end(), [&](const TagCount& t) { return t.count < count; });
}

std::optional<std::vector<std::int64_t>> SelectionPruning::pruned(const std::vector<std::int64_t>& ids,
                                                                  const std::function<bool(std::int64_t)>& shown) {
    // Everything before the first hidden id is known to be shown and is copied without asking
    // again. For 4, 7, 9 with 7 hidden, the list starts as 4 and then gains 9. If all ids are
    // hidden the result is an empty list, which is different from none.
    const auto firstHidden = std::find_if_not(ids.begin(), ids.end(), shown);
    if (firstHidden == ids.end()) return std::nullopt;
    std::vector<std::int64_t> kept(ids.begin(), firstHidden);
    std::copy_if(firstHidden, ids.end(), std::back_inserter(kept), shown);
    return kept;
}

}  // namespace velk
