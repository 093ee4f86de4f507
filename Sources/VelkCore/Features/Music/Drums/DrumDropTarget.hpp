#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

// Where a sound dropped over the drum rows goes: onto a row, replacing its
// sound, or between rows, as a new track at that position.
struct DrumDropTarget {
    struct Replace {
        std::int64_t row = 0;
        bool operator==(const Replace&) const = default;
    };
    struct Insert {
        std::int64_t position = 0;
        bool operator==(const Insert&) const = default;
    };

    std::variant<Replace, Insert> target;

    static DrumDropTarget replace(std::int64_t row) { return {Replace{row}}; }
    static DrumDropTarget insert(std::int64_t position) { return {Insert{position}}; }

    // The middle of a row (all but `edge` of its height at either end)
    // replaces; anywhere else inserts before the rows whose middle lies below.
    static DrumDropTarget resolve(double y, const std::vector<ClosedRange>& rows, double edge);

    bool operator==(const DrumDropTarget&) const = default;
};

}  // namespace velk
