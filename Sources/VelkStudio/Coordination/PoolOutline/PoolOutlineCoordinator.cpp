/*
 * Derives the pool outline from the library's drive selection and the devices state, and builds
 * the menu, paths and entries for the pool's folders and files. A change to a watched input runs
 * inputsChanged, which derives the layout again and emits poolLayoutChanged only when it differs
 * from shown_. togglePoolFolder just writes the closed set, so its effect reaches the list through
 * that same watch. A folder is passed around as a drive id, a list of names and an optional set,
 * and becomes a file path or a joined string only where one is needed.
 */
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Composition/Devices/DeviceSendRequest.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineHost.hpp"

namespace velk {

namespace {

namespace fs = std::filesystem;

// Whether `path` lies in `root` or is it, by names alone.
bool poolPathIsInside(const fs::path& path, const fs::path& root) {
    // With root "/card", "/card/Pool" gives "Pool" and "/card" gives ".", both inside; "/card2"
    // gives "../card2" and is refused. An empty result means the two cannot be related, such as a
    // relative path against an absolute one.
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// {"Drums", "Kicks"} becomes "Drums/Kicks"; an empty list, the pool's own top, gives an empty
// string.
std::string poolJoined(const std::vector<std::string>& path) {
    std::string joined;
    for (const std::string& name : path) joined += (joined.empty() ? "" : "/") + name;
    return joined;
}

}  // namespace

PoolOutlineCoordinator::PoolOutlineCoordinator(PoolOutlineHost& host) : host_(host) {
    // Fields are matched by name, and a name that matches none connects nothing and raises no
    // error, so the strings below must stay equal to the states' own field names.
    const auto watch = [this](const std::vector<std::pair<std::string_view, const ObservedBase*>>& fields,
                              std::initializer_list<std::string_view> names) {
        for (const auto& [name, field] : fields)
            for (const std::string_view wanted : names)
                if (name == wanted) watches_.push_back(field->changed().connect([this] { inputsChanged(); }));
    };
    watch(host_.library().observables(), {"inputs"});
    watch(host_.devices().observables(), {"drives", "contents", "closedPoolFolders"});
    // The starting layout is the baseline for the first comparison in inputsChanged. It is read
    // untracked so that whoever constructs this does not come to depend on these values.
    Observation::untracked([this] { shown_ = poolLayout(); });
}

void PoolOutlineCoordinator::inputsChanged() {
    std::optional<PoolLayout> now;
    Observation::untracked([&] { now = poolLayout(); });
    if (now == shown_) return;
    // Stored before the signal, so a handler that changes an input again is compared with the new
    // layout and not the old one.
    shown_ = std::move(now);
    poolLayoutChanged.emit();
}

std::optional<PoolLayout> PoolOutlineCoordinator::poolLayout() const {
    const std::optional<UsbSelection>& selection = host_.library().usbSelectionValue();
    if (!selection) return std::nullopt;
    const DevicesState& devices = host_.devices();
    if (!devices.hasDevices()) return std::nullopt;
    const auto& contents = devices.contents();
    const auto found = contents.find(selection->drive);
    // A selected drive whose contents are not in the devices state shows no outline.
    if (found == contents.end()) return std::nullopt;
    return PoolOutline::layout(*selection, found->second, devices.closedPoolFolders());
}

void PoolOutlineCoordinator::togglePoolFolder(const std::string& drive, const std::vector<std::string>& path,
                                              const std::optional<std::string>& set) {
    DevicesState& devices = host_.devices();
    const std::string key = PoolOutline::closedKey(drive, path, set);
    // Membership in the closed set means closed, so a folder with no key there counts as open.
    devices.setPoolFolderClosed(key, !devices.closedPoolFolders().contains(key));
}

std::optional<fs::path> PoolOutlineCoordinator::poolFolderURL(const std::string& drive,
                                                              const std::vector<std::string>& path,
                                                              const std::optional<std::string>& set) const {
    const std::optional<DeviceDrive> connected = host_.drives().drive(drive);
    if (!connected) return std::nullopt;
    SystemCardLister lister;
    fs::path url = DeviceStick(DeviceLayout(connected->device)).poolURL(connected->url(), set, lister)
                       .value_or(connected->rootURL());
    for (const std::string& name : path) url /= name;
    return url;
}

fs::path PoolOutlineCoordinator::shownFolder(const fs::path& folder, const fs::path& deviceRoot) {
    // Climbs one parent at a time: for "/card/Pool/Drums/Kicks" with no "Drums" on the card, it
    // tries "Kicks", then "Drums", and returns "/card/Pool".
    for (fs::path at = folder.lexically_normal(); poolPathIsInside(at, deviceRoot); at = at.parent_path()) {
        // The error overload makes a missing or unreadable path count as no directory instead of
        // throwing.
        std::error_code error;
        // Not followed: a link to elsewhere is no folder of the card's.
        if (fs::is_directory(fs::symlink_status(at, error))) return at;
        // A file system root is its own parent; without this the loop would not end when the
        // device root is "/".
        if (at == at.parent_path()) break;
    }
    return deviceRoot;
}

std::vector<SampleMenuEntry> PoolOutlineCoordinator::poolFolderMenu(const std::string& drive,
                                                                    const std::vector<std::string>& path,
                                                                    const std::optional<std::string>& set) {
    // A menu can outlast the model, so each action holds only a weak token and does nothing once
    // that has expired. The lock is kept while the action runs.
    const std::weak_ptr<void> life = host_.lifetime();
    const auto act = [this, life](std::string title, std::function<void(PoolOutlineCoordinator&)> run) {
        return SampleMenuEntry::action(std::move(title), [this, life, run = std::move(run)] {
            if (const auto alive = life.lock()) run(*this);
        });
    };
    std::vector<SampleMenuEntry> menu;
    menu.push_back(act("Send Samples Here…", [drive, path, set](PoolOutlineCoordinator& m) {
        DeviceSendRequest request;
        // Read when the entry is chosen, so the samples sent are the targets at that moment, not
        // when the menu was built.
        request.ids = m.host_.selectionState().actionTargets();
        request.drive = drive;
        request.set = set;
        request.pool = true;
        request.poolFolder = poolJoined(path);
        m.host_.deviceSends().openDeviceSend(request);
    }));
    menu.push_back(SampleMenuEntry::divider());
    menu.push_back(act("Show in File Manager", [drive, path, set](PoolOutlineCoordinator& m) {
        // Both lookups happen on choosing, as the drive may have gone since the menu was built;
        // then nothing is shown.
        const std::optional<fs::path> url = m.poolFolderURL(drive, path, set);
        const std::optional<DeviceDrive> connected = m.host_.drives().drive(drive);
        if (!url || !connected) return;
        m.host_.platform().showFolders({shownFolder(*url, connected->rootURL())});
    }));
    menu.push_back(SampleMenuEntry::divider());
    menu.push_back(act("Move to Trash", [drive, path, set](PoolOutlineCoordinator& m) {
        m.host_.cardEdits().trashPoolEntries({PoolEntry{drive, path, set}});
    }));
    return menu;
}

std::optional<PoolOutlineCoordinator::PoolEntry> PoolOutlineCoordinator::poolEntry(const SampleRecord& record) const {
    if (!host_.isDriveSample(record.id)) return std::nullopt;
    const std::optional<DeviceDrive> drive = host_.drives().driveHoldingSample(record.rootPath);
    if (!drive) return std::nullopt;
    // Worked out from names alone, without touching the disk; the device's layout then decides
    // whether that place is in a pool.
    const fs::path onCard = record.url().lexically_relative(drive->rootURL());
    const DeviceLocation location = DeviceLayout(drive->device).location(onCard.string());
    const DeviceLocation::Pool* pool = location.pool();
    if (!pool) return std::nullopt;
    std::string name;
    // Keeps the last piece that is not empty: "Pool/Kicks/a.wav" gives "a.wav", and doubled or
    // trailing slashes are skipped. A path with no such piece has no entry.
    for (std::string_view rest = record.relPath; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (!piece.empty()) name = piece;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (name.empty()) return std::nullopt;
    // The entry's path is the pool folders with the file's name last: {"Drums"} and "a.wav" give
    // {"Drums", "a.wav"}.
    PoolEntry entry{drive->id(), pool->folders, pool->set};
    entry.path.push_back(std::move(name));
    return entry;
}

}  // namespace velk
