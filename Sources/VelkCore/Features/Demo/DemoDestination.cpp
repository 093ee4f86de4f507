/*
 * Works out where demo sounds go and which folder the library should index, then makes that folder
 * ahead of time and can take it away again. Path questions are answered on normalized text without
 * a trailing slash, so equal folders compare equal. prepare returns the folders it found absent,
 * and that list must be handed to discardIfUnused unchanged, because its order decides what is
 * removed first.
 */
#include "VelkCore/Features/Demo/DemoDestination.hpp"

#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "VelkCore/Support/Files/FolderError.hpp"

namespace fs = std::filesystem;

namespace velk::DemoDestination {
namespace {

fs::path resolvedFolder(const fs::path& folder) {
    std::error_code error;
    // weakly_canonical resolves links in the part that exists and keeps the rest, so a folder not
    // made yet can be compared too.
    auto resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) return fs::absolute(folder).lexically_normal();
    return resolved;
}

bool existsUnfollowed(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string plainPath(const fs::path& path) {
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

fs::path defaultFolder(const fs::path& home) { return home / "Music" / "Tessmere" / "Demo"; }

bool isDefault(const fs::path& chosen, const fs::path& defaultFolder) {
    return plainPath(resolvedFolder(chosen)) == plainPath(resolvedFolder(defaultFolder));
}

fs::path libraryFolder(const fs::path& chosen, const fs::path& defaultFolder) {
    // With "/home/u/Music/Tessmere/Demo" chosen as the default, this gives
    // "/home/u/Music/Tessmere".
    if (isDefault(chosen, defaultFolder)) return fs::path(plainPath(resolvedFolder(defaultFolder))).parent_path();
    return fs::path(plainPath(resolvedFolder(chosen)));
}

std::optional<std::string> libraryFolder(const fs::path& folder, const std::vector<std::string>& roots) {
    const std::string path = plainPath(fs::absolute(folder).lexically_normal());
    for (const auto& root : roots) {
        std::string rootPath = plainPath(fs::absolute(root).lexically_normal());
        if (rootPath == path) return root;
        // The slash keeps "/a/Music2" from matching the root "/a/Music"; the root "/" already ends
        // in one.
        if (!rootPath.ends_with('/')) rootPath += '/';
        if (path.starts_with(rootPath)) return root;
    }
    return std::nullopt;
}

std::vector<fs::path> prepare(const fs::path& folder) {
    std::vector<fs::path> created;
    fs::path current(plainPath(fs::absolute(folder).lexically_normal()));
    // Must run before create_directories, which would hide what was absent. If only "/a" exists,
    // "/a/b/c" yields "/a/b", then "/a/b/c".
    while (!existsUnfollowed(current) && current != current.root_path()) {
        created.insert(created.begin(), current);
        current = current.parent_path();
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw FolderError(FolderError::Case::cannotCreate,
                          "The folder " + plainPath(folder) + " could not be created: " + error.message() + ".");
    return created;
}

void discardIfUnused(const std::vector<fs::path>& created) {
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
        std::error_code error;
        bool onlyFinderLeftovers = true;
        fs::directory_iterator entries(*folder, error);
        if (!error) {
            for (const auto& entry : entries)
                if (entry.path().filename() != ".DS_Store") onlyFinderLeftovers = false;
            if (onlyFinderLeftovers) ::unlink((*folder / ".DS_Store").c_str());
        }
        // rmdir refuses a folder that still holds anything, so this call, not the scan, protects
        // the user's files; the outer folders then stay too.
        if (::rmdir(folder->c_str()) != 0) return;
    }
}

}  // namespace velk::DemoDestination
