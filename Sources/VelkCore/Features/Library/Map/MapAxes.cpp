/*
 * Places samples on a plane by two of their values: each axis becomes ranks from 0 to 1, so
 * outliers cannot squeeze the rest together, and the ranks are stretched over -extent to extent.
 * The layout over records only gathers values and ids for the other one, which ranks each axis on
 * its own and marks the rows that have both. Cutting a value range into equal steps is separate
 * arithmetic, used by the gradient colouring.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

std::vector<std::optional<float>> MapAxes::ranks(const std::vector<std::optional<double>>& values) {
    std::vector<std::optional<float>> out(values.size());
    std::vector<std::size_t> order;
    order.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] && !std::isnan(*values[i])) order.push_back(i);
    // Not-a-number values had to go first: they have no order, and the sort requires one.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return *values[a] < *values[b]; });
    const std::size_t m = order.size();
    // A lone value sits in the middle, as there is no span to divide by.
    if (m == 1) out[order[0]] = 0.5f;
    if (m < 2) return out;
    const auto last = static_cast<float>(m - 1);
    for (std::size_t a = 0; a < m;) {
        std::size_t b = a;
        while (b + 1 < m && *values[order[b + 1]] == *values[order[a]]) ++b;
        // The mean position of a run, in halves: 1, 2, 2, 3 rank 0, 0.5, 0.5, 1.
        const float rank = static_cast<float>(a + b) / 2.0f / last;
        for (std::size_t k = a; k <= b; ++k) out[order[k]] = rank;
        a = b + 1;
    }
    return out;
}

MapAxes::Layout MapAxes::layout(const std::vector<std::optional<double>>& x,
                                const std::vector<std::optional<double>>& y, const std::vector<std::int64_t>& ids,
                                float extent) {
    const auto rx = ranks(x), ry = ranks(y);
    const std::size_t n = ids.size();
    Layout out{std::vector<float>(2 * n, 0.0f), BitSet(static_cast<std::int64_t>(n), false)};
    for (std::size_t i = 0; i < n && i < rx.size() && i < ry.size(); ++i) {
        // A row lacking either value stays at 0, 0 with its bit unset, so readers must check valid
        // first.
        if (!rx[i] || !ry[i]) continue;
        // The offset comes from the id alone, so a sample keeps it across rebuilds while samples
        // of equal rank come apart. It is at most 0.005 of extent either way, which can carry a
        // dot just past the edge.
        std::uint64_t h = static_cast<std::uint64_t>(ids[i]) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        const float jx = static_cast<float>(h & 0xFFFF) / 65535.0f - 0.5f;
        const float jy = static_cast<float>((h >> 16) & 0xFFFF) / 65535.0f - 0.5f;
        out.xy[2 * i] = extent * (2 * *rx[i] - 1) + extent * jx * 0.01f;
        out.xy[2 * i + 1] = extent * (2 * *ry[i] - 1) + extent * jy * 0.01f;
        out.valid[static_cast<std::int64_t>(i)] = true;
    }
    return out;
}

MapAxes::Layout MapAxes::layout(const std::vector<std::optional<SampleRecord>>& records, MapProperty x,
                                MapProperty y, float extent) {
    std::vector<std::optional<double>> xs(records.size()), ys(records.size());
    std::vector<std::int64_t> ids(records.size(), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Both values stay empty here, so the row remains in place but is not valid.
        if (!records[i]) continue;
        xs[i] = value(x, *records[i]);
        ys[i] = value(y, *records[i]);
        ids[i] = records[i]->id;
    }
    return layout(xs, ys, ids, extent);
}

std::int64_t MapAxes::bin(double value, double low, double high, std::int64_t bins) {
    if (bins <= 0 || !(low < high)) return 0;
    // The ends first: an infinite value over an infinite range, or a value
    // that is not a number, would make t not a number.
    if (value >= high) return bins - 1;
    if (value <= low) return 0;
    // Example: 5 within 0 to 10 over 22 bins gives t = 11, so bin 11.
    const double t = (value - low) / (high - low) * static_cast<double>(bins);
    if (std::isnan(t)) return 0;
    if (std::isinf(t)) return t > 0 ? bins - 1 : 0;
    if (t <= 0) return 0;
    if (t >= static_cast<double>(bins)) return bins - 1;
    return static_cast<std::int64_t>(t);
}

}  // namespace velk
