/*
 * Builds the list of plug-in folders and walks them for bundles. The folder rule takes its
 * environment values as arguments, and defaultLocations merely supplies them from the process. The
 * walk collects plain path strings into one list across the given folders; duplicates are then
 * removed and the rest is sorted by display name. A folder's trailing "/" is kept throughout, as
 * it marks the entry as a folder.
 */
#include "VelkCore/Features/Music/Effects/Catalog/VST3Discovery.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"

namespace velk::VST3Discovery {

namespace {

namespace fs = std::filesystem;

// An empty or relative home value is passed over in favour of the user database, and "/" is the
// last resort, so the result is never empty because of a missing variable.
fs::path pluginUserHome(const std::optional<std::string>& home) {
    // Where the user says home is, as every other program follows it.
    if (home && !home->empty() && fs::path(*home).is_absolute()) return *home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when the system sets no limit, hence the fixed size to fall back on.
    // The buffer holds the text pw_dir points to, so it must live until the path is built.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

enum class PluginBundleShape { none, folder, file };

// Only the text after the last dot counts, in ASCII lower case whatever the locale. A folder
// "Reverb.VST3" gives folder, a regular file "Synth.clap" gives file, and a regular file
// "Reverb.vst3" or "Synth.clap.bak" gives none.
PluginBundleShape bundleShapeOf(const char* name, bool isFolder, bool isFile) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return PluginBundleShape::none;
    std::string extension(dot + 1);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) return PluginBundleShape::none;
    if (isFolder) return PluginBundleShape::folder;
    return isFile && extension == "clap" ? PluginBundleShape::file : PluginBundleShape::none;
}

// Walks the open folder `folder` (named `path`, ending in "/"), adopting and
// closing its descriptor.
void walkPluginFolder(int folder, std::string& path, std::vector<std::string>& found) {
    // On success the stream owns the descriptor and closedir closes it; only on failure must it be
    // closed by hand.
    DIR* stream = ::fdopendir(folder);
    if (!stream) {
        ::close(folder);
        return;
    }
    while (const dirent* item = ::readdir(stream)) {
        if (item->d_name[0] == '.') continue;
        unsigned char type = item->d_type;
        // Some file systems do not fill in d_type, so the type is looked up without following
        // links. Anything neither folder nor regular file becomes DT_LNK, which matches no shape
        // and is not entered.
        if (type == DT_UNKNOWN) {
            struct stat status{};
            if (::fstatat(folder, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }
        const bool isFolder = type == DT_DIR;
        const PluginBundleShape shape = bundleShapeOf(item->d_name, isFolder, type == DT_REG);
        // One string serves the whole recursion: the name is appended here and cut off again at
        // the end of the pass, so every level must leave it at this length.
        const std::size_t length = path.size();
        path += item->d_name;
        if (shape == PluginBundleShape::folder) {
            found.push_back(path + "/");
        } else if (shape == PluginBundleShape::file) {
            found.push_back(path);
        } else if (isFolder) {
            // Opening relative to the parent with O_NOFOLLOW means an entry swapped for a link
            // after it was listed is refused rather than followed.
            const int inner = ::openat(folder, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                path += '/';
                walkPluginFolder(inner, path, found);
            }
        }
        path.resize(length);
    }
    ::closedir(stream);
}

}  // namespace

std::vector<fs::path> locationsFor(const std::optional<std::string>& homeValue,
                                   const std::optional<std::string>& clapPath) {
    const fs::path home = pluginUserHome(homeValue);
    std::vector<fs::path> folders{home / ".vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"};
    // The CLAP standard's search variable: its folders come before the usual ones.
    if (clapPath) {
        std::size_t start = 0;
        // For "/a::b:/c" the pieces are "/a", "", "b" and "/c", of which the first and last are
        // kept. After the last piece start is one past the size, which ends the loop.
        while (start <= clapPath->size()) {
            std::size_t end = clapPath->find(':', start);
            if (end == std::string::npos) end = clapPath->size();
            const fs::path folder(clapPath->substr(start, end - start));
            if (!folder.empty() && folder.is_absolute()) folders.push_back(folder);
            start = end + 1;
        }
    }
    folders.push_back(home / ".clap");
    folders.push_back("/usr/lib/clap");
    return folders;
}

std::vector<fs::path> defaultLocations() {
    const auto value = [](const char* name) {
        const char* text = std::getenv(name);
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    return locationsFor(value("HOME"), value("CLAP_PATH"));
}

std::vector<fs::path> bundles(const std::vector<fs::path>& folders) {
    std::vector<std::string> found;
    for (const fs::path& folder : folders) {
        std::string path = folder.lexically_normal().native();
        if (path.empty()) continue;
        // A link given as the folder itself is followed here, unlike links met during the walk.
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) continue;
        if (path.back() != '/') path += '/';
        walkPluginFolder(descriptor, path, found);
    }
    // Overlapping folders report a bundle twice: "/a" and "/a/b" both find "/a/b/X.vst3/". Equal
    // strings must be neighbours before unique can drop them.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());

    struct Named {
        std::string path, name;
    };
    std::vector<Named> named;
    named.reserve(found.size());
    for (std::string& path : found) {
        // The name has to be taken before the path is moved from. A path ending in "/" has an
        // empty filename, so it is the bridgePath form that is asked for its name.
        std::string name = fs::path(bridgePath(path)).filename().string();
        named.push_back({std::move(path), std::move(name)});
    }
    // Names are computed once per bundle above, not at each comparison. Names the comparison
    // treats as equal fall back to the path, which keeps the order the same from run to run.
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        const int order = localizedStandardCompare(a.name, b.name);
        if (order != 0) return order < 0;
        return bridgePath(a.path) < bridgePath(b.path);
    });
    std::vector<fs::path> sorted;
    sorted.reserve(named.size());
    for (Named& bundle : named) sorted.emplace_back(std::move(bundle.path));
    return sorted;
}

}  // namespace velk::VST3Discovery
