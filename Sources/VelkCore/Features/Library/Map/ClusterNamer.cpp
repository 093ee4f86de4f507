/*
 * Gives each map cluster a readable name, a detail line and, where needed, a word that tells it
 * from others of the same label. Records are first reduced to columns, one slot per row, with
 * categories, mood sets and folders stored as indexes into lists. The rows are then grouped by
 * cluster, each group is counted into a label and a list of qualifiers, and groups with equal
 * labels are told apart in a last step. A cluster in which no row has a category gets no name.
 */
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

namespace {

// Trailing slashes go first, so "Packs/Drums/" gives "Drums" and not an empty name. The loop stops
// at one character, which keeps "/" itself.
std::string lastKeyComponent(std::string_view key) {
    while (key.size() > 1 && key.back() == '/') key.remove_suffix(1);
    const std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos || key.size() == 1) return std::string(key);
    return std::string(key.substr(slash + 1));
}

// Returns the position of a key in the list, appending an entry the first time the key is seen.
// The map and the list must start empty together and grow only here, since the position is the
// list's size before the append. The entry is built only for a new key.
template <class Map, class Key, class List>
std::int32_t indexOf(Map& index, const Key& key, List& list, auto&& entry) {
    if (auto found = index.find(key); found != index.end()) return found->second;
    const auto position = static_cast<std::int32_t>(list.size());
    index.emplace(key, position);
    list.push_back(entry());
    return position;
}

}  // namespace

// Must run before add, which writes into these columns by index. The values set here also stand
// for "nothing known": -1 for no category, mood set or folder, and 0 for a measure, which the band
// calculations skip.
void ClusterRows::allocate(std::int64_t rows) {
    const auto n = static_cast<std::size_t>(rows);
    count = rows;
    present = BitSet(rows, false);
    loops = BitSet(rows, false);
    category.assign(n, -1);
    mood.assign(n, -1);
    folder.assign(n, -1);
    centroidHz.assign(n, 0.0);
    duration.assign(n, 0.0);
}

// The three index maps must be the same ones for all rows of one object; a fresh map would give
// out positions again for names already in the lists.
void ClusterRows::add(std::int64_t row, const SampleRecord& record,
                      std::map<std::string, std::int32_t, std::less<>>& categoryIndex,
                      std::map<std::vector<std::string>, std::int32_t>& moodIndex,
                      std::map<std::string, std::int32_t, std::less<>>& folderIndex) {
    const auto i = static_cast<std::size_t>(row);
    present[row] = true;
    if (const auto name = record.effectiveCategory())
        category[i] = indexOf(categoryIndex, *name, categories, [&] { return *name; });
    if (const auto& set = record.moodSet(); !set.isEmpty()) {
        // Equal names lists mean equal sets: vocabulary names come in
        // vocabulary order, the others sorted.
        auto names = set.names();
        mood[i] = indexOf(moodIndex, names, moodSets, [&] { return names; });
    }
    std::string key = SampleRecord::folderFor(record.relPath);
    // A record with no folder inside its root is filed under the root's own path.
    if (key.empty()) key = record.rootPath;
    // Folders are told apart by the full key but listed by the last component, so "A/Kicks" and
    // "B/Kicks" get two indexes that both read "Kicks".
    folder[i] = indexOf(folderIndex, key, folders, [&] { return lastKeyComponent(key); });
    loops[row] = record.isLoop == true;
    centroidHz[i] = record.centroidHz.value_or(0.0);
    duration[i] = record.duration;
}

// Rows are positions in the id list, not ids. An id without a record keeps its slot and stays not
// present, so later rows remain aligned with the cluster list.
ClusterRows::ClusterRows(const std::vector<std::int64_t>& ids,
                         const std::function<const SampleRecord*(std::int64_t)>& record) {
    allocate(static_cast<std::int64_t>(ids.size()));
    std::map<std::string, std::int32_t, std::less<>> categoryIndex, folderIndex;
    std::map<std::vector<std::string>, std::int32_t> moodIndex;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const SampleRecord* found = record(ids[i]))
            add(static_cast<std::int64_t>(i), *found, categoryIndex, moodIndex, folderIndex);
    }
}

ClusterRows::ClusterRows(const std::vector<std::optional<SampleRecord>>& records) {
    allocate(static_cast<std::int64_t>(records.size()));
    std::map<std::string, std::int32_t, std::less<>> categoryIndex, folderIndex;
    std::map<std::vector<std::string>, std::int32_t> moodIndex;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i]) add(static_cast<std::int64_t>(i), *records[i], categoryIndex, moodIndex, folderIndex);
    }
}

