#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetHost.hpp"

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

namespace {

class LiveDeviceSheetHost final : public DeviceSheetHost {
public:
    LiveDeviceSheetHost(AppModel& model, MainQueue& queue) : model_(model), queue_(queue) {}

    DevicesState& devices() override { return area<DevicesState>(model_); }
    Preferences& preferences() override { return area<Preferences>(model_); }
    MainQueue& queue() override { return queue_; }
    DeviceTarget deviceTarget() override { return writes().deviceTarget(); }
    std::int64_t deviceJoinEstimate(const DeviceProfile& device) override {
        return writes().deviceJoinEstimate(device);
    }
    void sendToDevice(const DevicePlan& plan, const std::string& driveID, Answer answer) override {
        writes().sendToDevice(plan, driveID, std::move(answer));
    }
    std::optional<CollectionInput> deviceCollectionInput(std::int64_t id) override {
        return writes().deviceCollectionInput(id);
    }
    void sendCollectionToDevice(const DeviceCollectionPlan& plan, const std::string& driveID,
                                Answer answer) override {
        writes().sendCollectionToDevice(plan, driveID, std::move(answer));
    }
    void showFailure(const std::string& sentence) override { area<MessagesCoordinator>(model_).showFailure(sentence); }
    std::int64_t looseFileBytes(const DeviceLayout& layout, const std::filesystem::path& volume) override {
        SystemCardLister lister;
        return DeviceStick(layout).looseFileBytes(volume, lister);
    }

private:
    DeviceWritesCoordinator& writes() { return area<DeviceWritesCoordinator>(model_); }

    AppModel& model_;
    MainQueue& queue_;
};

}  // namespace

std::shared_ptr<DeviceSheetHost> makeDeviceSheetHost(AppModel& model, MainQueue& queue) {
    return std::make_shared<LiveDeviceSheetHost>(model, queue);
}

}  // namespace velk
