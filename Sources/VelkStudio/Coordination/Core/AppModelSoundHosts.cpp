// The model's side of the sound-work coordinators (joins, splits, loop
// export, noise reduction, the editor and the focused sample): what each
// takes from the library, the lists and the error road.

#include <unordered_set>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Cues/CueHost.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinHost.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportHost.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionHost.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitHost.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagHost.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

// One adapter implements all six host interfaces, so an override such as store() serves each
// interface that declares it. It keeps no state besides the reference to the model: every call
// asks the model afresh, and a replaced store or changed selection is seen at the next call.
// Changes go the same way, through the model's coordinators and states.
class AppModel::SoundHosts final : public JoinHost, public SplitHost,
                                     public LoopExportHost,
                                     public NoiseReductionHost,
                                     public TimelineTagHost,
                                     public CueHost {
public:
    explicit SoundHosts(AppModel& model) : model_(model) {}

    // Points at the model rather than at this host, so whoever keeps it can tell that the model is
    // gone before using the host. It is empty until a shared pointer owns the model.
    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    MainQueue& queue() override { return model_.queue(); }
    AppPlatform& platform() override { return model_.platform(); }
    // Borrowed from the services and null while they hold no store, so test it before use, as
    // refreshFileOf does with the same pointer.
    LibraryStore* store() override { return model_.services().store.get(); }
    Preferences& preferences() override { return model_.preferences(); }
    SamplePlayerControls& player() override { return model_.player(); }
    bool loopsPlayback() const override { return model_.playbackStore().mode() == PlaybackMode::loop; }

    const DrumPattern& drumPattern() const override { return model_.drums().pattern(); }
    const MelodyPattern& melodyPattern() const override { return model_.melodyState().pattern(); }
    const ProjectSettings& project() const override { return model_.playing().project(); }
    float volume() const override { return model_.playing().volumeObserved().untracked(); }

    const SampleTable& samples() const override { return model_.libraryData().sampleByID(); }
    // The paths are copied out in the order of the roots, so the result stays valid when the roots
    // change later.
    std::vector<std::string> rootPaths() const override {
        std::vector<std::string> paths;
        for (const auto& root : model_.libraryData().rootsObserved().untracked()) paths.push_back(root.path);
        return paths;
    }

    // Resolves ids to records, those in the visible list first and in list order, then the rest in
    // the order given. With ids 7, 3, 9 and a list showing 9 above 7, the result is 9, 7, 3. An id
    // without a record is left out, and a repeated id gives one record, so the result can be
    // shorter than the input. The pointers are borrowed from the sample table.
    std::vector<const SampleRecord*> recordsListedFirst(const std::vector<std::int64_t>& ids) const override {
        const std::unordered_set<std::int64_t> wanted(ids.begin(), ids.end());
        const SampleTable& table = model_.libraryData().sampleByIDObserved().untracked();
        std::unordered_set<std::int64_t> taken;
        std::vector<const SampleRecord*> records;
        // The list decides the order in this pass; `wanted` keeps out rows that were not asked
        // for. The insert into `taken` succeeds once per id, which drops repeats here and in the
        // next pass.
        for (const std::int32_t row : model_.libraryData().visibleRowsObserved().untracked()) {
            const SampleRecord* record = table.recordAt(row);
            if (record && wanted.contains(record->id) && taken.insert(record->id).second) records.push_back(record);
        }
        // Picks up what the list does not show, such as filtered samples. In the example 9 and 7
        // are already taken, so only 3 is added.
        for (const auto id : ids) {
            const SampleRecord* record = table[id];
            if (record && taken.insert(id).second) records.push_back(record);
        }
        return records;
    }
    // None means either that the map is not shown or that nothing is selected on it; an answer
    // given is never an empty list. A selection left on the map therefore does not count while
    // another view is open.
    std::optional<std::vector<std::int64_t>> shownMapSelection() const override {
        const auto& selection = model_.selectionState();
        if (model_.library().viewMode() == ViewMode::map && !selection.mapSelectionIDs().empty())
            return selection.mapSelectionIDs();
        return std::nullopt;
    }
    std::vector<std::int64_t> listActionTargets() const override { return model_.selectionState().actionTargets(); }
    std::optional<SampleTrim> storedTrim(std::int64_t id) const override { return model_.editorState().trim(id); }
    // Marks the library records that belong to the joined paths. The revision is bumped even when
    // no record matches, while the edit is applied only for a non-empty set of ids.
    void markJoinedFiles(const JoinedLibrary::PathsByRoot& paths) override {
        model_.libraryData().bumpJoinedLinksRevision();
        const auto ids = JoinedLibrary::joinedIDs(model_.libraryData().libraryRecords(), paths);
        // The records change first and one edit for all of them follows, so whatever the edit sets
        // off already finds isJoined set.
        for (const auto id : ids) model_.libraryData().mutate(id, [](SampleRecord& record) { record.isJoined = true; });
        if (!ids.empty()) model_.libraryData().apply(LibraryEdit("", ids, LibraryField::joined | LibraryField::descriptor));
    }

    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const override {
        return model_.focus().clampedTrim(record);
    }
    std::optional<std::int64_t> selectedID() const override { return model_.selectionState().selectedID(); }
    bool hasNoiseModel() const override { return model_.modelState().isAvailable(ModelFeature::noiseReduction); }
    // The prompt carries `retry`, so the interrupted work can be taken up again from it. Its fresh
    // identifier makes a second request for the same feature a different prompt from the first.
    void askForNoiseModel(std::function<void()> retry) override {
        model_.modelState().setPrompt(ModelPrompt{randomUUIDString(), ModelFeature::noiseReduction, std::move(retry)});
        model_.pendingAreas().loadModelList(false);
    }
    void changeEdits(const std::vector<std::int64_t>& ids, const std::string& actionName,
                     const std::function<void(SampleEdit&)>& change) override {
        model_.trims().changeEdits(ids, actionName, change);
    }
    void audition(const SampleRecord& record) override { model_.playing().playSample(record, 0, false, false, 0); }

    EditorState& editor() override { return model_.editorState(); }
    FieldState& field() override { return model_.fieldState(); }
    void reloadSamples() override { model_.opening().reloadSamples(false); }
    void record(UndoStep step) override { model_.undo().record(std::move(step)); }
    void editorHelpUsed() override { model_.editor().editorHelpUsed(); }
    void placeStartMarker(double seconds) override { model_.playing().placeStartMarker(seconds); }
    // Plays the part of a record between `start` and `end`, both in seconds, through the effects
    // when a chain is active and through the plain player otherwise. The preview and the heard
    // time are set before that choice, so they apply to both roads.
    void auditionRegion(const SampleRecord& record, double start, double end) override {
        // This test comes first so that an unreadable file leaves the current preview running and
        // untouched.
        if (!model_.playing().fileIsReadable(record)) return;
        PlaybackStore& playback = model_.playbackStore();
        // Only a preview of another sample is cancelled; playing a region of the same sample again
        // keeps its entry.
        if (const auto previous = playback.preview(); previous && *previous != record.id) playback.cancel(*previous);
        playback.setPreview(record.id);
        // The length is given in the sample's own time, with the playback rate passed beside it: a
        // region from 2.0 to 5.5 is handed over as 3.5 seconds whatever the rate.
        model_.playing().scheduleHeard(record.id, end - start, model_.tempoAndTags().adjustment(record).rate);
        // The return matters: without it the plain player would start the same region on top of
        // the effects.
        if (model_.effects().hasActiveChain())
            return model_.effectsAudition().auditionEffects(record, model_.effectsAudition().effectsRegionPlan(record, start, end, SampleTrim::declick));
        model_.playing().playRegion(record, start, end, 0, std::nullopt, 0);
    }

    // The cue editor and the cue sync below are borrowed pointers that may be null; the cue cycle
    // is a reference and is always there.
    CueEditor* cueEditor() override { return model_.services().cueEditor.get(); }
    CueFileSync* cueSync() override { return model_.services().cueSync.get(); }
    CueCycle& cueCycle() override { return model_.services().cueCycle; }
    bool isOnUSBDrive(std::int64_t sampleID) const override { return model_.cache().usbSampleIDs.contains(sampleID); }
    double nativeRate() const override { return model_.focus().nativeRate(); }
    double seconds(const CuePoint& cue) const override { return model_.focus().seconds(cue); }
    // Converts at the focused sample's native rate, the one nativeRate() reports, so it suits
    // times within that sample and not those of any other record.
    std::optional<std::int64_t> frameAt(double seconds) const override {
        return FocusCoordinator::roundedFrame(seconds, model_.focus().nativeRate());
    }
    std::optional<double> playhead() const override { return model_.playing().playback().playhead(model_.playing().wallNow()); }
    void reloadCues() override { model_.focus().reloadCues(); }
    // Copies the size and modification time that the store holds into the record in memory; the
    // file itself is not read here. Without a store, or when the store has no file for the id,
    // nothing changes.
    void refreshFileOf(std::int64_t sampleID) override {
        if (!model_.services().store) return;
        const auto file = model_.services().store->samples().sampleFile(sampleID);
        if (!file) return;
        model_.libraryData().mutate(sampleID, [&](SampleRecord& record) {
            record.size = file->size;
            record.mtime = file->mtime;
        });
        // Names just the two fields that changed, after the record already holds them.
        model_.libraryData().apply(LibraryEdit({sampleID}, LibraryField::size | LibraryField::mtime));
    }
    void playFrom(const SampleRecord& record, double from) override { model_.playing().playSample(record, from, false, true, 0); }

    void setStatusMessage(std::string text) override { model_.messages().setStatusMessage(std::move(text)); }
    void show(const std::exception& error, const std::string& sentence) override { model_.messages().show(error, sentence); }
    void showFailure(const std::string& sentence) override { model_.messages().showFailure(sentence); }

private:
    // Not owned. The model holds this host in soundHosts_, so a shared pointer to the host kept
    // beyond the model would leave this reference dangling; lifetime() is there to check first.
    AppModel& model_;
};

