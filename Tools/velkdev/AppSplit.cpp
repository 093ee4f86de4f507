/*
 * Drives the splitting of recordings through the same sheet and folder panel the application uses,
 * one short step per call. The caller repeats step while it returns false and runs the main queue
 * in between, since measuring and exporting progress there. The stage is kept for the whole
 * process, so it carries one split per run. The model must have been made with the recording
 * platform, which answers the folder panel and remembers the files shown for report.
 */
#include "AppSplit.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Splits/SplitState.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"

namespace velkdev::appsplit {

namespace {

enum class Stage { start, measuring, exporting, done };
Stage stage = Stage::start;

// Traced for "12,7": the comma is at 2, giving "12"; the next search starts at 3, finds none and
// is capped to the length 4, giving "7"; at becomes 5 and the loop ends. The <= in the condition
// hands an empty piece after a final comma to the parser instead of dropping it.
std::vector<std::int64_t> ids(const std::string& text) {
    std::vector<std::int64_t> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const auto id = velk::NumberText::parseInt(text.substr(at, comma - at));
        if (!id) throw std::runtime_error("--split takes sample ids separated by commas.");
        out.push_back(*id);
        at = comma + 1;
    }
    return out;
}

velk::RecordingAppPlatform& platform(velk::AppModel& model) {
    // The cast to a reference throws std::bad_cast if the model runs on another platform.
    return dynamic_cast<velk::RecordingAppPlatform&>(model.platform());
}

}  // namespace

bool wanted(const Options& options) { return options.has("--split"); }

bool step(velk::AppModel& model, const Options& options) {
    velk::SplitState& split = model.splits().state();
    switch (stage) {
        case Stage::start:
            model.splits().openSplit(ids(options.required("--split")));
            // When the sheet does not show there is nothing to measure, and the split ends in this
            // very call.
            stage = model.splits().showSplit() ? Stage::measuring : Stage::done;
            return stage == Stage::done;
        case Stage::measuring:
            // Stays in this stage until the measurement is over; the sensitivity is applied to its
            // result, so it must not be set sooner.
            if (split.analysis().isMeasuring()) return false;
            if (const auto sensitivity = options.value("--sensitivity")) {
                const auto value = velk::NumberText::parseDouble(*sensitivity);
                if (!value) throw std::runtime_error("--sensitivity takes a number.");
                split.setAnalysisSensitivity(*value, model.preferences());
                model.splits().splitCutsChanged();
            }
            // The sheet is closed by hand only when no flow could be queued. In both cases
            // splitSheetDismissed has to follow, because there is no real sheet to send that
            // notice.
            if (!split.queueFlow(split.recordingsValue())) split.dismissSheet();
            model.splits().splitSheetDismissed();
            stage = Stage::exporting;
            return false;
        case Stage::exporting:
            // The folder panel opens a turn after the sheet has gone.
            if (platform(model).answerFolder(std::filesystem::absolute(options.required("--into")))) return false;
            if (!split.flow().isIdle()) return false;
            stage = Stage::done;
            return true;
        case Stage::done: return true;
    }
    return true;
}

nlohmann::json report(velk::AppModel& model) {
    nlohmann::json written = nlohmann::json::array();
    // The platform keeps one list per showing; they are flattened in order into a single array of
    // paths.
    for (const auto& files : platform(model).shownFiles)
        for (const auto& file : files) written.push_back(file.string());
    return {{"written", written}, {"statusMessage", model.statusMessage()}};
}

}  // namespace velkdev::appsplit
