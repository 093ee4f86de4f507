/*
 * Turns a drop height into a replace or insert target by testing the rows in order, then counting
 * row middles.
 */
#include "VelkCore/Features/Music/Drums/DrumDropTarget.hpp"

namespace velk {

DrumDropTarget DrumDropTarget::resolve(double y, const std::vector<ClosedRange>& rows, double edge) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ClosedRange& row = rows[i];
        if (y < row.lowerBound || y > row.upperBound) continue;
        const double margin = edge * (row.upperBound - row.lowerBound);
        if (row.lowerBound + margin <= y && y <= row.upperBound - margin)
            return replace(static_cast<std::int64_t>(i));
        // With rows 0–40 and 40–80 and edge 0.25, y = 35 passes 30, so one middle (20) lies before
        // it: insert(1).
        break;
    }
    std::int64_t before = 0;
    for (const ClosedRange& row : rows)
        if ((row.lowerBound + row.upperBound) / 2 < y) ++before;
    return insert(before);
}

}  // namespace velk
