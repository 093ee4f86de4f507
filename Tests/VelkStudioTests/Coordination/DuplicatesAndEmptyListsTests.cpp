/*
 * Checks the duplicate search and the messages for empty lists against a library opened on real
 * files. The search part stores sizes and fingerprints first, then starts a search and hides
 * samples during and after it, so the results must follow hides made at either time. The list part
 * changes the search text or the selected inputs and reads back which scope, title and actions the
 * coordinator derives from them. The search finishes through the library's queue, so its test has
 * to pump that queue, while the empty-list answers are read straight after each change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelLibrary.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/EmptyLists/EmptyListsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using Place = EmptyListState::Scope::Place;
using EmptyAction = EmptyListState::Action;

// ---- The duplicate search -----------------------------------------------------

// A second call while the search runs keeps its remembered hides; a copy
// hidden meanwhile leaves its group, and a group of one is dropped.
TEST(DuplicateSearchTest, OneSearchAtATimeAndHiddenCopiesLeaveTheirGroups) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav", "Other.wav"});
    // Gives this file bytes of its own, so its fingerprint differs and it must stay out of the
    // group of A, B and C.
    test::writeFile(library.data / "Sounds" / "Other.wav", "RIFF-other");
    auto& model = library.open();
    {
        // A second store on the same database file, closed at the end of this scope before the
        // search starts. It fills in the size and fingerprint of each file, computed from the real
        // bytes.
        LibraryStore store(library.file());
        for (const char* name : {"A", "B", "C", "Other"}) {
            const auto path = library.data / "Sounds" / (std::string(name) + ".wav");
            const auto id = library.idOf(name);
            store.samples().updateFileAttributes(id, static_cast<std::int64_t>(std::filesystem::file_size(path)), 1.0,
                                       FileFingerprint::computeURL(path));
        }
    }
    test::runSQL(library.file(), "UPDATE samples SET status = 'ok'");
    const auto a = library.idOf("A"), b = library.idOf("B"), c = library.idOf("C");

    auto& duplicates = area<DuplicatesCoordinator>(model);
    duplicates.findDuplicates();
    ASSERT_TRUE(duplicates.duplicateSearch().isSearching());
    // C matches A and B by content and is hidden while the search is still running, so the
    // finished result has to take it out of the group.
    area<LibraryActionsCoordinator>(model).hide({c});
    // This call must not start afresh: a new search would forget that C was hidden since the first
    // one began.
    duplicates.findDuplicates();
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return duplicates.duplicateSearch().groups().has_value(); }));
    const auto groups = *duplicates.duplicateSearch().groups();
    ASSERT_EQ(groups.size(), 1u);
    auto ids = groups.front().ids;
    // The order inside a group is not part of the promise, so the ids are sorted before comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{a, b}));

    // Without B the group holds only A, and one sample has no duplicate, so the whole group goes
    // without a new search.
    area<LibraryActionsCoordinator>(model).hide({b});  // shown results are pruned at once
    EXPECT_TRUE(duplicates.duplicateSearch().groups()->empty());
}

// ---- Empty-list texts -----------------------------------------------------------

TEST(EmptyListTest, PlacesTextOffersClearSearchOnlyForVisibleText) {
    ModelLibrary library;
    library.addFiles({"A.wav"});
    auto& model = library.open();
    // Spaces and tabs alone do not count as search text, so there is nothing to clear but the
    // filters. " rain " holds a visible word and offers both actions, with the search first.
    const struct {
        std::string text;
        std::vector<EmptyAction> actions;
    } cases[] = {
        {"", {EmptyAction::clearFilters}},
        {" \t ", {EmptyAction::clearFilters}},
        {" rain ", {EmptyAction::clearSearch, EmptyAction::clearFilters}},
        {"\n", {EmptyAction::clearSearch, EmptyAction::clearFilters}},  // line breaks are not blanks
    };
    for (const auto& item : cases) {
        area<LibraryState>(model).modifySearch([&](SearchMode& search) { search.setText(item.text); });
        EXPECT_EQ(area<EmptyListsCoordinator>(model).placesEmptyListState().actions, item.actions)
            << "'" << item.text << "'";
    }
    EXPECT_EQ(area<EmptyListsCoordinator>(model).placesEmptyListState().title, "No recording matches these filters");
}

TEST(EmptyListTest, TheScopeFollowsTheFirstSelectionThatApplies) {
    ModelLibrary library;
    library.addFiles({"Kick/A.wav"});
    auto& model = library.open();
    auto& inputs = area<LibraryState>(model);
    // Resets every input before applying the change, so each expectation sees only the selections
    // it names and none from the line before.
    const auto scopeWith = [&](const std::function<void(LibraryInputs&)>& change) {
        inputs.modifyInputs([&](LibraryInputs& values) { values = LibraryInputs{}; });
        inputs.modifyInputs(change);
        return area<EmptyListsCoordinator>(model).emptyListScope();
    };
    using Scope = EmptyListState::Scope;
    EXPECT_EQ(scopeWith([](LibraryInputs& in) { in.smart = SmartFilter::mostUsed; }).place, Place::used);
    EXPECT_EQ(scopeWith([](LibraryInputs& in) { in.smart = SmartFilter::recentlyGrabbed; }).place, Place::used);
    EXPECT_EQ(scopeWith([](LibraryInputs& in) { in.smart = SmartFilter::neverPlayed; }).place, Place::neverPlayed);
    EXPECT_EQ(scopeWith([](LibraryInputs& in) { in.tag = "rain"; }), Scope::tag("rain"));
    // The id names no folder of this library, so a general phrase takes the place of its name.
    EXPECT_EQ(scopeWith([](LibraryInputs& in) { in.folderSelection = "404|gone/"; }), Scope::folder("this folder"));
    // With a folder and a drive both selected, the drive decides the scope.
    EXPECT_EQ(scopeWith([](LibraryInputs& in) {
                  in.folderSelection = "404|gone/";
                  in.usb = UsbSelection{"card", UsbSelection::Pool{}};
              }).place,
              Place::usb);
    // A collection comes before a tag. No record with id 3 is loaded yet, so the general name is
    // used.
    EXPECT_EQ(scopeWith([](LibraryInputs& in) {
                  in.collectionID = 3;
                  in.tag = "rain";
              }),
              Scope::collection("This collection"));
    // Once the record is there, the same selection is shown under the collection's own name.
    area<CollectionsState>(model).setRecords(
        {CollectionRecord{3, "Field kit", 0, 0, std::nullopt, std::nullopt, std::nullopt}});
    EXPECT_EQ(scopeWith([](LibraryInputs& in) { in.collectionID = 3; }), Scope::collection("Field kit"));
}

// A drive's list is never the empty library's, even with no samples at all.
TEST(EmptyListTest, ADriveSelectedNeverCountsAsAnEmptyLibrary) {
    ModelLibrary library;
    auto& model = library.open();
    // Builds the wanted state with no search text and no filters, so only the empty-library flag
    // and the place vary.
    const auto expected = [&](bool empty, Place place) {
        return EmptyListState::make("", false, EmptyListState::Scope{place, {}}, empty, DescriptorFilter::Kind::any,
                                    {});
    };
    EXPECT_EQ(area<EmptyListsCoordinator>(model).emptyListState(), expected(true, Place::all));
    area<LibraryState>(model).modifyInputs(
        [](LibraryInputs& in) { in.usb = UsbSelection{"card", UsbSelection::Pool{}}; });
    EXPECT_EQ(area<EmptyListsCoordinator>(model).emptyListState(), expected(false, Place::usb));
    // Shows that the flag changes the state for a drive too. If both were equal, the check above
    // would pass even with the drive treated as an empty library.
    EXPECT_NE(expected(false, Place::usb), expected(true, Place::usb));
}

}  // namespace
}  // namespace velk
