#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Support/DataStructures/IDSet.hpp"

namespace velk {

// One sound score per sample id, as the text-to-sound search hands them to
// the library filter.
struct RowScores {
    // Mean and spread of a score vector, for putting scores side by side.
    struct StandardScores {
        float mean = 0;
        float deviation = 1;
        bool isFlat = true;

        float z(float value) const { return isFlat ? 0 : (value - mean) / deviation; }
        bool operator==(const StandardScores&) const = default;
    };

    std::vector<std::int64_t> ids;  // sample id of each position
    IDRowMap rows;                  // sample id to position
    std::vector<float> values;      // score of each position

    RowScores() = default;
    // The lists must have the same length.
    RowScores(std::vector<std::int64_t> ids, std::vector<float> values);
    // All three must have the same count.
    RowScores(std::vector<std::int64_t> ids, IDRowMap rowMap, std::vector<float> values);

    static const RowScores& empty();

    // The score of an id; none when the id has no position.
    std::optional<float> operator[](std::int64_t id) const {
        const float* score = find(id);
        return score ? std::optional<float>(*score) : std::nullopt;
    }
    // The id's score in place; null when it has none. For loops over every row.
    const float* find(std::int64_t id) const {
        const std::int64_t position = rows.rowOf(id);
        if (position < 0 || position >= numberOfScores()) return nullptr;
        return values.data() + position;
    }
    // Stores `score` only when it is strictly greater than the id's score.
    void raise(std::int64_t id, float score);

    bool isEmpty() const { return values.empty(); }
    std::int64_t numberOfScores() const { return static_cast<std::int64_t>(values.size()); }
    // 0 outside the lists.
    std::int64_t idAt(std::int64_t position) const;
    float scoreAt(std::int64_t position) const;
    // Positions of the `limit` best scores, best first, ties by position.
    std::vector<int> topRows(int limit) const;
    // Population mean and deviation (raised to 1e-6); flat below two values.
    StandardScores standardScores() const;
};

}  // namespace velk
