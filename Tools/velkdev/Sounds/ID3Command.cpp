/*
 * Picks a way to the ID3 tags by the file's extension and prints the fields found. WAV files are
 * searched chunk by chunk, while MP3 and AIFF files have their first bytes checked before the
 * general reader takes over. Each dead end throws with its own message, so a file without tags can
 * be told from one that cannot be read.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Support/Audio/ID3Reader.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace {

// Lowers ASCII letters only, so the result does not depend on the locale. The dot stays:
// "Kick.WAV" gives ".wav".
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return ext;
}

// The tags of the first "id3 " or "ID3 " chunk of a WAV file.
velk::ID3Tags wavTags(const std::string& path) {
    const auto meta = velk::WavChunks::readMetadataOnly(path);
    if (!meta) throw std::runtime_error("The file cannot be read or is not a RIFF/WAVE file.");
    // The first matching chunk wins and later ones are ignored.
    for (const auto& chunk : meta->chunks)
        if (chunk.tag == velk::WavChunks::fourCC("id3 ") || chunk.tag == velk::WavChunks::fourCC("ID3 "))
            return velk::ID3Reader::parse(velk::WavChunks::payload(meta->data, chunk));
    throw std::runtime_error("The file has no ID3 chunk.");
}

velk::ID3Tags fileTags(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".wav" || ext == ".wave" || ext == ".bwf") return wavTags(path);
    const velk::ReadOnlyFile file(path);
    char head[12] = {};
    // Up to 12 bytes are asked for, but 4 are enough, since the checks below compare at most 4.
    if (!file.isOpen() || file.readAt(head, sizeof head, 0) < 4) throw std::runtime_error("The file cannot be read.");
    if (ext == ".mp3") {
        // The reader's result is not used to detect a missing tag; the signature is tested here so
        // that the case gets a clear message.
        if (std::memcmp(head, "ID3", 3) != 0) throw std::runtime_error("The file has no ID3v2 tag at its start.");
    } else if (ext == ".aif" || ext == ".aiff" || ext == ".aifc") {
        if (std::memcmp(head, "FORM", 4) != 0) throw std::runtime_error("The file is not an AIFF file.");
    } else {
        throw std::runtime_error("Only MP3, AIFF and WAV files carry the tags read here.");
    }
    return velk::ID3Reader::readNonWavFile(path);
}

VELKDEV_COMMAND("id3", "FILE...", "print the ID3 fields read from an MP3, AIFF or WAV file",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& path) {
                        const auto tags = fileTags(path);
                        return velkdev::Json{{"title", tags.title},
                                             {"creator", tags.creator},
                                             {"source", tags.source},
                                             {"category", tags.category},
                                             {"description", tags.description},
                                             {"bpm", tags.bpm ? velkdev::Json(*tags.bpm) : velkdev::Json(nullptr)},
                                             {"key", tags.key}};
                    });
                });

}  // namespace
