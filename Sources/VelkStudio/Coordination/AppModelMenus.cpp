#include "VelkStudio/Coordination/AppModelMenus.hpp"

#include <charconv>
#include <cstdint>

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Composition/InstalledBuild.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/ToolbarValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"

namespace velk {

namespace {

// The View menu's toggles are the toolbar's: one state, one rule for when they can act.
std::optional<SecondaryControlID> viewToggle(MenuCommand command) {
    switch (command) {
    case MenuCommand::showEffects: return SecondaryControlID::effects;
    case MenuCommand::showDrums: return SecondaryControlID::drumMachine;
    case MenuCommand::showMelody: return SecondaryControlID::melody;
    case MenuCommand::matchLoudness: return SecondaryControlID::matchLoudness;
    case MenuCommand::autoplay: return SecondaryControlID::autoplay;
    default: return std::nullopt;
    }
}

class AppModelMenus final : public MenuModel {
public:
    explicit AppModelMenus(AppModel& model) : model_(model) {}

    MenuInputs menuInputs() const override {
        MenuInputs inputs;
        inputs.releaseBuild = InstalledBuild::current().isRelease();
        inputs.libraryView = model_.library().viewMode() == ViewMode::library;
        inputs.inspectorShown = model_.inspectorLayout().isShown();
        inputs.frozen = model_.isLibraryFrozen();
        inputs.storeOpen = model_.services().store != nullptr;
        inputs.backingUp = model_.isBackingUpLibrary();
        inputs.canRestore = model_.canRestoreLibrary();
        inputs.welcomeClosed = !model_.onboarding().welcomeIsUpOrClosing();
        inputs.canShuffle = model_.search().canShuffle();
        if (model_.hasLibrarySnapshot()) {
            inputs.hasSnapshot = true;
            inputs.hasLibraryRecords = !model_.libraryRecords().empty();
        }
        inputs.canSplit = model_.canSplit();
        inputs.loopHasContent = model_.loopHasContent();
        inputs.loopExportRunning = model_.loopExportRunning();
        inputs.effectsOpen = model_.secondaryControlIsOn(SecondaryControlID::effects);
        inputs.drumsOpen = model_.secondaryControlIsOn(SecondaryControlID::drumMachine);
        inputs.melodyOpen = model_.secondaryControlIsOn(SecondaryControlID::melody);
        inputs.matchLoudness = model_.secondaryControlIsOn(SecondaryControlID::matchLoudness);
        inputs.autoplay = model_.secondaryControlIsOn(SecondaryControlID::autoplay);
        inputs.choosingBounceTarget =
            model_.effects().activity() == EffectsWorkbench::Activity::choosingBounceTarget;
        return inputs;
    }

    bool canPerform(MenuCommand command) const override {
        if (const auto toggle = viewToggle(command)) return !model_.secondaryControlIsDisabled(*toggle);
        switch (command) {
        case MenuCommand::showLibrary:
        case MenuCommand::showMap:
        case MenuCommand::showPlaces:
        case MenuCommand::find:
        case MenuCommand::toggleInspector:
        case MenuCommand::backUp:
        case MenuCommand::restore:
        case MenuCommand::help:
        case MenuCommand::welcome:
        case MenuCommand::releaseNotes:
        case MenuCommand::privacyPolicy:
        case MenuCommand::askQuestion:
        case MenuCommand::reportProblem:
        case MenuCommand::emailSupport:
        case MenuCommand::copyDiagnostics:
        case MenuCommand::split:
        case MenuCommand::exportLoop:
        case MenuCommand::addToCollection:
        case MenuCommand::setCategory:
        case MenuCommand::setMood:
            return true;
        case MenuCommand::shuffle:
            return model_.search().canShuffle();
        default:
            return false;
        }
    }

    void perform(MenuCommand command, const std::string& argument) override {
        if (const auto toggle = viewToggle(command)) {
            if (!model_.secondaryControlIsDisabled(*toggle))
                model_.setSecondaryControl(*toggle, !model_.secondaryControlIsOn(*toggle));
            return;
        }
        switch (command) {
        // No connected drives are known yet, so switching views keeps the sidebar selection.
        case MenuCommand::showLibrary: model_.library().setViewMode(ViewMode::library); break;
        case MenuCommand::showMap: model_.library().setViewMode(ViewMode::map); break;
        case MenuCommand::showPlaces: model_.library().setViewMode(ViewMode::places); break;
        case MenuCommand::find: model_.library().bumpSearchFocus(); break;
        case MenuCommand::toggleInspector: model_.toggleInspector(); break;
        case MenuCommand::backUp: model_.backUpLibrary(); break;
        case MenuCommand::restore: model_.restoreLibrary(); break;
        case MenuCommand::help: model_.platform().openURL(HelpLinks::guide()); break;
        case MenuCommand::welcome: model_.replayTour(); break;
        case MenuCommand::releaseNotes: model_.showReleaseNotes(); break;
        case MenuCommand::privacyPolicy: model_.platform().openURL(HelpLinks::privacy()); break;
        case MenuCommand::askQuestion: model_.platform().openURL(HelpLinks::askQuestion()); break;
        // The running system is described when the item is chosen.
        case MenuCommand::reportProblem:
            model_.platform().openURL(HelpLinks::reportProblem(SystemDescription::current()));
            break;
        case MenuCommand::emailSupport:
            model_.platform().openURL(HelpLinks::emailSupport(SystemDescription::current()));
            break;
        case MenuCommand::copyDiagnostics: model_.copyDiagnostics(); break;
        // The menu bar draws the seed; the model checks again that shuffling holds.
        case MenuCommand::shuffle:
        {
            std::uint64_t seed = 0;
            const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), seed);
            if (error == std::errc() && end == argument.data() + argument.size() && seed != 0) model_.search().shuffleWith(seed);
            break;
        }
        case MenuCommand::split: model_.openSplit(model_.splitActionTargets()); break;
        case MenuCommand::exportLoop: model_.exportDrumAndMelodyLoop(); break;
        default: break;
        }
    }

    std::vector<SampleMenuEntry> submenuEntries(MenuCommand command) override {
        const auto ids = model_.selectionState().actionTargets();
        switch (command) {
        case MenuCommand::addToCollection: return model_.collectionMenu(ids);
        case MenuCommand::setCategory: return model_.categoryMenu(ids);
        case MenuCommand::setMood: return model_.moodMenu(ids);
        default: return {};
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
