#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Concurrency/HeldTasks.hpp"
#include "VelkCore/Features/Recording/Split/SplitFlow.hpp"
#include "VelkCore/Features/Recording/Split/SplitPreview.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Splits/SplitState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class SplitHost;
struct PlaybackState;

// Splitting recordings: from the selection to the sheet, the measurement off
// the main queue, the preview of the cuts, the folder panel, the export
// with progress and cancel, and the outcome. Main queue only.
class SplitCoordinator {
public:
    static constexpr std::string_view splitFolderPrompt = "Split Here";
    static constexpr std::string_view splitFolderMessage = "Save the pieces in this folder";
    static constexpr std::string_view splitUnavailableSentence =
        "These sounds are not available (is the volume mounted?). Files are only read, never moved or changed.";
    static constexpr std::string_view splitCanceledSentence = "Splitting canceled. Recordings were not changed.";
    static constexpr std::string_view splitFailedSentence =
        "Could not split the recording. Files are only read, never moved or changed.";
    static constexpr std::string_view splitPlayFailedSentence =
        "Could not play the recording. Files are only read, never moved or changed.";

    explicit SplitCoordinator(SplitHost& host) : host_(host) {}
    SplitCoordinator(const SplitCoordinator&) = delete;
    SplitCoordinator& operator=(const SplitCoordinator&) = delete;

    // The split sheet's observable state; its destructor waits for the
    // measurement and the export.
    SplitState& state() { return state_; }
    const SplitState& state() const { return state_; }

    // The samples the split command acts on: the map's selection (ascending)
    // while the map shows one, else the list's action targets.
    std::vector<std::int64_t> splitActionTargets() const;
    // Some target is a library sample whose file can be read, and no split runs.
    bool canSplit() const;
    // The sheet's presented flag: writing false cancels an open sheet.
    bool showSplit() const;
    void setShowSplit(bool show);
    // Opens the split sheet for the readable ones of these samples (list
    // order first) and measures them off the main queue, one at a time.
    void openSplit(const std::vector<std::int64_t>& ids);
    // After the sheet changed the sensitivity or the minimum silence: a
    // running preview follows the new cuts.
    void splitCutsChanged();
    // Once the sheet has gone: asks for the folder when pieces were queued,
    // else abandons the measurement.
    void splitSheetDismissed();
    // The preview of the chosen recording's pieces.
    void toggleSplitPreview();
    void selectSplitRecording(const std::string& entryID);
    void performSplitPreview(const SplitPreview::Action& action);
    // The player's state while a preview runs: a cut ends, starts or is
    // interrupted by another sound.
    void splitPlayerStateChanged(const PlaybackState& state);
    // Reads the waveform peaks of a measured recording off the main queue
    // and keeps them while the same measurement lasts.
    void loadSplitPeaks(const std::string& entryID);
    // Both run on the main queue: the measurement of the flow's recordings,
    // and the export of the queued pieces into a folder.
    void startSplitAnalysis(const std::vector<SplitSource>& sources);
    void startSplitExport(SplitFlow::Start start, std::filesystem::path folder);
    void playSplitPreviewPiece(std::int64_t piece, std::int64_t token);
    // The split's folder panel while it is shown.
    const std::optional<FolderPanel>& folderPanel() const { return folderPanel_; }

private:
    struct Outcome;
    void report(const Outcome& outcome, bool inLibrary);
    void stopMeasuring();
    // The player goes back to the user's play mode.
    void restoreLooping();
    void showPlayFailure(std::exception_ptr failure);

    SplitHost& host_;
    std::optional<FolderPanel> folderPanel_;
    SplitState state_;
    // Peak reads post to the host's queue: waited for before it goes.
    HeldTasks peakReads_;
};

VELK_AREA(SplitCoordinator);

}  // namespace velk
