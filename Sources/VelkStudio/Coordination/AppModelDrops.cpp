/*
 * Finds the drop zone under a point and queues dropped files and device export requests on the
 * model.
 */
#include "VelkStudio/Composition/DropValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"

namespace velk {

std::optional<DropZone> AppModel::dropZone(double x, double y) const {
    return DropZones::at(dropZones(), x, y);
}

void AppModel::handleDrop(const std::vector<std::string>& files, const std::optional<DropZone>& zone) {
    handledDrops_.push_back({files, zone});
    // The list keeps the latest 64 drops: the 65th push erases the oldest one.
    if (handledDrops_.size() > 64) handledDrops_.erase(handledDrops_.begin());
}

void AppModel::openDeviceExport(const DeviceExportRequest& request) {
    // Without a device the request is discarded and no export session starts.
    if (!devices_->hasDevices()) return;
    deviceExportRequests_.push_back(request);
    // The send sheet shows while a session is prepared.
    devices_->setExportSession(DeviceExportSession{request.ids, request.drive.value_or(std::string())});
}

}  // namespace velk