// The host has to be made before the coordinators, since each of them is constructed from
// *soundHosts_. All six share that one host.
void AppModel::makeSoundCoordinators() {
    soundHosts_ = std::make_shared<SoundHosts>(*this);
    joins_ = std::make_unique<JoinCoordinator>(*soundHosts_);
    splits_ = std::make_unique<SplitCoordinator>(*soundHosts_);
    loopExport_ = std::make_unique<LoopExportCoordinator>(*soundHosts_);
    noiseReduction_ = std::make_unique<NoiseReductionCoordinator>(*soundHosts_);
    timelineTags_ = std::make_unique<TimelineTagCoordinator>(*soundHosts_);
    cues_ = std::make_unique<CueCoordinator>(*soundHosts_);
}

// Names the accessor for each coordinator made above, for callers that ask by type, as
// playerStateChanged does with area<SplitCoordinator>.
VELK_AREA_OF(CueCoordinator, cues)
VELK_AREA_OF(JoinCoordinator, joins)
VELK_AREA_OF(LoopExportCoordinator, loopExport)
VELK_AREA_OF(NoiseReductionCoordinator, noiseReduction)
VELK_AREA_OF(SplitCoordinator, splits)
VELK_AREA_OF(TimelineTagCoordinator, timelineTags)
}  // namespace velk
