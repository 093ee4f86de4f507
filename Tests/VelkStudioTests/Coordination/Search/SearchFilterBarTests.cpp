// What the filter bar asks of the model: refinement words from the strip of
// a search by example, the way back to the library, shuffling from the bar
// and the menu, and a discarded take.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/FilterBarValues.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {
namespace {

using test::pumpUntil;

// Four samples with vectors that put A next to B, and text search on.
struct BarLibrary : test::ModelLibrary {
    // Gives each test an open library whose sound vectors are known and whose text search needs no
    // model. The library has to be open first, because the ids and the replaced search function
    // both belong to the opened model.
    AppModel& openAnalysed() {
        addFiles({"A.wav", "B.wav", "C.wav", "D.wav"});
        AppModel& opened = open();
        // The stub ignores its arguments, so each text search that reaches it gets the same two
        // scores, 0.5 and 0.25, whatever the words.
        area<SearchCoordinator>(opened).searchWork().text = [](TextSearcher&, const std::vector<std::string>&,
                                                               LibraryStore&) {
            return TextSearchResult{RowScores({1, 2}, {0.5f, 0.25f}), {}};
        };
        // The stub takes a TextSearcher by reference, so there must be an object to pass, though
        // nothing in the stub uses it.
        area<AppServices>(opened).textSearcher =
            std::make_shared<TextSearcher>(nullptr, area<AppServices>(opened).segmentCache);
        area<LibraryState>(opened).setTextSearchAvailable(true);
        auto analysis = std::make_shared<AnalysisSnapshot>();
        std::vector<std::int64_t> ids;
        // The order of ids has to match the order of the vectors below, since the index pairs them
        // by position.
        for (const char* name : {"A", "B", "C", "D"}) ids.push_back(idOf(name));
        // Two numbers per file, each pair about one unit long: A (1, 0), B (0.95, 0.31), C (0.6,
        // 0.8), D (0, 1). The dot products with A are 1, 0.95, 0.6 and 0, which makes B its
        // nearest neighbour and D its farthest.
        const std::vector<float> vectors{1, 0, 0.95f, 0.31f, 0.6f, 0.8f, 0, 1};
        analysis->index = VectorIndex(ids, vectors, 2);
        // Sized by the four files: one cluster number each, and below it two map coordinates each,
        // hence 8. Adding a file means changing both along with the vectors.
        analysis->clusters.assign(4, 0);
        analysis->xy.assign(8, 0);
        area<LibraryOpeningCoordinator>(opened).setSnapshot(analysis);
        return opened;
    }
};

// Follows the refinement text through adding, repeating and clearing, and checks that the bar
// built from the current example enables its clear button only while there are words.
TEST(FilterBarModelTest, ReadyMadeWordsAreAddedOnceAndClearWordsEmptiesThem) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    auto& search = area<SearchCoordinator>(model);
    search.showSimilar(library.idOf("A"));
    auto& libraryState = area<LibraryState>(model);
    ASSERT_NE(libraryState.search().example(), nullptr);
    EXPECT_FALSE(exampleBar(*libraryState.search().example(), true, true).clearWordsEnabled);

    search.addRefinement("dark", true);
    // The repeat changes nothing: the text stays "no dark" and does not become "no dark, no dark".
    search.addRefinement("dark", true);
    EXPECT_EQ(search.currentRefinementText(), "no dark");
    // The flag is part of what makes a word a duplicate. With true the word is written "no dark",
    // with false plain "dark", so the second is a new entry and is appended after a comma.
    search.addRefinement("dark", false);
    EXPECT_EQ(search.currentRefinementText(), "no dark, dark");
    EXPECT_TRUE(exampleBar(*libraryState.search().example(), true, true).clearWordsEnabled);

    search.setRefinementText("");
    EXPECT_EQ(search.currentRefinementText(), "");
    EXPECT_FALSE(exampleBar(*libraryState.search().example(), true, true).clearWordsEnabled);
}

TEST(FilterBarModelTest, BackToLibraryEndsTheExampleAndShowsEveryRow) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    area<SearchCoordinator>(model).showSimilar(library.idOf("A"));
    ASSERT_NE(area<LibraryState>(model).search().example(), nullptr);
    area<SearchCoordinator>(model).backToLibrary();
    library.settle();
    // A default SearchMode is the plain library, so equality shows that no example, text or
    // refinement is left over.
    EXPECT_EQ(area<LibraryState>(model).search(), SearchMode());
    EXPECT_EQ(library.listedNames().size(), 4u);
}

