#pragma once

#include <algorithm>

namespace velk {

// A collapsible list of timestamps that shows a few and offers the rest on
// request (the times a species was heard, for example).
struct TimestampDisclosure {
    static constexpr int defaultShown = 4;

    int total = 0;
    int limit = defaultShown;
    bool isExpanded = false;

    int shownCount() const { return isExpanded ? total : std::min(limit, total); }
    int hiddenCount() const { return std::max(0, total - shownCount()); }
    int hiddenTimestampCount() const { return hiddenCount(); }
    bool canExpand() const { return limit < total; }
    bool isDisclosureExpanded() const { return isExpanded; }

    void toggle() {
        if (canExpand()) isExpanded = !isExpanded;
    }
    TimestampDisclosure expanded() const { return {total, limit, true}; }
    TimestampDisclosure collapsed() const { return {total, limit, false}; }

    bool operator==(const TimestampDisclosure&) const = default;
};

}  // namespace velk
