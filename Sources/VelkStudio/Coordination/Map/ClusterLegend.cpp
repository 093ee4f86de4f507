#include "VelkStudio/Coordination/Map/ClusterLegend.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"

namespace velk {

namespace ClusterLegend {

namespace {

// Rows that would read the same label tell themselves apart as the namer
// tells apart clusters without a word of their own: the largest first (the
// smaller group number on equal counts), each "label #N" with N from 2.
void numberSharedLabels(std::vector<ClusterInfo>& legend) {
    std::map<std::string, std::vector<ClusterInfo*>> byLabel;
    for (ClusterInfo& info : legend) byLabel[info.label].push_back(&info);
    for (auto& [label, group] : byLabel) {
        if (group.size() < 2) continue;
        std::sort(group.begin(), group.end(), [](const ClusterInfo* a, const ClusterInfo* b) {
            return a->count != b->count ? a->count > b->count : a->id < b->id;
        });
        int number = 1;
        for (ClusterInfo* info : group) info->label = label + " #" + std::to_string(++number);
    }
}

}  // namespace

std::vector<ClusterInfo> wholeLibrary(const std::vector<std::int32_t>& clusters, const ClusterRows& rows) {
    const std::map<int, ClusterNamer::Name> names = ClusterNamer::names(clusters, rows);
    struct Tally {
        int count = 0;
        std::map<std::int32_t, int> folders;
    };
    std::map<int, Tally> tallies;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        Tally& tally = tallies[clusters[i]];
        ++tally.count;
        const auto row = static_cast<std::int64_t>(i);
        if (row < rows.count && rows.present[row] && i < rows.folder.size() && rows.folder[i] >= 0)
            ++tally.folders[rows.folder[i]];
    }
    std::vector<ClusterInfo> legend;
    legend.reserve(tallies.size());
    for (const auto& [cluster, tally] : tallies) {
        ClusterInfo info;
        info.id = cluster;
        info.count = tally.count;
        if (const auto named = names.find(cluster); named != names.end()) {
            info.label = named->second.label;
            info.detail = named->second.detail;
        } else if (!tally.folders.empty()) {
            const auto most = std::max_element(tally.folders.begin(), tally.folders.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            info.label = rows.folders[static_cast<std::size_t>(most->first)];
        } else {
            info.label = "Cluster ";
            info.label += std::to_string(cluster + 1);
        }
        legend.push_back(std::move(info));
    }
    // The namer's names differ already; a folder's name may not.
    numberSharedLabels(legend);
    return legend;
}

std::vector<ClusterInfo> forFilter(const std::vector<std::int32_t>& clusters, const ClusterRows& rows,
                                   const std::optional<BitSet>& visible, const std::vector<ClusterInfo>& whole) {
    std::map<int, std::string> globalNames;
    for (const ClusterInfo& info : whole) globalNames[info.id] = info.label;
    std::vector<std::optional<std::string>> categories(static_cast<std::size_t>(rows.count));
    for (std::size_t i = 0; i < categories.size() && i < rows.category.size(); ++i) {
        const std::int32_t category = rows.category[i];
        if (category >= 0) categories[i] = rows.categories[static_cast<std::size_t>(category)];
    }
    std::vector<ClusterInfo> legend;
    for (const MapLegend::Row& row : MapLegend::clusters(clusters, categories, visible, globalNames)) {
        ClusterInfo info;
        info.id = static_cast<int>(row.id);
        info.count = static_cast<int>(row.count);
        info.label = row.label;
        legend.push_back(std::move(info));
    }
    // Two groups led by the same category are told apart by their names for
    // the whole library, which the namer made distinct, where that name
    // starts with the category ("Kick \u00B7 Dark" for a group led by Kick);
    // a name of another category ("Tom" over the kicks a filter leaves) is
    // not the group's, and the category is numbered instead.
    std::map<std::string, int> uses;
    for (const ClusterInfo& info : legend) ++uses[info.label];
    for (ClusterInfo& info : legend) {
        if (uses[info.label] < 2) continue;
        const auto name = globalNames.find(info.id);
        if (name != globalNames.end() && name->second.starts_with(info.label + " ")) info.label = name->second;
    }
    numberSharedLabels(legend);
    return legend;
}

}  // namespace ClusterLegend

namespace PlaceChoice {

std::optional<std::vector<std::int64_t>> afterClick(const std::optional<std::vector<std::int64_t>>& chosen,
                                                   std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    if (chosen && PlaceFilter::samePin(*chosen, ids)) return std::nullopt;
    return ids;
}

std::optional<PlaceCluster> selection(const std::optional<std::vector<std::int64_t>>& chosen,
                                      const std::vector<PlaceCluster>& pins) {
    if (!chosen) return std::nullopt;
    for (const PlaceCluster& pin : pins) {
        if (PlaceFilter::samePin(pin.ids, *chosen)) return pin;
    }
    return std::nullopt;
}

}  // namespace PlaceChoice

}  // namespace velk
