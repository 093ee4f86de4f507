/*
 * Checks the edits a user makes to samples through the model's actions: hiding, categories, moods
 * and tempo. Most tests share a fixture with three samples and judge an edit by the record in
 * memory, the list of undo step names and, where storage matters, the column read back from the
 * database file. Undo is then run on some of these steps to see that each sample gets its own
 * earlier value back. The last test stands apart, because it has to plug scripted indexing work
 * into the library before the model opens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "IndexingDoubles.hpp"
#include "ModelLibrary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
// A braced single id would pick the one-sample overload.
using ids = std::vector<std::int64_t>;

// Reads one column through a connection of its own, so the answer is what reached the file and not
// what the model holds in memory. A NULL column and an id without a row both come back as nullopt.
std::optional<std::string> storedText(const ModelLibrary& library, const std::string& column, std::int64_t id) {
    SQLiteDB db(library.file());
    // A placeholder can bind a value but not a column name, so the column is joined into the text
    // and callers pass fixed names only.
    const auto values = db.query("SELECT " + column + " FROM samples WHERE id = ?", {id}, [](Row& row) {
        return row.isNull(0) ? std::optional<std::string>() : std::optional<std::string>(row.text(0));
    });
    return values.empty() ? std::nullopt : values.front();
}

// The tests pick words by position and so don't depend on the wording of the vocabulary. An index
// past its end throws from at().
const std::string& category(std::size_t index) { return SoundCategories::names().at(index); }
const std::string& mood(std::size_t index) { return SoundMoods::names().at(index); }

// The model is held by pointer because it exists only once SetUp has opened the library. The ids
// are looked up after that.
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
    // Looks the record up anew on each call, so it shows the state after the latest edit or undo.
    // The result is dereferenced unchecked, so the id must belong to a loaded sample.
    const SampleRecord& at(std::int64_t id) const { return *model->libraryData().sampleByID()[id]; }
};

// ---- Hiding -------------------------------------------------------------------

TEST_F(ThreeSamples, HidingCountsOnlyWhatChangesAndClearsAFocusAmongTheGiven) {
    // Hides b through the library data and not through the actions, which is why no undo step
    // exists when the first hide runs.
    ASSERT_TRUE(model->libraryData().setHidden({b}, true));
    model->duplicates().setDuplicateSearch(DuplicateSearch(DuplicateSearch::Searching{}));
    model->selectionState().select(b);

    // All hidden already: no step, the focus and the search stay.
    model->actions().hide({b});
    EXPECT_TRUE(test::undoStepNames(*model).empty());
    EXPECT_EQ(model->selectionState().selectedID(), b);
    EXPECT_EQ(model->duplicates().duplicateSearch(), DuplicateSearch(DuplicateSearch::Searching{}));

    // The focused sample was hidden before, yet it is among the given ids.
    model->actions().hide({a, b, c, 999'999});
    // Four ids go in, but b is already hidden and 999'999 matches no sample, so the step counts
    // only a and c.
    EXPECT_EQ(test::undoStepNames(*model), std::vector<std::string>{"Hide 2 samples"});
    EXPECT_EQ(model->selectionState().selectedID(), std::nullopt);
    const auto& searching = std::get<DuplicateSearch::Searching>(model->duplicates().duplicateSearch().state());
    // The running search is told of the ids as given, including the one already hidden and the
    // unknown one, not just the two that changed.
    EXPECT_EQ(searching.hidden, (std::unordered_set<std::int64_t>{a, b, c, 999'999}));

    model->undo().undoLastEdit();
    EXPECT_FALSE(at(a).hidden);
    EXPECT_TRUE(at(b).hidden);  // hidden before the step
    model->actions().unhide({a, b});
    // After the undo a is visible again, so of the two ids only b changes. The undone hide step is
    // gone from the names as well.
    EXPECT_EQ(test::undoStepNames(*model), std::vector<std::string>{"Show 1 sample"});
    EXPECT_FALSE(at(b).hidden);
}

// ---- Categories ---------------------------------------------------------------

TEST_F(ThreeSamples, ACategoryChangesTheOthersAndUndoGivesEachItsOwnBack) {
    const std::string kick = category(0), snare = category(1);
    // Sets up three different starting points: a has kick, b has snare and c has no manual
    // category.
    model->actions().setCategory(a, kick);
    model->actions().setCategory(b, snare);
    EXPECT_TRUE(test::undoStepNames(*model).empty());  // the one-sample edit records none

    // The list overload compares with the present value first. Since a already has kick, nothing
    // changes and no step is recorded.
    model->actions().setCategory(ids{a}, kick);
    EXPECT_TRUE(test::undoStepNames(*model).empty());

    // Of the three samples a keeps what it has, so the step name says 2 samples, for b and c.
    model->actions().setCategory(ids{a, b, c}, kick);
    ASSERT_EQ(test::undoStepNames(*model).size(), 1u);
    EXPECT_EQ(test::undoStepNames(*model).back(),
              "Set Category to " + SoundCategories::displayName(kick) + " for 2 samples");
    EXPECT_EQ(at(c).categoryManual, kick);
    EXPECT_EQ(storedText(library, "category_manual", c), kick);

    // One undo has to restore a separate value for each sample: snare for b and no manual category
    // for c. Both the memory and the file are checked, since either could be restored without the
    // other.
    model->undo().undoLastEdit();
    EXPECT_EQ(at(a).categoryManual, kick);
    EXPECT_EQ(at(b).categoryManual, snare);
    EXPECT_EQ(at(c).categoryManual, std::nullopt);
    EXPECT_EQ(storedText(library, "category_manual", b), snare);
    EXPECT_EQ(storedText(library, "category_manual", c), std::nullopt);

    // A nullopt category removes the manual choice. The undo left c without one, so only a counts
    // here.
    model->actions().setCategory(ids{a, c}, std::nullopt);
    EXPECT_EQ(test::undoStepNames(*model).back(), "Use Automatic Category for 1 sample");
}

TEST_F(ThreeSamples, TheOneSampleCategoryWritesEvenWhenMemorySaysItIsUnchanged) {
    model->actions().setCategory(a, category(2));
    // Changes the file behind the model's back: the record in memory still holds the category
    // while the column is NULL.
    test::runSQL(library.file(), "UPDATE samples SET category_manual = NULL");
    // The same value is set again. If this overload compared with memory and skipped the write, as
    // the list overload does for equal values, the column would stay NULL.
    model->actions().setCategory(a, category(2));
    EXPECT_EQ(storedText(library, "category_manual", a), category(2));
    EXPECT_TRUE(test::undoStepNames(*model).empty());
}

// ---- Moods --------------------------------------------------------------------

TEST_F(ThreeSamples, MoodStepsRecordOnlyRealChangesInVocabularyOrder) {
    // A callback that returns nullopt asks for automatic moods. Neither sample has manual ones
    // yet, so this changes nothing.
    const auto automatic = [](const std::vector<std::string>&) { return std::optional<std::vector<std::string>>(); };
    model->actions().changeMoods({a, b}, "Use Automatic Moods", automatic);
    EXPECT_TRUE(test::undoStepNames(*model).empty());

    // An empty list differs from nullopt: it is a manual choice of no moods, so both samples
    // change although no mood is shown afterwards.
    model->actions().changeMoods({a, b}, "Clear Moods", [](const std::vector<std::string>&) {
        return std::optional<std::vector<std::string>>(std::vector<std::string>{});
    });
    EXPECT_EQ(test::undoStepNames(*model), std::vector<std::string>{"Clear Moods for 2 samples"});
    EXPECT_TRUE(at(a).hasManualMoods);
    EXPECT_TRUE(at(a).moods().empty());

    // Builds a callback that takes the moods shown now and appends a name unless it is there. The
    // name is captured by value because the inner lambda outlives this call.
    const auto add = [](std::string name) {
        return [name](const std::vector<std::string>& shown) {
            std::vector<std::string> moods = shown;
            if (std::find(moods.begin(), moods.end(), name) == moods.end()) moods.push_back(name);
            return std::optional<std::vector<std::string>>(moods);
        };
    };
    model->actions().changeMoods({a}, "Add Mood x", add(mood(2)));
    model->actions().changeMoods({a}, "Add Mood y", add(mood(0)));
    // The moods were added as 2 and then 0, yet they are kept in vocabulary order and not in the
    // order of adding.
    EXPECT_EQ(at(a).moodsManual(), (std::vector<std::string>{mood(0), mood(2)}));
    model->actions().changeMoods({a}, "Add Mood y", add(mood(0)));  // already there
    EXPECT_EQ(test::undoStepNames(*model).back(), "Add Mood y for 1 sample");
    // The three steps are the clearing and the two additions. The repeated addition returned an
    // equal list and left no step.
    EXPECT_EQ(test::undoStepNames(*model).size(), 3u);

    model->undo().undoLastEdit();
    EXPECT_EQ(at(a).moodsManual(), std::vector<std::string>{mood(2)});
}

// ---- Failures -----------------------------------------------------------------

TEST_F(ThreeSamples, AFailingStoreShowsEachSentenceAndChangesNothing) {
    model->selectionState().select(a);
    // From here on writes to the store fail, so whatever a case needs must be in place before this
    // line.
    model->services().store->freezeWrites();
    struct Case {
        std::string sentence;
        std::function<void()> action;
    };
    // Both category overloads appear because each has its own sentence, plural for a list and
    // singular for one sample.
    const std::vector<Case> cases = {
        {"Could not update the library.", [&] { model->actions().hide({a}); }},
        {"Could not save the categories.", [&] { model->actions().setCategory(ids{a}, category(0)); }},
        {"Could not save the category.", [&] { model->actions().setCategory(a, category(0)); }},
        {"Could not save the moods.",
         [&] {
             model->actions().changeMoods({a}, "Clear Moods", [](const std::vector<std::string>&) {
                 return std::optional<std::vector<std::string>>(std::vector<std::string>{});
             });
         }},
        {"Could not save the tempo.", [&] { model->actions().setBPM(a, 97.0); }},
    };
    for (const Case& item : cases) {
        // Clears the message first, so that a sentence left over from the case before can't
        // satisfy the check.
        model->messages().setErrorMessage(std::nullopt);
        item.action();
        EXPECT_EQ(model->messages().errorMessage(), item.sentence);
    }
    // The record must not run ahead of the store: after five failed writes it still has its old
    // values, and the failed hide has not cleared the focus.
    EXPECT_TRUE(test::undoStepNames(*model).empty());
    EXPECT_FALSE(at(a).hidden);
    EXPECT_EQ(at(a).categoryManual, std::nullopt);
    EXPECT_FALSE(at(a).hasManualMoods);
    EXPECT_EQ(at(a).bpmManual, std::nullopt);
    EXPECT_EQ(model->selectionState().selectedID(), a);
}

// ---- The field-recording check ------------------------------------------------

// Samples a category write sends back to pending start a pass that scans no
// folder; a write that sends none back starts nothing.
TEST(LibraryActionsPassTest, ACategoryThatSendsSamplesBackStartsAPassWithoutAScan) {
    ModelLibrary library;
    auto work = std::make_shared<test::ScriptedWork>();
    // The factory returns the one shared object, which lets the test set what is pending and read
    // the counts while the model uses it. It is set before open() so that the model picks it up.
    library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) { return work; };
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    // Lets the work started by opening finish, so that the scan and run counts taken next are a
    // steady baseline.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return model.indexing().isIdle(); }));
    const auto scans = work->syncedRoots().size();
    const int passes = work->indexRuns;
    const auto a = library.idOf("A");

    // The driver indexes only when something waits.
    work->pending = 1;
    // Still pending: nothing to send back.
    model.actions().setCategory(ids{a}, std::string(SoundCategories::fieldRecording));
    library.settle();
    EXPECT_EQ(work->indexRuns, passes);

    // Moves the samples out of pending, so that the next category write has something to send
    // back.
    test::runSQL(library.file(), "UPDATE samples SET status = 'ok'");
    model.actions().setCategory(a, std::nullopt);
    // Waiting for idle alone could succeed before the pass has begun, so the higher run count is
    // required too.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return work->indexRuns > passes && model.indexing().isIdle(); }));
    EXPECT_EQ(work->syncedRoots().size(), scans);
}

}  // namespace
}  // namespace velk
