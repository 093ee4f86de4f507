/*
 * Answers the menus by looking each command up in MenuRegistry and applying the entry it finds to
 * one AppModel. The adapter keeps no menu state of its own, so each answer reflects the registry
 * and the model at the moment of the call. Unknown commands are harmless: they cannot be
 * performed, do nothing and have an empty submenu.
 */
#include "VelkStudio/Coordination/AppModelMenus.hpp"

#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include <charconv>
#include <cstdint>
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Window/ToolbarValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"

namespace velk {

namespace {

class AppModelMenus final : public MenuModel {
public:
    explicit AppModelMenus(AppModel& model) : model_(model) {}

    MenuFacts menuFacts() const override { return MenuRegistry::readFacts(model_); }

    bool canPerform(const std::string& command) const override {
        const MenuEntry* entry = MenuRegistry::find(command);
        // An entry needs an action or a submenu to be enabled at all. One that has either but no
        // canPerform test is always enabled.
        if (!entry || !(entry->perform || entry->submenuEntries)) return false;
        return !entry->canPerform || entry->canPerform(model_);
    }

    void perform(const std::string& command, const std::string& argument) override {
        // Entries that only open a submenu are ignored here. The entry's canPerform test is not
        // consulted.
        if (const MenuEntry* entry = MenuRegistry::find(command); entry && entry->perform) entry->perform(model_, argument);
    }

    std::vector<SampleMenuEntry> submenuEntries(const std::string& command) override {
        const MenuEntry* entry = MenuRegistry::find(command);
        return entry && entry->submenuEntries ? entry->submenuEntries(model_) : std::vector<SampleMenuEntry>{};
    }

private:
    // Held by reference and not owned, so the model must outlive the menus made for it.
    AppModel& model_;
};

}  // namespace

std::unique_ptr<MenuModel> makeAppModelMenus(AppModel& model) { return std::make_unique<AppModelMenus>(model); }

}  // namespace velk
