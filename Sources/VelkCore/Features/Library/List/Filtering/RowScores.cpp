/*
 * Keeps ids, an id-to-position map and scores in step, so one position means the same sample in
 * all three. The constructors stop the program when the counts differ, and lookups then go from id
 * to position to score.
 */
#include "VelkCore/Features/Library/List/Filtering/RowScores.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "VelkCore/Support/DataStructures/TopK.hpp"

namespace velk {

namespace {

constexpr float smallestDeviation = 1e-6f;

void requireSameCount(std::size_t a, std::size_t b) {
    if (a == b) return;
    std::fprintf(stderr, "RowScores: %zu ids for %zu scores\n", a, b);
    std::abort();
}

}  // namespace

RowScores::RowScores(std::vector<std::int64_t> ids, std::vector<float> values)
    : ids(std::move(ids)), values(std::move(values)) {
    // The parameters share the members' names and have been moved from, so this-> is needed to
    // reach the filled lists.
    requireSameCount(this->ids.size(), this->values.size());
    rows = IDRowMap(this->ids);
}

RowScores::RowScores(std::vector<std::int64_t> ids, IDRowMap rowMap, std::vector<float> values)
    : ids(std::move(ids)), rows(std::move(rowMap)), values(std::move(values)) {
    requireSameCount(this->ids.size(), this->values.size());
    // Counts are all that is checked here: the caller's map must send each id to its own position
    // in ids.
    requireSameCount(static_cast<std::size_t>(rows.count), this->values.size());
}

const RowScores& RowScores::empty() {
    static const RowScores none;
    return none;
}

void RowScores::raise(std::int64_t id, float score) {
    const auto position = rows[id];
    if (!position || *position >= numberOfScores()) return;
    float& stored = values[static_cast<std::size_t>(*position)];
    // A NaN score never compares greater, so it leaves the stored one as it is.
    if (score > stored) stored = score;
}

std::int64_t RowScores::idAt(std::int64_t position) const {
    if (position < 0 || position >= static_cast<std::int64_t>(ids.size())) return 0;
    return ids[static_cast<std::size_t>(position)];
}

float RowScores::scoreAt(std::int64_t position) const {
    if (position < 0 || position >= numberOfScores()) return 0;
    return values[static_cast<std::size_t>(position)];
}

std::vector<int> RowScores::topRows(int limit) const {
    return TopK::selectIndices(0, static_cast<int>(values.size()), values.data(), limit);
}

RowScores::StandardScores RowScores::standardScores() const {
    if (values.size() < 2) return {};
    double sum = 0;
    for (const float value : values) sum += value;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (const float value : values) squares += (value - mean) * (value - mean);
    const auto deviation = static_cast<float>(std::sqrt(squares / static_cast<double>(values.size())));
    // Scores 1 and 3 give mean 2 and deviation 1, so 3 has z = 1. Equal scores have deviation 0,
    // and the raised minimum keeps z from dividing by it.
    return {static_cast<float>(mean), std::max(deviation, smallestDeviation), false};
}

}  // namespace velk
