/*
 * Walks a folder tree with an explicit stack instead of recursion, handing each opened folder and
 * then its non-folder entries to the visitor's callbacks. Subfolders are only pushed while their
 * parent is read and are opened after it is closed, so one directory is open at a time, however
 * deep the tree.
 */
#include "VelkCore/Features/Library/Scanning/FolderWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"

namespace velk::FolderWalk {

std::string childPath(std::string_view parent, std::string_view name) {
    std::string path;
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent);
    // "/" and "a" give "/a", "/music" and "a" give "/music/a"; an empty parent also gives "/a".
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// True when the entry is a folder; links count as what they are, never as
// their target.
bool isFolder(const dirent* entry, int dirfd) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
    struct stat info;
    // An entry that vanished meanwhile counts as no folder, so it still reaches the entry
    // callback.
    if (::fstatat(dirfd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(info.st_mode);
}

}  // namespace

bool walk(const std::string& rootPath, const Visitor& visitor) {
    std::vector<Folder> stack;
    stack.push_back(Folder{rootPath, {}});
    bool isRoot = true;
    while (!stack.empty()) {
        Folder folder = std::move(stack.back());
        stack.pop_back();
        // Below the root a folder swapped for a link since it was listed is
        // not followed.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW);
        const int fd = ::open(folder.absPath.c_str(), flags);
        if (fd < 0) {
            if (isRoot) return false;
            continue;
        }
        // From here the stream owns the descriptor and closes it at the end of this pass;
        // callbacks may use it only during their call.
        std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
        if (!dir) {
            ::close(fd);
            if (isRoot) return false;
            continue;
        }
        isRoot = false;
        // A stop by the visitor also returns true, so callers cannot tell it from a finished walk.
        if (visitor.folder && !visitor.folder(folder)) return true;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name(entry->d_name);
            // This also drops "." and "..", which would otherwise lead the walk back into itself
            // or upwards.
            if (name.empty() || name.front() == '.') continue;
            if (isFolder(entry, fd)) {
                if (FolderScanner::isWalkedFolderName(name)) {
                    stack.push_back(Folder{childPath(folder.absPath, name), folder.relPrefix + std::string(name) + "/"});
                }
                continue;
            }
            if (visitor.entry && !visitor.entry(folder, fd, name)) return true;
        }
    }
    return true;
}

}  // namespace velk::FolderWalk
