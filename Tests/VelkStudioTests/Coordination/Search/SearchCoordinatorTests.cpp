// The search field's road, the sound search, search by file, similar sounds
// and the sweep, over a small library on the manual queue with searcher
// doubles.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSoundsWeights.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Text searches that wait for their gate; "fail" throws.
struct TextDouble {
    // Searches call the double from their own threads while the test reads it, so the lists and
    // isOpen are touched under this lock.
    std::mutex lock;
    // The first phrase of each search, which is the text as typed; the phrases searched along with
    // it are in phrasesAsked.
    std::vector<std::string> queries;
    std::vector<std::vector<std::string>> phrasesAsked;
    std::promise<void> gate;
    // Shared, so that several searches can wait at the one gate and are all let go together.
    std::shared_future<void> opened = gate.get_future().share();
    // Lets open be called again, as the fixtures' destructors do; setting the promise's value
    // twice would throw.
    bool isOpen = false;

    // The installed function keeps a pointer to this double, so the model and its searches have to
    // end before the double does.
    void install(AppModel& model) {
        area<SearchCoordinator>(model).searchWork().text =
            [this](TextSearcher&, const std::vector<std::string>& phrases, LibraryStore&) {
                {
                    // The lock is given up before the wait below. Held through it, it would block
                    // both count and open, and the gate could never be opened.
                    const std::lock_guard guard(lock);
                    queries.push_back(phrases.front());
                    phrasesAsked.push_back(phrases);
                }
                opened.wait();
                // Fails only after the gate, so a failing search too counts as running until the
                // test lets it go.
                if (phrases.front() == "fail") throw std::runtime_error("the index is gone");
                // The answer is the same for any text: rows 1 and 2 with fixed scores. Tests tell
                // searches apart by their query, not by what they find.
                return TextSearchResult{RowScores({1, 2}, {0.5f, 0.25f}), {}};
            };
    }
    void open() {
        const std::lock_guard guard(lock);
        if (!isOpen) gate.set_value();
        isOpen = true;
    }
    std::size_t count() {
        const std::lock_guard guard(lock);
        return queries.size();
    }
};

struct SearchLibrary : ModelLibrary {
    TextDouble text;

    // The model waits for its searches as it goes, and they call the double.
    ~SearchLibrary() {
        // The gate comes first, since a search still waiting at it would keep the model from
        // ending.
        text.open();
        // The model is a member of the base and would otherwise outlive text, which the searches
        // use.
        model.reset();
    }

    // Makes text search available without a real model: four files, the double in place of the
    // search, and a searcher that only has to exist.
    AppModel& openForText() {
        addFiles({"A.wav", "B.wav", "C.wav", "D.wav"});
        AppModel& opened = open();
        text.install(opened);
        // The null stands where a text encoder would be. The double never uses the searcher it is
        // handed, so none is needed.
        area<AppServices>(opened).textSearcher =
            std::make_shared<TextSearcher>(nullptr, area<AppServices>(opened).segmentCache);
        area<LibraryState>(opened).setTextSearchAvailable(true);
        return opened;
    }

    // An analysis whose vectors put A next to B, then C, then D.
    void analyse() {
        std::vector<std::int64_t> ids;
        std::vector<float> vectors;
        // The dot products with A are 0.95 for B, 0.6 for C and 0 for D. From C, B is nearest with
        // about 0.82, just ahead of D with 0.8. The vectors are about one long, so direction and
        // dot product give the same order.
        const float points[4][2] = {{1, 0}, {0.95f, 0.31f}, {0.6f, 0.8f}, {0, 1}};
        int at = 0;
        for (const char* name : {"A", "B", "C", "D"}) {
            ids.push_back(idOf(name));
            vectors.push_back(points[at][0]);
            vectors.push_back(points[at][1]);
            ++at;
        }
        auto analysis = std::make_shared<AnalysisSnapshot>();
        analysis->index = VectorIndex(ids, vectors, 2);
        // One cluster number for each sample and two coordinates for each make the lengths 4 and
        // 8; they have to fit the four IDs of the index.
        analysis->clusters.assign(4, 0);
        analysis->xy.assign(8, 0);
        area<LibraryOpeningCoordinator>(*model).setSnapshot(analysis);
    }

    // Vectors of very different lengths, indexed as the map's snapshot of a
    // library of `version` is: A a quiet kick, B another quiet kick, C a
    // loud cymbal, D silence.
    void analyseMixedLengths(const std::string& version) {
        std::vector<std::int64_t> ids;
        for (const char* name : {"A", "B", "C", "D"}) ids.push_back(idOf(name));
        // By direction, B is nearest to A, with about 0.99 against 0.68 for C. By dot product C
        // wins, with about 0.011 against 0.000002 for B, merely because it is loud. The two
        // measures thus give different orders.
        const std::vector<float> vectors{0.001f, 0.0001f, 0.0019f, 0.0004f, 9.6f, 12.8f, 0, 0};
        auto analysis = std::make_shared<AnalysisSnapshot>();
        // The version alone decides how the index scores, so the same vectors serve for both
        // cases.
        analysis->index = VectorIndex(ids, vectors, 2, VectorIndex::scoringFor(version));
        analysis->clusters.assign(4, 0);
        analysis->xy.assign(8, 0);
        area<LibraryOpeningCoordinator>(*model).setSnapshot(analysis);
    }
};

// The nearest of A by version: the built-in embedder's vectors by direction,
// the listening model's by their dot product, as they always were.
struct MixedLengthsCase {
    std::string version;
    std::vector<std::string> nearestOfA;
    std::vector<float> scores;
};

std::vector<MixedLengthsCase> mixedLengthsCases() {
    // A's own vector is written into the formula; the arguments are the other sample's. D is not
    // put through it, because its length of zero would make it divide by zero, so its expected
    // score is a plain 0.
    const auto cosine = [](float x, float y) {
        return static_cast<float>((0.001 * x + 0.0001 * y) / std::hypot(0.001, 0.0001) / std::hypot(x, y));
    };
    return {
        {"handcrafted-v2", {"B", "C", "D"}, {cosine(0.0019f, 0.0004f), cosine(9.6f, 12.8f), 0}},
        {"laion-clap-htsat-v2",
         {"C", "B", "D"},
         {0.001f * 9.6f + 0.0001f * 12.8f, 0.001f * 0.0019f + 0.0001f * 0.0004f, 0}},
    };
}

