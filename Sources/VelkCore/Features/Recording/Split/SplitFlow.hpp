#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Recording/Split/SplitAnalysis.hpp"
#include "VelkCore/Support/State/SheetFolderFlow.hpp"

namespace velk {

// The life of one split request: the sheet where the user looks at the pieces
// and names them, the folder chooser that opens once it has gone, and the
// export. Opens no windows itself; the owner acts on its answers.
class SplitFlow {
public:
    using Flow = SheetFolderFlow<SplitSource, std::vector<SplitRecording>>;
    using Start = Flow::Start;

    // Refused without sources and while closing, choosing or running.
    bool open(std::vector<SplitSource> sources, std::string name) {
        return flow_.open(std::move(sources), std::move(name),
                          [](const std::vector<SplitSource>& s, const std::string&) { return !s.empty(); });
    }
    void setName(std::string name) { flow_.setName(std::move(name)); }
    // True when some recording has a piece and the sheet is open.
    bool queue(std::vector<SplitRecording> recordings) {
        return flow_.queue(std::move(recordings), [](const std::vector<SplitRecording>& plan) {
            for (const auto& recording : plan)
                if (!recording.spans.empty()) return true;
            return false;
        });
    }
    void dismissSheet() { flow_.dismissSheet(); }
    bool sheetClosed() { return flow_.sheetClosed(); }
    bool folderCanceled() { return flow_.folderCanceled(); }
    std::optional<Start> folderChosen() { return flow_.folderChosen(); }
    bool finish(std::int64_t generation) { return flow_.finish(generation); }

    bool isSheetOpen() const { return flow_.isSheetOpen(); }
    bool isChoosingFolder() const { return flow_.isChoosingFolder(); }
    bool isRunning() const { return flow_.isRunning(); }
    bool isIdle() const { return flow_.isIdle(); }
    std::vector<SplitSource> sources() const { return flow_.sources(); }
    std::string name() const { return flow_.name(); }
    std::int64_t lastGeneration() const { return flow_.lastGeneration(); }
    const Flow::Phase& phase() const { return flow_.phase(); }

private:
    Flow flow_;
};

}  // namespace velk
