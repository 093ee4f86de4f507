/*
 * Turns a colour mode into one small colour index per dot, plus what explains the colours.
 * Gradient modes take their values from the records, clip them to a range and cut that into bins,
 * with two end labels; the other modes map each record to a fixed index and count those indices
 * into a legend. Indices and legend must agree on the numbering: categories use their position in
 * SoundCategories::names(), and kinds and usage use small constants. The cluster legend is counted
 * separately, from cluster numbers and categories.
 */
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

namespace velk {

namespace {

const std::unordered_map<std::string, std::uint8_t>& categoryIndices() {
    // Built on the first call and shared afterwards; the language makes this initialisation happen
    // once even with several threads.
    static const auto table = [] {
        std::unordered_map<std::string, std::uint8_t> out;
        const auto& names = SoundCategories::names();
        // Stopping before unknown keeps a category from ever taking the slot of dots without a
        // value.
        for (std::size_t i = 0; i < names.size() && i < MapColoringData::unknown; ++i)
            out.emplace(names[i], static_cast<std::uint8_t>(i));
        return out;
    }();
    return table;
}

std::uint8_t categoryIndex(const SampleRecord* record) {
    if (!record) return MapColoringData::unknown;
    const auto name = record->effectiveCategory();
    if (!name) return MapColoringData::unknown;
    const auto& table = categoryIndices();
    const auto found = table.find(*name);
    return found == table.end() ? MapColoringData::unknown : found->second;
}

std::uint8_t kindIndex(const SampleRecord* record) {
    if (!record) return MapColoringData::unknown;
    // A field recording is index 2 whatever its loop flag says, so this test has to come first.
    // legendFor labels the same numbers.
    if (record->isFieldRecording()) return 2;
    if (!record->isLoop) return MapColoringData::unknown;
    return *record->isLoop ? 0 : 1;
}

std::string gradientLabel(MapProperty property, double value) {
    char text[64];
    switch (property) {
        case MapProperty::loudness: std::snprintf(text, sizeof text, "%.0f dB", value); break;
        case MapProperty::tempo: std::snprintf(text, sizeof text, "%.0f BPM", value); break;
        // The remaining property is held as a base-2 logarithm of hertz: 10 is shown as "1024 Hz".
        default: std::snprintf(text, sizeof text, "%.0f Hz", std::exp2(value)); break;
    }
    return text;
}

}  // namespace

std::optional<MapColoringData> MapColoringData::make(MapColorMode mode, const std::vector<std::int64_t>& ids,
                                                     const SampleTable& samples, const std::optional<BitSet>& mask) {
    if (mode == MapColorMode::cluster) return std::nullopt;
    MapColoringData data;
    data.indices.resize(ids.size());
    if (const auto gradientProperty = property(mode)) {
        std::vector<std::optional<double>> values(ids.size());
        std::vector<double> sorted;
        sorted.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (const SampleRecord* record = samples[ids[i]]) {
                const auto v = value(*gradientProperty, *record);
                // Not a number is no value: it never enters the sort.
                if (v && !std::isnan(*v)) {
                    values[i] = v;
                    sorted.push_back(*v);
                }
            }
        }
        // A range needs two values; checking here also keeps the size minus one below from
        // wrapping around on an empty list.
        if (sorted.size() < 2) return std::nullopt;
        std::sort(sorted.begin(), sorted.end());
        const double last = static_cast<double>(sorted.size() - 1);
        // The range runs between the 2nd and 98th percentile, so a few extremes do not flatten the
        // colours. Positions round down: with 11 values they are 0 and 9, the smallest and the
        // second largest. Values outside land in the first or last bin, and when lo equals hi
        // every value gets bin 0.
        const double lo = sorted[static_cast<std::size_t>(last * 0.02)];
        const double hi = sorted[static_cast<std::size_t>(last * 0.98)];
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Bins run from 0 to 21 and so never meet unknown, which is 47.
            data.indices[i] = values[i] ? static_cast<std::uint8_t>(MapAxes::bin(*values[i], lo, hi, gradientBins))
                                        : unknown;
        }
        // The labels name the clipped ends, not the true extremes. This path returns without a
        // legend and leaves filtered false.
        data.gradient = Gradient{gradientLabel(*gradientProperty, lo), gradientLabel(*gradientProperty, hi)};
        return data;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const SampleRecord* record = samples[ids[i]];
        switch (mode) {
            case MapColorMode::category: data.indices[i] = categoryIndex(record); break;
            case MapColorMode::kind: data.indices[i] = kindIndex(record); break;
            // Usage has no unknown state: a missing record counts as never used.
            default: data.indices[i] = record && record->useCount > 0 ? 1 : 0; break;
        }
    }
    data.legend = legendFor(mode, data.indices, mask);
    // True only when the mask hides at least one row; a mask with every bit set is no filter.
    data.filtered = mask && mask->populationCount() < static_cast<std::int64_t>(ids.size());
    return data;
}