// All three searches are held at the gate together, so the older ones cannot finish before the
// last is typed. Once let go they may end in any order, yet the list may change once only, for the
// last text.
TEST(AppModelSearchTest, EditsStartSearchesAtOnceAndOnlyTheLastPublishes) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    int published = 0;
    const auto counting = area<LibraryDataCoordinator>(model).listChanged.connect([&] { ++published; });

    area<SearchCoordinator>(model).searchFieldEdited("k");
    area<SearchCoordinator>(model).searchFieldEdited("ki");
    area<SearchCoordinator>(model).searchFieldEdited("kic");
    area<SearchCoordinator>(model).searchFieldEdited("kic");  // the same text restarts nothing
    EXPECT_TRUE(area<SearchCoordinator>(model).searchPending());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.text.count() == 3; }));
    library.text.open();
    ASSERT_TRUE(
        pumpUntil(library.queue, [&] { return !area<SearchCoordinator>(model).soundSearchState().isRunning(); }));
    // Gives the two overtaken searches time to come back, so that a wrong publication would be
    // counted.
    library.settle();
    EXPECT_EQ(area<SearchCoordinator>(model).soundSearchState().scoresQuery(), "kic");
    EXPECT_EQ(published, 1);

    // Spaces only: nothing is searched.
    area<SearchCoordinator>(model).setSoundSegments({{1, SegmentMatch{}}});
    area<SearchCoordinator>(model).searchFieldEdited("   ");
    EXPECT_FALSE(area<SearchCoordinator>(model).soundSearchActive());
    EXPECT_TRUE(
        std::holds_alternative<SoundSearchState::Idle>(area<SearchCoordinator>(model).soundSearchState().state()));
    EXPECT_TRUE(area<SearchCoordinator>(model).soundSegments().empty());
}

TEST(AppModelSearchTest, AFailureKeepsTheListAndSaysWhy) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    area<SearchCoordinator>(model).searchFieldEdited("kick");
    ASSERT_TRUE(
        pumpUntil(library.queue, [&] { return !area<SearchCoordinator>(model).soundSearchState().isRunning(); }));
    // Noted after the first search has filled the list, to be compared once the second has failed.
    const auto rows = area<LibraryDataCoordinator>(model).visibleRows();
    area<SearchCoordinator>(model).searchFieldEdited("fail");
    ASSERT_TRUE(
        pumpUntil(library.queue, [&] { return !area<SearchCoordinator>(model).soundSearchState().isRunning(); }));
    EXPECT_EQ(area<SearchCoordinator>(model).soundSearchState().problem(),
              std::optional<std::string>(
                      "Search could not run: the index is gone. The list still shows the last search."));
    // The scores still belong to the search that worked, not to the text now in the field.
    EXPECT_EQ(area<SearchCoordinator>(model).soundSearchState().scoresQuery(), "kick");
    EXPECT_EQ(area<LibraryDataCoordinator>(model).visibleRows(), rows);
}

// A text model that is still to load: it is ready once its first text is in.
class LoadingEncoder final : public TextEmbedding {
public:
    // A fixed answer will do, since the text double takes the place of the real search; only
    // isReady matters here.
    std::vector<float> embed(std::string_view) const override { return {1.0f, 0.0f}; }
    bool isReady() const override { return ready; }
    // Atomic because the test sets it while a search may be reading it on another thread.
    std::atomic<bool> ready = false;
};

TEST(AppModelSearchTest, TheFirstDescriptionSearchSaysTheModelIsGettingReadyUntilItsResultsCome) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    auto encoder = std::make_shared<LoadingEncoder>();
    // Replaces the searcher from openForText, which has no encoder and so nothing whose readiness
    // could be asked. The double stays installed and still answers the search.
    area<AppServices>(model).textSearcher = std::make_shared<TextSearcher>(encoder, area<AppServices>(model).segmentCache);
    auto& search = area<SearchCoordinator>(model);

    search.searchFieldEdited("dry kick");
    EXPECT_TRUE(search.listeningModelGettingReady());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.text.count() == 1; }));
    EXPECT_TRUE(search.listeningModelGettingReady()) << "said while the search still waits";
    // Set before the gate opens, so the model already counts as loaded when the results come.
    encoder->ready = true;
    library.text.open();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !search.soundSearchState().isRunning(); }));
    // The results of the one keystroke, and the note gone with them.
    EXPECT_FALSE(search.listeningModelGettingReady());
    EXPECT_EQ(search.soundSearchState().scoresQuery(), "dry kick");
    // The model becoming ready must not start the search a second time.
    EXPECT_EQ(library.text.count(), 1u);

    search.searchFieldEdited("snare");
    EXPECT_FALSE(search.listeningModelGettingReady()) << "a loaded model is not getting ready";
}

// A text model that answers 512 values, the first one set.
class AnsweringTextModel final : public LoadedModel {
public:
    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
    ModelPrediction predict(const std::vector<NamedArray>&) const override {
        // The output below is only a view of these values.
        auto values = std::make_shared<std::vector<float>>(512, 0.0f);
        (*values)[0] = 1.0f;
        ModelPrediction prediction;
        // Keeps the values alive for as long as the prediction is. Without it the view would point
        // to freed memory once this call returns.
        prediction.storage = values;
        prediction.outputs.push_back(NamedArray{
                "embedding", StridedArrayView{values->data(), {1, 512}, {}, StridedArrayView::ElementType::float32}});
        return prediction;
    }

private:
    ModelIO io_;
};

// The first load of the text model fails (its pack was damaged); the user
// mends the pack and chooses Try Models Again: the next description search
// loads the model afresh and finds sounds, with no restart.
TEST(AppModelSearchTest, TryModelsAgainLetsAFailedTextModelLoadAgainAtTheNextSearch) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    AppModel& model = library.open();
    auto& search = area<SearchCoordinator>(model);
    // The library's vectors count as the listening model's, whatever made
    // them, so the indexing that Try Models Again starts changes nothing.
    LibraryStore& store = *area<AppServices>(model).store;
    if (!store.meta("model_version")) store.setMeta("model_version", "clap-test");
    const std::string version = *store.meta("model_version");
    // The same version as the library's own makes prepareTextSearch accept the vectors; with
    // another one, text search is turned off.
    search.searchWork().clapVersion = [version] { return version; };
    // Both are shared with the loaders by pointer, as these are copied into the coordinator and
    // may run on other threads. The test can then mend the pack and count the loads from outside.
    auto mended = std::make_shared<std::atomic<bool>>(false);
    auto loads = std::make_shared<std::atomic<int>>(0);
    search.searchWork().loadTextEncoder = [mended, loads]() -> std::shared_ptr<const TextEmbedding> {
        std::unordered_map<std::string, std::int32_t> vocab;
        // Each of the 256 byte values gets a token of its own, numbered 3 to 258. With no merges
        // given, any text can be tokenized, one byte at a time.
        for (int b = 0; b < 256; ++b) vocab[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = 3 + b;
        return std::make_shared<ClapTextEncoder>(
                ClapTextEncoder::ModelLoader([mended, loads]() -> std::shared_ptr<const LoadedModel> {
                    // Counted before the throw, so failed loads are included.
                    ++*loads;
                    if (!*mended) throw ModelLoadError::failed("model.safetensors is damaged");
                    return std::make_shared<AnsweringTextModel>();
                }),
                std::make_shared<const BPETokenizer>(vocab, std::vector<std::string>{}));
    };
    // Only prepares the searcher. The model itself is not loaded before the first search, which is
    // why the text search can count as available below although the pack is damaged.
    search.prepareTextSearch();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return area<AppServices>(model).textSearcher != nullptr; }));
    ASSERT_TRUE(area<LibraryState>(model).textSearchAvailable());

    // Types the text and waits until its search has ended, well or badly. The result says only
    // that it ended in time, so the callers check the problem themselves.
    const auto searched = [&](const std::string& text) {
        search.searchFieldEdited(text);
        return pumpUntil(library.queue, [&] { return !search.soundSearchState().isRunning(); });
    };
    // The first text makes the load fail; the second has to report the problem from the failure
    // that was kept.
    for (const char* text : {"kick", "snare"}) {
        ASSERT_TRUE(searched(text));
        EXPECT_NE(search.soundSearchState().problem().value_or("").find("Search could not run: "), std::string::npos)
                << text;
    }
    EXPECT_EQ(loads->load(), 1) << "the failure is kept: the second search loads nothing";

    *mended = true;
    // Nothing is typed after this: the search for snare, still in the field, has to be run again
    // by itself.
    area<ModelPacksCoordinator>(model).tryModelsAgain();
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        return !search.soundSearchState().isRunning() && search.soundSearchState().scoresQuery() == "snare";
    })) << search.soundSearchState().problem().value_or("no problem");
    EXPECT_EQ(search.soundSearchState().problem(), std::nullopt);
    ASSERT_TRUE(searched("hat"));
    EXPECT_EQ(search.soundSearchState().problem(), std::nullopt);
    EXPECT_EQ(search.soundSearchState().scoresQuery(), "hat");
    // One failed load and one good one. The search for hat used the model that was already loaded.
    EXPECT_EQ(loads->load(), 2);
}

