#include "VelkStudio/Coordination/AppModelMenus.hpp"

#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Composition/InstalledBuild.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

namespace {

class AppModelMenus final : public MenuModel {
public:
    explicit AppModelMenus(AppModel& model) : model_(model) {}

    MenuInputs menuInputs() const override {
        MenuInputs inputs;
        inputs.releaseBuild = InstalledBuild::current().isRelease();
        inputs.libraryView = model_.library().viewMode() == ViewMode::library;
        if (model_.hasLibrarySnapshot()) {
            inputs.hasSnapshot = true;
            inputs.hasLibraryRecords = !model_.libraryRecords().empty();
        }
        inputs.canSplit = model_.canSplit();
        inputs.loopHasContent = model_.loopHasContent();
        inputs.loopExportRunning = model_.loopExportRunning();
        return inputs;
    }

    bool canPerform(MenuCommand command) const override {
        switch (command) {
        case MenuCommand::showLibrary:
        case MenuCommand::showMap:
        case MenuCommand::showPlaces:
        case MenuCommand::find:
        case MenuCommand::split:
        case MenuCommand::exportLoop:
            return true;
        default:
            return false;
        }
    }

    void perform(MenuCommand command, const std::string&) override {
        switch (command) {
        // No connected drives are known yet, so switching views keeps the sidebar selection.
        case MenuCommand::showLibrary: model_.library().setViewMode(ViewMode::library); break;
        case MenuCommand::showMap: model_.library().setViewMode(ViewMode::map); break;
        case MenuCommand::showPlaces: model_.library().setViewMode(ViewMode::places); break;
        case MenuCommand::find: model_.library().bumpSearchFocus(); break;
        case MenuCommand::split: model_.openSplit(model_.splitActionTargets()); break;
        case MenuCommand::exportLoop: model_.exportDrumAndMelodyLoop(); break;
        default: break;
        }
    }

private:
    AppModel& model_;
};

}  // namespace

std::unique_ptr<MenuModel> makeAppModelMenus(AppModel& model) { return std::make_unique<AppModelMenus>(model); }

void describeSelection(MenuInputs& inputs, AppModel& model, const SelectionState& selection) {
    const SampleTable& table = model.sampleByID();
    // No stored trims are read here yet, so noise reduction reads as none.
    const auto target = [&](std::int64_t id) -> std::optional<MenuInputs::Target> {
        const SampleRecord* record = table[id];
        if (!record) return std::nullopt;
        MenuInputs::Target result;
        result.favorite = record->favorite;
        result.hidden = record->hidden;
        result.cuesInOwnFile =
            CueStorages::make(record->ext, model.cache().usbSampleIDs.contains(id)) == CueStorage::inFile;
        result.fieldRecording = record->isFieldRecording();
        result.duration = record->duration;
        return result;
    };
    inputs.focusedID = selection.selectedID();
    inputs.focusedRecord = inputs.focusedID ? target(*inputs.focusedID) : std::nullopt;
    inputs.targets = selection.actionTargets();
    inputs.targetRecords.clear();
    for (const std::int64_t id : inputs.targets) {
        if (auto found = target(id)) inputs.targetRecords.push_back(*found);
    }
}

}  // namespace velk
