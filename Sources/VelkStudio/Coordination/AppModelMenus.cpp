#include "VelkStudio/Coordination/AppModelMenus.hpp"

#include "VelkCore/Features/Library/Library/Filtering/LibraryViewMode.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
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
        if (const LibrarySnapshot* snapshot = model_.snapshot()) {
            inputs.hasSnapshot = true;
            inputs.hasLibraryRecords =
                snapshot->table.count() > static_cast<std::int64_t>(snapshot->usbSamples.size());
        }
        return inputs;
    }

    bool canPerform(MenuCommand command) const override {
        switch (command) {
        case MenuCommand::showLibrary:
        case MenuCommand::showMap:
        case MenuCommand::showPlaces:
        case MenuCommand::find:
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
        default: break;
        }
    }

private:
    AppModel& model_;
};

}  // namespace

std::unique_ptr<MenuModel> makeAppModelMenus(AppModel& model) { return std::make_unique<AppModelMenus>(model); }

}  // namespace velk