// openForText has set both the searcher and the flag, so this shows that preparing with a version
// unlike the library's takes them away again.
TEST(AppModelSearchTest, AnotherModelsVectorsGiveNoTextSearch) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    area<SearchCoordinator>(model).searchWork().clapVersion = [] { return std::string("clap-other"); };
    area<SearchCoordinator>(model).prepareTextSearch();
    EXPECT_FALSE(area<LibraryState>(model).textSearchAvailable());
    EXPECT_EQ(area<AppServices>(model).textSearcher, nullptr);
}

TEST(AppModelSearchTest, EmptyingTheFieldEndsAnExampleSearchButSetSearchTextKeepsIt) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    // An example without any scores is enough, as only its presence is checked.
    const auto example = [] { return ExampleQuery("take", {}, {}, std::nullopt, std::nullopt); };
    auto& libraryState = area<LibraryState>(model);
    // Put straight into the state, so no search is running and only the field's own handling is
    // tested.
    libraryState.modifySearch([&](SearchMode& mode) { mode.startExample(example()); });
    area<SearchCoordinator>(model).setSearchText("");
    EXPECT_NE(libraryState.search().example(), nullptr);
    area<SearchCoordinator>(model).searchFieldEdited("");
    EXPECT_EQ(libraryState.search().example(), nullptr);
    EXPECT_EQ(libraryState.search().text(), "");

    // A search by file still running when the field is emptied publishes
    // nothing, whether it was started over an example or over typed text.
    library.analyse();
    for (const bool overExample : {true, false}) {
        SCOPED_TRACE(overExample ? "over an example" : "over typed text");
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        // The future is copied into the function, so a search that is still waiting keeps what it
        // waits on, even when the next round sets up a new gate.
        area<SearchCoordinator>(model).searchWork().fileHits = [opened](ExampleSearcher&, const std::filesystem::path&,
                                                                        std::int64_t) {
            opened.wait();
            return std::vector<TextHit>{};
        };
        const auto take = library.data / "take.wav";
        // Written anew in each round, because the search deletes it.
        test::writeFile(take, "RIFF");
        if (overExample) {
            libraryState.modifySearch([&](SearchMode& mode) { mode.startExample(example()); });
        } else {
            area<SearchCoordinator>(model).searchFieldEdited("rain");
        }
        // The last argument marks the file as a take that belongs to the search, to be deleted
        // once it is done with. A dropped file is passed with false and stays.
        area<SearchCoordinator>(model).findSimilar(take, std::string("your recording"), true);
        area<SearchCoordinator>(model).searchFieldEdited("");
        gate.set_value();
        // The take's disappearance is the sign that the cancelled search has come to its end. Only
        // after that do the checks below prove that it published nothing.
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !std::filesystem::exists(take); }));
        library.settle();
        EXPECT_EQ(libraryState.search().example(), nullptr);
        EXPECT_EQ(libraryState.search().text(), "");
    }
}

// A new writer of type W as the model's sentence writer, counted ready as an
// installed language model is.
template <class W>
W& useReadyWriter(AppModel& model) {
    // The writer goes to the services, which own it from then on. The reference returned stays
    // good only as long as they keep this writer.
    auto owned = std::make_unique<W>();
    W& writer = *owned;
    area<AppServices>(model).sentenceWriter = std::move(owned);
    // Only the language model is marked ready; the other capabilities stay unresolved.
    ModelCapabilities capabilities = ModelCapabilities::unresolved();
    capabilities.language = Capability::ready(ModelProvider{"writer-1", "Writer"});
    area<ModelState>(model).setCapabilities(capabilities);
    return writer;
}

// A language model that answers two captions and notes each sentence asked.
class WriterDouble final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest& request) override {
        const std::lock_guard guard(lock_);
        // Replies are asked for on another thread, so the list is written under the lock.
        prompts.push_back(request.prompt);
        return "rain drumming on metal\nwater dripping in a gutter";
    }
    std::size_t asked() {
        const std::lock_guard guard(lock_);
        return prompts.size();
    }
    std::vector<std::string> prompts;

private:
    std::mutex lock_;
};

// Captions need a pause in the typing and a text of more than two words. Those once written are
// kept with their sentence, so typing it again later brings them back without the writer.
TEST(AppModelSearchTest, CaptionsAreWrittenAfterThePauseOnceAndReusedAtOnce) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    WriterDouble& writer = useReadyWriter<WriterDouble>(model);

    const std::string sentence = "soft rain on a tin roof";
    auto& search = area<SearchCoordinator>(model);
    search.searchFieldEdited("soft rain on a tin");
    // Too short for the pause: the longer text below replaces this one before the writer is asked.
    library.queue.advance(std::chrono::milliseconds(300));
    search.searchFieldEdited(sentence);
    // The pause is counted from the last edit, and these 450 ms are enough to pass it.
    library.queue.advance(std::chrono::milliseconds(450));
    auto& libraryState = area<LibraryState>(model);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !libraryState.searchCaptions().empty(); }));
    ASSERT_EQ(writer.asked(), 1u);  // never for the earlier text
    // The prompt holds more than the sentence, so it is only searched for it.
    EXPECT_NE(writer.prompts.front().find(sentence), std::string::npos);
    // Water is not the rain the sentence names: that caption is left out.
    EXPECT_EQ(libraryState.searchCaptions(), (std::vector<std::string>{"rain drumming on metal"}));

    // Two words: no captions.
    search.searchFieldEdited("tin roof");
    EXPECT_TRUE(libraryState.searchCaptions().empty());
    // The sentence again: its captions are searched at once, without the writer.
    search.searchFieldEdited(sentence);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !libraryState.searchCaptions().empty(); }));
    EXPECT_EQ(writer.asked(), 1u);
}

// A language model that answers what the small checkpoint answered for a
// snare sentence: one snare caption among kicks and a pad.
class WideningWriter final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest&) override { return "tight snare\ndry kick\nanalog pad\ntight kick"; }
};

