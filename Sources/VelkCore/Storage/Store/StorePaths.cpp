/*
 * Builds the path texts used as keys, sending only absolute paths through full normalisation.
 */
#include "VelkCore/Storage/Store/StorePaths.hpp"

#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::StorePaths {

std::string standardized(std::string_view path) {
    if (path.empty() || path.front() != '/') return filesystemPath(path);
    return normalisedFolderPath(std::string(path));
}

std::string joined(std::string_view rootPath, std::string_view relPath) {
    std::string out(rootPath);
    // An empty root also gains the slash: "" and "/" both turn "a.wav" into "/a.wav".
    if (out.empty() || out.back() != '/') out += '/';
    out += relPath;
    return out;
}

}  // namespace velk::StorePaths
