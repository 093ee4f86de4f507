// The visible list: fallbacks of a filter left empty, the folders kept in
// the narrowed tree, rebuilds after an edit and the newest sort's order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Changes the inputs kept in the library state, has the coordinator rebuild the list and reads the
// names listed, the folders kept or the counters in the cache. Data flows both ways: the inputs
// decide the list, and a refilter writes back to them when a filter no longer fits the library.
// Sort orders arrive later through the queue, so the sort test pumps it before it reads the list.
TEST(LibraryDataListTest, HiddenWithNoneLeftFallsBackToAllAndAVanishedTagIsCleared) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    {
        // This store closes at the end of the block, before the model opens the same file and
        // loads the tag from it.
        LibraryStore store(library.file());
        store.tags().addTag("Drums", {1});
    }
    auto& model = library.open();
    auto& libraryState = area<LibraryState>(model);
    // No sample is hidden, so this filter would list nothing; the refilter puts the input back to
    // all.
    libraryState.modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::hidden; });
    auto& libraryData = area<LibraryDataCoordinator>(model);
    libraryData.refilter();
    EXPECT_EQ(libraryState.inputs().smart, SmartFilter::all);
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"A", "B"}));

    // Stored as "Drums" and asked for as "drums": the tag is matched without regard to case, and
    // the input keeps the spelling it was given. "Strings" is on no sample and is cleared.
    libraryState.modifyInputs([](LibraryInputs& inputs) { inputs.tag = "drums"; });
    libraryData.refilter();
    EXPECT_EQ(libraryState.inputs().tag, "drums");
    libraryState.modifyInputs([](LibraryInputs& inputs) { inputs.tag = "Strings"; });
    libraryData.refilter();
    EXPECT_EQ(libraryState.inputs().tag, std::nullopt);
}

TEST(LibraryDataListTest, TheSelectedFolderAndItsAncestorsAreKept) {
    ModelLibrary library;
    library.addFiles({"a/b/Kick.wav", "c/Hat.wav"});
    auto& model = library.open();
    // A folder's id is the root's number, a bar and the path below the root with a closing slash.
    // For root 1, Kick.wav lies in "1|a/b/" and the root itself is "1|".
    const std::string root = std::to_string(library.rootID) + "|";
    auto& libraryState = area<LibraryState>(model);
    libraryState.setFolderSelection(root + "a/b/");
    auto& libraryData = area<LibraryDataCoordinator>(model);
    // Outermost first, down to the selected folder. The folder c/ is no ancestor of it and is left
    // out.
    EXPECT_EQ(libraryData.keptFolderIDs(), (std::vector<std::string>{root, root + "a/", root + "a/b/"}));
    libraryState.setFolderSelection(root);
    EXPECT_EQ(libraryData.keptFolderIDs(), (std::vector<std::string>{root}));
    // A folder the library does not have keeps nothing, not even the root its id begins with.
    libraryState.setFolderSelection(root + "nowhere/");
    EXPECT_TRUE(libraryData.keptFolderIDs().empty());
}

// A favourite toggle changes nothing listed unless the list is of favourites.
TEST(LibraryDataListTest, AFavouriteToggleRebuildsOnlyUnderFavorites) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A");
    // The record changes first, then apply is told which ids and which field were touched, so that
    // the list can be judged against the new value.
    const auto toggle = [&](bool on) {
        area<LibraryDataCoordinator>(model).mutate(a, [on](SampleRecord& record) { record.favorite = on; });
        area<LibraryDataCoordinator>(model).apply(LibraryEdit({a}, LibraryField::favorite));
    };
    auto& cache = area<LibraryCache>(model);
    const auto version = cache.dataVersion;
    const auto revision = area<LibraryDataCoordinator>(model).listViewRevision();
    toggle(true);
    EXPECT_EQ(cache.dataVersion, version);
    EXPECT_EQ(area<LibraryDataCoordinator>(model).listViewRevision(), revision);

    area<LibraryState>(model).modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::favorites; });
    area<LibraryDataCoordinator>(model).refilter();
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"A"}));
    // A loses its flag and leaves the list without another refilter call: apply does the rebuild
    // here.
    toggle(false);
    EXPECT_GT(cache.dataVersion, version);
    EXPECT_TRUE(library.listedNames().empty());
}

// Each sort switch asks for one order; only the newest one is used.
TEST(LibraryDataListTest, EachSortSwitchAsksForOneOrderAndTheNewestWins) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    auto& model = library.open();
    const auto token = area<LibraryCache>(model).orderToken;
    auto& libraryData = area<LibraryDataCoordinator>(model);
    // The second value is false for descending, which gives C, B, A. The first and last switch ask
    // for that, the middle one for the reverse.
    libraryData.setSortOrder({SortDescriptor{"name", false}});
    libraryData.setSortOrder({SortDescriptor{"name", true}});
    libraryData.setSortOrder({SortDescriptor{"name", false}});
    // Read before the queue is pumped: the token rises when an order is asked for, not when it
    // arrives.
    EXPECT_EQ(area<LibraryCache>(model).orderToken, token + 3);
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        return library.listedNames() == std::vector<std::string>{"C", "B", "A"};
    }));
    // Gives a late order the chance to arrive. The ascending one of the second switch must not
    // replace the newest.
    library.settle();
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"C", "B", "A"}));
}

}  // namespace
}  // namespace velk
