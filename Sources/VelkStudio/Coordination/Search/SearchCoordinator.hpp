#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "VelkCore/Features/Search/Microphone/RecordingPhase.hpp"
#include "VelkCore/Features/Search/SoundSearchState.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class ExampleSearcher;
class LibraryStore;
class SampleTable;
class SearchHost;
class SentenceWriter;
class TextEmbedding;
struct AnalysisSnapshot;
struct SimilarSoundsWeights;
struct SampleRecord;

// The search field, the sound search of typed text and its captions,
// similar sounds (the inspector's, Find Similar Sounds, a dropped file and a
// microphone take), refinement words, the sweep and the filter bar's
// shuffling. Runs on the main queue; each search hops to the shared pool and
// publishes only while it is still the latest of its kind.
class SearchCoordinator {
public:
    // What the language model is doing for the typed sentence: writing its
    // captions, or done with none that added to the sentence.
    enum class CaptionNote { none, writing, nothingAdded };
    using SegmentMatches = std::unordered_map<std::int64_t, SegmentMatch>;

    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(SoundSearchState, soundSearchState, setSoundSearchState, Notify::always)
    VELK_OBSERVED_FIELD(SegmentMatches, soundSegments, setSoundSegments)
    VELK_OBSERVED_FIELD(std::vector<SimilarResult>, similar, setSimilar, Notify::always)
    VELK_OBSERVED_FIELD(std::vector<std::int64_t>, similarRows, setSimilarRows)
    VELK_OBSERVED_FIELD(bool, listeningModelOfferVisible, setListeningModelOfferVisible)
    VELK_OBSERVED_FIELD(RecordingPhase, recording, setRecording)
    VELK_OBSERVED_FIELD(CaptionNote, captionNote, setCaptionNote)
    // The running sound search waits for the listening model's first load.
    VELK_OBSERVED_FIELD(bool, listeningModelGettingReady, setListeningModelGettingReady)

public:
    explicit SearchCoordinator(SearchHost& host);
    // Waits for the searches that still run: they read the open store.
    ~SearchCoordinator();
    SearchCoordinator(const SearchCoordinator&) = delete;
    SearchCoordinator& operator=(const SearchCoordinator&) = delete;

    // What the searches do away from the main queue; tests put doubles here.
    struct SearchWork {
        // Scores of one text, or of several phrases searched together.
        std::function<TextSearchResult(TextSearcher&, const std::vector<std::string>& phrases, LibraryStore&)> text;
        // The text encoder; none when it cannot be had.
        std::function<std::shared_ptr<const TextEmbedding>()> loadTextEncoder;
        // The installed CLAP model's version tag.
        std::function<std::string()> clapVersion;
        // The best hits for an outside file.
        std::function<std::vector<TextHit>(ExampleSearcher&, const std::filesystem::path&, std::int64_t limit)>
                fileHits;
        // Every sample's score against an example: its vector, else the
        // stored embedding of its reference sample; none without either.
        std::function<std::optional<TextSearchResult>(ExampleSearcher&, const std::optional<std::vector<float>>& vector,
                                                      std::optional<std::int64_t> referenceID)>
                exampleResults;
    };
    SearchWork& searchWork() { return searchWork_; }
    // The captions a sentence is searched with: those of the writer's answer
    // that name no other instrument or source than the sentence. The window
    // and `velkdev search --captions` both ask here. Throws the writer's errors.
    static std::vector<std::string> captionsFor(SentenceWriter& writer, const std::string& sentence,
                                                const std::function<bool()>& cancelled);
    // The real searchers, encoder and model version.
    static SearchWork liveSearchWork();

    // The search field's edit handler: a text equal to the current one does
    // nothing; otherwise the search changes and the follow-up runs.
    void searchFieldEdited(const std::string& text);
    // The search text from other views; always runs the follow-up. An empty
    // text leaves a search by example in place.
    void setSearchText(const std::string& text);
    // Text search is on only while the library's vectors come from the
    // installed CLAP model; loads the encoder when needed.
    void prepareTextSearch();
    // Try Models Again: an encoder whose model failed to load is let go and
    // text search prepared again, so the next search loads the model afresh.
    // True when there was such a failure.
    bool forgetTextEncoderFailure();
    // Cancels the pending sound search and starts one for the current text.
    void scheduleSoundSearch();
    void scheduleCaptionSearch();
    void applySentenceFilters();
    void forgetWrittenCaptions();
    // The search text without surrounding white space.
    std::string trimmedSearchText() const;
    // A text search is on: text search is available and the text is not blank.
    bool soundSearchActive() const;
    // A text search waits for its scores; the list keeps its rows meanwhile.
    bool searchPending() const;
    // Where inside long recordings the current search matched.
    SegmentMatches segmentMatches() const;

