// The visible list: fallbacks of a filter left empty, the folders kept in
// the narrowed tree, rebuilds after an edit and the newest sort's order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

TEST(LibraryDataListTest, HiddenWithNoneLeftFallsBackToAllAndAVanishedTagIsCleared) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    {
        LibraryStore store(library.file());
        store.tags().addTag("Drums", {1});
    }
    auto& model = library.open();
    model.libraryState().modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::hidden; });
    model.libraryData().refilter();
    EXPECT_EQ(model.libraryState().inputs().smart, SmartFilter::all);
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"A", "B"}));

    model.libraryState().modifyInputs([](LibraryInputs& inputs) { inputs.tag = "drums"; });
    model.libraryData().refilter();
    EXPECT_EQ(model.libraryState().inputs().tag, "drums");
    model.libraryState().modifyInputs([](LibraryInputs& inputs) { inputs.tag = "Strings"; });
    model.libraryData().refilter();
    EXPECT_EQ(model.libraryState().inputs().tag, std::nullopt);
}

TEST(LibraryDataListTest, TheSelectedFolderAndItsAncestorsAreKept) {
    ModelLibrary library;
    library.addFiles({"a/b/Kick.wav", "c/Hat.wav"});
    auto& model = library.open();
    const std::string root = std::to_string(library.rootID) + "|";
    model.libraryState().setFolderSelection(root + "a/b/");
    EXPECT_EQ(model.libraryData().keptFolderIDs(), (std::vector<std::string>{root, root + "a/", root + "a/b/"}));
    model.libraryState().setFolderSelection(root);
    EXPECT_EQ(model.libraryData().keptFolderIDs(), (std::vector<std::string>{root}));
    model.libraryState().setFolderSelection(root + "nowhere/");
    EXPECT_TRUE(model.libraryData().keptFolderIDs().empty());
}

// A favourite toggle changes nothing listed unless the list is of favourites.
TEST(LibraryDataListTest, AFavouriteToggleRebuildsOnlyUnderFavorites) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A");
    const auto toggle = [&](bool on) {
        model.libraryData().mutate(a, [on](SampleRecord& record) { record.favorite = on; });
        model.libraryData().apply(LibraryEdit({a}, LibraryField::favorite));
    };
    const auto version = model.cache().dataVersion;
    const auto revision = model.libraryData().listViewRevision();
    toggle(true);
    EXPECT_EQ(model.cache().dataVersion, version);
    EXPECT_EQ(model.libraryData().listViewRevision(), revision);

    model.libraryState().modifyInputs([](LibraryInputs& inputs) { inputs.smart = SmartFilter::favorites; });
    model.libraryData().refilter();
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"A"}));
    toggle(false);
    EXPECT_GT(model.cache().dataVersion, version);
    EXPECT_TRUE(library.listedNames().empty());
}

// Each sort switch asks for one order; only the newest one is used.
TEST(LibraryDataListTest, EachSortSwitchAsksForOneOrderAndTheNewestWins) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    auto& model = library.open();
    const auto token = model.cache().orderToken;
    model.libraryData().setSortOrder({SortDescriptor{"name", false}});
    model.libraryData().setSortOrder({SortDescriptor{"name", true}});
    model.libraryData().setSortOrder({SortDescriptor{"name", false}});
    EXPECT_EQ(model.cache().orderToken, token + 3);
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        return library.listedNames() == std::vector<std::string>{"C", "B", "A"};
    }));
    library.settle();
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"C", "B", "A"}));
}

}  // namespace
}  // namespace velk