std::vector<MapColoringData::Entry> MapColoringData::legendFor(MapColorMode mode,
                                                               const std::vector<std::uint8_t>& indices,
                                                               const std::optional<BitSet>& mask) {
    std::vector<std::int64_t> ids;
    std::vector<Entry> rows;
    switch (mode) {
        case MapColorMode::category: {
            // This order decides the order of the legend rows. The unknown slot is not among the
            // ids, so dots without a category get no row.
            for (const auto& name : SoundCategories::displayOrder()) {
                const auto found = categoryIndices().find(name);
                if (found != categoryIndices().end()) ids.push_back(found->second);
            }
            rows = MapLegend::counts(indices, mask, ids);
            // The id is a position in names(), which is why it can index that list directly.
            for (auto& row : rows)
                row.label = SoundCategories::displayName(SoundCategories::names()[static_cast<std::size_t>(row.id)]);
            return rows;
        }
        case MapColorMode::kind:
            rows = MapLegend::counts(indices, mask, {0, 1, 2, unknown});
            for (auto& row : rows) {
                row.label = row.id == 0   ? "Loops"
                            : row.id == 1 ? "One-shot"
                            : row.id == 2 ? "Field recordings"
                                          : "Not measured";
            }
            return rows;
        case MapColorMode::usage:
            rows = MapLegend::counts(indices, mask, {1, 0});
            for (auto& row : rows) row.label = row.id == 1 ? "Used" : "Never used";
            return rows;
        default: return rows;
    }
}

namespace MapLegend {

std::vector<Row> counts(const std::vector<std::uint8_t>& indices, const std::optional<BitSet>& visible,
                        const std::vector<std::int64_t>& ids) {
    // One slot for each value a byte can hold, so an index needs no range check.
    std::array<std::int64_t, 256> tally{};
    if (visible) {
        // Bits past the last dot are ignored, so a mask longer than the indices does no harm.
        for (const std::int64_t row : visible->setBits())
            if (row < static_cast<std::int64_t>(indices.size())) ++tally[indices[static_cast<std::size_t>(row)]];
    } else {
        for (const std::uint8_t index : indices) ++tally[index];
    }
    std::vector<Row> rows;
    for (const std::int64_t id : ids) {
        if (id >= 0 && id < 256 && tally[static_cast<std::size_t>(id)] > 0)
            rows.push_back({id, {}, tally[static_cast<std::size_t>(id)]});
    }
    return rows;
}

bool hidesAny(const std::optional<BitSet>& visible, std::int64_t total) {
    // Without a mask everything is visible.
    return visible && visible->populationCount() < total;
}

std::vector<Row> clusters(const std::vector<std::int32_t>& clusters,
                          const std::vector<std::optional<std::string>>& categories,
                          const std::optional<BitSet>& visible, const std::map<int, std::string>& globalNames) {
    struct Tally {
        std::int64_t count = 0;
        std::map<std::string, std::int64_t> categories;
    };
    // An ordered map, so the rows come out by ascending cluster.
    std::map<int, Tally> tallies;
    for (std::size_t j = 0; j < clusters.size(); ++j) {
        // A row beyond the end of the mask counts as hidden.
        if (visible && !(static_cast<std::int64_t>(j) < visible->count && (*visible)[static_cast<std::int64_t>(j)]))
            continue;
        Tally& tally = tallies[clusters[j]];
        ++tally.count;
        // A dot without a category adds to the cluster's count but has no vote on its label.
        if (j < categories.size() && categories[j]) ++tally.categories[*categories[j]];
    }
    const auto& ranks = SoundCategories::displayRank();
    // Names without a display rank come after all ranked ones in a tie.
    const auto rankOf = [&](const std::string& name) {
        const auto found = ranks.find(name);
        return found == ranks.end() ? std::numeric_limits<int>::max() : found->second;
    };
    std::vector<Row> rows;
    for (const auto& [cluster, tally] : tallies) {
        std::string label;
        const std::pair<const std::string, std::int64_t>* dominant = nullptr;
        // The most frequent category wins. With 3 kicks and 3 snares the lower display rank
        // decides, and if the ranks are equal too, the alphabetically first name stays, because
        // the map is walked in name order.
        for (const auto& entry : tally.categories) {
            if (!dominant || entry.second > dominant->second ||
                (entry.second == dominant->second && rankOf(entry.first) < rankOf(dominant->first)))
                dominant = &entry;
        }
        // Clusters count from 0 but are shown from 1, so cluster 0 without category or name is
        // "Cluster 1". The number is widened before adding one, so the largest int cannot
        // overflow.
        if (dominant) label = SoundCategories::displayName(dominant->first);
        else if (const auto name = globalNames.find(cluster); name != globalNames.end()) label = name->second;
        else label = "Cluster " + std::to_string(static_cast<std::int64_t>(cluster) + 1);
        rows.push_back({cluster, std::move(label), tally.count});
    }
    return rows;
}

}  // namespace MapLegend

}  // namespace velk
