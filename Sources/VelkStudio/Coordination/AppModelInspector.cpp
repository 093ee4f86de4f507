// What the inspector of one sample reads and asks for beyond the record:
// the file's stored metadata, a recording's part count, whether the sample
// is on a drive, showing its file, and the stand-ins of the kit builder and
// the device settings.

#include <filesystem>
#include <string>
#include <system_error>

#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"

namespace velk {

std::optional<FileMetadata> AppModel::inspectorFileMetadata(std::int64_t sampleID) {
    if (!services_->store) return std::nullopt;
    return services_->store->fileMetadata(sampleID);
}

std::int64_t AppModel::inspectorSegmentCount(std::int64_t sampleID) {
    if (!services_->store) return 0;
    return services_->store->segmentCount(sampleID);
}

bool AppModel::isOnDrive(std::int64_t sampleID) const { return cache_->usbSampleIDs.contains(sampleID); }

void AppModel::showSampleInFileManager(std::int64_t sampleID) {
    const SampleRecord* record = sampleByID()[sampleID];
    if (!record) return;
    const std::filesystem::path file = record->url();
    std::error_code error;
    // A file replaced by a folder (or gone) is not handed to the file manager.
    if (!std::filesystem::is_regular_file(file, error)) return;
    platform_->showInFileViewer({file});
}

void AppModel::buildKit(std::int64_t sampleID) { notePlaceholder("buildKit " + std::to_string(sampleID)); }

std::optional<AppModel::SettingsDevice> AppModel::driveHoldingSample(const std::string& rootPath) const {
    (void)rootPath;
    return std::nullopt;
}

std::vector<AppModel::SettingsDevice> AppModel::settingsDevices() const { return {}; }

}  // namespace velk
