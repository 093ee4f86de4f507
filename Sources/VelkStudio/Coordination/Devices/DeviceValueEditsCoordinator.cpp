/*
 * Changes the settings samples keep for one device and makes each change undoable. An edit is
 * first worked out as pairs of sample id and values, before and after, and nothing is written
 * until every sample has been gone through. The edit, its undo and its redo then take the same
 * path: the store first, the devices state next, and last a notice to the library.
 */
#include "VelkStudio/Coordination/Devices/DeviceValueEditsCoordinator.hpp"

#include <memory>

#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Devices/DeviceValueEditsHost.hpp"

namespace velk {

void DeviceValueEditsCoordinator::changeDeviceValues(const std::vector<std::int64_t>& ids, const DeviceProfile& device,
                                                     const std::string& actionName, const Change& change) {
    if (!device.sampleParameters) return;
    const SampleParameterSpec& spec = *device.sampleParameters;
    const auto& values = host_.devices().values();
    Pairs before, after;
    for (const std::int64_t id : ids) {
        if (!host_.samples()[id] || host_.isDriveRow(id)) continue;
        SampleParameterValues was;
        if (const auto sample = values.find(id); sample != values.end())
            if (const auto set = sample->second.find(device.id); set != sample->second.end()) was = set->second;
        SampleParameterValues now = was;
        change(now);
        // A value put back to its default is dropped, so it compares equal to one never set and
        // makes no undo step.
        now = now.withoutDefaults(spec);
        if (now == was) continue;
        before.emplace_back(id, std::move(was));
        after.emplace_back(id, std::move(now));
    }
    // An undo step is recorded only for a change that was really saved.
    if (after.empty() || !applyDeviceValues(after, device)) return;
    // Undo steps can outlive this coordinator, so each checks the owner before using it.
    const std::weak_ptr<void> owner = host_.lifetime();
    host_.record(UndoStep{actionName,
                          [this, owner, before, device] {
                              if (owner.lock()) (void)applyDeviceValues(before, device);
                          },
                          [this, owner, after, device] {
                              if (owner.lock()) (void)applyDeviceValues(after, device);
                          }});
}

bool DeviceValueEditsCoordinator::applyDeviceValues(const Pairs& pairs, const DeviceProfile& device) {
    LibraryStore* store = host_.store();
    if (!store) return false;
    try {
        // Saved before the state in memory changes, so a failed save leaves both as they were.
        store->deviceValues().setDeviceValues(pairs, device.id);
    } catch (const DBError& error) {
        host_.show(error, saveFailureSentence);
        return false;
    }
    std::vector<std::int64_t> ids;
    ids.reserve(pairs.size());
    for (const auto& [id, set] : pairs) {
        host_.devices().changeValues([&](DevicesState::Values& all) {
            auto& sample = all[id];
            // Undoing a sample's first edit arrives here with an empty set and removes the entry.
            if (set.isEmpty())
                sample.erase(device.id);
            else
                sample[device.id] = set;
        });
        ids.push_back(id);
    }
    host_.apply(LibraryEdit{"", std::move(ids), LibraryField::deviceValues});
    return true;
}

}  // namespace velk
