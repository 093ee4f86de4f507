// What the inspector of one sample reads and asks for beyond the record:
// the file's stored metadata, a recording's part count, whether the sample
// is on a drive, and the stand-ins of the device settings.

#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"

#include <string>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Composition/MultiSelectionValues.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorHost.hpp"

namespace velk {

InspectorCoordinator::InspectorCoordinator(InspectorHost& host) : host_(host) {}

InspectorCoordinator::~InspectorCoordinator() = default;

std::optional<FileMetadata> InspectorCoordinator::inspectorFileMetadata(std::int64_t sampleID) {
    LibraryStore* store = host_.store();
    if (!store) return std::nullopt;
    return store->fileMeta().fileMetadata(sampleID);
}

std::int64_t InspectorCoordinator::inspectorSegmentCount(std::int64_t sampleID) {
    LibraryStore* store = host_.store();
    if (!store) return 0;
    return store->segments().segmentCount(sampleID);
}

bool InspectorCoordinator::isOnDrive(std::int64_t sampleID) const { return host_.cache().usbSampleIDs.contains(sampleID); }

namespace {

InspectorCoordinator::SettingsDevice settingsDeviceOf(const DeviceProfile& profile) {
    return {profile.id, profile.name, profile.supportsSampleParameters()};
}

}  // namespace

std::optional<InspectorCoordinator::SettingsDevice> InspectorCoordinator::driveHoldingSample(const std::string& rootPath) const {
    const auto device = host_.deviceHoldingRoot(rootPath);
    if (!device) return std::nullopt;
    return settingsDeviceOf(*device);
}

std::vector<InspectorCoordinator::SettingsDevice> InspectorCoordinator::settingsDevices() const {
    std::vector<SettingsDevice> devices;
    for (const auto& profile : host_.settingsDevices()) devices.push_back(settingsDeviceOf(profile));
    return devices;
}

}  // namespace velk
