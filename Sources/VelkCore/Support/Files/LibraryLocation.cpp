/*
 * Works out the per-user folders from the environment each time it is asked. The data folder comes
 * from chosenFolder(), which turns to homeFolder() only when no variable settles it, and is then
 * made and checked; the cache path is only put together. Failures leave as FolderError with a
 * sentence that can be shown to the user.
 */
#include "VelkCore/Support/Files/LibraryLocation.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/FirstNonFolder.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk::LibraryLocation {

namespace fs = std::filesystem;

namespace {

fs::path chosenFolder() {
    if (const char* value = std::getenv("TESSMERE_DATA_DIR")) {
        // Relative values (the empty one included) are taken from the current folder.
        std::error_code ec;
        fs::path folder = *value ? fs::absolute(value, ec) : fs::current_path(ec);
        if (ec) {
            throw FolderError(FolderError::Case::cannotCreate,
                              "The data folder could not be found because the current folder is unavailable: " +
                                  ec.message() + ".");
        }
        return filesystemPath(folder);
    }
    // Relative XDG values are invalid by the base-directory rules and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "Tessmere";
    return fs::path(homeFolder()) / ".local" / "share" / "Tessmere";
}

}  // namespace

fs::path homeFolder() {
    // An empty HOME counts as unset, and the user database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, and the fixed size is used then.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A zero result is not enough: a user without an entry gives 0 too, with `found` null.
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return found->pw_dir;
    }
    throw FolderError(FolderError::Case::noHomeFolder,
                      "The data folder could not be found because the user has no home folder.");
}

fs::path dataFolder() {
    fs::path folder = chosenFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return folder;
    // Each cause in words of its own: the system's text alone does not say
    // which path is at fault.
    const std::string named = "The data folder " + quotedPath(folder) +
                              (std::getenv("TESSMERE_DATA_DIR") ? " (TESSMERE_DATA_DIR)" : "");
    std::string why;
    // With the folder set to /home/a/notes.txt/data and notes.txt a plain file, the sentence names
    // /home/a/notes.txt as what is in the way, besides the whole path.
    if (ec == std::errc::not_a_directory || ec == std::errc::file_exists)
        why = " cannot be used: " + quotedPath(firstNonFolder(folder)) + " is a file, not a folder.";
    else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        why = " cannot be used: you have no permission to make or open it.";
    else if (ec == std::errc::read_only_file_system)
        why = " cannot be used: it cannot be made on a read-only disk.";
    else if (ec == std::errc::filename_too_long)
        why = " cannot be used: its path is too long.";
    else if (ec == std::errc::no_space_on_device)
        why = " could not be created: the disk is full.";
    else
        why = " could not be created: " + ec.message() + ".";
    throw FolderError(FolderError::Case::cannotCreate, named + why);
}

fs::path cacheFolder() {
    // Unlike with TESSMERE_DATA_DIR, a relative or empty value is passed over here, not taken from
    // the current folder.
    if (const char* value = std::getenv("TESSMERE_CACHE_DIR"); value && *value == '/') return value;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return fs::path(xdg) / "Tessmere";
    return fs::path(homeFolder()) / ".cache" / "Tessmere";
}

// Asking for this path also makes the data folder, and throws FolderError when that fails.
fs::path databaseURL() { return dataFolder() / "library.sqlite"; }

}  // namespace velk::LibraryLocation
