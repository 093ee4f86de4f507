/*
 * Builds the card error sentence and supplies the two folder operations that rest on the manager's
 * virtual calls. Both look first through `contents` or `kind`, then act through `removeItem` or
 * `makeFolder`, so a derived manager's behaviour carries into them.
 */
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

namespace velk {

namespace fs = std::filesystem;

namespace {

std::string cardFileSentence(const fs::path& item, int code) {
    // A path ending in a slash has an empty filename, so the whole path is shown instead.
    const std::string name = item.filename().empty() ? item.string() : item.filename().string();
    return name + ": " + std::strerror(code);
}

}  // namespace

CardFileError::CardFileError(std::string_view operation, fs::path item, int code)
    : Error(cardFileSentence(item, code)), operation_(operation), item_(std::move(item)), code_(code) {}

bool CardFileError::isExists() const noexcept { return code_ == EEXIST; }

void CardFileManager::removeEmptyFolder(const fs::path& folder) {
    const std::optional<std::vector<std::string>> names = contents(folder);
    if (!names) throw CardFileError("rmdir", folder, EIO);
    if (!names->empty()) throw CardFileError("rmdir", folder, ENOTEMPTY);
    removeItem(folder);
}

void CardFileManager::makeFolders(const fs::path& folder, std::vector<fs::path>& made, unsigned permissions) {
    std::vector<fs::path> missing;
    fs::path current = folder.lexically_normal();
    // Normalizing "/card/A/" keeps the trailing slash; dropping it stops "A" being listed as
    // missing twice.
    if (current.has_filename() == false && current.has_parent_path()) current = current.parent_path();
    for (;;) {
        const Kind found = kind(current);
        if (found == Kind::folder) break;
        // A link is refused here too, even one that leads to a folder.
        if (found != Kind::missing) throw CardFileError("mkdir", current, EEXIST);
        const fs::path parent = current.parent_path();
        // Only a root or an empty path is its own parent; without this check the climb would never
        // end.
        if (parent == current) throw CardFileError("mkdir", current, ENOENT);
        missing.push_back(current);
        current = parent;
    }
    // `missing` runs from deepest to shallowest, so it is walked backwards to make each parent
    // before its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        makeFolder(*it, permissions);
        made.push_back(*it);
    }
}

}  // namespace velk
