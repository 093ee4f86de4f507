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
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;

// Edits records of a real library and compares the record in memory, the row in the file and the
// undo list after each step. Undoable edits go through hideAll, which hands the coordinator
// functions to read, choose, write and name a change; undo and redo then have to reach both memory
// and the file. Plain edits through mutate are followed by the revision the list watches and the
// version kept in the cache. The stored flag is read over a connection of its own, so it cannot
// come from the model's memory.
std::optional<std::int64_t> storedHidden(const ModelLibrary& library, const std::string& name) {
    SQLiteDB db(library.file());
    return db.scalarInt("SELECT hidden FROM samples WHERE name = ?", {name});
}

// Hiding through the undoable edit: every pair of a list carries the same flag.
bool hideAll(AppModel& model, const std::vector<std::int64_t>& ids, const std::string& verb, bool hidden) {
    // The first function reads a record's present value and the second gives the wanted one. Ids
    // for which the two agree drop out, and the third function writes the changes that are left.
    // The last one words the step from their number, so it counts changed samples and not the ids
    // asked for.
    return area<LibraryDataCoordinator>(model).editWithUndo<bool>(
        ids, [](const SampleRecord& record) { return record.hidden; }, [hidden](const SampleRecord&) { return hidden; },
        [](LibraryDataCoordinator& target, const LibraryDataCoordinator::ChangeList<bool>& changes) {
            // Each change is a pair of an id and the flag to write. One setHidden call serves them
            // all with the first pair's flag, so the list must not be empty and must not mix
            // flags. It does not: the samples left in an edit all had the opposite flag before it,
            // and so they share one flag on undo too.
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
    auto& libraryData = area<LibraryDataCoordinator>(model);
    // Hidden directly and not through editWithUndo, so this adds no step: the undo list below
    // holds one entry, not two.
    ASSERT_TRUE(libraryData.setHidden({b}, true));
    // Of the four ids, B has the flag already and 999'999 belongs to no sample. A and C remain,
    // hence "Hide 2 samples".
    ASSERT_TRUE(hideAll(model, {a, b, c, 999'999}, "Hide", true));
    auto& undo = area<UndoCoordinator>(model);
    ASSERT_EQ(undo.undoList().undoable().size(), 1u);
    EXPECT_EQ(undo.undoList().undoable().back().name, "Hide 2 samples");
    EXPECT_FALSE(hideAll(model, {a, b}, "Hide", true));  // nothing changes: no step
    EXPECT_EQ(undo.undoList().undoable().size(), 1u);

    undo.undoLastEdit();
    EXPECT_FALSE(libraryData.sampleByID()[a]->hidden);
    EXPECT_TRUE(libraryData.sampleByID()[b]->hidden);
    EXPECT_FALSE(libraryData.sampleByID()[c]->hidden);
    // The file is read as well as memory, since an undo that changed only the records would be
    // lost at the next opening.
    EXPECT_EQ(storedHidden(library, "A"), 0);
    EXPECT_EQ(storedHidden(library, "B"), 1);
    undo.redoLastEdit();
    EXPECT_TRUE(libraryData.sampleByID()[a]->hidden && libraryData.sampleByID()[c]->hidden);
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
    // Added after the first hide, which has to succeed to leave a step to undo. The trigger is
    // part of the file, so from here on an UPDATE of a samples row aborts on the model's
    // connection too.
    test::runSQL(library.file(),
                 "CREATE TRIGGER refuse BEFORE UPDATE ON samples BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto& libraryData = area<LibraryDataCoordinator>(model);
    EXPECT_FALSE(libraryData.setHidden({library.idOf("B")}, true));
    EXPECT_FALSE(libraryData.sampleByID()[library.idOf("B")]->hidden);
    auto& messages = area<MessagesCoordinator>(model);
    EXPECT_EQ(messages.errorMessage(), "Could not update the library.");
    auto& undo = area<UndoCoordinator>(model);
    EXPECT_EQ(undo.undoList().undoable().size(), 1u);

    // Cleared because the undo is expected to show the same sentence, and the old one would pass
    // for it.
    messages.setErrorMessage(std::nullopt);
    undo.undoLastEdit();
    EXPECT_EQ(messages.errorMessage(), "Could not update the library.");
    EXPECT_TRUE(libraryData.sampleByID()[a]->hidden);
    // The step moves from undoable to redoable although its write failed, while A stays hidden in
    // memory.
    EXPECT_TRUE(undo.undoList().undoable().empty());
    ASSERT_EQ(undo.undoList().redoable().size(), 1u);
}

// Lists A's row alone, then edits B, A and an id without a sample. The revision moves for A only.
TEST(LibraryDataEditTest, AnEditRefreshesItsRowAndTellsTheListOnlyWhenListed) {
    ModelLibrary library;
    library.addFiles({"Kick/A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A"), b = library.idOf("B");
    // The list is made of row numbers, not ids, so A's row is looked up first.
    area<LibraryDataCoordinator>(model).setVisibleRows(
        {static_cast<std::int32_t>(*area<LibraryDataCoordinator>(model).sampleByID().rowForID(a))});
    const auto revision = area<LibraryDataCoordinator>(model).recordChangeRevision();
    area<LibraryDataCoordinator>(model).mutate(b, [](SampleRecord& record) { record.playCount = 3; });
    EXPECT_EQ(area<LibraryDataCoordinator>(model).recordChangeRevision(), revision);
    // The edit empties the resolved category, and the record is expected to end with the one the
    // resolver derives from it, so callers of mutate need not work it out.
    area<LibraryDataCoordinator>(model).mutate(a, [](SampleRecord& record) {
        record.playCount = 5;
        record.resolvedCategory.reset();
    });
    EXPECT_EQ(area<LibraryDataCoordinator>(model).recordChangeRevision(), revision + 1);
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[a]->playCount, 5);
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[a]->resolvedCategory,
              CategoryResolver::resolvedCategory(*area<LibraryDataCoordinator>(model).sampleByID()[a]));
    const auto row = *area<LibraryDataCoordinator>(model).sampleByID().rowForID(a);
    auto& cache = area<LibraryCache>(model);
    // The filter columns and the records share their row numbers: the row found by id must hold
    // the same id there.
    EXPECT_EQ(cache.filterColumns.ids()[static_cast<std::size_t>(row)], a);
    const auto edits = cache.editVersion;
    // No sample has this id, yet the version rises by one. A higher version therefore does not
    // prove that a record changed.
    area<LibraryDataCoordinator>(model).mutate(999'999, [](SampleRecord&) {});
    EXPECT_EQ(cache.editVersion, edits + 1);
}

}  // namespace
}  // namespace velk