TEST(AppModelSearchTest, TheSentenceIsSearchedWithTheCaptionsThatNameNoOtherSource) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    useReadyWriter<WideningWriter>(model);

    const std::string sentence = "a tight dry snare for a hip hop beat";
    area<SearchCoordinator>(model).searchFieldEdited(sentence);
    library.queue.advance(std::chrono::milliseconds(450));
    auto& libraryState = area<LibraryState>(model);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !libraryState.searchCaptions().empty(); }));
    // Of the four lines only the snare stays. The two kicks and the pad name sources the sentence
    // does not, and would widen the search to other sounds.
    EXPECT_EQ(libraryState.searchCaptions(), (std::vector<std::string>{"tight snare"}));
    const std::lock_guard guard(library.text.lock);
    // Searched in place of the sentence, the captions lost to it: it stays first.
    EXPECT_EQ(library.text.phrasesAsked.back(), (std::vector<std::string>{sentence, "tight snare"}));
}

// A language model that answers only with the sentence it was given, as the
// small checkpoint often does; it holds its answer until let go.
class EchoWriter final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest& request) override {
        // Counted before the wait, so the test can tell that the writing has begun while the
        // answer is still held back.
        ++asked;
        released.wait();
        // The sentence follows the request's lead.
        return "\"" + request.prompt.substr(request.lead.size()) + "\"\nwarm analog pad";
    }
    std::atomic<int> asked{0};
    // The test must set it before the first sentence is asked, since waiting on an empty future is
    // undefined.
    std::shared_future<void> released;
};

TEST(AppModelSearchTest, AnAnswerThatOnlyRepeatsTheSentenceOrAnExampleSaysSoAfterTheWritingShows) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    std::promise<void> release;
    EchoWriter& writer = useReadyWriter<EchoWriter>(model);
    writer.released = release.get_future().share();

    auto& search = area<SearchCoordinator>(model);
    using Note = SearchCoordinator::CaptionNote;
    search.searchFieldEdited("a tight dry snare for a hip hop beat");
    EXPECT_EQ(search.captionNote(), Note::none);  // still within the pause
    library.queue.advance(std::chrono::milliseconds(450));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return writer.asked == 1; }));
    // The answer is held back, so the note can be read while the writing lasts.
    EXPECT_EQ(search.captionNote(), Note::writing);
    release.set_value();
    // The echoed sentence adds nothing to the search, and the pad is not the snare it asks for.
    // With both lines left out, the note says so instead of staying at writing.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return search.captionNote() == Note::nothingAdded; }));
    EXPECT_TRUE(area<LibraryState>(model).searchCaptions().empty());

    // Other text takes the note away.
    search.searchFieldEdited("snare");
    EXPECT_EQ(search.captionNote(), Note::none);
}

// A language model whose decoder fails to load at its first reply.
class FailingWriter final : public SentenceWriter {
public:
    std::string reply(const SentenceRequest&) override {
        // Counted before the throw, so a failed attempt is seen too.
        ++asked;
        // The reply fails with the error of a model that cannot be loaded, which tells of the
        // model and not of the one sentence.
        throw ModelLoadError::failed("model.safetensors is shorter than its header says");
    }
    std::atomic<int> asked{0};
};

TEST(AppModelSearchTest, AWriterThatFailsAtItsReplyIsNoLongerCountedReady) {
    // The language model's state is read again from a models folder without it.
    const test::TempDir models{"failing-writer"};
    // Set before the library is opened and kept until the test ends, so that the models are looked
    // for in this empty folder and not in the user's own.
    const test::ScopedEnv modelsFolder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    FailingWriter& writer = useReadyWriter<FailingWriter>(model);
    auto& modelState = area<ModelState>(model);

    auto& search = area<SearchCoordinator>(model);
    search.searchFieldEdited("a tight dry snare for a hip hop beat");
    library.queue.advance(std::chrono::milliseconds(450));
    // The wait is for the capability, since a failed reply brings no captions to wait for.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !modelState.capabilities().language.isReady(); }));
    EXPECT_EQ(writer.asked, 1);
    EXPECT_TRUE(area<LibraryState>(model).searchCaptions().empty());

    // Another sentence is searched as typed, without asking the writer.
    search.searchFieldEdited("soft rain falling on a tin roof");
    library.queue.advance(std::chrono::milliseconds(450));
    library.settle();
    // The count would be 2 if the failed writer still counted as ready.
    EXPECT_EQ(writer.asked, 1);
}

// A filter read from a sentence is taken only when it leaves something in the list. What it set is
// given back with the sentence, unless the user has changed it in the meantime.
TEST(AppModelSearchTest, SentenceFiltersApplyOnlyWhenSomethingStaysAndGiveBackWhatTheySet) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    const std::string sentence = "a dusty warm groove at 90 bpm";
    // No sample has a tempo: the filter would hide them all.
    auto& search = area<SearchCoordinator>(model);
    search.searchFieldEdited(sentence);
    auto& libraryState = area<LibraryState>(model);
    EXPECT_FALSE(libraryState.descriptorFilterValue().currentBPMMin().has_value());
    auto& services = area<AppServices>(model);
    EXPECT_FALSE(services.sentenceFilters.has_value());

    // Emptied first, because typing the same text again would restart nothing and the filters
    // would not be tried anew.
    search.searchFieldEdited("");
    // Two samples now match the 90 bpm of the sentence, so its filter no longer hides everything.
    for (const char* name : {"A", "B"})
        area<LibraryDataCoordinator>(model).mutate(library.idOf(name), [](SampleRecord& record) { record.bpm = 90; });
    search.searchFieldEdited(sentence);
    ASSERT_TRUE(services.sentenceFilters.has_value());
    EXPECT_TRUE(libraryState.descriptorFilterValue().currentBPMMin().has_value());
    // Whether the sentence also sets a kind is not fixed here; the last check applies only if it
    // does.
    const auto kind = libraryState.descriptorFilterValue().currentKind();

    // The user moves the tempo range; erasing the sentence leaves it there.
    DescriptorFilter moved = libraryState.descriptorFilterValue();
    // No longer the range the sentence set, so it counts as the user's own and has to outlive the
    // sentence.
    moved.setBPM(80, 100);
    libraryState.setDescriptorFilter(moved);
    search.searchFieldEdited("");
    EXPECT_FALSE(services.sentenceFilters.has_value());
    EXPECT_EQ(libraryState.descriptorFilterValue().currentBPMMin(), std::optional<double>(80));
    if (kind != DescriptorFilter::Kind::any) {
        EXPECT_TRUE(libraryState.descriptorFilterValue().kindIsAny());  // what the sentence set returns
    }
}