// Holds the search open with a gate so that going back is certain to come before its result. The
// late hit on A must then neither restore the example nor narrow the list to one row.
TEST(FilterBarModelTest, BackToLibraryCancelsASearchByExampleStillComputed) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    auto& search = area<SearchCoordinator>(model);
    if (!search.canCompareNewAudio()) GTEST_SKIP() << "no audio embedder for this library";
    std::promise<void> gate;
    // A shared_future can be copied, and so can the lambda that captures it. The id is looked up
    // beforehand and captured by value, so the stub never touches the library itself.
    std::shared_future<void> opened = gate.get_future().share();
    const std::int64_t a = library.idOf("A");
    search.searchWork().fileHits = [opened, a](ExampleSearcher&, const std::filesystem::path&,
                                                                       std::int64_t) {
        opened.wait();
        return std::vector<TextHit>{{a, 0.5f, std::nullopt}};
    };
    const auto take = library.data / "take.wav";
    // The file only has to exist; the stub never reads its contents.
    test::writeFile(take, "RIFF");
    search.findSimilar(take, std::string("your recording"), true);
    search.backToLibrary();
    // Opened only after backToLibrary, so the stub cannot have returned any hits before the
    // cancel.
    gate.set_value();
    // A cancelled search must still remove the take from disk, and the queue is pumped until it is
    // gone.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !std::filesystem::exists(take); }));
    library.settle();
    EXPECT_EQ(area<LibraryState>(model).search().example(), nullptr);
    EXPECT_EQ(library.listedNames().size(), 4u);
}

TEST(FilterBarModelTest, ASearchHidesShuffleButTheWayBackStays) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    LibraryState& state = area<LibraryState>(model);
    // Computes the buttons from the current state at each call, so the same expression can be
    // compared after every step.
    const auto buttons = [&] {
        return shuffleButtons(state.viewMode(), !area<LibraryDataCoordinator>(model).visibleRows().empty(),
                              area<SearchCoordinator>(model).canShuffle(), state.shuffleSeedValue().has_value());
    };
    EXPECT_EQ(buttons(), (ShuffleButtons{true, false, false}));
    EXPECT_TRUE(area<SearchCoordinator>(model).shuffleWith(5));
    // With a seed stored, all three values turn true; before it, only the first was.
    EXPECT_EQ(buttons(), (ShuffleButtons{true, true, true}));

    area<SearchCoordinator>(model).searchFieldEdited(" kick ");
    library.settle();
    EXPECT_FALSE(area<SearchCoordinator>(model).canShuffle());
    // The refusal is reported by the return value and leaves the earlier seed, 5, in place. That
    // seed is why the third value stays true during the search.
    EXPECT_FALSE(area<SearchCoordinator>(model).shuffleWith(9));
    EXPECT_EQ(state.shuffleSeedValue(), 5u);
    EXPECT_EQ(buttons(), (ShuffleButtons{false, false, true}));
    state.setShuffleSeed(std::nullopt);  // "Back to Sorted Order"
    EXPECT_EQ(buttons(), ShuffleButtons{});

    area<SearchCoordinator>(model).searchFieldEdited("");
    library.settle();
    // The search is cleared first, so the map view is the only thing left that can turn the first
    // value off.
    state.setViewMode(ViewMode::map);
    EXPECT_EQ(buttons(), ShuffleButtons{});
}

// The menu has to agree with the bar: the command is offered in the plain library and refused
// during a search by example.
TEST(FilterBarModelTest, TheMenuCommandShufflesUnderTheSameTest) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    const auto menus = makeAppModelMenus(model);
    EXPECT_TRUE(menus->menuFacts().get<LibraryMenuFacts>().canShuffle);
    ASSERT_TRUE(menus->canPerform("shuffle"));
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The seed travels through the menu as decimal text. Using the largest 64-bit value checks
    // that it is read back unsigned and in full, as a signed parse could not hold it.
    menus->perform("shuffle", std::to_string(shuffleSeed(largest - 1)));
    EXPECT_EQ(area<LibraryState>(model).shuffleSeedValue(), largest);

    area<SearchCoordinator>(model).showSimilar(library.idOf("A"));
    EXPECT_FALSE(menus->menuFacts().get<LibraryMenuFacts>().canShuffle);
    EXPECT_FALSE(menus->canPerform("shuffle"));
    // Performing a command that cannot be performed does nothing: the seed keeps its earlier value
    // and does not become 12.
    menus->perform("shuffle", "12");
    EXPECT_EQ(area<LibraryState>(model).shuffleSeedValue(), largest);
}

