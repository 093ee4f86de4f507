// What the inspector of one sample reads and asks for beyond the record:
// the file's stored metadata, a recording's part count, whether the sample
// is on a drive, and the devices whose settings it shows.

#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"

#include <string>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"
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

std::optional<DeviceProfile> InspectorCoordinator::driveHoldingSample(const std::string& rootPath) const {
    return host_.deviceHoldingRoot(rootPath);
}

std::vector<DeviceProfile> InspectorCoordinator::settingsDevices() const { return host_.settingsDevices(); }

}  // namespace velk
