/*
 * Restarts a model on the same preferences to check that the sort order set through the library
 * coordinator is written there and read back by the next model, with the default order as the
 * fallback.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../ModelFixture.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {
namespace {

using Column = LibrarySortChoice::Column;

class LibrarySortMemoryTest : public test::ModelFixture {};

// The list comes back in the order the user chose last; a stored order
// this version cannot read leaves the default.
TEST_F(LibrarySortMemoryTest, TheListsOrderIsKeptAcrossARestart) {
    {
        auto model = make();
        EXPECT_EQ(area<LibraryState>(*model).sortChoice(), LibrarySortChoice{});
        SortDescriptor byLength;
        byLength.key = "length";
        byLength.ascending = false;
        area<LibraryDataCoordinator>(*model).setSortOrder({byLength});
    }
    {
        auto again = make();
        EXPECT_EQ(area<LibraryState>(*again).sortChoice(), (LibrarySortChoice{Column::length, false}));
    }
    // Overwrites the stored order with an unknown column. The model made next has to ignore the
    // text and start with the default, not with the length order kept before.
    preferences->set("library.sort", std::string("no such column|up"));
    auto fresh = make();
    EXPECT_EQ(area<LibraryState>(*fresh).sortChoice(), LibrarySortChoice{});
}

}  // namespace
}  // namespace velk
