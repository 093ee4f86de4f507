#include "VelkCore/Support/Audio/AudioFileSupport.hpp"

namespace velk::AudioFileSupport {

const std::set<std::string>& supportedExtensions() {
    static const std::set<std::string> extensions{"wav", "wave", "aif", "aiff", "aifc",
                                                  "mp3", "flac", "m4a", "aac",  "caf"};
    return extensions;
}

bool isSupported(const std::filesystem::path& path) { return isSupportedName(path.filename().native()); }

bool isSupportedName(std::string_view fileName) {
    // A leading dot starts a hidden name, not an extension.
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileName.size()) return false;
    std::string ext(fileName.substr(dot + 1));
    // ASCII lower-casing is enough: no other character lower-cases into one
    // of the listed extensions.
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return supportedExtensions().count(ext) != 0;
}

}  // namespace velk::AudioFileSupport
