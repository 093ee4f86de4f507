#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Recording/Split/SplitExporter.hpp"
#include "VelkCore/Features/Recording/Split/SplitFlow.hpp"
#include "VelkCore/Features/Recording/Split/SplitPreview.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;
struct LoudnessEnvelope;

// The split sheet's observable state: where the flow is, the recordings'
// measurement and cuts, the preview of one recording's pieces, and the export
// with its progress. Main queue only.
class SplitState {
public:
    using Action = SplitPreview::Action;
    struct Progress {
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const Progress&) const = default;
    };

    SplitState() = default;
    // A measurement or export still running is stopped and waited for.
    ~SplitState();
    SplitState(const SplitState&) = delete;
    SplitState& operator=(const SplitState&) = delete;

    // ---- The flow
    const SplitFlow& flow() const { return flow_.get(); }
    // One change of the flow; observers are always told.
    template <class F>
    decltype(auto) modifyFlow(F&& change) {
        return flow_.modify(std::forward<F>(change));
    }
    bool isSheetOpen() const { return flow().isSheetOpen(); }
    bool isFlowRunning() const { return flow().isRunning(); }
    std::vector<SplitSource> sourcesValue() const { return flow().sources(); }
    std::string nameValue() const { return flow().name(); }
    bool openFlow(std::vector<SplitSource> sources, std::string name);
    void setName(std::string name);
    void dismissSheet();
    bool queueFlow(std::vector<SplitRecording> recordings);
    bool sheetClosed();
    bool folderCanceled();
    std::optional<SplitFlow::Start> folderChosen();

    // ---- The measurement
    const SplitAnalysis& analysis() const { return analysis_.get(); }
    struct Started {
        std::int64_t generation = 0;
        std::vector<std::string> ids;
    };
    // A fresh measurement with the remembered settings; the preview, rates
    // and peaks start over.
    Started startAnalysis(const std::vector<SplitSource>& sources, const Preferences& defaults);
    bool acceptAnalysis(LoudnessEnvelope envelope, double rate, const std::string& id, std::int64_t generation);
    bool failAnalysis(const std::string& message, const std::string& id, std::int64_t generation);
    // Every result still on its way is refused from now on.
    void stopAnalysis();
    // Both settings are stored after either changes.
    void setAnalysisSensitivity(double sensitivity, Preferences& defaults);
    void setAnalysisMinimumSilence(double seconds, Preferences& defaults);
    std::vector<SplitRecording> recordingsValue() const { return analysis_.untracked().recordings(); }
    // The running analysis as observers see it; every analysis started is
    // still held until it ends.
    using AnalysisRun = std::optional<TaskHandle>;
    const AnalysisRun& analysisTask() const { return analysisTask_.get(); }
    // Observers hear of a different task only.
    void setAnalysisTask(AnalysisRun task);
    void cancelAnalysisTask() const {
        if (analysisTask_.untracked()) analysisTask_.untracked()->cancel();
    }
    void clearAnalysisTask() {
        if (analysisTask_.untracked()) setAnalysisTask(std::nullopt);
    }

    // ---- The preview
    const SplitPreview& preview() const { return preview_.get(); }
    const std::optional<std::string>& previewRecording() const { return previewRecording_.get(); }
    void setPreviewRecording(std::optional<std::string> id) { previewRecording_.set(std::move(id)); }
    // The chosen entry while it exists, else the first entry; none without entries.
    std::optional<std::string> resolvedPreviewRecording() const;
    bool isPreviewRunning() const { return preview().isRunning(); }
    std::optional<std::int64_t> playingPieceValue() const { return preview().playingPiece(); }
    std::int64_t previewToken() const { return preview_.untracked().token(); }
    const std::vector<TimeSpan>& currentPreviewSpans() const { return preview_.untracked().currentSpans(); }
    Action startPreview(std::vector<TimeSpan> spans);
    Action playPreview(std::int64_t piece);
    Action stopPreview();
    void previewSoundStarted(std::int64_t token);
    Action previewSoundEnded();
    Action previewPauseElapsed(std::int64_t token);
    Action previewInterrupted();
    Action previewCutsChanged(std::vector<TimeSpan> spans);
    Action previewRecordingChanged(std::vector<TimeSpan> spans);
    std::optional<double> fileRate(const std::string& id) const;
    const std::vector<float>* peaksValue(const std::string& id) const;
    void setPeaks(std::vector<float> peaks, const std::string& id);
    // The timed pause between pieces; cancelled by every play, wait or stop.
    CancelTokenPtr pauseTask;
    void cancelPauseTask() const {
        if (pauseTask) pauseTask->cancel();
    }

    // ---- The export
    const std::optional<Progress>& progress() const { return progress_.get(); }
    void beginSplitProgress(std::int64_t total) { progress_.set(Progress{0, total}); }
    void setSplitProgress(std::int64_t done, std::int64_t total) { progress_.set(Progress{done, total}); }
    // Ends the export of this generation: the flow closes, the task and the
    // progress go. False for any other generation.
    bool finishSplit(std::int64_t generation);
    void cancelSplitTask() {
        if (task) task->cancel();
        if (cancelToken) cancelToken->cancel();
    }
    Task task;
    CancelTokenPtr cancelToken;
    // What a started export runs off the main queue: the exporter's call.
    using Exporter = std::function<std::vector<std::filesystem::path>(
        const std::vector<SplitRecording>& recordings, const std::string& name, const std::filesystem::path& folder,
        const SplitExporter::Progress& progress, const CancelToken* cancel)>;
    Exporter exporter = [](const std::vector<SplitRecording>& recordings, const std::string& name,
                           const std::filesystem::path& folder, const SplitExporter::Progress& progress,
                           const CancelToken* cancel) {
        return SplitExporter::exportRecordings(recordings, name, folder, progress, cancel);
    };

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

private:
    template <class F>
    Action changePreview(F&& change) {
        return preview_.modify(std::forward<F>(change));
    }

    Observed<SplitFlow, Notify::always> flow_;
    Observed<SplitAnalysis, Notify::always> analysis_;
    Observed<SplitPreview, Notify::always> preview_;
    Observed<std::optional<std::string>> previewRecording_;
    Observed<std::map<std::string, double>, Notify::always> fileRates_;
    Observed<std::map<std::string, std::vector<float>>, Notify::always> peaks_;
    Observed<std::optional<Progress>, Notify::always> progress_;
    Observed<AnalysisRun> analysisTask_;
    Task analysisRuns_;
};

}  // namespace velk
