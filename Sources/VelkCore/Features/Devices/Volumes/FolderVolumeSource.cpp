/*
 * Serves a fixed list of folders as if they were mounted volumes. fromJson turns a text into media
 * roots and facts, and volumes() checks that list against the disk on each call, leaving out
 * folders that do not exist and filling in space figures. The JSON carries no space figures, so
 * volumes read from it get theirs from statVolumeSpace.
 */
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "VelkCore/Features/Devices/Volumes/LinuxVolumeSource.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

namespace {

using FactsJson = nlohmann::json;

// An absent key and an explicit null both mean "not known". A value of the wrong type throws, and
// fromJson turns that into its own Error.
template <class T>
std::optional<T> factField(const FactsJson& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return found->get<T>();
}

}  // namespace

std::vector<VolumeFacts> FolderVolumeSource::volumes() {
    std::vector<VolumeFacts> result;
    // Works on a copy, so the measured space is not stored and the next call measures again.
    for (VolumeFacts facts : volumes_) {
        std::error_code ec;
        if (!std::filesystem::is_directory(facts.mountPath, ec)) continue;
        // Measures only when both figures are absent. If the caller gave one, it is kept and the
        // other stays unset.
        if (!facts.capacity && !facts.available) {
            if (const auto space = statVolumeSpace(facts.mountPath)) {
                facts.capacity = space->capacity;
                facts.available = space->available;
            }
        }
        result.push_back(std::move(facts));
    }
    return result;
}

FolderVolumeSource FolderVolumeSource::fromJson(std::string_view json) {
    // The last argument turns exceptions off, so bad syntax shows up as a discarded value and is
    // tested on the next line.
    const FactsJson document = FactsJson::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) throw Error("The volume facts are not valid JSON.");
    try {
        std::vector<std::filesystem::path> roots;
        for (const auto& root : document.value("mediaRoots", FactsJson::array())) roots.emplace_back(root.get<std::string>());
        std::vector<VolumeFacts> volumes;
        for (const auto& item : document.value("volumes", FactsJson::array())) {
            VolumeFacts facts;
            // at() throws when "path" is absent, which makes it the one required field; one bad
            // item rejects the whole text.
            facts.mountPath = item.at("path").get<std::string>();
            facts.name = factField<std::string>(item, "name");
            facts.formatDescription = factField<std::string>(item, "formatDescription");
            facts.isInternal = factField<bool>(item, "isInternal");
            facts.isRemovable = factField<bool>(item, "isRemovable");
            facts.isEjectable = factField<bool>(item, "isEjectable");
            facts.isLocal = factField<bool>(item, "isLocal");
            facts.uuid = factField<std::string>(item, "uuid");
            facts.deviceProtocol = factField<std::string>(item, "deviceProtocol");
            facts.model = factField<std::string>(item, "model");
            facts.mediaName = factField<std::string>(item, "mediaName");
            volumes.push_back(std::move(facts));
        }
        return FolderVolumeSource(std::move(roots), std::move(volumes));
    } catch (const FactsJson::exception&) {
        throw Error("The volume facts do not have the expected fields.");
    }
}

}  // namespace velk