TEST(AppModelSearchTest, FindSimilarPutsTheReferenceFirstAndKeepsItsWords) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    auto& search = area<SearchCoordinator>(model);
    // Nothing is analysed yet, so there are no vectors to compare and the user is told what is
    // missing.
    search.showSimilar(library.idOf("A"));
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(),
              std::optional<std::string>("Finding similar sounds needs the library to be indexed and analyzed."));

    library.analyse();
    const std::int64_t a = library.idOf("A");
    search.showSimilar(a);
    const ExampleQuery* query = area<LibraryState>(model).search().example();
    ASSERT_NE(query, nullptr);
    const float best = query->scores.at(library.idOf("B"));
    // The reference gets the best score of the others plus one: B has 0.95, so A has 1.95. It thus
    // leads the list whatever the others score.
    EXPECT_FLOAT_EQ(query->scores.at(a), best + 1);
    EXPECT_EQ(library.listedNames().front(), "A");
    EXPECT_EQ(area<SelectionState>(model).selectedID(), a);

    search.setRefinementText("more reverb");
    // The same reference again keeps the words, while the other sample below starts without any.
    search.showSimilar(a);
    EXPECT_EQ(search.currentRefinementText(), "more reverb");
    search.showSimilar(library.idOf("C"));
    EXPECT_EQ(search.currentRefinementText(), "");

    // A sample with nothing like it scores 2 alone.
    auto lone = std::make_shared<AnalysisSnapshot>();
    // A is the only sample in the index, so there is no best neighbour whose score could be raised
    // by one.
    lone->index = VectorIndex({a}, std::vector<float>{1, 0}, 2);
    lone->clusters.assign(1, 0);
    lone->xy.assign(2, 0);
    area<LibraryOpeningCoordinator>(model).setSnapshot(lone);
    search.showSimilar(a);
    EXPECT_EQ(area<LibraryState>(model).search().example()->scores, (ExampleQuery::Scores{{a, 2.0f}}));
}

TEST(AppModelSearchTest, RefinementWordsAreAddedOnceAndNegativesSayNo) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.analyse();
    auto& search = area<SearchCoordinator>(model);
    search.showSimilar(library.idOf("A"));
    // Adding the same word twice leaves it once, and the true below turns hiss into a word to
    // avoid, written with a leading no.
    search.addRefinement("reverb", false);
    search.addRefinement("reverb", false);
    search.addRefinement("hiss", true);
    EXPECT_EQ(search.currentRefinementText(), "reverb, no hiss");
}

TEST(AppModelSearchTest, RefinementUsesTheWordsStandingAfterThePauseAndErasingThemRestoresThePlainScores) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    library.analyse();
    const std::int64_t a = library.idOf("A");
    // The stored vectors are not read: the plain scores come from here.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Counts how often the plain scores are asked for, which happens once for each refinement that
    // really runs.
    const auto bases = std::make_shared<std::atomic<int>>(0);
    area<SearchCoordinator>(model).searchWork().exampleResults = [bases, opened](
                                                                     ExampleSearcher&,
                                                                     const std::optional<std::vector<float>>&,
                                                                     std::optional<std::int64_t>) {
        ++*bases;
        // Holds the refinement until the gate opens; it stays open for the later ones.
        opened.wait();
        return std::optional<TextSearchResult>(TextSearchResult{RowScores({1, 2, 3, 4}, {0.9f, 0.8f, 0.1f, 0}), {}});
    };
    area<SearchCoordinator>(model).showSimilar(a);
    auto& libraryState = area<LibraryState>(model);
    // A copy, since the refinement replaces the scores in the state.
    const ExampleQuery::Scores plain = libraryState.search().example()->scores;

    area<SearchCoordinator>(model).setRefinementText("bright");
    library.queue.advance(std::chrono::milliseconds(300));
    area<SearchCoordinator>(model).setRefinementText("brighter");
    // In all 600 ms have passed, but only 300 since the last edit, so no refinement may have
    // begun.
    library.queue.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(*bases, 0);  // still typing
    // Makes it 500 ms since the last edit, which is past the pause.
    library.queue.advance(std::chrono::milliseconds(200));
    gate.set_value();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return libraryState.search().example()->isRefined(); }));
    EXPECT_EQ(*bases, 1);
    // The word that was replaced within the pause was never searched.
    EXPECT_EQ(library.text.queries, (std::vector<std::string>{"brighter"}));
    EXPECT_NE(libraryState.search().example()->scores, plain);

    area<SearchCoordinator>(model).setRefinementText("");
    library.queue.advance(std::chrono::milliseconds(450));
    library.settle();
    EXPECT_FALSE(libraryState.search().example()->isRefined());
    // Exactly the scores from before the first refinement, not ones worked out again.
    EXPECT_EQ(libraryState.search().example()->scores, plain);

    // A text search that starts meanwhile drops the refinement's result.
    area<SearchCoordinator>(model).setRefinementText("darker");
    library.queue.advance(std::chrono::milliseconds(450));
    // The refinement has begun by now, so the text search below overtakes work on its way and not
    // one still in its pause.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return *bases == 2; }));
    area<SearchCoordinator>(model).searchFieldEdited("kick");
    ASSERT_TRUE(
        pumpUntil(library.queue, [&] { return !area<SearchCoordinator>(model).soundSearchState().isRunning(); }));
    library.settle();
    EXPECT_EQ(libraryState.search().example(), nullptr);
    EXPECT_EQ(libraryState.search().text(), "kick");
}

TEST(AppModelSearchTest, RefiningASampleWithoutAnEmbeddingFailsQuietly) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    library.analyse();  // the store holds no vector for any sample
    // Makes sure that the refinement fails for want of a vector and not for want of a searcher.
    ASSERT_NE(area<AppServices>(model).exampleSearcher, nullptr);
    area<SearchCoordinator>(model).showSimilar(library.idOf("A"));
    auto& libraryState = area<LibraryState>(model);
    const ExampleQuery::Scores plain = libraryState.search().example()->scores;
    area<SearchCoordinator>(model).setRefinementText("more reverb");
    library.queue.advance(std::chrono::milliseconds(450));
    // A failure has no result to wait for, so the wait is for the end of the refining.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !libraryState.search().example()->isRefining(); }));
    library.settle();
    const ExampleQuery& query = *libraryState.search().example();
    EXPECT_FALSE(query.isRefined());
    EXPECT_EQ(query.scores, plain);
    // The words stay in the field although they had no effect, so the user can go on editing them.
    EXPECT_EQ(query.refinementWords(), "more reverb");
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), std::nullopt);
}

TEST(AppModelSearchTest, TheInspectorListFollowsOnlyTheLastFocus) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.analyse();
    const std::int64_t a = library.idOf("A");
    const std::int64_t c = library.idOf("C");
    area<SelectionState>(model).setSelectedID(a);
    // The queue does not move between the two calls, so the second one finds the first still
    // waiting.
    area<SearchCoordinator>(model).updateSimilar(a);
    area<SelectionState>(model).setSelectedID(c);
    area<SearchCoordinator>(model).updateSimilar(c);
    library.queue.advance(std::chrono::milliseconds(30));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !area<SearchCoordinator>(model).similar().empty(); }));
    library.settle();
    // Four samples are indexed and the focused one is not in its own list.
    ASSERT_EQ(area<SearchCoordinator>(model).similar().size(), 3u);
    EXPECT_EQ(area<SearchCoordinator>(model).similar().front().sample.name, "B");  // C's nearest, not A's list

    // New weights drop a list still in flight, and an example search of
    // C's is ranked again under them.
    area<SearchCoordinator>(model).showSimilar(c);
    auto& libraryState = area<LibraryState>(model);
    // The token changes whenever the example is ranked anew. It is copied, because the query it
    // belongs to is about to be replaced.
    const std::string before = libraryState.search().example()->token;
    // The queue is not run after this, so the new list is still on its way when the weights
    // change.
    area<SearchCoordinator>(model).updateSimilar(c);
    SimilarSoundsWeights weights;
    weights.overall = 0.5;
    area<MapState>(model).setSimilarSoundsWeights(weights);
    EXPECT_TRUE(area<SearchCoordinator>(model).similar().empty());
    ASSERT_NE(libraryState.search().example(), nullptr);
    EXPECT_NE(libraryState.search().example()->token, before);
    EXPECT_EQ(libraryState.search().example()->referenceID, std::optional<std::int64_t>(c));
}

