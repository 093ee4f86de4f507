/*
 * Lists one folder by asking the CardFileManager for its names and then for the kind of each
 * visible one.
 */
#include "VelkCore/Features/Devices/Sending/CardFilesLister.hpp"

#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"

namespace velk {

CardListing CardFilesLister::list(const std::filesystem::path& folder, bool) {
    CardListing listing;
    const auto names = files_.contents(folder);
    // When no names can be had, the caller gets a listing without entries instead of an exception.
    if (!names) return listing;
    for (const std::string& name : *names) {
        if (name.empty() || name.front() == '.') continue;
        CardEntry entry{name, CardEntryKind::unreadable, std::nullopt};
        switch (files_.kind(folder / name)) {
            case CardFileManager::Kind::folder: entry.kind = CardEntryKind::folder; break;
            case CardFileManager::Kind::file: entry.kind = CardEntryKind::regularFile; break;
            // A link is reported as other, never as the folder or file it leads to.
            case CardFileManager::Kind::link:
            case CardFileManager::Kind::other: entry.kind = CardEntryKind::other; break;
            case CardFileManager::Kind::missing: continue;  // gone since the listing
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace velk
