#pragma once

#include <string>

#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class EmptyListsHost;

// The texts and offered actions shown in place of an empty sample list or
// sound map.
class EmptyListsCoordinator {
public:
    explicit EmptyListsCoordinator(EmptyListsHost& host) : host_(host) {}
    EmptyListsCoordinator(const EmptyListsCoordinator&) = delete;
    EmptyListsCoordinator& operator=(const EmptyListsCoordinator&) = delete;

    // The text in place of an empty library list or sound map.
    EmptyListState emptyListState() const;
    // Which sidebar place the empty list belongs to.
    EmptyListState::Scope emptyListScope() const;
    // The places view when the filters hide every recording.
    EmptyListState placesEmptyListState() const;
    // The button title of an offered action.
    static std::string actionTitle(EmptyListState::Action action);

private:
    EmptyListsHost& host_;
};

VELK_AREA(EmptyListsCoordinator);

}  // namespace velk