// The version decides the order. By direction the quiet kick B is nearest to A; by dot product the
// loud cymbal C is.
TEST(AppModelSearchTest, TheInspectorListRanksBuiltInVectorsByDirection) {
    for (const auto& c : mixedLengthsCases()) {
        SCOPED_TRACE(c.version);
        SearchLibrary library;
        AppModel& model = library.openForText();
        library.analyseMixedLengths(c.version);
        const std::int64_t a = library.idOf("A");
        area<SelectionState>(model).setSelectedID(a);
        area<SearchCoordinator>(model).updateSimilar(a);
        library.queue.advance(std::chrono::milliseconds(30));
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !area<SearchCoordinator>(model).similar().empty(); }));
        library.settle();
        const auto& similar = area<SearchCoordinator>(model).similar();
        // The silent sample D is listed too, last and with a score of 0, rather than left out.
        ASSERT_EQ(similar.size(), c.nearestOfA.size());
        for (std::size_t i = 0; i < similar.size(); ++i) {
            EXPECT_EQ(similar[i].sample.name, c.nearestOfA[i]) << i;
            EXPECT_NEAR(similar[i].score, c.scores[i], 1e-6) << i;
            // D's vector has no length, so dividing by it must not make its score something that
            // is not a number.
            EXPECT_FALSE(std::isnan(similar[i].score)) << i;
        }
    }
}

TEST(AppModelSearchTest, TheSweepRanksBuiltInVectorsByDirection) {
    for (const auto& c : mixedLengthsCases()) {
        SCOPED_TRACE(c.version);
        SearchLibrary library;
        AppModel& model = library.openForText();
        library.analyseMixedLengths(c.version);
        area<SelectionState>(model).setSelectedID(library.idOf("A"));
        area<SearchCoordinator>(model).sweep(1);
        // The sweep begins with the selected sample itself, and its neighbours follow from the
        // nearest on.
        std::vector<std::int64_t> expected{library.idOf("A")};
        for (const auto& name : c.nearestOfA) expected.push_back(library.idOf(name));
        EXPECT_EQ(area<MapState>(model).sweep(), expected);
        // The first step forward goes from A to the entry after it: B for the built-in vectors, C
        // for the listening model's.
        EXPECT_EQ(area<SelectionState>(model).selectedID(), std::optional<std::int64_t>(expected[1]));
    }
}

TEST(AppModelSearchTest, TheSweepStepsAlongSimilarSoundsAndStopsAtItsEnds) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    auto& search = area<SearchCoordinator>(model);
    search.sweep(1);  // no selection
    EXPECT_TRUE(area<MapState>(model).sweep().empty());

    library.analyse();
    const std::int64_t a = library.idOf("A");
    area<SelectionState>(model).setSelectedID(a);
    // Still builds the sweep around A, although there is nothing before the first entry to step
    // to.
    search.sweep(-1);  // the first entry: nothing happens
    EXPECT_EQ(area<SelectionState>(model).selectedID(), a);
    // A itself and its three neighbours.
    ASSERT_EQ(area<MapState>(model).sweep().size(), 4u);

    // B is hidden after the sweep began: the step goes to C.
    area<LibraryDataCoordinator>(model).mutate(library.idOf("B"), [](SampleRecord& record) { record.hidden = true; });
    search.sweep(1);
    EXPECT_EQ(area<SelectionState>(model).selectedID(), library.idOf("C"));
    // The hidden sample has left the sweep, not merely been skipped, so the four entries are
    // three.
    EXPECT_EQ(area<MapState>(model).sweep().size(), 3u);
    // From C to D, the last entry; the next step has nowhere to go and leaves the selection there.
    search.sweep(1);
    search.sweep(1);  // past the end
    EXPECT_EQ(area<SelectionState>(model).selectedID(), library.idOf("D"));

    // A sound picked elsewhere starts a new sweep around it.
    area<FocusCoordinator>(model).select(library.idOf("C"), false, false, false);
    search.sweep(1);
    EXPECT_EQ(area<MapState>(model).sweep().front(), library.idOf("C"));
}

TEST(AppModelSearchTest, AFileThatCannotBeComparedIsHandledByCase) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    const auto dropped = library.data / "drop.wav";
    // Four bytes and no sound: the file only has to exist, since each search here is refused
    // before its content matters.
    test::writeFile(dropped, "RIFF");

    // Before analysis: the message, and a dropped file stays.
    auto& search = area<SearchCoordinator>(model);
    // The false marks a file of the user's own, which the search must never delete.
    search.findSimilar(dropped, std::nullopt, false);
    auto& messages = area<MessagesCoordinator>(model);
    EXPECT_EQ(messages.errorMessage(),
              std::optional<std::string>("Finding similar sounds needs the library to be indexed and analyzed."));
    EXPECT_TRUE(std::filesystem::exists(dropped));

    // Vectors of a model that is not there, the pack installed: a take is
    // removed and the user is told.
    library.analyse();
    // Written straight into the library's file, so the stored vectors now claim to come from a
    // model that cannot be had.
    test::runSQL(library.file(), "INSERT OR REPLACE INTO meta(key, value) VALUES ('model_version', 'gone-1')");
    // Cleared, so the message checked below can only come from the second search.
    messages.setErrorMessage(std::nullopt);
    // With the pack already there, offering to download it would not help, so the user gets a
    // message instead of the sheet.
    search.listeningOffers().packInstalled = true;
    search.findSimilar(dropped, std::string("your recording"), true);
    // A take is deleted even when its search never starts, as nobody else would remove it.
    EXPECT_FALSE(std::filesystem::exists(dropped));
    EXPECT_EQ(messages.errorMessage(), std::optional<std::string>(ExampleSearchError::modelMismatch().what()));
}

TEST(AppModelSearchTest, AFileThatNeedsTheListeningModelAsksForItAndRepeatsTheSearchAfter) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    const auto dropped = library.data / "drop.wav";
    test::writeFile(dropped, "RIFF");
    library.analyse();
    test::runSQL(library.file(), "INSERT OR REPLACE INTO meta(key, value) VALUES ('model_version', 'gone-1')");
    auto& modelState = area<ModelState>(model);
    // No feature has its model, so the search has to ask for the listening model.
    modelState.availability = [](ModelFeature) { return false; };
    area<SearchCoordinator>(model).findSimilar(dropped, std::nullopt, false);
    ASSERT_TRUE(modelState.prompt());
    EXPECT_EQ(modelState.prompt()->feature, ModelFeature::listening);
    EXPECT_TRUE(modelState.downloads().isLoadingManifest());
    // What the sheet does once its models have come, here the same search over again.
    ASSERT_TRUE(modelState.prompt()->then);
    // Copied, since the prompt it comes from is replaced by the next one.
    const std::string first = modelState.prompt()->id;
    // The sheet's batch arrived, yet the library still cannot compare the
    // file: the repeated search asks again, as a new sheet.
    area<ModelPacksCoordinator>(model).finishModelPrompt(true);
    ASSERT_TRUE(modelState.prompt());
    EXPECT_NE(modelState.prompt()->id, first);
    EXPECT_TRUE(std::filesystem::exists(dropped));
}

