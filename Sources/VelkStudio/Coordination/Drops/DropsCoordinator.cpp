#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"

#include "VelkStudio/Composition/DropValues.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkStudio/Coordination/Drops/DropsHost.hpp"

namespace velk {

std::optional<DropZone> DropsCoordinator::dropZone(double x, double y) const {
    return DropZones::at(dropZones(), x, y);
}

void DropsCoordinator::handleDrop(const std::vector<std::string>& files, const std::optional<DropZone>& zone) {
    if (const auto* collection = zone ? std::get_if<DropZone::Collection>(&zone->value) : nullptr) {
        host_.dropOnCollection(collection->id, std::vector<std::filesystem::path>(files.begin(), files.end()));
        return;
    }
    handledDrops_.push_back({files, zone});
    if (handledDrops_.size() > 64) handledDrops_.erase(handledDrops_.begin());
}

void DropsCoordinator::openDeviceExport(const DeviceExportRequest& request) {
    DevicesState& devices = host_.devices();
    if (!devices.hasDevices()) return;
    deviceExportRequests_.push_back(request);
    // The send sheet shows while a session is prepared: for the device named,
    // else the first one connected.
    std::optional<DeviceProfile> device;
    const auto connected = devices.connectedProfiles();
    if (request.device)
        for (const auto& profile : devices.profiles())
            if (profile.id == *request.device) device = profile;
    if (!device && !connected.empty()) device = connected.front();
    if (!device) return;
    devices.setExportSession(DeviceExportSession(
        *device, request.ids,
        DeviceTarget{request.drive, request.set, request.pool, request.bank, request.poolFolder}));
}

}  // namespace velk
