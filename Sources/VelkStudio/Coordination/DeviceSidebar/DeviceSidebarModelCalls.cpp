/*
 * Carries out what the drives section's menus ask for by handing each call to one area of the
 * model. Edits of sets, banks and pool folders go to the card edits, sends and set-up to the sends
 * coordinator, and eject, sidebar choice and folder display each to an area of their own. Nothing
 * is kept here but a reference to the model. Arguments are passed on unchecked, so picking the
 * action and finding its drive is up to the caller.
 */
#include <memory>

#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/DeviceSidebar/DeviceSidebarCalls.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace velk {

namespace {

// The drives section's calls answered by the model's areas.
class ModelDeviceSidebarCalls final : public DeviceSidebarCalls {
public:
    explicit ModelDeviceSidebarCalls(AppModel& model) : model_(model) {}

    DevicesState& devices() override { return area<DevicesState>(model_); }
    // Can be const although the area is reached through a plain reference: constness of this
    // object does not extend to the model it refers to.
    std::vector<std::int64_t> actionTargets() const override { return area<SelectionState>(model_).actionTargets(); }

    void newSet(const std::string& drive) override { edits().newSet(drive); }
    // All three arguments are strings, so a swapped old and new name would still compile; keep the
    // order drive, from, to.
    void renameSet(const std::string& drive, const std::string& from, const std::string& to) override {
        edits().renameSet(drive, from, to);
    }
    void trashSet(const std::string& drive, const std::string& name) override { edits().trashSet(drive, name); }
    void newBank(const std::string& drive, const std::optional<std::string>& set) override {
        edits().newBank(drive, set);
    }
    void duplicateBank(const std::string& drive, const std::optional<std::string>& set,
                       std::int64_t number) override {
        edits().duplicateBank(drive, set, number);
    }
    void trashBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) override {
        edits().trashBank(drive, set, number);
    }
    void trashPoolFolder(const std::string& drive, const std::vector<std::string>& path,
                         const std::optional<std::string>& set) override {
        // The coordinator takes a list of entries, so the single folder goes in as a list of one,
        // together with its drive and set.
        edits().trashPoolEntries({CardEditsCoordinator::PoolEntry{drive, path, set}});
    }
    void openDeviceSend(const DeviceSendRequest& request) override {
        area<DeviceSendsCoordinator>(model_).openDeviceSend(request);
    }
    void requestSetUp(const UsbDrive& drive, const DeviceProfile& device) override {
        area<DeviceSendsCoordinator>(model_).requestSetUp(drive, device);
    }
    void ejectUsb(const UsbDrive& drive) override { area<DevicesCoordinator>(model_).ejectUsb(drive); }
    void selectSidebar(const SidebarSelection& selection) override {
        area<SidebarCoordinator>(model_).selectSidebar(selection);
    }
    void showFolders(const std::vector<std::filesystem::path>& folders) override {
        area<AppPlatform>(model_).showFolders(folders);
    }

private:
    // Looks the coordinator up at each call instead of storing it, so building this object needs
    // nothing but the model.
    CardEditsCoordinator& edits() { return area<CardEditsCoordinator>(model_); }
    AppModel& model_;
};

}  // namespace

// The caller owns the result, which must not outlive the model it refers to.
std::unique_ptr<DeviceSidebarCalls> modelDeviceSidebarCalls(AppModel& model) {
    return std::make_unique<ModelDeviceSidebarCalls>(model);
}

}  // namespace velk
