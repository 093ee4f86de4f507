/*
 * Relates a selected area of a card, such as a set, a bank or a pool folder, to the drives,
 * contents and sample records in DevicesState. The root paths of a drive are the link: sampleRoots
 * works them out, driveHoldingSample goes from a root back to its drive, and usbSamples uses them
 * to pick a drive's records before testing the area. When an area has disappeared,
 * repairedSelection chooses the nearest one that still exists. The state is only read here, while
 * the card may be listed through the CardLister.
 */
#include "VelkCore/State/Devices/DriveAreas.hpp"

#include <set>
#include <type_traits>
#include <variant>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace fs = std::filesystem;

namespace velk::DriveAreas {

namespace {

// A path as the library stores root paths: no trailing "/".
std::string rootPathText(const fs::path& path) {
    // Works on the text alone, without touching the disk. "/card/" becomes "/card", while a bare
    // "/" is kept by the size check. Roots are compared as exact strings, so this form matters.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Whether a record's place on the card lies in the area.
bool selectedAreaHolds(const UsbSelection::Area& area, const DeviceLocation& location) {
    // Each kind of area gets its own branch at compile time. The last branch takes whatever is not
    // named above it, so a new kind of area would be treated as the pool unless it gets a branch
    // too.
    return std::visit(
        [&](const auto& picked) {
            using Picked = std::decay_t<decltype(picked)>;
            if constexpr (std::is_same_v<Picked, UsbSelection::Set>) {
                // A set takes in the files of its banks as well as those of its own pool; a
                // location that is neither belongs to no set.
                if (const auto* bank = location.bank()) return DeviceLayout::sameSet(bank->set, picked.name);
                if (const auto* pool = location.pool()) return DeviceLayout::sameSet(pool->set, picked.name);
                return false;
            } else if constexpr (std::is_same_v<Picked, UsbSelection::Bank>) {
                const auto* bank = location.bank();
                // Number and set must both match, so bank 2 of one set does not take in bank 2 of
                // another.
                return bank && bank->number == picked.number && DeviceLayout::sameSet(bank->set, picked.set);
            } else if constexpr (std::is_same_v<Picked, UsbSelection::PoolFolder>) {
                return DeviceLayout::locationIsInPoolFolder(location, picked.path);
            } else if constexpr (std::is_same_v<Picked, UsbSelection::SetPoolFolder>) {
                return DeviceLayout::locationIsInPoolFolder(location, picked.set, picked.path);
            } else {
                // The empty folder path stands for the pool itself.
                return DeviceLayout::locationIsInPoolFolder(location, std::vector<std::string>{});
            }
        },
        area);
}

}  // namespace

// A device without per-set pools has one root, the device root, even when contents is null. With a
// pool in every set there is one root per pool found, so three sets of which two have a pool give
// two roots.
std::vector<std::string> sampleRoots(const DeviceDrive& drive, const DeviceContents* contents, CardLister& lister) {
    const DeviceLayout layout(drive.device);
    if (!layout.supportsPool() || !layout.poolLayout().poolIsPerSet) return {rootPathText(drive.rootURL())};
    std::vector<std::string> roots;
    // The set names come from the contents, so without them no pool can be looked up and the list
    // stays empty.
    if (!contents) return roots;
    const DeviceStick stick(layout);
    for (const DeviceSet& set : contents->sets)
        if (const auto pool = stick.poolURL(drive.url(), set.name, lister)) roots.push_back(rootPathText(*pool));
    return roots;
}

std::vector<std::string> sampleRoots(const DeviceDrive& drive, const DevicesState& devices, CardLister& lister) {
    const auto& all = devices.contents();
    const auto found = all.find(drive.id());
    return sampleRoots(drive, found == all.end() ? nullptr : &found->second, lister);
}

// The path must be written as sampleRoots writes it, without a trailing "/", or nothing matches.
// The first matching drive wins, and the roots are worked out anew on each call.
std::optional<DeviceDrive> driveHoldingSample(const std::string& rootPath, const DevicesState& devices,
                                              CardLister& lister) {
    for (const DeviceDrive& drive : devices.drives())
        for (const std::string& root : sampleRoots(drive, devices, lister))
            if (root == rootPath) return drive;
    return std::nullopt;
}

bool isAvailable(const UsbSelection& selection, const DevicesState& devices) {
    const auto& all = devices.contents();
    const auto found = all.find(selection.drive);
    // Drives and contents are assigned separately, so one can be present without the other; an
    // area counts as available only when both are there.
    if (found == all.end() || !devices.drive(selection.drive)) return false;
    const DeviceContents& contents = found->second;
    return std::visit(
        [&](const auto& picked) {
            using Picked = std::decay_t<decltype(picked)>;
            if constexpr (std::is_same_v<Picked, UsbSelection::Set>) {
                return contents.set(picked.name) != nullptr;
            } else if constexpr (std::is_same_v<Picked, UsbSelection::Bank>) {
                const DeviceSet* set = contents.set(picked.set);
                if (!set) return false;
                for (const DeviceBank& bank : set->banks)
                    if (bank.number == picked.number) return true;
                return false;
            } else if constexpr (std::is_same_v<Picked, UsbSelection::PoolFolder>) {
                return contents.poolFolder(picked.path) != nullptr;
            } else if constexpr (std::is_same_v<Picked, UsbSelection::SetPoolFolder>) {
                const DeviceSet* set = contents.set(picked.set);
                return set && set->poolFolder(picked.path) != nullptr;
            } else {
                return contents.hasPool;
            }
        },
        selection.area);
}

std::vector<SampleRecord> usbSamples(const UsbSelection& selection, const DevicesState& devices,
                                     CardLister& lister) {
    std::vector<SampleRecord> taken;
    const auto drive = devices.drive(selection.drive);
    if (!drive) return taken;
    // Worked out once before the loop, so the card is not listed again for every record.
    const auto rootList = sampleRoots(*drive, devices, lister);
    const std::set<std::string> roots(rootList.begin(), rootList.end());
    const DeviceLayout layout(drive->device);
    const fs::path deviceRoot = drive->rootURL();
    for (const SampleRecord& record : devices.samples()) {
        // The records of all connected drives share one list, so those of other drives are dropped
        // here before a path relative to this device root is formed.
        if (!roots.contains(record.rootPath)) continue;
        // Places on the card are named from the device root, which lies above
        // the roots of a device with a pool in every set.
        const fs::path onCard = record.url().lexically_relative(deviceRoot);
        // With device root /card, the file /card/A/kick.wav is located as A/kick.wav.
        if (selectedAreaHolds(selection.area, layout.location(onCard.string()))) taken.push_back(record);
    }
    return taken;
}

// No result means the selection is still good and should stay, not that no replacement was found.
std::optional<SidebarSelection> repairedSelection(const UsbSelection& selection, const DevicesState& devices) {
    if (isAvailable(selection, devices)) return std::nullopt;
    const SidebarSelection all{SidebarSelection::Smart{SmartFilter::all}};
    const auto contents = devices.contents(selection.drive);
    if (!contents || !devices.drive(selection.drive)) return all;
    // Offers the set only if it is still on the drive, so the replacement is itself available.
    const auto setOnDrive = [&](const std::optional<std::string>& name) -> std::optional<SidebarSelection> {
        if (!contents->set(name)) return std::nullopt;
        return SidebarSelection{UsbSelection{selection.drive, UsbSelection::Set{name}}};
    };
    std::optional<SidebarSelection> fallback;
    if (const auto* bank = std::get_if<UsbSelection::Bank>(&selection.area)) fallback = setOnDrive(bank->set);
    if (const auto* folder = std::get_if<UsbSelection::SetPoolFolder>(&selection.area))
        fallback = setOnDrive(folder->set);
    // The area is of one kind, so at most one of these three steps applies. A lost bank or set
    // pool folder falls back to its set, and a lost folder of the shared pool to that pool.
    if (std::holds_alternative<UsbSelection::PoolFolder>(selection.area) && contents->hasPool)
        fallback = SidebarSelection{UsbSelection{selection.drive, UsbSelection::Pool{}}};
    // Reached without a fallback when a set or the pool itself is gone, or when the parent has
    // gone too. If bank 5 of set A vanishes, A is selected; if A is missing as well, all samples
    // are.
    return fallback.value_or(all);
}

}  // namespace velk::DriveAreas
