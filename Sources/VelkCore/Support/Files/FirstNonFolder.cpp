/*
 * Builds the path up part by part and stops at the first missing one, since nothing below it can
 * exist either.
 */
#include "VelkCore/Support/Files/FirstNonFolder.hpp"

#include <system_error>

namespace velk {

namespace fs = std::filesystem;

fs::path firstNonFolder(const fs::path& folder) {
    fs::path at;
    for (const auto& part : folder) {
        at /= part;
        std::error_code ec;
        const auto status = fs::status(at, ec);
        if (ec || !fs::exists(status)) break;
        if (!fs::is_directory(status)) return at;
    }
    return folder;
}

}  // namespace velk
