#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Support/Concurrency/HeldTasks.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class LoopExportHost;
struct LoopExportRequest;

// Saving what the drum machine and the melody play as a WAV loop: the save
// panel, the request built on the main queue, the render off it and the
// outcome. Main queue only.
class LoopExportCoordinator {
public:
    static constexpr std::string_view loopFolderKey = "loopExport.folder";
    static constexpr std::string_view loopFailedSentence =
        "The loop could not be saved. Your drum machine and melody are unchanged.";

    explicit LoopExportCoordinator(LoopExportHost& host) : host_(host) {}
    LoopExportCoordinator(const LoopExportCoordinator&) = delete;
    LoopExportCoordinator& operator=(const LoopExportCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(bool, loopExportRunning, setLoopExportRunning)

    // "Export Loop…": a save panel for the loop, then the export. Nothing
    // while there is nothing to play, an export runs or no window is there.
    void exportDrumAndMelodyLoop();
    // Some drum step is on or some melody track has a note.
    bool loopHasContent() const;
    // "Drum and Melody Loop 120 BPM.wav" and the like, at the project tempo.
    std::string defaultLoopName() const;
    // The folder of the last saved loop while it still exists.
    std::optional<std::filesystem::path> rememberedLoopFolder() const;
    // What the drums and melody play now, with each library sound used once.
    LoopExportRequest loopExportRequest() const;
    // Renders and writes the loop off the main queue; the outcome lands in
    // the status line or the error alert. Nothing while one runs.
    void startLoopExport(std::filesystem::path url);

private:
    struct Outcome;
    void report(const Outcome& outcome);

    LoopExportHost& host_;
    // Running exports post to the host's queue: waited for before it goes.
    HeldTasks exports_;
};

VELK_AREA(LoopExportCoordinator);

}  // namespace velk
