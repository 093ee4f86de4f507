/*
 * Matches the ASCII-folded text after a name's last dot against one fixed set of extensions, so
 * that a path and a bare name get the same answer.
 */
#include "VelkCore/Support/Audio/AudioFileSupport.hpp"

namespace velk::AudioFileSupport {

const std::set<std::string>& supportedExtensions() {
    static const std::set<std::string> extensions{"wav", "wave", "aif", "aiff", "aifc",
                                                  "mp3", "flac", "m4a", "aac",  "caf"};
    return extensions;
}

bool isSupportedName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;  // no extension, or a hidden name
    const std::string_view ext = fileName.substr(dot + 1);
    // The listed extensions have three or four bytes. This check also keeps the writes to folded
    // in bounds, so adding a longer extension means widening both.
    if (ext.size() < 3 || ext.size() > 4) return false;
    // ASCII lower-casing is enough: no other character lower-cases into one
    // of the listed extensions.
    char folded[4];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(folded, ext.size());
    for (const std::string& known : supportedExtensions()) {
        if (known == key) return true;
    }
    return false;
}

bool isSupported(const std::filesystem::path& path) { return isSupportedName(path.filename().native()); }

}  // namespace velk::AudioFileSupport
