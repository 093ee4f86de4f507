#pragma once

#include <cstdint>
#include <unordered_set>

#include "VelkCore/Features/Library/Duplicates/DuplicateSearch.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DuplicatesHost;

// The search for samples whose files hold the same sound, and its sheet.
class DuplicatesCoordinator {
public:
    explicit DuplicatesCoordinator(DuplicatesHost& host) : host_(host) {}
    DuplicatesCoordinator(const DuplicatesCoordinator&) = delete;
    DuplicatesCoordinator& operator=(const DuplicatesCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(DuplicateSearch, duplicateSearch, setDuplicateSearch)
    VELK_OBSERVED_FIELD(bool, showDuplicates, setShowDuplicates)

    // Starts a duplicate search off the main queue unless one runs; what the
    // user hides meanwhile leaves the groups it publishes.
    void findDuplicates();
    // Samples the user hid leave the search and its groups.
    void hid(const std::unordered_set<std::int64_t>& ids);

private:
    DuplicatesHost& host_;
};

VELK_AREA(DuplicatesCoordinator);

}  // namespace velk
