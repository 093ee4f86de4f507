#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Values/DevicePlan.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"

namespace velk {

class AppModel;
class DeviceLayout;
class DevicesState;
class MainQueue;
class Preferences;
struct DeviceCollectionPlan;
struct DeviceProfile;
struct DeviceTarget;
struct SampleRecord;
struct SampleTrim;

// What the send sheets take of the application: the devices' state, the
// writes they hand their plans to, the settings they remember choices in and
// the error road for a failure whose sheet is gone. Tests give a double.
class DeviceSheetHost {
public:
    using Answer = DeviceSendsCoordinator::Answer;
    using CollectionInput = DeviceSendsCoordinator::CollectionInput;

    virtual ~DeviceSheetHost() = default;
    virtual DevicesState& devices() = 0;
    virtual Preferences& preferences() = 0;
    virtual MainQueue& queue() = 0;
    virtual DeviceTarget deviceTarget() = 0;
    virtual std::int64_t deviceJoinEstimate(const DeviceProfile& device) = 0;
    virtual void sendToDevice(const DevicePlan& plan, const std::string& driveID, Answer answer) = 0;
    virtual std::optional<CollectionInput> deviceCollectionInput(std::int64_t id) = 0;
    virtual void sendCollectionToDevice(const DeviceCollectionPlan& plan, const std::string& driveID,
                                        Answer answer) = 0;
    // A failed send whose sheet was closed meanwhile: the error alert.
    virtual void showFailure(const std::string& sentence) = 0;
    // Bytes of audio lying directly in the device root; called off the main queue.
    virtual std::int64_t looseFileBytes(const DeviceLayout& layout, const std::filesystem::path& volume) = 0;

    // What the send sheet's item list reads of the library: a record by id
    // (a tracked read; null when the library holds none), the library samples
    // among dropped files in their order, the samples an action applies to,
    // the drum tracks' samples in track order, a sample's trim.
    virtual const SampleRecord* sampleRecord(std::int64_t id) = 0;
    virtual std::vector<std::int64_t> librarySamples(const std::vector<std::filesystem::path>& files) = 0;
    virtual std::vector<std::int64_t> actionTargets() = 0;
    virtual std::vector<std::int64_t> drumTrackSamples() = 0;
    virtual std::optional<SampleTrim> trim(std::int64_t id) = 0;
    // A file's size in bytes; none when it cannot be read.
    virtual std::optional<std::int64_t> fileSize(const std::filesystem::path& file) = 0;
};

// The application's answers, through its areas.
std::shared_ptr<DeviceSheetHost> makeDeviceSheetHost(AppModel& model, MainQueue& queue);

}  // namespace velk