namespace {

struct Bands {
    double low, high;
};

// The library's 1/3 and 2/3 values; none below 9 values or when they meet.
std::optional<Bands> terciles(const std::vector<double>& column) {
    // Zeros mark rows without a measure and would pull both limits down, so only positive values
    // count.
    std::vector<double> values;
    for (double v : column)
        if (v > 0) values.push_back(v);
    if (values.size() < 9) return std::nullopt;
    std::sort(values.begin(), values.end());
    // With 9 sorted values these are the ones at index 3 and 6, the fourth and the seventh
    // smallest.
    const Bands bands{values[values.size() / 3], values[2 * values.size() / 3]};
    // When many values are equal the two limits can coincide, and one median would then lie in
    // both the upper and the lower band.
    if (!(bands.low < bands.high)) return std::nullopt;
    return bands;
}

// Takes its values by copy because it sorts them. For an even count it returns the upper of the
// two middle values, with no averaging: 1, 2, 3, 4 gives 3.
std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The key carries the kind of qualifier, the text is what gets shown. A mood displayed as "Dark"
// and the tone "Dark" have different keys but the same text, which is why distinguish checks both.
struct Qualifier {
    std::string key;
    std::string text;
};

// A cluster's name before labels are compared. The qualifiers stand in order of preference: mood,
// loop or one-shot, tone, length.
struct Named {
    int cluster;
    std::int64_t size;
    std::string label;
    std::string detail;
    std::vector<Qualifier> qualifiers;
};

// The tone or length word of a cluster: its median against the library's bands.
std::optional<Qualifier> bandQualifier(const std::optional<Bands>& bands, const std::vector<std::int64_t>& members,
                                       const std::vector<double>& column, std::string_view prefix,
                                       std::string_view above, std::string_view below) {
    if (!bands) return std::nullopt;
    std::vector<double> values;
    for (std::int64_t row : members)
        if (column[static_cast<std::size_t>(row)] > 0) values.push_back(column[static_cast<std::size_t>(row)]);
    const auto m = median(std::move(values));
    if (!m) return std::nullopt;
    std::string_view text;
    // The limits belong to the outer bands. With 400 and 2000, a median of 2000 gets the upper
    // word, 400 the lower one, and 900 no word at all.
    if (*m >= bands->high) text = above;
    else if (*m <= bands->low) text = below;
    else return std::nullopt;
    return Qualifier{std::string(prefix) + std::string(text), std::string(text)};
}

std::optional<Named> nameCluster(int cluster, const std::vector<std::int64_t>& members, const ClusterRows& rows,
                                 const std::optional<Bands>& tone, const std::optional<Bands>& length) {
    // Shares are taken of all members, including those without a category or mood, so the category
    // shares may add up to less than 1.
    const auto n = static_cast<std::int64_t>(members.size());
    std::map<std::string, std::int64_t> categoryCounts, moodCounts;
    std::int64_t loops = 0;
    for (std::int64_t row : members) {
        const auto i = static_cast<std::size_t>(row);
        if (rows.category[i] >= 0) ++categoryCounts[rows.categories[static_cast<std::size_t>(rows.category[i])]];
        if (rows.mood[i] >= 0)
            for (const auto& mood : rows.moodSets[static_cast<std::size_t>(rows.mood[i])]) ++moodCounts[mood];
        if (rows.loops[row]) ++loops;
    }
    if (categoryCounts.empty()) return std::nullopt;
    // Highest count first; the map's name order breaks ties.
    std::vector<std::pair<std::string, std::int64_t>> sorted(categoryCounts.begin(), categoryCounts.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const auto share = [n](std::int64_t count) { return static_cast<double>(count) / static_cast<double>(n); };

    Named named{cluster, n, SoundCategories::displayName(sorted[0].first), {}, {}};
    // A second category joins the label only when the first has less than half and the second at
    // least a fifth. In a cluster of 10, counts of 4 and 3 give a double label; 5 and 3, or 4 and
    // 1, give the first name alone.
    if (sorted.size() >= 2 && share(sorted[0].second) < 0.5 && share(sorted[1].second) >= 0.2)
        named.label += " & " + SoundCategories::displayName(sorted[1].first);
    std::vector<std::string> breakdown;
    for (std::size_t k = 0; k < std::min<std::size_t>(3, sorted.size()); ++k) {
        // Each percentage is rounded on its own, so three equal categories read 33% each and add
        // up to 99.
        const auto percent = static_cast<long long>(std::round(share(sorted[k].second) * 100));
        breakdown.push_back(std::to_string(percent) + "% " + SoundCategories::displayName(sorted[k].first));
    }
    named.detail = ClusterNamer::detail(n, breakdown);

    const std::pair<const std::string, std::int64_t>* topMood = nullptr;
    for (const auto& entry : moodCounts)  // ascending names: the first of equal counts stays
        if (!topMood || entry.second > topMood->second) topMood = &entry;
    if (topMood && share(topMood->second) >= 0.3)
        named.qualifiers.push_back({"mood:" + topMood->first, SoundMoods::displayName(topMood->first)});
    // Every named cluster gets one of these two, so the list is never empty, and distinguish may
    // read the first cluster's qualifiers on that ground. Exactly half loops counts as loops.
    if (share(loops) >= 0.5) named.qualifiers.push_back({"loops", "Loops"});
    else named.qualifiers.push_back({"one-shot", "One-shot"});
    if (auto q = bandQualifier(tone, members, rows.centroidHz, "brightness:", "Bright", "Dark"))
        named.qualifiers.push_back(std::move(*q));
    if (auto q = bandQualifier(length, members, rows.duration, "length:", "Long", "Short"))
        named.qualifiers.push_back(std::move(*q));
    return named;
}

// Clusters sharing a label: the first qualifier not shared by all of them and
// not used yet tells each apart, else a number from 2.
void distinguish(std::vector<Named*>& group, std::map<int, ClusterNamer::Name>& out) {
    // The larger cluster picks its word first. Equal sizes go by cluster number, so the outcome
    // doesn't depend on the order of the group.
    std::sort(group.begin(), group.end(), [](const Named* a, const Named* b) {
        return a->size != b->size ? a->size > b->size : a->cluster < b->cluster;
    });
    std::set<std::string> excluded;
    // A qualifier shared by all is also on the first cluster's list, so checking that one list
    // finds them all.
    for (const auto& q : group.front()->qualifiers) {
        const bool everywhere = std::all_of(group.begin(), group.end(), [&](const Named* named) {
            return std::any_of(named->qualifiers.begin(), named->qualifiers.end(),
                               [&](const Qualifier& other) { return other.key == q.key; });
        });
        if (everywhere) excluded.insert(q.key);
    }
    std::set<std::string> used;
    int number = 1;
    for (Named* named : group) {
        const Qualifier* chosen = nullptr;
        for (const auto& q : named->qualifiers) {
            if (!excluded.contains(q.key) && !used.contains(q.text)) {
                chosen = &q;
                break;
            }
        }
        if (chosen) {
            // From here on no other cluster in the group can take this word. Take three "Kick"
            // clusters that are all one-shot, the two largest also dark: the first becomes "Kick ·
            // Dark", the second finds its word gone and becomes "Kick #2", and the third becomes
            // "Kick #3".
            excluded.insert(chosen->key);
            used.insert(chosen->text);
            out[named->cluster] = {named->label + " \u00B7 " + chosen->text, named->detail, chosen->text};
        } else {
            ++number;
            out[named->cluster] = {named->label + " #" + std::to_string(number), named->detail, std::nullopt};
        }
    }
}

}  // namespace

std::string ClusterNamer::detail(std::int64_t sounds, const std::vector<std::string>& breakdown) {
    std::string phrase = Plural::count(sounds, "%lld sound", "%lld sounds");
    if (breakdown.empty()) return phrase;
    phrase += ": ";
    // The limit of three holds here as well, for a breakdown that arrives longer. With 12 sounds
    // the phrase may read "12 sounds: 58% Kick, 25% Snare".
    for (std::size_t k = 0; k < std::min<std::size_t>(3, breakdown.size()); ++k) {
        if (k > 0) phrase += ", ";
        phrase += breakdown[k];
    }
    return phrase;
}

std::map<int, ClusterNamer::Name> ClusterNamer::names(const std::vector<std::int32_t>& clusters,
                                                      const ClusterRows& rows) {
    std::map<int, std::vector<std::int64_t>> members;
    // Entry j of the cluster list belongs to row j. If the lengths differ, the surplus of the
    // longer side is ignored.
    const auto limit = std::min<std::int64_t>(static_cast<std::int64_t>(clusters.size()), rows.count);
    for (std::int64_t j = 0; j < limit; ++j)
        if (rows.present[j]) members[clusters[static_cast<std::size_t>(j)]].push_back(j);
    // The limits come from all rows, not from one cluster, so "Bright" or "Long" means in
    // comparison with the whole library.
    const auto tone = terciles(rows.centroidHz);
    const auto length = terciles(rows.duration);

    std::vector<Named> named;
    for (const auto& [cluster, rowsOfCluster] : members)
        if (auto one = nameCluster(cluster, rowsOfCluster, rows, tone, length)) named.push_back(std::move(*one));
    // Holds pointers into the vector above, which therefore must be complete by now: another
    // push_back could move its elements.
    std::map<std::string, std::vector<Named*>> byLabel;
    for (auto& one : named) byLabel[one.label].push_back(&one);

    std::map<int, Name> out;
    for (auto& [label, group] : byLabel) {
        // A label that occurs once stands alone, without a qualifier, even when the cluster has
        // some.
        if (group.size() == 1) out[group.front()->cluster] = {label, group.front()->detail, std::nullopt};
        else distinguish(group, out);
    }
    return out;
}

std::map<int, ClusterNamer::Name> ClusterNamer::names(const std::vector<std::int32_t>& clusters,
                                                      const std::vector<std::optional<SampleRecord>>& samples) {
    return names(clusters, ClusterRows(samples));
}

// Missing text and text that isn't a whole number both give nothing; a parsed number is passed
// through clamped instead of being refused.
std::optional<std::int64_t> ClusterCount::fromStored(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::optional<std::int64_t> parsed = NumberText::parseInt(*text);
    if (!parsed) return std::nullopt;
    return clamped(*parsed);
}

}  // namespace velk