TEST(AppModelSearchTest, AFileSearchBecomesAnExampleAndTypingCancelsIt) {
    SearchLibrary library;
    AppModel& model = library.openForText();
    library.text.open();
    library.analyse();
    auto& search = area<SearchCoordinator>(model);
    // Without an embedder the file could not be compared with the library, and the search would
    // never reach the scripted hits.
    if (!search.canCompareNewAudio()) GTEST_SKIP() << "no audio embedder for this library";
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    const std::int64_t a = library.idOf("A");
    search.searchWork().fileHits = [opened, a](ExampleSearcher&, const std::filesystem::path&,
                                                                       std::int64_t) {
        opened.wait();
        // One sample found twice, as by two of its segments, with the higher score last.
        return std::vector<TextHit>{{a, 0.5f, std::nullopt}, {a, 0.75f, std::nullopt}};
    };
    const auto take = library.data / "take.wav";
    test::writeFile(take, "RIFF");
    search.findSimilar(take, std::string("your recording"), true);
    // Typed while the file search waits at the gate, so the search is cancelled on its way and its
    // hits come too late.
    search.searchFieldEdited("kick");
    gate.set_value();
    // A cancelled search still has to remove its take.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !std::filesystem::exists(take); }));
    library.settle();
    auto& libraryState = area<LibraryState>(model);
    EXPECT_EQ(libraryState.search().example(), nullptr);

    test::writeFile(take, "RIFF");
    // The gate has been open since the first search, so this one goes straight through.
    search.findSimilar(take, std::string("your recording"), true);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return libraryState.search().example() != nullptr; }));
    const ExampleQuery& query = *libraryState.search().example();
    EXPECT_EQ(query.name, "your recording");
    EXPECT_FLOAT_EQ(query.scores.at(a), 0.75f);  // a sample listed twice keeps its higher score
    EXPECT_EQ(query.refinementWords(), "");
    EXPECT_FALSE(std::filesystem::exists(take));
}

// A microphone the test plays into by hand: one channel of floats at 1000
// frames a second.
struct Microphone {
    // Lives apart from the input, which the recorder owns and may drop after a take. The test
    // keeps its own hold on it and can play and count through it.
    struct Shared {
        std::mutex lock;
        // Set while the input runs and empty otherwise, which is how play knows that the recorder
        // has stopped.
        AudioInput::Deliver deliver;
        int starts = 0;
        // Runs as the input opens, on the thread that opens it.
        std::function<void()> onStart;
    };
    class Input final : public AudioInput {
    public:
        explicit Input(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::optional<InputFormat> defaultFormat() override { return InputFormat{1, 1000, true}; }
        void start(const InputFormat&, std::size_t, Deliver deliver) override {
            // Called before the lock is taken, so the hook may use the microphone itself without
            // waiting for its own thread.
            if (shared_->onStart) shared_->onStart();
            const std::lock_guard guard(shared_->lock);
            shared_->deliver = std::move(deliver);
            ++shared_->starts;
        }
        void stop() override {
            const std::lock_guard guard(shared_->lock);
            // Taken under the lock, so no buffer is on its way to the recorder once stop has
            // returned.
            shared_->deliver = nullptr;
        }

    private:
        std::shared_ptr<Shared> shared_;
    };

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    // The function holds the shared state itself, so inputs can be made even after the Microphone
    // is gone.
    std::function<std::unique_ptr<AudioInput>()> factory() {
        return [shared = shared] { return std::make_unique<Input>(shared); };
    }
    int starts() {
        const std::lock_guard guard(shared->lock);
        return shared->starts;
    }
    // `seconds` at a steady level, each buffer written to the take before the next.
    void play(AudioRecorder& recorder, double seconds, float level) {
        // A hundred frames are a tenth of a second at this rate, so 9.5 seconds are 95 buffers.
        const std::vector<float> buffer(100, level);
        for (int done = 0; done < static_cast<int>(seconds * 1000); done += 100) {
            {
                const std::lock_guard guard(shared->lock);
                if (!shared->deliver) return;  // stopped
                shared->deliver(buffer.data(), buffer.size());
            }
            // Outside the lock on purpose: if a full take stops the input from in here, stop locks
            // the same mutex, which a thread cannot lock twice.
            recorder.processPending();
        }
    }
};

// Takes the recorder has left in its folder.
std::vector<std::filesystem::path> takes() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(TempDirectory::root()))
        if (entry.path().filename().string().starts_with("velk-recording-")) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// A library whose record button records from the hand-played microphone
// and whose searches by file wait for their gate.
struct RecordingLibrary : SearchLibrary {
    Microphone mic;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::mutex lock;
    std::vector<std::filesystem::path> searched;

    // Set as the library is built, before open makes the model that takes the factory over.
    RecordingLibrary() { microphone = mic.factory(); }
    // The searches call back into this fixture, so the model goes first.
    ~RecordingLibrary() {
        // Both gates are opened before the model goes, or a search still waiting at one of them
        // would keep it from ending.
        openGate();
        text.open();
        // The base's destructor does the same again without harm, but it would come too late for
        // the members declared here.
        model.reset();
    }

    AppModel& openAnalysed() {
        AppModel& made = openForText();
        // Text searches need not wait in these tests; only the searches by file are held.
        text.open();
        analyse();
        const std::int64_t a = idOf("A");
        area<SearchCoordinator>(made).searchWork().fileHits =
            [this, a](ExampleSearcher&, const std::filesystem::path& file, std::int64_t) {
                {
                    // Noted before the wait, so a test can tell that a search has begun and act
                    // while it is held. The lock is given up again first, so searches can be read
                    // meanwhile.
                    const std::lock_guard guard(lock);
                    searched.push_back(file);
                }
                this->opened.wait();
                return std::vector<TextHit>{{a, 0.5f, std::nullopt}};
            };
        return made;
    }
    void openGate() {
        try {
            // Throws when the gate is already open, as it is when the destructor follows a test
            // that opened it. The catch lets openGate be called any number of times.
            gate.set_value();
        } catch (const std::future_error&) {
            // open already
        }
    }
    std::size_t searches() {
        const std::lock_guard guard(lock);
        return searched.size();
    }
    // Starts a take, waits for the microphone to open and plays `seconds` into it.
    void record(AppModel& model, double seconds) {
        area<SearchCoordinator>(model).startRecording();
        // The microphone opens some time after the press, and sound played before that would be
        // lost. The throw ends the test, as a failed assertion in a helper would only leave the
        // helper.
        if (!pumpUntil(queue, [&] { return area<SearchCoordinator>(model).recording().isRecording(); }))
            throw std::runtime_error("the recording did not start");
        mic.play(*area<AppServices>(model).recorder, seconds, 0.5f);
    }
};

