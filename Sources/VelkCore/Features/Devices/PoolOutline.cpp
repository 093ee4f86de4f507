/*
 * Derives the text keys that identify pool folders and picks the folders to outline for a sidebar
 * selection. `closedKey` writes keys for all drives in one shared set; `layout` rebuilds the same
 * prefix to find its own and strips it.
 */
#include "VelkCore/Features/Devices/PoolOutline.hpp"

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::PoolOutline {

// {"Drums", "Kicks"} gives "drums/kicks"; an empty path gives an empty key, which stands for the
// pool's root.
std::string key(const std::vector<std::string>& path) {
    std::string joined;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) joined += '/';
        joined += path[i];
    }
    return UnicodeText::lowercased(joined);
}

std::string closedKey(const std::string& drive, const std::vector<std::string>& path,
                      const std::optional<std::string>& set) {
    return drive + "|" + (set ? *set + "|" : std::string()) + key(path);
}

std::optional<PoolLayout> layout(const UsbSelection& selection, const DeviceContents& contents,
                                 const std::set<std::string>& closedKeys) {
    std::optional<PoolLayout> made;
    // Must grow exactly as `closedKey` builds its start, or closed folders would show as open.
    std::string prefix = selection.drive + "|";
    if (const auto* pool = std::get_if<UsbSelection::Pool>(&selection.area)) {
        (void)pool;
        if (contents.hasPool) made = PoolLayout{selection.drive, std::nullopt, {}, contents.poolFolders, {}};
    } else if (const auto* folder = std::get_if<UsbSelection::PoolFolder>(&selection.area)) {
        if (const DevicePoolFolder* found = contents.hasPool ? contents.poolFolder(folder->path) : nullptr)
            made = PoolLayout{selection.drive, std::nullopt, folder->path, found->children, {}};
    } else if (const auto* set = std::get_if<UsbSelection::Set>(&selection.area)) {
        // An unnamed set adds nothing, just as `closedKey` leaves out a missing set.
        if (set->name) prefix += *set->name + "|";
        if (const DeviceSet* found = contents.set(set->name); found && found->hasPool)
            made = PoolLayout{selection.drive, found->name, {}, found->poolFolders, {}};
    } else if (const auto* setFolder = std::get_if<UsbSelection::SetPoolFolder>(&selection.area)) {
        prefix += setFolder->set + "|";
        if (const DeviceSet* found = contents.set(setFolder->set))
            if (const DevicePoolFolder* inPool = found->poolFolder(setFolder->path))
                made = PoolLayout{selection.drive, found->name, setFolder->path, inPool->children, {}};
    }
    if (!made) return made;
    // Leaves bare folder keys, the form `rows` compares with: for drive "a", "a|drums" becomes
    // "drums" and "b|drums" is passed over.
    for (const std::string& closed : closedKeys)
        if (closed.starts_with(prefix)) made->closed.insert(closed.substr(prefix.size()));
    return made;
}

}  // namespace velk::PoolOutline
