/*
 * Changes the split's state, mostly by running one step of SplitFlow, SplitAnalysis or
 * SplitPreview inside an Observed value and handing the step's answer back. Those classes hold the
 * rules; the code here keeps the task handles, rates, peaks and progress in line with them.
 * Generations go out with started work and come back with its result, so that late results can be
 * refused. Preview steps return an Action for the caller to carry out, as nothing here touches the
 * player. A full split runs through openFlow, startAnalysis, queueFlow, sheetClosed, folderChosen
 * and finishSplit.
 */
#include "VelkStudio/Coordination/Splits/SplitState.hpp"

#include "VelkCore/Features/Audio/FrontEnd/LoudnessEnvelope.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

// Both are cancelled before either is waited for, so they wind down side by side. The wait is
// needed because the workers hold a plain reference to the host's queue.
SplitState::~SplitState() {
    cancelAnalysisTask();
    cancelSplitTask();
    if (analysisTask_.untracked()) analysisTask_.untracked()->wait();
    if (task) task->wait();
}

bool SplitState::openFlow(std::vector<SplitSource> sources, std::string name) {
    return modifyFlow([&](SplitFlow& flow) { return flow.open(std::move(sources), std::move(name)); });
}

void SplitState::setName(std::string name) {
    modifyFlow([&](SplitFlow& flow) { flow.setName(std::move(name)); });
}

void SplitState::dismissSheet() {
    modifyFlow([](SplitFlow& flow) { flow.dismissSheet(); });
}

bool SplitState::queueFlow(std::vector<SplitRecording> recordings) {
    return modifyFlow([&](SplitFlow& flow) { return flow.queue(std::move(recordings)); });
}

bool SplitState::sheetClosed() {
    return modifyFlow([](SplitFlow& flow) { return flow.sheetClosed(); });
}

bool SplitState::folderCanceled() {
    return modifyFlow([](SplitFlow& flow) { return flow.folderCanceled(); });
}

std::optional<SplitFlow::Start> SplitState::folderChosen() {
    return modifyFlow([](SplitFlow& flow) { return flow.folderChosen(); });
}

SplitState::Started SplitState::startAnalysis(const std::vector<SplitSource>& sources, const Preferences& defaults) {
    const auto remembered = SplitSettings::remembered(defaults);
    Started started;
    analysis_.modify([&](SplitAnalysis& analysis) {
        // The whole analysis is replaced, so no entry or cut of the previous one remains. The ids
        // can be collected only after start has made the entries.
        analysis = SplitAnalysis(remembered.settings, remembered.level);
        started.generation = analysis.start(sources);
        for (const auto& entry : analysis.entries()) started.ids.push_back(entry.id);
    });
    // Rates and peaks are keyed by the old analysis's entry ids, so they go together with it.
    fileRates_.set({});
    peaks_.set({});
    previewRecording_.set(std::nullopt);
    preview_.set(SplitPreview());
    return started;
}

bool SplitState::acceptAnalysis(LoudnessEnvelope envelope, double rate, const std::string& id,
                                std::int64_t generation) {
    const bool accepted = analysis_.modify(
        [&](SplitAnalysis& analysis) { return analysis.accept(std::move(envelope), id, generation); });
    // A refused result must not leave a rate behind: the preview takes a stored rate as the sign
    // that the recording was measured.
    if (accepted) fileRates_.modify([&](auto& rates) { rates[id] = rate; });
    return accepted;
}

bool SplitState::failAnalysis(const std::string& message, const std::string& id, std::int64_t generation) {
    return analysis_.modify([&](SplitAnalysis& analysis) { return analysis.fail(message, id, generation); });
}

void SplitState::stopAnalysis() {
    analysis_.modify([](SplitAnalysis& analysis) { analysis.stop(); });
}

void SplitState::setAnalysisSensitivity(double sensitivity, Preferences& defaults) {
    analysis_.modify([&](SplitAnalysis& analysis) { analysis.setSensitivity(sensitivity); });
    // Stores the settings as the analysis holds them after the change, not the argument as it came
    // in.
    analysis_.untracked().settings().remember(defaults);
}

