/*
 * Runs the collection actions of a model against a store on disk and compares three views of each
 * outcome: the records the model lists, the members the store holds and the names of the recorded
 * undo steps. The shared fixture starts with five sounds and no collections, so early undo lists
 * can be compared whole. Suggested names come from a job on another thread: setting the seed
 * starts it, waiting for the work lets it answer, and running the library's queue applies that
 * answer. Refusals are provoked with SQL triggers, so the model's own error handling runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "../ModelFixture.hpp"
#include "CollectionsFixture.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace velk {
namespace {

using test::IDs;
using test::Names;
using CollectionActions = test::CollectionsFixture;

// ---- Without a library ------------------------------------------------------------

using NoLibrary = test::ModelFixture;

TEST_F(NoLibrary, EveryCollectionActionDoesNothing) {
    const auto model = make();
    auto& actions = area<CollectionsCoordinator>(*model);
    CollectionRecord rain;
    rain.id = 1;
    rain.name = "Rain";
    rain.description = "Calm";
    // The record is listed by hand, so the actions have something to change. With an empty list,
    // the closing comparison would also pass for an action that wrongly edited or dropped the
    // listed record.
    area<CollectionsState>(*model).setRecords({rain});
    actions.createCollection("Rain", {1}, std::nullopt);
    actions.rename(1, "Storm");
    actions.move(1, 2);
    actions.deleteCollection(1);
    actions.addToCollection({1}, 1);
    actions.removeFromCollection({1}, 1);
    actions.toggleFavorite({1});
    actions.removeCover(rain);
    actions.startCoverEdit(rain, "/nowhere.jpg");
    actions.saveDescription("Dry", rain);
    actions.clearDescription(rain);
    EXPECT_FALSE(actions.storeDescription("Dry", 1));
    EXPECT_TRUE(area<UndoCoordinator>(*model).undoList().undoable().empty());
    // Having no library counts as nothing to do, not as a failure: no step, no message, and no
    // cover job left marked as busy.
    EXPECT_FALSE(area<MessagesCoordinator>(*model).errorMessage());
    EXPECT_EQ(area<CollectionsState>(*model).records(), std::vector<CollectionRecord>{rain});
    EXPECT_EQ(area<CollectionsState>(*model).busyCoverCollectionID(), std::nullopt);
}

// ---- Creating, renaming, moving, deleting ---------------------------------------

TEST_F(CollectionActions, CreatingRecordsAStepAndRedoRecreatesUnderANewID) {
    const std::int64_t rain = made("Rain", {ids[0], ids[1]});
    EXPECT_EQ(stored().collectionMembers(rain), (IDs{ids[0], ids[1]}));
    const std::int64_t drums = made("Drums", {}, rain);
    EXPECT_EQ(undoNames(), (Names{"New collection Rain", "New sub-collection Drums"}));

    // This takes back Drums alone. Rain stays listed, so the redo below still finds the parent it
    // has to nest under.
    undo().undoLastEdit();
    EXPECT_FALSE(listed("Drums"));
    undo().redoLastEdit();
    const CollectionRecord back = named("Drums");
    // Redo creates the collection afresh instead of reviving its old row, so an id held from
    // before the undo no longer leads to it. The step itself must learn the new id, or the next
    // undo would try to delete the old one.
    EXPECT_NE(back.id, drums);
    EXPECT_EQ(back.parentID, rain);
    // The step follows the collection to its new id.
    undo().undoLastEdit();
    EXPECT_FALSE(listed("Drums"));
    EXPECT_TRUE(listed("Rain"));
}

TEST_F(CollectionActions, RenamingToTheSameOrABlankNameDoesNothing) {
    const std::int64_t rain = made("Rain");
    // Names are trimmed before they are compared: " Rain " becomes the present name, and "  "
    // becomes blank. The undo list is checked after each try, so a stray step is blamed on the
    // name that caused it.
    for (const char* name : {"Rain", " Rain ", "", "  "}) {
        actions().rename(rain, name);
        EXPECT_EQ(undoNames(), Names{"New collection Rain"}) << '"' << name << '"';
        EXPECT_EQ(named("Rain").id, rain);
    }
    // The line break is trimmed along with the space, and the step is labelled with the name the
    // collection had before the change.
    actions().rename(rain, " Storm\n");
    EXPECT_EQ(undoNames().back(), "Rename collection Rain");
    EXPECT_EQ(state().collection(rain)->name, "Storm");
    undo().undoLastEdit();
    EXPECT_EQ(state().collection(rain)->name, "Rain");
}

TEST_F(CollectionActions, MovingToItsOwnParentDoesNothingAndNestingTooDeepSaysWhy) {
    const std::int64_t rain = made("Rain");
    const std::int64_t wind = made("Wind");
    made("Gusts", {}, wind);
    const std::size_t steps = undoNames().size();
    // Rain already sits at the top level, where the parent is nullopt, so this asks for the place
    // it has.
    actions().move(rain, std::nullopt);
    EXPECT_EQ(undoNames().size(), steps);

    // Wind holds Gusts, so this move would make three levels: Rain, Wind, Gusts. The opposite move
    // further down is accepted because Rain has no sub-collections and ends up as the second
    // level.
    actions().move(wind, rain);
    EXPECT_EQ(messages().errorMessage(), "Could not move the collection.");
    ASSERT_TRUE(messages().errorDetail());
    // The detail is searched for the sentence, not compared with it, so other text may stand
    // around it.
    EXPECT_NE(messages().errorDetail()->find(CollectionError::sentence(CollectionError::Kind::tooDeep)),
              std::string::npos);
    EXPECT_EQ(undoNames().size(), steps);

    actions().move(rain, wind);
    EXPECT_EQ(undoNames().back(), "Move collection Rain");
    EXPECT_EQ(state().collection(rain)->parentID, wind);
    undo().undoLastEdit();
    EXPECT_EQ(state().collection(rain)->parentID, std::nullopt);
}

TEST_F(CollectionActions, DeletingTheSelectedCollectionClearsTheSelectionAndUndoRestoresItAgainAndAgain) {
    const std::int64_t rain = made("Rain", {ids[0], ids[2]});
    area<SidebarCoordinator>(*model).selectSidebar(SidebarSelection{SidebarSelection::Collection{rain}});
    // Proves the members were loaded by the selection; otherwise the count of 0 after the deletion
    // would say nothing.
    EXPECT_EQ(state().members().count(), 2);
    actions().deleteCollection(rain);
    EXPECT_EQ(undoNames().back(), "Delete collection Rain");
    EXPECT_EQ(area<LibraryState>(*model).inputs().collectionID, std::nullopt);
    EXPECT_EQ(state().members().count(), 0);

    undo().undoLastEdit();
    const std::int64_t first = named("Rain").id;
    // Undoing a deletion inserts a new collection, so the id changes each time: from rain to
    // first, then to a third one after the redo and second undo. The redo in between works only if
    // the step aims at first and no longer at rain.
    EXPECT_NE(first, rain);
    EXPECT_EQ(stored().collectionMembers(first), (IDs{ids[0], ids[2]}));
    undo().redoLastEdit();
    EXPECT_FALSE(listed("Rain"));
    undo().undoLastEdit();
    EXPECT_NE(named("Rain").id, first);
}

TEST_F(CollectionActions, AnUnreadableBackupLeavesTheNewCollectionListedWithoutAStep) {
    // Once its member is in, the new collection moves away from the id the
    // store handed back, so no backup is found under that id.
    test::runSQL(library.file(), "CREATE TRIGGER moveNew AFTER INSERT ON collection_items BEGIN "
                           "UPDATE collections SET id = NEW.collection_id + 1000 WHERE id = NEW.collection_id; END");
    // The member is what fires the trigger; an empty collection would keep its id. If the store
    // handed back 1, the row now stands at 1001, and a backup looked up under 1 finds nothing. The
    // creation still counts, but it cannot be undone.
    actions().createCollection("Rain", {ids[0]}, std::nullopt);
    EXPECT_TRUE(listed("Rain"));
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(CollectionActions, StepsOfAStoreNoLongerOpenDoNothing) {
    made("Rain");
    made("Wind");
    area<AppServices>(*model).isRestoringLibrary = true;  // a restore replaced the library
    undo().undoLastEdit();
    EXPECT_TRUE(listed("Wind"));
    area<AppServices>(*model).isRestoringLibrary = false;
    // The same collections are handed over again, so Rain is still there and could be deleted. Its
    // step must do nothing all the same, since it was recorded before this opening.
    actions().libraryOpened(stored().collections());  // a library opened again
    undo().undoLastEdit();
    EXPECT_TRUE(listed("Rain"));
    EXPECT_FALSE(messages().errorMessage());
}

// ---- Members ------------------------------------------------------------------------

TEST_F(CollectionActions, AddingTakesEachNewSampleOnceEvenFromASubCollection) {
    // One sample belongs to Rain directly and another only to its sub-collection, which lets the
    // cases below tell direct members from those of the whole tree.
    const std::int64_t rain = made("Rain", {ids[0]});
    const std::int64_t drops = made("Drops", {ids[1]}, rain);
    const std::size_t steps = undoNames().size();
    actions().addToCollection({ids[0]}, rain);
    EXPECT_EQ(undoNames().size(), steps);

    struct Case {
        IDs given;
        IDs members;
    };
    // The rows build on each other: the members of one are the starting point of the next, so
    // their order matters. Each row adds exactly one sample, which is why the step has the same
    // name every time.
    const std::vector<Case> cases = {
        {{ids[0], ids[2]}, {ids[0], ids[2]}},          // a mix: only the new one counts
        {{ids[3], ids[3]}, {ids[0], ids[2], ids[3]}},  // given twice, added once
        {{ids[1]}, {ids[0], ids[2], ids[3], ids[1]}},  // in a sub-collection only
    };
    for (const auto& c : cases) {
        actions().addToCollection(c.given, rain);
        EXPECT_EQ(undoNames().back(), "Add 1 sample to Rain");
        EXPECT_EQ(stored().collectionMembers(rain), c.members);
    }
    // Adding a sub-collection's sample to the parent leaves it in the sub-collection as well; it
    // is not a move.
    EXPECT_EQ(stored().collectionMembers(drops), IDs{ids[1]});
    // Takes back the last row alone, so ids[1] leaves Rain while the samples added by the earlier
    // rows stay.
    undo().undoLastEdit();
    EXPECT_EQ(stored().collectionMembers(rain), (IDs{ids[0], ids[2], ids[3]}));
}

TEST_F(CollectionActions, RemovingTakesASampleOutOfTheSubCollectionsTooAndUndoPutsItBackEverywhere) {
    const std::int64_t rain = made("Rain", {ids[0], ids[1]});
    const std::int64_t drops = made("Drops", {ids[0]}, rain);
    const std::int64_t mist = made("Mist", {ids[2], ids[0]}, rain);
    const std::size_t steps = undoNames().size();
    // This sample is in none of the three collections, so nothing is removed and no step is
    // recorded.
    actions().removeFromCollection({ids[4]}, rain);
    EXPECT_EQ(undoNames().size(), steps);

    // The sample sits in Rain, Drops and Mist. Three memberships go, yet the step speaks of one
    // sample, because it counts samples and not the places they were taken from.
    actions().removeFromCollection({ids[0]}, rain);
    EXPECT_EQ(undoNames().back(), "Remove 1 sample from Rain");
    EXPECT_EQ(stored().collectionMembers(rain), IDs{ids[1]});
    EXPECT_TRUE(stored().collectionMembers(drops).empty());
    EXPECT_EQ(stored().collectionMembers(mist), IDs{ids[2]});
    undo().undoLastEdit();
    // The tree counts each sample once: five memberships are back (two in Rain, one in Drops, two
    // in Mist), but they cover three samples. For Mist the size alone is compared, so the place a
    // restored sample takes in the order is left open.
    EXPECT_EQ(stored().collectionTreeMembers(rain).size(), 3u);
    EXPECT_EQ(stored().collectionMembers(drops), IDs{ids[0]});
    EXPECT_EQ(stored().collectionMembers(mist).size(), 2u);
}

TEST_F(CollectionActions, ARemovalThatFailsHalfWayKeepsAStepForWhatItRemoved) {
    const std::int64_t rain = made("Rain", {ids[0]});
    const std::int64_t drops = made("Drops", {ids[0]}, rain);
    // Deletions from Drops alone are refused, so the one from Rain goes through before the
    // failure. The outcome is both an error message and a step; without the step the sample could
    // not be put back into Rain by undo.
    refuse("keepDrops", "BEFORE DELETE ON collection_items WHEN OLD.collection_id = " + std::to_string(drops));
    actions().removeFromCollection({ids[0]}, rain);
    EXPECT_EQ(messages().errorMessage(), "Could not update the collection.");
    EXPECT_EQ(undoNames().back(), "Remove 1 sample from Rain");
    EXPECT_TRUE(stored().collectionMembers(rain).empty());
    undo().undoLastEdit();
    EXPECT_EQ(stored().collectionMembers(rain), IDs{ids[0]});
}

TEST_F(CollectionActions, ADropAddsTheLibrarysFilesAndIgnoresForeignOnes) {
    const std::int64_t rain = made("Rain");
    const std::filesystem::path sounds = library.data / "Sounds";
    const std::filesystem::path foreign = library.data / "elsewhere.wav";
    // The file exists on disk, so it is ignored for not belonging to the library and not for being
    // missing.
    std::ofstream(foreign) << "x";
    auto& drops = area<DropsCoordinator>(*model);
    drops.handleDrop({foreign.string()}, DropZone{DropZone::Collection{rain}});
    // The one step is the creation of Rain; a drop of foreign files alone adds none.
    EXPECT_EQ(undoNames().size(), 1u);
    drops.handleDrop({(sounds / "B.wav").string(), foreign.string(), (sounds / "D.wav").string()},
                     DropZone{DropZone::Collection{rain}});
    EXPECT_EQ(undoNames().back(), "Add 2 samples to Rain");
    EXPECT_EQ(stored().collectionMembers(rain), (IDs{ids[1], ids[3]}));
    EXPECT_TRUE(drops.handledDrops().empty());

    // Without files, a drag out of the list that began under a minute ago.
    auto& services = area<AppServices>(*model);
    services.recentDrags = {ids[4]};
    // One second past the minute, so the drag is too old to count.
    services.recentDragAt = currentTimeSeconds() - 61;
    actions().dropOnCollection(rain, {});
    EXPECT_EQ(stored().collectionMembers(rain).size(), 2u);
    // Only the time is renewed, not the dragged ids. The refused drop before must therefore have
    // left them in place.
    services.recentDragAt = currentTimeSeconds();
    actions().dropOnCollection(rain, {});
    EXPECT_EQ(stored().collectionMembers(rain), (IDs{ids[1], ids[3], ids[4]}));
}

TEST_F(CollectionActions, TheFilterReadsTheSelectedCollectionsMembers) {
    const std::int64_t rain = made("Rain", {ids[1]});
    made("Drops", {ids[3]}, rain);
    auto& sidebar = area<SidebarCoordinator>(*model);
    sidebar.selectSidebar(SidebarSelection{SidebarSelection::Collection{rain}});
    library.settle();
    // B belongs to Rain and D to its sub-collection Drops: selecting a parent lists the samples of
    // its whole tree.
    EXPECT_EQ(library.listedNames(), (Names{"B", "D"}));
    // Choosing a tag leaves the collection: its members go, the search stays.
    area<SearchCoordinator>(*model).setSearchText("wind");
    sidebar.selectSidebar(SidebarSelection{SidebarSelection::Tag{"rain"}});
    EXPECT_EQ(state().members().count(), 0);
    EXPECT_EQ(area<LibraryState>(*model).searchTextValue(), "wind");

    // A category keeps the tempo range and drops the mood chosen before.
    DescriptorFilter filter;
    filter.setBPM(90, 130);
    filter.setMoods({"Dark"});
    // The filter is set directly, not through the sidebar, yet the sidebar's selection follows it:
    // the single mood shows up as the selected entry.
    area<LibraryState>(*model).setDescriptorFilter(filter);
    EXPECT_EQ(sidebar.sidebarSelection(), SidebarSelection{SidebarSelection::Mood{"Dark"}});
    sidebar.selectSidebar(SidebarSelection{SidebarSelection::Category{"Kick"}});
    const DescriptorFilter& now = area<LibraryState>(*model).descriptorFilterValue();
    EXPECT_EQ(now.currentBPMMin(), 90);
    EXPECT_TRUE(now.currentMoods().empty());
}

// ---- The suggested name -------------------------------------------------------------

// Answers every request with the same text, counting them.
class FixedWriter final : public SentenceWriter {
public:
    explicit FixedWriter(std::string answer) : answer_(std::move(answer)) {}
    std::string reply(const SentenceRequest&) override {
        ++replies;
        return answer_;
    }
    // Atomic because the writer is asked on a job's thread while the test reads the count on its
    // own.
    std::atomic<int> replies = 0;

private:
    std::string answer_;
};

// Stands for a writer that cannot answer. The exception has to be caught by the request, which
// then reports that there is no name instead of leaving the prompt waiting.
class ThrowingWriter final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest&) override {
        throw SentenceWriterProblem(SentenceWriterProblem::Case::notAvailable);
    }
};

// Adds what a request needs: a writer in the services and a language capability marked ready. The
// raw pointer owns nothing; once a test installs another writer it may dangle, so it is read only
// where the fixed one stays in place.
struct SuggestedNames : test::CollectionsFixture {
    FixedWriter* writer = nullptr;
    void SetUp() override {
        CollectionsFixture::SetUp();
        auto fixed = std::make_unique<FixedWriter>("Here is the name I suggest:\n1. \"Rainy Forest Walk\"\n");
        writer = fixed.get();
        area<AppServices>(*model).sentenceWriter = std::move(fixed);
        ModelCapabilities capabilities = ModelCapabilities::unresolved();
        capabilities.language = Capability::ready(ModelProvider{"writer", "Writer"});
        area<ModelState>(*model).setCapabilities(capabilities);
    }
    // The job has to finish first, since its answer is posted to the queue. Running the queue
    // before that could find it empty and leave the answer unapplied.
    void settle() {
        actions().waitForWork();
        library.queue.runPending();
    }
};

TEST_F(SuggestedNames, FiveSoundsGetTheNameTheAnswerHolds) {
    // No action is called here: the coordinator hears of the changed seed and starts the request
    // itself.
    state().setNewCollectionSeed(ids);
    settle();
    // The six-word preamble is too long for a name; the numbered, quoted line is cleaned.
    EXPECT_EQ(state().newCollectionSuggestion(), std::optional<std::string>("Rainy Forest Walk"));
    EXPECT_TRUE(state().newCollectionSuggestion());
}

// The fixed answer for no name, an answer of moods alone or a copied label,
// and a writer that fails each end the wait: the prompt learns there is none.
TEST_F(SuggestedNames, AnAnswerWithoutANameSaysThereIsNone) {
    struct Case {
        std::optional<std::string> answer;  // none: the writer throws
        std::optional<std::string> name;
    };
    // The last row is the counterpart of the others: a plain answer without number or quotes is
    // taken as it stands, so the refusals above it are not due to missing decoration.
    const Case cases[] = {
        {"No name", std::nullopt},
        {"No name.\n", std::nullopt},
        {"Kick. Moods: Powerful, Dark", std::nullopt},
        {"Epic Groove Power", std::nullopt},
        {std::nullopt, std::nullopt},
        {"Deep punchy kicks", "Deep punchy kicks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(throws)"));
        if (c.answer) {
            area<AppServices>(*model).sentenceWriter = std::make_unique<FixedWriter>(*c.answer);
        } else {
            area<AppServices>(*model).sentenceWriter = std::make_unique<ThrowingWriter>();
        }
        // The seed is cleared first because setting an equal one again is no change and would
        // start no request. The new writer must already be in place by then.
        state().setNewCollectionSeed(std::nullopt);
        state().setNewCollectionSeed(ids);
        settle();
        EXPECT_EQ(state().newCollectionSuggestion(), c.name);
        // An absent suggestion alone could also mean that the answer is still on its way; this
        // flag tells the prompt that the wait is over.
        EXPECT_EQ(state().newCollectionNameless(), !c.name);
    }
}

TEST_F(SuggestedNames, TooFewSoundsOrNoLanguageModelAskNothingAndCancelTheRunningRequest) {
    auto& task = area<AppServices>(*model).collectionNameTask;
    const auto askedWith = [&](const IDs& seed) {
        // An empty job fills the slot in place of a running request. It may have ended by the time
        // it is read back; what counts is that the new seed marked it as cancelled, although no
        // request follows.
        task = TaskHandle::run([](const TaskHandle&) {});
        state().setNewCollectionSeed(seed);
        settle();
        return task->isCancelled();
    };
    EXPECT_TRUE(askedWith({ids[0], ids[1], ids[2]}));
    ModelCapabilities capabilities = ModelCapabilities::unresolved();
    capabilities.language = Capability::missing("No language model");
    area<ModelState>(*model).setCapabilities(capabilities);
    EXPECT_TRUE(askedWith(ids));
    capabilities.language = Capability::ready(ModelProvider{"writer", "Writer"});
    area<ModelState>(*model).setCapabilities(capabilities);
    setenv("TESSMERE_SNAPSHOT", "1", 1);
    // The previous call left ids as the seed, so passing ids again would be ignored as unchanged.
    // Another list makes sure the variable is what stops the request. The result is kept so the
    // variable can be removed before the check.
    const bool inSnapshotRun = askedWith({ids[4], ids[3], ids[2], ids[1]});
    unsetenv("TESSMERE_SNAPSHOT");
    EXPECT_TRUE(inSnapshotRun);
    EXPECT_EQ(writer->replies, 0);
    EXPECT_EQ(state().newCollectionSuggestion(), std::nullopt);
}

TEST_F(SuggestedNames, AnAnswerAfterThePromptClosedIsDropped) {
    state().setNewCollectionSeed(ids);
    actions().waitForWork();
    // The prompt closes at the moment that matters: the writer has answered, but the queue has not
    // yet applied the answer. The count of one below shows that the writer was really asked.
    state().setNewCollectionSeed(std::nullopt);
    library.queue.runPending();
    EXPECT_EQ(writer->replies, 1);
    EXPECT_EQ(state().newCollectionSuggestion(), std::nullopt);
}

// Holds the first request until let go; answers later ones at once.
class HeldWriter final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest&) override {
        std::unique_lock lock(mutex_);
        // The first caller sees 0 and waits; the wait releases the mutex, so a later caller gets
        // in, sees 1 or more and answers at once. One condition variable serves both waits, hence
        // the notify_all and the predicates.
        if (asked_++ == 0) {
            changed_.notify_all();
            changed_.wait(lock, [&] { return free_; });
        }
        return "1. \"Rainy Forest Walk\"";
    }
    void waitForTheFirst() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return asked_ > 0; });
    }
    void letGo() {
        {
            // The flag changes under the lock, so the waiting request cannot miss it between
            // testing its predicate and going to sleep.
            std::lock_guard lock(mutex_);
            free_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
    bool free_ = false;
};

TEST_F(SuggestedNames, ARequestReplacedWhileItsWriterAnswersIsStillWaitedFor) {
    // The replaced request goes on using the services' writer and then posts
    // to the queue: the model counts it as running until it has returned.
    auto held = std::make_unique<HeldWriter>();
    HeldWriter& first = *held;
    area<AppServices>(*model).sentenceWriter = std::move(held);
    // Frees the held request however the test is left; otherwise its thread would wait for good.
    // The second release after the explicit one does no harm, as it merely sets the same flag
    // again.
    struct LetGo {
        HeldWriter& writer;
        ~LetGo() { writer.letGo(); }
    } letGo{first};
    state().setNewCollectionSeed(ids);
    // The first request must be inside the writer before it is replaced. Otherwise the second
    // could arrive first and be the one held, and waiting for it below would never end.
    first.waitForTheFirst();
    // The reversed order counts as a different seed, so a second request really starts.
    state().setNewCollectionSeed(IDs(ids.rbegin(), ids.rend()));
    // This returns while the first request is still held, so it waits for the newest one and not
    // for the one it replaced.
    actions().waitForWork();
    EXPECT_TRUE(hasRunningJobs(*model));

    first.letGo();
    library.settle();
    EXPECT_FALSE(hasRunningJobs(*model));
}

// ---- Favourites -----------------------------------------------------------------------

TEST_F(CollectionActions, FavouritesChangeOnlyWhatDiffersAndUndoTakesBackExactlyThat) {
    actions().toggleFavorite({ids[1]});
    // One of the three is a favourite already. A mixed selection is turned on, and the step counts
    // the two that change; undo must therefore leave ids[1] alone.
    actions().toggleFavorite({ids[0], ids[1], ids[2]});
    EXPECT_EQ(undoNames().back(), "Favorite 2 samples");
    EXPECT_TRUE(isFavorite(ids[0]) && isFavorite(ids[1]) && isFavorite(ids[2]));
    undo().undoLastEdit();
    EXPECT_TRUE(!isFavorite(ids[0]) && isFavorite(ids[1]) && !isFavorite(ids[2]));
    undo().redoLastEdit();
    // After the redo all three are favourites, so the same call now turns them off.
    actions().toggleFavorite({ids[0], ids[1], ids[2]});
    EXPECT_EQ(undoNames().back(), "Unfavorite 3 samples");

    const std::size_t steps = undoNames().size();
    // Ids the library does not know and an empty list both end without a step.
    actions().toggleFavorite({999'999, 999'998});
    actions().toggleFavorite({});
    EXPECT_EQ(undoNames().size(), steps);
}

TEST_F(CollectionActions, AFavouriteTheStoreRefusesChangesNothing) {
    refuse("keepFavorites", "BEFORE UPDATE OF favorite ON samples");
    // The user sees a plain message without detail, while the cause goes to the log, so the lines
    // have to be captured during the call itself.
    const auto lines = test::linesLoggedDuring([&] { actions().toggleFavorite({ids[0]}); });
    EXPECT_EQ(messages().errorMessage(), "Could not save favorites. Your library was not changed; try again.");
    EXPECT_EQ(messages().errorDetail(), std::nullopt);
    EXPECT_FALSE(isFavorite(ids[0]));
    EXPECT_TRUE(undoNames().empty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogEntry& line) {
        return line.category == "storage" && line.level == "error" &&
               line.message.starts_with("Could not save favorites: ");
    }));
}

}  // namespace
}  // namespace velk