    // Refinement words of a search by example: the words of the current
    // example query (empty for a text search); setting them schedules a
    // re-scoring 0.45 s after the last change.
    std::string currentRefinementText() const;
    void setRefinementText(const std::string& text);
    void addRefinement(const std::string& word, bool negative);
    void scheduleRefinement(bool immediately);
    static constexpr double refinementPauseSeconds = 0.45;

    // The record button: starts a microphone take when none runs; finishing
    // searches with the take, cancelling throws it away.
    void startRecording();
    void finishRecording();
    void cancelRecording();

    // Find Similar Sounds: the list becomes a search by the example of `id`.
    void showSimilar(std::int64_t id);
    // The inspector's similar sounds of the focused sample, ranked after a
    // short pause; clearSimilar() drops them and the ranking that runs.
    void updateSimilar(std::int64_t id);
    void clearSimilar();
    // A new file or take can be compared with the library.
    bool canCompareNewAudio() const;
    // Search by the sound of a file; `cleanUp` removes it when done.
    void findSimilar(const std::filesystem::path& file, const std::optional<std::string>& name, bool cleanUp);
    // Moves the selection `step` places along the sweep of similar sounds.
    void sweep(int step);
    // The listening-model offer as the search sees it: its calls noted in
    // order (the model packs do the work where the host has them).
    struct ListeningOffers {
        // Counts the listening pack as installed whatever the store says.
        bool packInstalled = false;
        std::vector<std::string> calls;
        // The search to retry once the pack is installed.
        std::function<void()> retry;
    };
    ListeningOffers& listeningOffers() { return listeningOffers_; }
    // Search results shown: how many rows the inspector and an example
    // search rank, and the inspector's pause.
    static constexpr std::int64_t inspectorSimilarCount = 10;
    static constexpr std::int64_t exampleResultCount = 100;
    static constexpr double similarDelaySeconds = 0.025;

    // The filter bar. Shuffling needs listed rows, no search text, no search
    // by example and a smart list without an order of its own; shuffleWith
    // stores `seed` then and says whether it did.
    bool canShuffle() const;
    bool shuffleWith(std::uint64_t seed);
    // "Back to Library": the pending search by example is cancelled and a
    // search by example gives way to the whole library.
    void backToLibrary();
    // The offer's sentence and its "Download" button; recording stand-ins
    // (noted in `listeningOffers().calls`) until the model packs are coordinated.
    std::string listeningModelOfferText() const;
    void downloadListeningModel();

    // The search by file or take that runs, if any.
    const Task& findSimilarTask() const { return findSimilarTask_; }

private:
    // A weak handle on this coordinator that lives as long as the model.
    std::weak_ptr<SearchCoordinator> weakSelf();
    void searchChanged();
    void offerListeningModelIfWanted(bool unanswered = false);
    void cancelFindSimilar();
    void writeCaptions(std::int64_t generation, const std::string& query);
    void searchCaptions(std::int64_t generation, const std::string& query, std::vector<std::string> captions);
    void applyRefinement(const std::string& token);
    void beginRecording();
    void recordingFinished(std::variant<std::filesystem::path, std::string> outcome);
    void rankSimilar(std::int64_t generation, std::shared_ptr<const AnalysisSnapshot> analysis,
                     const SampleRecord& record, const SimilarSoundsWeights& weights,
                     std::shared_ptr<const SampleTable> table);
    void addSegmentMatches(const SampleRecord& reference);
    void startSweep(std::int64_t id);

    SearchHost& host_;
    SearchWork searchWork_ = liveSearchWork();
    ListeningOffers listeningOffers_;
    // Each job's task, and the generation raised whenever its task is
    // replaced or cancelled: a result is published only under the
    // generation it started with.
    Task soundSearchTask_;
    Task captionTask_;
    Task textEncoderTask_;
    Task refineTask_;
    Task findSimilarTask_;
    Task similarTask_;
    std::int64_t soundSearchGeneration_ = 0;
    std::int64_t captionGeneration_ = 0;
    std::int64_t textEncoderGeneration_ = 0;
    std::int64_t refineGeneration_ = 0;
    std::int64_t findSimilarGeneration_ = 0;
    std::int64_t similarGeneration_ = 0;
    std::int64_t segmentMatchGeneration_ = 0;
};

VELK_AREA(SearchCoordinator);

}  // namespace velk
