// What the inspector of one sample reads and asks for beyond the record:
// the file's stored metadata, a recording's part count, whether the sample
// is on a drive, and the stand-ins of the device settings.

#include <string>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

std::optional<FileMetadata> AppModel::inspectorFileMetadata(std::int64_t sampleID) {
    if (!services_->store) return std::nullopt;
    return services_->store->fileMeta().fileMetadata(sampleID);
}

std::int64_t AppModel::inspectorSegmentCount(std::int64_t sampleID) {
    if (!services_->store) return 0;
    return services_->store->segments().segmentCount(sampleID);
}

bool AppModel::isOnDrive(std::int64_t sampleID) const { return cache_->usbSampleIDs.contains(sampleID); }

std::optional<AppModel::SettingsDevice> AppModel::driveHoldingSample(const std::string& rootPath) const {
    (void)rootPath;
    return std::nullopt;
}

std::vector<AppModel::SettingsDevice> AppModel::settingsDevices() const { return {}; }

}  // namespace velk
