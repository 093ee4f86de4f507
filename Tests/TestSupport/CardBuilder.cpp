/*
 * Builds a card folder through chainable steps and lists cards with chosen defects. The lister
 * takes the system's real listing and then spoils the parts a test has named, matching entries by
 * the listed folder's path joined with their name.
 */
#include "TestSupport/CardBuilder.hpp"


namespace velk::test {

namespace fs = std::filesystem;

CardBuilder& CardBuilder::folder(const std::string& relative) {
    fs::create_directories(dir_.path() / relative);
    return *this;
}

CardBuilder& CardBuilder::file(const std::string& relative, const std::string& bytes) {
    writeFile(dir_.path() / relative, bytes);
    return *this;
}

CardBuilder& CardBuilder::link(const std::string& relative, const fs::path& target) {
    const fs::path at = dir_.path() / relative;
    fs::create_directories(at.parent_path());
    // The target is stored as given and need not exist, so dangling links can be made.
    fs::create_symlink(target, at);
    return *this;
}

CardBuilder& CardBuilder::remove(const std::string& relative) {
    fs::remove_all(dir_.path() / relative);
    return *this;
}

CardListing FaultyCardLister::list(const fs::path& folder, bool withSizes) {
    // Returns before the system lister is asked, so `listings()` does not count it.
    if (failingFolders.contains(folder)) return {};
    CardListing listing = system_.list(folder, withSizes);
    if (otherFileSystem.contains(folder) && listing.device) listing.device = *listing.device + 1;
    for (CardEntry& entry : listing.entries) {
        if (unreadableKinds.contains(folder / entry.name)) entry.kind = CardEntryKind::unreadable;
        if (unreadableSizes.contains(folder / entry.name)) entry.size.reset();
    }
    return listing;
}

}  // namespace velk::test
