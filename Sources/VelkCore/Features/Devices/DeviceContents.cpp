#include "VelkCore/Features/Devices/DeviceContents.hpp"

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

const DevicePoolFolder* walk(const std::vector<DevicePoolFolder>& top, const std::vector<std::string>& path) {
    if (path.empty()) return nullptr;
    const std::vector<DevicePoolFolder>* level = &top;
    const DevicePoolFolder* found = nullptr;
    for (const std::string& name : path) {
        found = nullptr;
        for (const DevicePoolFolder& folder : *level) {
            if (UnicodeText::equalIgnoringCase(folder.name, name)) {
                found = &folder;
                break;
            }
        }
        if (!found) return nullptr;
        level = &found->children;
    }
    return found;
}

}  // namespace

std::string DevicePoolFolder::id() const {
    std::string joined;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) joined += '/';
        joined += path[i];
    }
    return joined;
}

std::int64_t DevicePoolFolder::totalSampleCount() const {
    std::int64_t total = sampleCount;
    for (const DevicePoolFolder& child : children) total += child.totalSampleCount();
    return total;
}

const DevicePoolFolder* DeviceSet::poolFolder(const std::vector<std::string>& path) const {
    return walk(poolFolders, path);
}

const DeviceSet* DeviceContents::set(const std::optional<std::string>& name) const {
    for (const DeviceSet& each : sets) {
        if (!name) {
            if (!each.name) return &each;
        } else if (each.name && UnicodeText::equalIgnoringCase(*each.name, *name)) {
            return &each;
        }
    }
    return nullptr;
}

const DevicePoolFolder* DeviceContents::poolFolder(const std::vector<std::string>& path) const {
    return walk(poolFolders, path);
}

}  // namespace velk
