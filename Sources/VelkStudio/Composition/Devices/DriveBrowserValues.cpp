/*
 * Translates a selected area of a drive into what the main area shows, builds the Pool browser's
 * header row, and fills in the request behind its send button. A route's folder and poolSet have
 * the same form as the folder and set that header() and send() take. All three work without a
 * connected drive, and nothing is kept between calls.
 */
#include "VelkStudio/Composition/Devices/DriveBrowserValues.hpp"

#include <type_traits>

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {

DriveBrowserRoute DriveBrowserRoute::of(const UsbSelection& selection, const std::optional<DeviceDrive>& drive) {
    DriveBrowserRoute route;
    std::visit(
        [&](const auto& area) {
            using Area = std::decay_t<decltype(area)>;
            if constexpr (std::is_same_v<Area, UsbSelection::Set>) {
                // The unnamed root set has no Pool of its own.
                if (area.name && drive && drive->device.layout().poolLayout().poolIsPerSet) {
                    route.kind = Kind::pool;
                    route.poolSet = area.name;
                } else {
                    // Also taken while the drive is away, so a named set can turn from banks to
                    // its own Pool once the drive is there.
                    route.setName = area.name;
                }
            } else if constexpr (std::is_same_v<Area, UsbSelection::Bank>) {
                route.setName = area.set;
                route.onlyBank = area.number;
            } else if constexpr (std::is_same_v<Area, UsbSelection::Pool>) {
                route.kind = Kind::pool;
            } else if constexpr (std::is_same_v<Area, UsbSelection::PoolFolder>) {
                route.kind = Kind::pool;
                route.folder = area.path;
            } else {
                // Every remaining alternative of the area lands here and must have both a path and
                // a set, or the build fails.
                route.kind = Kind::pool;
                route.folder = area.path;
                route.poolSet = area.set;
            }
        },
        selection.area);
    return route;
}

std::vector<PoolHeaderItem> PoolBrowserValues::header(const std::vector<std::string>& folder,
                                                       const std::optional<std::string>& set,
                                                       const std::optional<DeviceDrive>& drive) {
    using Kind = PoolHeaderItem::Kind;
    const PoolHeaderItem separator{Kind::separator, "", "chevron.right", "", false};
    std::vector<PoolHeaderItem> items;
    if (set) {
        items.push_back({Kind::set, *set, "square.stack.3d.up", "", false});
        items.push_back(separator);
    }
    // The item is added even without a title, so the minimum row is always title, drive line,
    // space and send. Set "A" with folder "Kicks" gives eight items: set, separator, title,
    // separator, folder, drive line, space, send.
    items.push_back({Kind::poolTitle, drive && drive->device.pool ? drive->device.pool->title : std::string(), "tray.2", "", true});
    for (const auto& name : folder) {
        items.push_back(separator);
        items.push_back({Kind::folder, name, "", "", true});
    }
    if (drive) {
        items.push_back({Kind::driveLine, "on " + drive->name(), "", drive->name(), true});
    } else {
        items.push_back({Kind::driveLine, "on USB drive", "", "USB drive", true});
    }
    items.push_back({Kind::space, "", "", "", false});
    items.push_back({Kind::send, sendTitle, "", "", false});
    return items;
}

DeviceSendRequest PoolBrowserValues::send(const UsbSelection& selection, const std::vector<std::string>& folder,
                                            const std::optional<std::string>& set, std::vector<std::int64_t> ids) {
    DeviceSendRequest request;
    request.ids = std::move(ids);
    // Only the drive is read from the selection; its area is ignored, so folder and set must be
    // passed to match it.
    request.drive = selection.drive;
    request.set = set;
    request.pool = true;
    // Joins the path without a leading or trailing slash: "Drums", "Kicks" becomes "Drums/Kicks",
    // and an empty folder adds nothing.
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (i > 0) request.poolFolder += '/';
        request.poolFolder += folder[i];
    }
    return request;
}

}  // namespace velk