void SplitState::setAnalysisMinimumSilence(double seconds, Preferences& defaults) {
    analysis_.modify([&](SplitAnalysis& analysis) { analysis.setMinimumSilence(seconds); });
    analysis_.untracked().settings().remember(defaults);
}

void SplitState::setAnalysisTask(AnalysisRun task) {
    // Copied before the last line moves the task away.
    if (task) analysisRuns_ = *task;
    else analysisRuns_.reset();
    analysisTask_.set(std::move(task));
}

// A choice that no longer matches an entry is passed over, not cleared. With entries a, b and c
// and b chosen, the answer is b; if b is missing, it is a.
std::optional<std::string> SplitState::resolvedPreviewRecording() const {
    const auto& entries = analysis().entries();
    if (const auto& chosen = previewRecording()) {
        for (const auto& entry : entries)
            if (entry.id == *chosen) return chosen;
    }
    if (entries.empty()) return std::nullopt;
    return entries.front().id;
}

// As with the other preview steps, the returned Action is the only order to the player. Dropping
// it would leave the state and the sound apart.
SplitState::Action SplitState::startPreview(std::vector<TimeSpan> spans) {
    return changePreview([&](SplitPreview& preview) { return preview.start(std::move(spans)); });
}

SplitState::Action SplitState::playPreview(std::int64_t piece) {
    return changePreview([&](SplitPreview& preview) { return preview.play(piece); });
}

SplitState::Action SplitState::stopPreview() {
    return changePreview([](SplitPreview& preview) { return preview.stop(); });
}

void SplitState::previewSoundStarted(std::int64_t token) {
    preview_.modify([&](SplitPreview& preview) { preview.soundStarted(token); });
}

SplitState::Action SplitState::previewSoundEnded() {
    return changePreview([](SplitPreview& preview) { return preview.soundEnded(); });
}

// The token is the one the Wait action carried, handed back when its pause is over.
SplitState::Action SplitState::previewPauseElapsed(std::int64_t token) {
    return changePreview([&](SplitPreview& preview) { return preview.pauseElapsed(token); });
}

SplitState::Action SplitState::previewInterrupted() {
    return changePreview([](SplitPreview& preview) { return preview.interrupted(); });
}

SplitState::Action SplitState::previewCutsChanged(std::vector<TimeSpan> spans) {
    return changePreview([&](SplitPreview& preview) { return preview.cutsChanged(std::move(spans)); });
}

SplitState::Action SplitState::previewRecordingChanged(std::vector<TimeSpan> spans) {
    return changePreview([&](SplitPreview& preview) { return preview.recordingChanged(std::move(spans)); });
}

std::optional<double> SplitState::fileRate(const std::string& id) const {
    const auto& rates = fileRates_.get();
    const auto found = rates.find(id);
    if (found == rates.end()) return std::nullopt;
    return found->second;
}

// Null means no peaks were stored yet; a pointer to an empty vector means the file could not be
// read. The pointer leads into the stored map, so use it before the peaks change.
const std::vector<float>* SplitState::peaksValue(const std::string& id) const {
    const auto& peaks = peaks_.get();
    const auto found = peaks.find(id);
    return found == peaks.end() ? nullptr : &found->second;
}

void SplitState::setPeaks(std::vector<float> peaks, const std::string& id) {
    peaks_.modify([&](auto& all) { all[id] = std::move(peaks); });
}

bool SplitState::finishSplit(std::int64_t generation) {
    // The flow decides first. For another generation nothing below runs, since the task, the token
    // and the progress may belong to a newer export.
    if (!modifyFlow([&](SplitFlow& flow) { return flow.finish(generation); })) return false;
    task.reset();
    cancelToken.reset();
    progress_.set(std::nullopt);
    return true;
}

std::vector<std::pair<std::string_view, const ObservedBase*>> SplitState::observables() const {
    // Lists all the Observed members, so a new one has to be added here as well. Plain members
    // such as task, cancelToken and pauseTask are not observed and stay out.
    return {{"flow", &flow_},         {"analysis", &analysis_}, {"preview", &preview_},
            {"previewRecording", &previewRecording_}, {"fileRates", &fileRates_}, {"peaks", &peaks_},
            {"progress", &progress_}, {"analysisTask", &analysisTask_}};
}

}  // namespace velk
