// Finding models and their side files.

#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

#include <cstdlib>
#include <system_error>

#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/FirstNonFolder.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk::ModelLocator {

namespace fs = std::filesystem;

namespace {

// Picks the path without creating anything. An unusable TESSMERE_MODELS_DIR is an error and not a
// reason to fall back, so models never land in a folder the user did not name.
fs::path chosenModelsFolder() {
    if (const char* value = std::getenv("TESSMERE_MODELS_DIR"); value && *value) {
        // A relative path would follow whatever folder the program was
        // started from, and make a models folder there.
        if (*value != '/') {
            throw FolderError(FolderError::Case::cannotCreate,
                              "The models folder " + quotedPath(value) +
                                  " (TESSMERE_MODELS_DIR) cannot be used: it is a relative path, so it would depend "
                                  "on the folder the program was started from. Set TESSMERE_MODELS_DIR to a full "
                                  "path that starts with /.");
        }
        return filesystemPath(fs::path(value));
    }
    // Relative XDG values are invalid by the base-directory rules and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return fs::path(filesystemPath(std::string_view(xdg))) / "Tessmere" / "Models";
    }
    // Used when XDG_DATA_HOME is unset, empty or relative.
    return LibraryLocation::homeFolder() / ".local" / "share" / "Tessmere" / "Models";
}

// Turns a missing models folder into "nothing" after logging it, so a search can still use the
// resource folder.
std::optional<fs::path> modelsFolderIfAny() {
    try {
        return modelsDirectory();
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "No models folder could be found", error);
        return std::nullopt;
    }
}

bool existsAt(const fs::path& path) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    return fs::exists(fs::path(filesystemPath(path)), ec);
}

}  // namespace

// The folder is chosen and created anew on each call, so a changed variable or a deleted folder is
// noticed at once. Callers that must not fail have to catch the FolderError.
fs::path modelsDirectory() {
    const fs::path folder = chosenModelsFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Catches a path that exists but is no folder, and puts it into the same ec that the messages
    // below are chosen from.
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return folder;
    const bool chosen = std::getenv("TESSMERE_MODELS_DIR") && *std::getenv("TESSMERE_MODELS_DIR");
    const std::string named = "The models folder " + quotedPath(folder) + (chosen ? " (TESSMERE_MODELS_DIR)" : "");
    // Both codes mean that something on the path is in the way, possibly a parent: for /a/b/c
    // where b is a file, the message names the item found by firstNonFolder() and not the whole
    // path.
    if (ec == std::errc::not_a_directory || ec == std::errc::file_exists) {
        throw FolderError(FolderError::Case::cannotCreate,
                          named + " cannot be used: " + quotedPath(firstNonFolder(folder)) + " is a file, not a folder.");
    }
    if (ec == std::errc::filename_too_long) {
        throw FolderError(FolderError::Case::cannotCreate, named + " cannot be used: its path is too long.");
    }
    throw FolderError(FolderError::Case::cannotCreate, named + " could not be created: " + ec.message() + ".");
}

// Finds the problem by really trying, so a call that reports none has also created the folder.
std::optional<std::string> modelsFolderProblem() {
    try {
        (void)modelsDirectory();
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// The order is the precedence that loading follows: the resource folder beats the models folder,
// and within each a compiled model beats a package. With both folders there are four entries,
// without the models folder two.
std::vector<fs::path> searchLocations(std::string_view name) {
    std::vector<fs::path> locations;
    auto add = [&](const fs::path& folder) {
        locations.push_back(folder / (std::string(name) + std::string(compiledExtension)));
        locations.push_back(folder / (std::string(name) + std::string(packageExtension)));
    };
    if (auto resources = ResourceFolder::location()) add(*resources);
    if (auto models = modelsFolderIfAny()) add(*models);
    return locations;
}

bool exists(std::string_view name) {
    for (const auto& location : searchLocations(name)) {
        if (existsAt(location)) return true;
    }
    return false;
}

// A file in the resource folder hides one of the same name in the models folder. The path is
// returned as it was put together, and nothing is opened.
std::optional<fs::path> resource(std::string_view fileName) {
    std::vector<fs::path> places;
    if (auto resources = ResourceFolder::location()) places.push_back(*resources / fileName);
    if (auto models = modelsFolderIfAny()) places.push_back(*models / fileName);
    for (const auto& place : places) {
        if (existsAt(place)) return place;
    }
    return std::nullopt;
}

}  // namespace velk::ModelLocator
