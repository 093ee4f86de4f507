/*
 * Runs the user's edits on samples (hiding, categories, moods and tempo) against an opened library
 * and follows them to memory, the library file, the undo list and the focus. The edits on lists
 * compare the given samples with what memory holds, record one undo step that counts the real
 * changes, and record none when nothing changes. The one-sample category edit writes regardless
 * and records no step. A frozen store shows that a failed write changes nothing, and a scripted
 * indexing pass shows when a category edit sets off more indexing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelLibrary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
// A braced single id would pick the one-sample overload.
using ids = std::vector<std::int64_t>;

// Reads through a connection of its own, so it sees what has reached the file and not what the
// model remembers. A NULL value and a missing row both come back as nothing. The column name is
// pasted into the statement, since a name cannot be bound, so pass literals only.
std::optional<std::string> storedText(const ModelLibrary& library, const std::string& column, std::int64_t id) {
    SQLiteDB db(library.file());
    const auto values = db.query("SELECT " + column + " FROM samples WHERE id = ?", {id}, [](Row& row) {
        return row.isNull(0) ? std::optional<std::string>() : std::optional<std::string>(row.text(0));
    });
    return values.empty() ? std::nullopt : values.front();
}

// Indexes follow the order of the vocabulary, which the mood test relies on. An index past the end
// throws.
const std::string& category(std::size_t index) { return SoundCategories::names().at(index); }
const std::string& mood(std::size_t index) { return SoundMoods::names().at(index); }

// Opens a library of three samples for each test. The ids can be read only after the opening,
// because they come from the library itself.
struct ThreeSamples : ::testing::Test {
    ModelLibrary library;
    AppModel* model = nullptr;
    std::int64_t a = 0, b = 0, c = 0;
    void SetUp() override {
        library.addFiles({"A.wav", "B.wav", "C.wav"});
        model = &library.open();
        a = library.idOf("A");
        b = library.idOf("B");
        c = library.idOf("C");
    }
    // Follows the lookup without checking it, so pass only ids that the library holds.
    const SampleRecord& at(std::int64_t id) const { return *area<LibraryDataCoordinator>(*model).sampleByID()[id]; }
};

// ---- Hiding -------------------------------------------------------------------

TEST_F(ThreeSamples, HidingCountsOnlyWhatChangesAndClearsAFocusAmongTheGiven) {
    // Hidden through the data coordinator, which records no undo step, so the undo list is still
    // empty when the first hide is checked.
    ASSERT_TRUE(area<LibraryDataCoordinator>(*model).setHidden({b}, true));
    auto& duplicates = area<DuplicatesCoordinator>(*model);
    duplicates.setDuplicateSearch(DuplicateSearch(DuplicateSearch::Searching{}));
    auto& selection = area<SelectionState>(*model);
    selection.select(b);

    // All hidden already: no step, the focus and the search stay.
    auto& actions = area<LibraryActionsCoordinator>(*model);
    actions.hide({b});
    EXPECT_TRUE(test::undoStepNames(*model).empty());
    EXPECT_EQ(selection.selectedID(), b);
    EXPECT_EQ(duplicates.duplicateSearch(), DuplicateSearch(DuplicateSearch::Searching{}));

    // The focused sample was hidden before, yet it is among the given ids.
    actions.hide({a, b, c, 999'999});
    EXPECT_EQ(test::undoStepNames(*model), std::vector<std::string>{"Hide 2 samples"});
    EXPECT_EQ(selection.selectedID(), std::nullopt);
    const auto& searching = std::get<DuplicateSearch::Searching>(duplicates.duplicateSearch().state());
    // The running duplicate search is told all four given ids, not just the two that changed.
    EXPECT_EQ(searching.hidden, (std::unordered_set<std::int64_t>{a, b, c, 999'999}));

    area<UndoCoordinator>(*model).undoLastEdit();
    EXPECT_FALSE(at(a).hidden);
    EXPECT_TRUE(at(b).hidden);  // hidden before the step
    // The undo made a visible again, so b alone changes here and the step says 1 sample. The
    // undone hide is no longer in the list.
    actions.unhide({a, b});
    EXPECT_EQ(test::undoStepNames(*model), std::vector<std::string>{"Show 1 sample"});
    EXPECT_FALSE(at(b).hidden);
}

// ---- Categories ---------------------------------------------------------------

TEST_F(ThreeSamples, ACategoryChangesTheOthersAndUndoGivesEachItsOwnBack) {
    const std::string kick = category(0), snare = category(1);
    auto& actions = area<LibraryActionsCoordinator>(*model);
    // Gives a and b different categories and leaves c without one, so the undo below has three
    // different states to bring back.
    actions.setCategory(a, kick);
    actions.setCategory(b, snare);
    EXPECT_TRUE(test::undoStepNames(*model).empty());  // the one-sample edit records none

    actions.setCategory(ids{a}, kick);
    EXPECT_TRUE(test::undoStepNames(*model).empty());

    // Sample a has this category already, so the step covers b and c.
    actions.setCategory(ids{a, b, c}, kick);
    ASSERT_EQ(test::undoStepNames(*model).size(), 1u);
    EXPECT_EQ(test::undoStepNames(*model).back(),
              "Set Category to " + SoundCategories::displayName(kick) + " for 2 samples");
    EXPECT_EQ(at(c).categoryManual, kick);
    EXPECT_EQ(storedText(library, "category_manual", c), kick);

    // One undo returns b to its own category and c to none, in memory and in the file alike.
    area<UndoCoordinator>(*model).undoLastEdit();
    EXPECT_EQ(at(a).categoryManual, kick);
    EXPECT_EQ(at(b).categoryManual, snare);
    EXPECT_EQ(at(c).categoryManual, std::nullopt);
    EXPECT_EQ(storedText(library, "category_manual", b), snare);
    EXPECT_EQ(storedText(library, "category_manual", c), std::nullopt);

    // No value means the automatic category. Sample c has no manual one to drop, so the step
    // counts a alone.
    actions.setCategory(ids{a, c}, std::nullopt);
    EXPECT_EQ(test::undoStepNames(*model).back(), "Use Automatic Category for 1 sample");
}

TEST_F(ThreeSamples, TheOneSampleCategoryWritesEvenWhenMemorySaysItIsUnchanged) {
    area<LibraryActionsCoordinator>(*model).setCategory(a, category(2));
    // Clears the file behind the model's back, while memory still holds the category. The list
    // edit would see no change and skip the sample; the one-sample edit has to write it again.
    test::runSQL(library.file(), "UPDATE samples SET category_manual = NULL");
    area<LibraryActionsCoordinator>(*model).setCategory(a, category(2));
    EXPECT_EQ(storedText(library, "category_manual", a), category(2));
    EXPECT_TRUE(test::undoStepNames(*model).empty());
}

// ---- Moods --------------------------------------------------------------------

TEST_F(ThreeSamples, MoodStepsRecordOnlyRealChangesInVocabularyOrder) {
    // Returning nothing drops the manual moods. The samples have none yet, so no step is recorded.
    const auto automatic = [](const std::vector<std::string>&) { return std::optional<std::vector<std::string>>(); };
    auto& actions = area<LibraryActionsCoordinator>(*model);
    actions.changeMoods({a, b}, "Use Automatic Moods", automatic);
    EXPECT_TRUE(test::undoStepNames(*model).empty());

    // An empty list is not the same as nothing: it is a manual choice of no moods, so both samples
    // change and count as having manual moods.
    actions.changeMoods({a, b}, "Clear Moods", [](const std::vector<std::string>&) {
        return std::optional<std::vector<std::string>>(std::vector<std::string>{});
    });
    EXPECT_EQ(test::undoStepNames(*model), std::vector<std::string>{"Clear Moods for 2 samples"});
    EXPECT_TRUE(at(a).hasManualMoods);
    EXPECT_TRUE(at(a).moods().empty());

    // Builds an edit that receives the moods a sample shows and returns the full new list,
    // unchanged when the mood is already in it.
    const auto add = [](std::string name) {
        return [name](const std::vector<std::string>& shown) {
            std::vector<std::string> moods = shown;
            if (std::find(moods.begin(), moods.end(), name) == moods.end()) moods.push_back(name);
            return std::optional<std::vector<std::string>>(moods);
        };
    };
    actions.changeMoods({a}, "Add Mood x", add(mood(2)));
    actions.changeMoods({a}, "Add Mood y", add(mood(0)));
    // The mood at index 2 was added before the one at index 0, yet the list is kept in vocabulary
    // order.
    EXPECT_EQ(at(a).moodsManual(), (std::vector<std::string>{mood(0), mood(2)}));
    actions.changeMoods({a}, "Add Mood y", add(mood(0)));  // already there
    EXPECT_EQ(test::undoStepNames(*model).back(), "Add Mood y for 1 sample");
    // Clearing and the two real additions make three steps; the repeated addition makes none.
    EXPECT_EQ(test::undoStepNames(*model).size(), 3u);

    area<UndoCoordinator>(*model).undoLastEdit();
    EXPECT_EQ(at(a).moodsManual(), std::vector<std::string>{mood(2)});
}

// ---- Failures -----------------------------------------------------------------

TEST_F(ThreeSamples, AFailingStoreShowsEachSentenceAndChangesNothing) {
    // Focused so that the failing hide has something to clear; the focus must still be there at
    // the end.
    area<SelectionState>(*model).select(a);
    // From here on writes to the store fail, and the actions below have to report it.
    area<AppServices>(*model).store->freezeWrites();
    struct Case {
        std::string sentence;
        std::function<void()> action;
    };
    const std::vector<Case> cases = {
        {"Could not update the library.", [&] { area<LibraryActionsCoordinator>(*model).hide({a}); }},
        {"Could not save the categories.",
         [&] { area<LibraryActionsCoordinator>(*model).setCategory(ids{a}, category(0)); }},
        {"Could not save the category.", [&] { area<LibraryActionsCoordinator>(*model).setCategory(a, category(0)); }},
        {"Could not save the moods.",
         [&] {
             area<LibraryActionsCoordinator>(*model).changeMoods(
                 {a}, "Clear Moods", [](const std::vector<std::string>&) {
                     return std::optional<std::vector<std::string>>(std::vector<std::string>{});
                 });
         }},
        {"Could not save the tempo.", [&] { area<LibraryActionsCoordinator>(*model).setBPM(a, 97.0); }},
    };
    for (const Case& item : cases) {
        // Cleared before each action, so the sentence compared below was set by that action.
        area<MessagesCoordinator>(*model).setErrorMessage(std::nullopt);
        item.action();
        EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(), item.sentence);
    }
    // No step may be left behind, and memory must not run ahead of a file that refused the write.
    EXPECT_TRUE(test::undoStepNames(*model).empty());
    EXPECT_FALSE(at(a).hidden);
    EXPECT_EQ(at(a).categoryManual, std::nullopt);
    EXPECT_FALSE(at(a).hasManualMoods);
    EXPECT_EQ(at(a).bpmManual, std::nullopt);
    EXPECT_EQ(area<SelectionState>(*model).selectedID(), a);
}

// ---- The field-recording check ------------------------------------------------

// Samples a category write sends back to pending start a pass that scans no
// folder; a write that sends none back starts nothing.
TEST(LibraryActionsPassTest, ACategoryThatSendsSamplesBackStartsAPassWithoutAScan) {
    ModelLibrary library;
    // The test keeps its own hold on the work, so it can read the counts and set what is pending
    // while the model uses it.
    auto work = std::make_shared<test::ScriptedWork>();
    library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) { return work; };
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    // The pass begun by the opening must end first, or the counts taken below would still be
    // moving.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    const auto scans = work->syncedRoots().size();
    const int passes = work->indexRuns;
    const auto a = library.idOf("A");

    // The driver indexes only when something waits.
    work->pending = 1;
    // Still pending: nothing to send back.
    area<LibraryActionsCoordinator>(model).setCategory(ids{a}, std::string(SoundCategories::fieldRecording));
    // Nothing is expected to start, so there is no condition to pump for; settling gives a wrongly
    // started pass the time to show.
    library.settle();
    EXPECT_EQ(work->indexRuns, passes);

    // Now the samples are past pending, so taking the category away from a can send it back and
    // start a pass.
    test::runSQL(library.file(), "UPDATE samples SET status = 'ok'");
    area<LibraryActionsCoordinator>(model).setCategory(a, std::nullopt);
    // Waits for the new pass to start and also to end, so a folder scan made by it would be in the
    // count below.
    ASSERT_TRUE(test::pumpUntil(library.queue,
                                [&] { return work->indexRuns > passes && area<IndexingCoordinator>(model).isIdle(); }));
    EXPECT_EQ(work->syncedRoots().size(), scans);
}

}  // namespace
}  // namespace velk
