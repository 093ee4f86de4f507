// Record edits: the store first, then memory, one step to undo, and the
// list told only of listed rows.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;

std::optional<std::int64_t> storedHidden(const ModelLibrary& library, const std::string& name) {
    SQLiteDB db(library.file());
    return db.scalarInt("SELECT hidden FROM samples WHERE name = ?", {name});
}

// Hiding through the undoable edit: every pair of a list carries the same flag.
bool hideAll(AppModel& model, const std::vector<std::int64_t>& ids, const std::string& verb, bool hidden) {
    return model.libraryData().editWithUndo<bool>(
        ids, [](const SampleRecord& record) { return record.hidden; }, [hidden](const SampleRecord&) { return hidden; },
        [](LibraryDataCoordinator& target, const LibraryDataCoordinator::ChangeList<bool>& changes) {
            std::vector<std::int64_t> changed;
            for (const auto& change : changes) changed.push_back(change.first);
            return target.setHidden(changed, changes.front().second);
        },
        [verb](std::int64_t count) { return verb + " " + LibraryDataCoordinator::samplesPhrase(count); });
}

// Hiding three samples of which one is hidden already changes and names two;
// its undo shows only those two again.
TEST(LibraryDataEditTest, AnUndoableEditWritesOnlyWhatChangesAndUndoesExactlyThat) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A"), b = library.idOf("B"), c = library.idOf("C");
    ASSERT_TRUE(model.libraryData().setHidden({b}, true));
    ASSERT_TRUE(hideAll(model, {a, b, c, 999'999}, "Hide", true));
    ASSERT_EQ(model.undo().undoList().undoable().size(), 1u);
    EXPECT_EQ(model.undo().undoList().undoable().back().name, "Hide 2 samples");
    EXPECT_FALSE(hideAll(model, {a, b}, "Hide", true));  // nothing changes: no step
    EXPECT_EQ(model.undo().undoList().undoable().size(), 1u);

    model.undo().undoLastEdit();
    EXPECT_FALSE(model.libraryData().sampleByID()[a]->hidden);
    EXPECT_TRUE(model.libraryData().sampleByID()[b]->hidden);
    EXPECT_FALSE(model.libraryData().sampleByID()[c]->hidden);
    EXPECT_EQ(storedHidden(library, "A"), 0);
    EXPECT_EQ(storedHidden(library, "B"), 1);
    model.undo().redoLastEdit();
    EXPECT_TRUE(model.libraryData().sampleByID()[a]->hidden && model.libraryData().sampleByID()[c]->hidden);
    EXPECT_EQ(storedHidden(library, "C"), 1);
}

// A write that fails changes nothing in memory, records no step and shows
// its sentence; an undo whose write fails shows it too and waits on redo.
TEST(LibraryDataEditTest, AFailingWriteChangesNothingAndAFailingUndoWaitsOnRedo) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A");
    ASSERT_TRUE(hideAll(model, {a}, "Hide", true));
    test::runSQL(library.file(),
                 "CREATE TRIGGER refuse BEFORE UPDATE ON samples BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(model.libraryData().setHidden({library.idOf("B")}, true));
    EXPECT_FALSE(model.libraryData().sampleByID()[library.idOf("B")]->hidden);
    EXPECT_EQ(model.messages().errorMessage(), "Could not update the library.");
    EXPECT_EQ(model.undo().undoList().undoable().size(), 1u);

    model.messages().setErrorMessage(std::nullopt);
    model.undo().undoLastEdit();
    EXPECT_EQ(model.messages().errorMessage(), "Could not update the library.");
    EXPECT_TRUE(model.libraryData().sampleByID()[a]->hidden);
    EXPECT_TRUE(model.undo().undoList().undoable().empty());
    ASSERT_EQ(model.undo().undoList().redoable().size(), 1u);
}

TEST(LibraryDataEditTest, AnEditRefreshesItsRowAndTellsTheListOnlyWhenListed) {
    ModelLibrary library;
    library.addFiles({"Kick/A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A"), b = library.idOf("B");
    model.libraryData().setVisibleRows({static_cast<std::int32_t>(*model.libraryData().sampleByID().rowForID(a))});
    const auto revision = model.libraryData().recordChangeRevision();
    model.libraryData().mutate(b, [](SampleRecord& record) { record.playCount = 3; });
    EXPECT_EQ(model.libraryData().recordChangeRevision(), revision);
    model.libraryData().mutate(a, [](SampleRecord& record) {
        record.playCount = 5;
        record.resolvedCategory.reset();
    });
    EXPECT_EQ(model.libraryData().recordChangeRevision(), revision + 1);
    EXPECT_EQ(model.libraryData().sampleByID()[a]->playCount, 5);
    EXPECT_EQ(model.libraryData().sampleByID()[a]->resolvedCategory,
              CategoryResolver::resolvedCategory(*model.libraryData().sampleByID()[a]));
    const auto row = *model.libraryData().sampleByID().rowForID(a);
    EXPECT_EQ(model.cache().filterColumns.ids()[static_cast<std::size_t>(row)], a);
    const auto edits = model.cache().editVersion;
    model.libraryData().mutate(999'999, [](SampleRecord&) {});
    EXPECT_EQ(model.cache().editVersion, edits + 1);
}

}  // namespace
}  // namespace velk
