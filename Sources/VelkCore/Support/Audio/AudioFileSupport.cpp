#include "VelkCore/Support/Audio/AudioFileSupport.hpp"

namespace velk::AudioFileSupport {

const std::set<std::string>& supportedExtensions() {
    static const std::set<std::string> extensions{"wav", "wave", "aif", "aiff", "aifc",
                                                  "mp3", "flac", "m4a", "aac",  "caf"};
    return extensions;
}

bool isSupported(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;  // no extension, or a name ending in "."
    ext.erase(0, 1);
    // ASCII lower-casing is enough: no other character lower-cases into one
    // of the listed extensions.
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return supportedExtensions().count(ext) != 0;
}

}  // namespace velk::AudioFileSupport
