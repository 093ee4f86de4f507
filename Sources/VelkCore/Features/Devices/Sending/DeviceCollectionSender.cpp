/*
 * Turns a finished plan into calls on DeviceSender, which does the writing. A set goes out as one
 * call with all banks flattened into a single list, while a Pool plan makes one call per group, in
 * order. Because the Pool calls can fail partway, the code keeps a running list of what the
 * finished groups made and undoes it before passing the error on.
 */
#include "VelkCore/Features/Devices/Sending/DeviceCollectionSender.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Throws for an id without a source. The reference points into the map, and callers copy the
// source into their own lists.
const DeviceSource& collectionSource(const std::map<std::int64_t, DeviceSource>& sources, std::int64_t id) {
    const auto found = sources.find(id);
    if (found == sources.end()) throw DeviceSendError::missing("A sample of this collection");
    return found->second;
}

}  // namespace

DeviceCollectionSender::DeviceCollectionSender(DeviceLayout layout, std::shared_ptr<DeviceSendNotes> notes)
    : layout_(std::move(layout)), notes_(std::move(notes)) {}

void DeviceCollectionSender::send(const DeviceCollectionPlan& plan, const std::map<std::int64_t, DeviceSource>& sources,
                                  const fs::path& volume, CardFileManager& files) const {
    // Only the first blocker is reported. A plan with no destination and no blockers gets past
    // this and ends at the throw on the last line.
    if (!plan.blockers.empty()) throw DeviceSendError::invalid(plan.blockers.front());
    const DeviceSender sender(layout_, notes_);

    if (const auto* set = std::get_if<DeviceCollectionPlan::Set>(&plan.destination)) {
        std::vector<DevicePlacedSource> placed;
        std::map<std::int64_t, std::string> bankNames;
        for (const DeviceCollectionPlan::Bank& bank : set->banks) {
            // The position in the bank decides the channel: the second sample of bank 3 goes to
            // bank 3, channel 2.
            for (std::size_t i = 0; i < bank.samples.size(); ++i)
                placed.push_back({collectionSource(sources, bank.samples[i]),
                                  {bank.number, static_cast<std::int64_t>(i) + 1}});
            bankNames[bank.number] = bank.name;
        }
        sender.place(placed, set->name, bankNames, volume, false, files);
        return;
    }
    if (const auto* pool = std::get_if<DeviceCollectionPlan::Pool>(&plan.destination)) {
        struct Group {
            std::string subfolder;
            std::vector<DeviceSource> sources;
        };
        // All groups are prepared before the first is sent, so an unknown id in the last group
        // throws while there is still nothing to undo.
        std::vector<Group> groups;
        for (const DeviceCollectionPlan::PoolGroup& group : pool->groups) {
            Group made;
            // Joins the path with slashes: Kicks and Kicks 2 become Kicks/Kicks 2. An empty path
            // stays an empty string.
            for (const std::string& name : group.path) made.subfolder += (made.subfolder.empty() ? "" : "/") + name;
            for (const std::int64_t id : group.samples) made.sources.push_back(collectionSource(sources, id));
            groups.push_back(std::move(made));
        }
        // Holds only what finished groups made, since a call that throws returns no list for its
        // own group.
        std::vector<fs::path> created;
        for (const Group& group : groups) {
            try {
                const DeviceSender::PoolWrite written =
                    sender.sendToPoolTracked(group.sources, pool->set, group.subfolder, volume, files);
                // What the group made, folders before the files in them.
                created.insert(created.end(), written.createdFolders.begin(), written.createdFolders.end());
                created.insert(created.end(), written.written.begin(), written.written.end());
            } catch (const DeviceSendError&) {
                // Going backwards takes files before their folder and inner folders before outer
                // ones, which removing only empty folders depends on.
                for (auto it = created.rbegin(); it != created.rend(); ++it) {
                    const CardFileManager::Kind kind = files.kind(*it);
                    if (kind == CardFileManager::Kind::missing) continue;
                    try {
                        // A folder goes only while empty: what else was put in it meanwhile stays.
                        if (kind == CardFileManager::Kind::folder)
                            files.removeEmptyFolder(*it);
                        else
                            files.removeItem(*it);
                    } catch (const CardFileError& error) {
                        // A failed removal is logged and the loop goes on, so the rest is still
                        // cleared and the send's own error is not replaced.
                        Log::goingPast(Log::squid(), "removing a Pool folder an earlier group made", error);
                    }
                }
                try {
                    files.syncVolume(volume);
                } catch (const CardFileError& error) {
                    Log::goingPast(Log::squid(), "flushing the card after undoing a collection send", error);
                }
                // Rethrows the DeviceSendError that stopped the group; the inner handlers have
                // finished by now, so it is the current exception again.
                throw;
            }
        }
        return;
    }
    throw DeviceSendError::invalid("There is nothing to send.");
}

}  // namespace velk
