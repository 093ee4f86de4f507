// Opening a send: the profile, the drive and the first destination, and
// what one library sample is to a send.
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/Values/DeviceLastDestination.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsHost.hpp"

namespace velk {

namespace {

// Joins folder names with slashes: "Kits" and "Drums" give "Kits/Drums", and an empty path gives
// an empty text.
std::string openingFolderPath(const std::vector<std::string>& path) {
    std::string joined;
    for (const std::string& folder : path) joined += (joined.empty() ? "" : "/") + folder;
    return joined;
}

// A path as text without the slash a folder may end with.
std::string openingPathText(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/Volumes/CARD/" comes out as "/Volumes/CARD", while a lone "/" is kept, because the loop
    // stops at one character.
    return path;
}

// The sidebar's area on the drive overrides what the caller gave.
void openingSelectedArea(DeviceTarget& target, const UsbSelection::Area& place, const DeviceProfile& device) {
    // Each case writes only the fields its area speaks of, and the rest keep the request's values.
    // Choosing the pool, for example, leaves a requested set in place.
    std::visit(
        [&](const auto& chosen) {
            using Chosen = std::decay_t<decltype(chosen)>;
            if constexpr (std::is_same_v<Chosen, UsbSelection::Set>) {
                target.set = chosen.name;
                // Where each set has its own pool, choosing a set also aims the send at that set's
                // pool.
                if (DeviceLayout(device).poolLayout().poolIsPerSet) target.pool = true;
            } else if constexpr (std::is_same_v<Chosen, UsbSelection::Bank>) {
                target.set = chosen.set;
                target.bank = chosen.number;
            } else if constexpr (std::is_same_v<Chosen, UsbSelection::Pool>) {
                target.pool = true;
            } else if constexpr (std::is_same_v<Chosen, UsbSelection::PoolFolder>) {
                target.pool = true;
                target.poolFolder = openingFolderPath(chosen.path);
            } else {
                // Takes whatever area type is left, here a folder in a set's own pool. A new area
                // type without a set and a path would fail to compile here, so it needs a branch
                // of its own.
                target.set = chosen.set;
                target.pool = true;
                target.poolFolder = openingFolderPath(chosen.path);
            }
        },
        place);
}

}  // namespace

// Settles the profile first, then the drive, then the place on it, since each step depends on the
// one before. The profile comes from the requested profile, the requested drive, the sidebar's
// drive or the first connected profile, in that order. A requested id that matches nothing simply
// falls through to the next source.
void DeviceSendsCoordinator::openDeviceSend(const DeviceSendRequest& request) {
    DevicesState& devices = host_.devices();
    if (!devices.hasDevices()) return;
    const auto& selection = host_.library().usbSelectionValue();
    std::optional<DeviceDrive> selected;
    if (selection) selected = devices.drive(selection->drive);

    std::optional<DeviceProfile> device;
    if (request.device)
        for (const DeviceProfile& profile : devices.profiles())
            if (profile.id == *request.device) {
                device = profile;
                break;
            }
    if (!device && request.drive)
        if (const auto given = devices.drive(*request.drive)) device = given->device;
    if (!device && selected) device = selected->device;
    if (!device) {
        const auto connected = devices.connectedProfiles();
        if (!connected.empty()) device = connected.front();
    }
    // Leaves without touching the session, so one already being prepared stays as it was.
    if (!device) return;

    DeviceTarget target{request.drive, request.set, request.pool, request.bank, request.poolFolder};
    bool usedSelection = false;
    if (!request.drive) {
        // The sidebar counts only when its drive has the chosen profile; otherwise the send would
        // open on a card of another kind. The selection is known to exist here, because the
        // selected drive was looked up through it.
        if (selected && selected->device.id == device->id) {
            target.drive = selection->drive;
            openingSelectedArea(target, selection->area, *device);
            usedSelection = true;
        } else {
            // The first drive with this profile is taken. If there is none, the target has no
            // drive and the session is still published.
            for (const DeviceDrive& drive : devices.drives())
                if (drive.device.id == device->id) {
                    target.drive = drive.id();
                    break;
                }
        }
    }

    // The last destination is used only when neither the request nor the sidebar gave a place. A
    // drive found by the search above does not count as one and may be replaced.
    if (!request.drive && !usedSelection && !target.set && !target.bank && !target.pool) {
        if (auto remembered = DeviceLastDestination::load(host_.preferences())) {
            // The remembered drive may be the same path written with or without its final slash.
            // On such a match the drive's current id is saved back, so the next opening finds it
            // directly.
            if (!devices.contents(remembered->drive)) {
                for (const DeviceDrive& drive : devices.drives())
                    if (openingPathText(drive.url().string()) == openingPathText(remembered->drive)) {
                        remembered->drive = drive.id();
                        remembered->save(host_.preferences());
                        break;
                    }
            }
            const auto contents = devices.contents(remembered->drive);
            const auto drive = devices.drive(remembered->drive);
            // The remembered drive must be present, have its contents read and carry the chosen
            // profile. If any of these fails, the target worked out above stands.
            if (contents && drive && drive->device.id == device->id) {
                target = DeviceTarget{remembered->drive, remembered->set, remembered->pool, remembered->bank,
                                      remembered->poolFolder};
                // The set may have been removed from the card since. Its bank goes with it, as a
                // bank number means nothing without its set; the drive and the pool choice stay.
                if (target.set && !contents->set(target.set)) {
                    target.set.reset();
                    target.bank.reset();
                }
            }
        }
    }
    devices.setSendSession(DeviceSendSession(*device, request.ids, target));
}

DeviceTarget DeviceSendsCoordinator::deviceTarget() const {
    const auto& session = host_.devices().sendSession();
    return session ? session->target() : DeviceTarget{};
}

std::optional<SampleTrim> DeviceSendsCoordinator::clampedTrim(const SampleRecord& record) const {
    const auto stored = host_.storedTrim(record.id);
    if (!stored) return std::nullopt;
    // The stored trim is fitted to the sample's present duration, so it cannot reach past the end.
    return stored->clamped(record.duration);
}

std::optional<DeviceSource> DeviceSendsCoordinator::deviceSource(std::int64_t id,
                                                                 const std::optional<DeviceProfile>& device) const {
    const SampleRecord* record = host_.samples()[id];
    if (!record) return std::nullopt;
    DeviceSource source;
    source.file = record->url();
    source.trim = clampedTrim(*record);
    source.name = record->name;
    source.category = record->effectiveCategory();
    source.matchLevel = host_.devices().deviceMatchLevels();
    // Settings are filed by sample id and then by profile id, and are looked up without adding
    // entries. A sample with none stored for this device keeps the source's default settings.
    if (device && device->sampleParameters) {
        const auto& values = host_.devices().values();
        if (const auto sample = values.find(id); sample != values.end())
            if (const auto stored = sample->second.find(device->id); stored != sample->second.end())
                source.settings = stored->second;
    }
    return source;
}

}  // namespace velk
