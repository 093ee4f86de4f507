/*
 * Turns a collection send plan into the words of its sheet: the title, a headline, one row per
 * bank or folder, and whether sending may start. The summary visits the plan's destination, and
 * the alternative it finds there decides the headline and the rows. No state is kept between
 * calls. A null profile gives an empty device name or Pool title, so the texts can be built before
 * a device is known.
 */
#include "VelkStudio/Composition/Devices/DeviceCollectionSheetValues.hpp"

#include <type_traits>
#include <variant>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk::DeviceCollectionSheetValues {

namespace {

std::string joinedPath(const std::vector<std::string>& path) {
    std::string text;
    for (const std::string& name : path) {
        if (!text.empty()) text += " / ";
        text += name;
    }
    return text;
}

// With the set "Live" and a Pool titled "Pool" this reads "Live / Pool"; without a set it reads
// "the Pool". The title is empty when the device is null or has no Pool.
std::string poolPlace(const DeviceCollectionPlan::Pool& pool, const DeviceProfile* device) {
    const std::string poolTitle = device && device->pool ? device->pool->title : std::string();
    if (pool.set) return *pool.set + " / " + poolTitle;
    return "the " + poolTitle;
}

}  // namespace

std::string title(const std::optional<std::string>& collectionName, const DeviceProfile* device) {
    return "Send \u201C" + collectionName.value_or("Collection") + "\u201D to " + (device ? device->name : "");
}

std::string noDriveHint(const DeviceProfile* device) {
    return "Connect a drive for " + (device ? device->name : std::string()) + " and it will show up here.";
}

Summary summary(const DeviceCollectionPlan& plan, const DeviceProfile* device) {
    Summary shown;
    const std::string samples = std::to_string(plan.sampleCount());
    std::visit(
            [&](const auto& destination) {
                using Kind = std::decay_t<decltype(destination)>;
                // The test runs at compile time because the alternatives have different members,
                // and a plain if would have to compile both branches for each. An alternative that
                // matches neither leaves headline and rows empty.
                if constexpr (std::is_same_v<Kind, DeviceCollectionPlan::Set>) {
                    const auto banks = static_cast<std::int64_t>(destination.banks.size());
                    shown.headline = "A new set called \u201C" + destination.name + "\u201D with " +
                                     Plural::count(banks, "%lld bank", "%lld banks") + " and " + samples + " samples:";
                    for (const auto& bank : destination.banks)
                        shown.rows.push_back({"square.grid.2x2", "Bank " + std::to_string(bank.number) + ": " +
                                                                         bank.name + " (" +
                                                                         std::to_string(bank.samples.size()) + ")"});
                } else if constexpr (std::is_same_v<Kind, DeviceCollectionPlan::Pool>) {
                    const std::string place = poolPlace(destination, device);
                    // The folder count appears only from two groups up: 12 samples in 3 groups end
                    // in "with 12 samples in 3 numbered folders:".
                    shown.headline = destination.groups.size() < 2
                                             ? "A new folder in " + place + " with " + samples + " samples:"
                                             : "A new folder in " + place + " with " + samples + " samples in " +
                                                       std::to_string(destination.groups.size()) + " numbered folders:";
                    for (const auto& group : destination.groups)
                        shown.rows.push_back({"folder", joinedPath(group.path) + " (" +
                                                                std::to_string(group.samples.size()) + ")"});
                }
            },
            plan.destination);
    // Copied whatever the destination is, so a plan without rows still shows its messages.
    shown.blockers = plan.blockers;
    shown.warnings = plan.warnings;
    return shown;
}

bool sendEnabled(bool busy, bool hasDrive, const DeviceCollectionPlan* plan) {
    // The null test must stand before isBlocked, which is called through the pointer.
    return !busy && hasDrive && plan && !plan->isBlocked();
}

}  // namespace velk::DeviceCollectionSheetValues