TEST(AppModelSearchTest, ASecondPressWhileAskingDoesNothingAndFinishingWithoutATakeIsIgnored) {
    RecordingLibrary library;
    AppModel& model = library.openAnalysed();
    auto& search = area<SearchCoordinator>(model);
    // Neither call has a take to act on, and neither may leave the recorder in its starting phase.
    search.finishRecording();  // nothing runs
    search.cancelRecording();
    EXPECT_FALSE(search.recording().isStarting());
    search.startRecording();
    ASSERT_TRUE(search.recording().isStarting());
    // A marker that a press which does nothing has to leave as it is.
    area<MessagesCoordinator>(model).setErrorMessage(std::string("kept"));
    search.startRecording();
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(),
              std::optional<std::string>("kept"));  // the second press did nothing
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return search.recording().isRecording(); }));
    library.settle();
    // The microphone was opened once for the two presses.
    EXPECT_EQ(library.mic.starts(), 1);
    search.cancelRecording();
}

// What plays would be heard in the take and found again: by the time the
// microphone opens, the preview is cancelled, the player has faded out, the
// effects audition and the drum machine have stopped.
TEST(AppModelSearchTest, ATakeStartsWithWhatPlaysStoppedAndFaded) {
    RecordingLibrary library;
    AppModel& model = library.openAnalysed();
    auto& player = dynamic_cast<RecordingSamplePlayer&>(area<SamplePlayerControls>(model));
    auto& effects = dynamic_cast<RecordingEffectsWorkbench&>(area<EffectsControls>(model));
    const std::int64_t a = library.idOf("A");
    // Long enough for the sound to be still playing when the take starts.
    area<LibraryDataCoordinator>(model).mutate(a, [](SampleRecord& record) { record.duration = 10; });
    area<PlaybackCoordinator>(model).playSample(*area<LibraryDataCoordinator>(model).sampleByID()[a], 0, false, true,
                                                0);
    ASSERT_EQ(area<PlaybackStore>(model).preview(), a);
    ASSERT_EQ(player.calls.back(), "play");
    // The drum machine plays the drums and the melody: both would be heard.
    auto& sequencers = dynamic_cast<RecordingDrumMachine&>(area<DrumsCoordinator>(model).drumMachine());
    area<DrumsCoordinator>(model).toggleDrumPlayback();
    ASSERT_EQ(sequencers.calls.back(), "start");

    // Starts out as A, just as the count below starts at -1, so the checks fail if the hook never
    // runs.
    std::optional<std::int64_t> previewAtStart = a;
    std::vector<std::string> sequencerCallsAtStart;
    std::vector<std::string> callsAtStart;
    std::vector<bool> stopsAtStart;
    int auditionStopsAtStart = -1;
    const int auditionStopsBefore = effects.previewStops;
    const std::size_t stopsBefore = player.stops.size();
    // The state is copied at the moment the microphone opens. Looking after the take would also
    // pass if things were stopped too late, with their sound already in it.
    library.mic.shared->onStart = [&] {
        previewAtStart = area<PlaybackStore>(model).preview();
        callsAtStart = player.calls;
        stopsAtStart = player.stops;
        auditionStopsAtStart = effects.previewStops;
        sequencerCallsAtStart = sequencers.calls;
    };
    library.record(model, 1);
    EXPECT_EQ(previewAtStart, std::nullopt);
    ASSERT_FALSE(callsAtStart.empty());
    EXPECT_EQ(callsAtStart.back(), "stop");
    // One stop and no more, so the last entry belongs to this take.
    ASSERT_EQ(stopsAtStart.size(), stopsBefore + 1);
    EXPECT_TRUE(stopsAtStart.back()) << "the player stops with its fade";
    EXPECT_EQ(auditionStopsAtStart, auditionStopsBefore + 1);
    ASSERT_FALSE(sequencerCallsAtStart.empty());
    EXPECT_EQ(sequencerCallsAtStart.back(), "stop");
    area<SearchCoordinator>(model).cancelRecording();
}

// The take is fed in two parts, one ending short of the limit and one passing it, and nobody calls
// finishRecording. The search that follows shows that the recorder ended the take itself.
TEST(AppModelSearchTest, ATakeStopsByItselfAtTenSecondsAndSearchesAsYourRecording) {
    RecordingLibrary library;
    AppModel& model = library.openAnalysed();
    auto& search = area<SearchCoordinator>(model);
    ASSERT_TRUE(search.canCompareNewAudio());
    const auto before = takes();
    // 95 buffers, half a second short of the limit.
    library.record(model, 9.5);
    library.settle();
    EXPECT_TRUE(search.recording().isRecording());  // not yet
    EXPECT_EQ(library.searches(), 0u);

    // Goes up to 10.5 seconds if all of it were taken; the limit is reached halfway, and play
    // returns early once the input has stopped.
    library.mic.play(*area<AppServices>(model).recorder, 1, 0.5f);
    library.openGate();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return area<LibraryState>(model).search().example() != nullptr; }));
    EXPECT_FALSE(search.recording().isRecording());
    EXPECT_EQ(area<LibraryState>(model).search().example()->name, "your recording");
    // Reaching the limit finishes the take once, so it is searched once.
    ASSERT_EQ(library.searches(), 1u);
    EXPECT_FALSE(std::filesystem::exists(library.searched.front()));  // the take is gone once searched
    EXPECT_EQ(takes(), before);
}

TEST(AppModelSearchTest, CancellingATakeDeletesItAndSaysNothing) {
    RecordingLibrary library;
    AppModel& model = library.openAnalysed();
    const auto before = takes();
    library.record(model, 2);
    // The take is written to its file while it is being recorded, so there is something for the
    // cancel to delete.
    EXPECT_EQ(takes().size(), before.size() + 1);
    area<SearchCoordinator>(model).cancelRecording();
    library.settle();
    EXPECT_FALSE(area<SearchCoordinator>(model).recording().isRecording());
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), std::nullopt);
    EXPECT_EQ(takes(), before);
    // A cancelled take is thrown away without being searched.
    EXPECT_EQ(library.searches(), 0u);
    EXPECT_EQ(area<LibraryState>(model).search().example(), nullptr);
}

TEST(AppModelSearchTest, TypingWhileATakeIsEmbeddedCancelsItsSearchAndStillDeletesIt) {
    RecordingLibrary library;
    AppModel& model = library.openAnalysed();
    const auto before = takes();
    library.record(model, 2);
    area<SearchCoordinator>(model).finishRecording();
    // Waits until the search holds the take at the gate, so the typing below meets a search
    // already running.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.searches() == 1; }));
    area<SearchCoordinator>(model).searchFieldEdited("kick");
    library.openGate();
    // The file goes only after the held search has been let go, so its disappearance marks the end
    // of that search.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !std::filesystem::exists(library.searched.front()); }));
    library.settle();
    EXPECT_EQ(area<LibraryState>(model).search().example(), nullptr);
    EXPECT_EQ(area<LibraryState>(model).search().text(), "kick");
    // Being overtaken by typing is not a failure, so nothing is said.
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), std::nullopt);
    EXPECT_EQ(takes(), before);
}

}  // namespace
}  // namespace velk
