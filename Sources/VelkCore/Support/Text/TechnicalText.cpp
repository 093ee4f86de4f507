/*
 * Formats paths and caught exceptions as single strings for messages.
 */
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

std::string quotedPath(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Each replaced character stays one byte, so the result is exactly two bytes longer than the
    // path.
    for (const char c : text) out += (c == '"' || c == '\n') ? '?' : c;
    out += '"';
    return out;
}

std::string technicalDescription(const std::exception& error) {
    // The pointer form of the cast yields null for other error types instead of throwing.
    const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&error);
    if (files == nullptr) return error.what();
    std::string out = files->code().message();
    if (!files->path1().empty()) out += " " + quotedPath(files->path1());
    if (!files->path2().empty()) out += " " + quotedPath(files->path2());
    return out;
}

}  // namespace velk