TEST(FilterBarModelTest, DiscardingATakeSearchesNothing) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    // The phase is stepped by hand through starting, started and progress, so the test needs no
    // microphone.
    RecordingPhase phase;
    phase.beginStarting();
    phase.started();
    phase.progress(0.25f, 3);
    auto& search = area<SearchCoordinator>(model);
    search.setRecording(phase);
    EXPECT_EQ(
        recordControl(search.recording(), search.canCompareNewAudio())
            .form,
        RecordControl::Form::capsule);
    search.cancelRecording();
    library.settle();
    EXPECT_FALSE(search.recording().isRecording());
    EXPECT_EQ(area<LibraryState>(model).search().example(), nullptr);
    // No search task exists and the list is still whole, so the take was dropped without being
    // compared.
    EXPECT_FALSE(search.findSimilarTask().has_value());
    EXPECT_EQ(library.listedNames().size(), 4u);
}

// Without the listening model a description that no name holds lists
// nothing: the offer says why, even to a user who was offered the model
// before (a library once listened to, opened with a models folder that
// lacks it). A search that names find makes no second offer.
TEST(FilterBarModelTest, ADescriptionThatListsNothingWithoutTheModelBringsTheOffer) {
    const test::TempDir models{"no-models"};
    // Set before any library opens, and declared after the directory so that it is destroyed
    // first.
    const test::ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    struct Case {
        const char* search;
        bool askedBefore;
        bool offered;
    };
    // The first two cases differ only in askedBefore and both bring the offer. The third finds
    // "kick 1.wav" by name, so its list is not empty and no offer appears.
    for (const Case c : {Case{"deep punchy bass drum", true, true}, Case{"deep punchy bass drum", false, true},
                         Case{"kick", true, false}}) {
        test::ModelLibrary library;
        // The preferences go in before open, so the model starts with the earlier answer already
        // stored.
        library.preferences = std::make_shared<InMemoryPreferences>();
        library.preferences->set(ModelFirstRun::askedKey, c.askedBefore);
        library.addFiles({"kick 1.wav", "snare.wav"});
        AppModel& model = library.open();
        ASSERT_FALSE(area<LibraryState>(model).textSearchAvailable());
        auto& search = area<SearchCoordinator>(model);
        search.setSearchText(c.search);
        library.settle();
        EXPECT_EQ(library.listedNames().empty(), c.offered) << c.search;
        EXPECT_EQ(search.listeningModelOfferVisible(), c.offered) << c.search << ", asked before " << c.askedBefore;
    }
}

// The count line says when the list is ranked by sound, or "4 samples"
// would read as the library in its usual order.
TEST(FilterBarModelTest, TheCountLineSaysWhenTheListIsRankedBySound) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    auto& window = area<WindowCoordinator>(model);
    EXPECT_EQ(statusBarContent(window.statusBarInputs()).text, "4 samples");
    area<SearchCoordinator>(model).setSearchText("warm pad");
    // The ranked result arrives through the queue, so the status text is read only once the search
    // is no longer pending.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !area<SearchCoordinator>(model).searchPending(); }));
    library.settle();
    const std::string text = statusBarContent(window.statusBarInputs()).text;
    // Only the ending is fixed; the number of matches is left open.
    EXPECT_TRUE(text.ends_with(" samples, best matches first")) << text;
    area<SearchCoordinator>(model).setSearchText("");
    library.settle();
    EXPECT_EQ(statusBarContent(window.statusBarInputs()).text, "4 samples");
}

TEST(FilterBarModelTest, DownloadingFromTheOfferHidesIt) {
    BarLibrary library;
    AppModel& model = library.openAnalysed();
    auto& search = area<SearchCoordinator>(model);
    search.setListeningModelOfferVisible(true);
    EXPECT_FALSE(search.listeningModelOfferText().empty());
    search.downloadListeningModel();
    EXPECT_FALSE(search.listeningModelOfferVisible());
    // The offers object here records its calls by name, so the last entry shows that the request
    // was passed on.
    EXPECT_EQ(search.listeningOffers().calls.back(), "downloadListeningModel");
}

}  // namespace
}  // namespace velk
