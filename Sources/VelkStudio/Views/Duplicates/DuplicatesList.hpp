#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"

class QWidget;

namespace velk {

struct SampleRecord;

// The duplicates sheet's list: one section per group ("Identical files")
// and one row per copy, all in one item model under a tree view, so even
// thousands of groups need no widget per row.
class DuplicatesList {
public:
    using Lookup = std::function<const SampleRecord*(std::int64_t id)>;
    explicit DuplicatesList(QWidget* parent);
    ~DuplicatesList();
    DuplicatesList(const DuplicatesList&) = delete;
    DuplicatesList& operator=(const DuplicatesList&) = delete;

    QWidget* widget() const;
    // Shows the groups; `ticked` is read whenever a box is drawn.
    void show(std::vector<DuplicateGroup> groups, Lookup lookup, std::unordered_set<std::int64_t> unavailableRoots,
              const std::set<std::int64_t>* ticked);
    // The ticks changed outside the list.
    void refreshTicks();
    std::function<void(std::int64_t id, bool ticked)> onToggle;
    std::function<void(std::int64_t id)> onPreview;

    // Per row, sections and copies in order (see DuplicatesSheetShown).
    std::vector<std::vector<std::string>> rows() const;
    // Ticks or unticks a copy's box, as a click does.
    void toggle(std::int64_t id);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace velk
