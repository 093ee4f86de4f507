/*
 * Finds the resource folder by trying a redirected path, then the installed layout, then a build's
 * source folder, and names the running program through /proc/self/exe. The redirect is the only
 * shared state, and a mutex guards it so that location and redirect can run on different threads.
 */
#include "VelkCore/Support/Files/ResourceFolder.hpp"

#include <errno.h>

#include <mutex>
#include <system_error>

#include "VelkCore/Support/Files/FileName.hpp"

namespace velk::ResourceFolder {

namespace fs = std::filesystem;

namespace {

std::mutex redirectLock;
std::optional<fs::path> redirected;

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

std::optional<fs::path> location() {
    {
        std::lock_guard guard(redirectLock);
        if (redirected) return isFolder(*redirected) ? std::optional(*redirected) : std::nullopt;
    }
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = program.parent_path().parent_path() / "share" / "tessmere";
        // A program at /opt/x/bin/app leads to /opt/x/share/tessmere; one at /opt/x/build/app is
        // passed over because its folder is not called "bin".
        if (program.parent_path().filename() == "bin" && isFolder(installed)) return installed;
    }
#ifdef VELK_SOURCE_RESOURCES
    if (const fs::path source = VELK_SOURCE_RESOURCES; isFolder(source)) return source;
#endif
    return std::nullopt;
}

void redirect(std::optional<fs::path> folder) {
    std::lock_guard guard(redirectLock);
    redirected = std::move(folder);
}

std::string currentProgram() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !program.empty()) return filesystemPath(program);
    return program_invocation_short_name;
}

}  // namespace velk::ResourceFolder
