/*
 * Remembers where a send went by turning the destination into a JSON object and keeping its bytes
 * under one preference key. after() derives the value from a plan, save() writes it, and load()
 * passes the stored bytes to fromJson(), which accepts the whole value or nothing.
 */
#include "VelkStudio/Composition/Values/DeviceLastDestination.hpp"

#include <nlohmann/json.hpp>

#include <variant>
#include <vector>

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

std::string DeviceLastDestination::json() const {
    nlohmann::json out = {{"drive", drive}, {"pool", pool}, {"poolFolder", poolFolder}};
    // An empty optional is left out instead of written as null; fromJson() reads the missing key
    // as none, so the value survives the round trip.
    if (set) out["set"] = *set;
    if (bank) out["bank"] = *bank;
    return out.dump();
}

std::optional<DeviceLastDestination> DeviceLastDestination::fromJson(std::string_view json) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends in none below.
    const nlohmann::json in = nlohmann::json::parse(json, nullptr, false);
    if (!in.is_object()) return std::nullopt;
    const auto drive = in.find("drive");
    const auto pool = in.find("pool");
    const auto folder = in.find("poolFolder");
    // Each key is checked for presence before its type, since an end iterator must not be
    // dereferenced.
    if (drive == in.end() || !drive->is_string() || pool == in.end() || !pool->is_boolean() || folder == in.end() ||
        !folder->is_string())
        return std::nullopt;
    DeviceLastDestination value;
    value.drive = drive->get<std::string>();
    value.pool = pool->get<bool>();
    value.poolFolder = folder->get<std::string>();
    if (const auto set = in.find("set"); set != in.end() && !set->is_null()) {
        if (!set->is_string()) return std::nullopt;
        value.set = set->get<std::string>();
    }
    if (const auto bank = in.find("bank"); bank != in.end() && !bank->is_null()) {
        // A bank of the wrong type rejects the whole value, not just the bank: 3 is accepted, 3.0
        // and "3" are not.
        if (!bank->is_number_integer()) return std::nullopt;
        value.bank = bank->get<std::int64_t>();
    }
    return value;
}

DeviceLastDestination DeviceLastDestination::after(const DevicePlan& plan, const std::string& drive) {
    // The braces fill the fields in declaration order: drive, pool, set, bank, poolFolder. A banks
    // plan starting at bank 3 gives pool false, bank 3 and an empty folder.
    if (const auto* pool = std::get_if<DevicePlanCases::Pool>(&plan))
        return {drive, true, pool->set, std::nullopt, pool->subfolder};
    if (const auto* banks = std::get_if<DevicePlanCases::Banks>(&plan))
        return {drive, false, banks->set, banks->firstBank, ""};
    // Only Joined is left at this point. A further kind of plan needs its own branch above, or
    // std::get throws.
    const auto& joined = std::get<DevicePlanCases::Joined>(plan);
    return {drive, false, joined.set, joined.firstBank, ""};
}

std::optional<DeviceLastDestination> DeviceLastDestination::load(const Preferences& preferences) {
    const auto bytes = preferences.data(key);
    if (!bytes) return std::nullopt;
    // The view borrows the bytes, which live until the return; fromJson() copies the strings it
    // keeps.
    return fromJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void DeviceLastDestination::save(Preferences& preferences) const {
    const std::string text = json();
    preferences.set(key, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace velk
