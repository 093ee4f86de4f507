/*
 * Builds the long-lived services and implements the operations that span the job bookkeeping:
 * beginning an indexing pass and listing the flags, tasks and tokens held. The lists are assembled
 * by hand from the members, so a new job has to be added to them here as well.
 */
#include "VelkStudio/Composition/AppServices.hpp"

#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkCore/Features/Music/Cues/CueEditor.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {

namespace {

// Makes the real input only when the recorder first needs it, so making
// the services opens no audio device.
class InputOnFirstUse final : public AudioInput {
public:
    std::optional<InputFormat> defaultFormat() override { return input().defaultFormat(); }
    void start(const InputFormat& format, std::size_t framesPerBuffer, Deliver deliver) override {
        input().start(format, framesPerBuffer, std::move(deliver));
    }
    // Stopping before first use must not create the input, so this does not go through input().
    void stop() override {
        if (made_) made_->stop();
    }

private:
    AudioInput& input() {
        if (!made_) made_ = makePortAudioInput();
        return *made_;
    }
    std::unique_ptr<AudioInput> made_;
};

}  // namespace

// A microphone passed in replaces the lazy one. The recorder's posting function holds the queue by
// reference, so the queue must outlive its use.
AppServices::AppServices(MainQueue& queue, std::unique_ptr<AudioInput> microphone)
    : recorder(AudioRecorder::make(microphone ? std::move(microphone) : std::make_unique<InputOnFirstUse>(),
                                   [&queue](std::function<void()> work) { queue.post(std::move(work)); })),
      player(std::make_unique<SamplePlayer>(queue, 4)),
      sentenceWriter(std::make_unique<SystemWriter>()),
      segmentCache(std::make_shared<SegmentIndexCache>()) {}

// Defined here because the header only forward-declares types held by unique_ptr, and deleting
// them needs their full definitions.
AppServices::~AppServices() = default;

// The request flag is one lasting object that is lowered for reuse, while the cancel token is
// replaced. A pass still holding the previous token is therefore not affected by cancelling this
// one.
CancelTokenPtr AppServices::beginIndexingPass() {
    scanRequested->set(false);
    cancelToken = CancelToken::make();
    return cancelToken;
}

// A snapshot: four fixed flags, then one for each scan root, so two roots give six entries. A list
// taken before a new indexing pass still holds the earlier cancel token.
std::vector<CancelTokenPtr> AppServices::cancellationFlags() const {
    std::vector<CancelTokenPtr> flags{cancelToken, scanRequested, demoCancel, samplePackCancel};
    for (const auto& [root, token] : scanRootTokens) flags.push_back(token);
    return flags;
}

// The pointers lead into this object and are valid only while it lives.
std::vector<const Task*> AppServices::tasks() const {
    return {&waveformTask,       &spectrogramTask,
            &editPictureTask,    &effectsPictureTask,
            &mapColoringTask,    &mapLayoutTask,
            &clusterTask,        &analysisSnapshotTask,
            &soundSearchTask,    &captionTask,
            &textEncoderTask,    &refineTask,
            &findSimilarTask,    &similarTask,
            &relocationTask,     &contributionEligibilityTask,
            &collectionNameTask, &demoTask,
            &watcherTask,        &indexRun,
            &collectionCoverTask, &samplePackTask,
            &midiImportTask,     &melodyStoreTask,
            &drumStoreTask,      &usbRefreshTask};
}

// Copies of the current values, in the same order as the first eight entries of tasks(): index 6
// is the cluster job in both.
std::vector<std::int64_t> AppServices::tokens() const {
    return {waveformToken,   spectrogramToken, editPictureToken, effectsPictureToken,
            mapColoringToken, mapLayoutToken,  clusterInfoToken, analysisSnapshotToken};
}

}  // namespace velk
