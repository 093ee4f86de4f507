/*
 * Lists the chunks of each WAV file given, along with its INFO texts, in two separate passes. The
 * metadata read comes first and turns away files that are not RIFF/WAVE, so the header walk can
 * start at a fixed offset. The walk then reads eight bytes per chunk straight from the file, which
 * keeps it cheap for long recordings.
 */
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace {

using velk::WavChunks::fourCC;

// Every chunk header of the file, read with positioned reads and the walker's
// rules (a chunk running past the end stops the list), without the audio.
velkdev::Json chunkList(const velk::ReadOnlyFile& file, std::int64_t fileSize) {
    velkdev::Json chunks = velkdev::Json::array();
    // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE". The loop ends when
    // fewer than 8 bytes, one chunk header, are left.
    for (std::int64_t offset = 12; fileSize - offset >= 8;) {
        std::uint8_t header[8];
        if (file.readAt(header, 8, offset) != 8) break;
        // Held in 64 bits so that adding a large chunk size to the offset does not overflow.
        const std::int64_t size = velk::le32(header, 4);
        if (offset + 8 + size > fileSize) break;
        chunks.push_back({{"id", velk::WavChunks::tagText(velk::le32(header, 0))}, {"offset", offset}, {"size", size}});
        // Chunks are padded to an even length and the pad byte is not part of the size: a 5-byte
        // chunk at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        offset += 8 + size + (size & 1);
    }
    return chunks;
}

VELKDEV_COMMAND("wav-chunks", "FILE...", "list a WAV file's chunks and the INFO entries its metadata read keeps",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& path) {
                        const auto meta = velk::WavChunks::readMetadataOnly(path);
                        if (!meta) throw std::runtime_error("The file cannot be read or is not a RIFF/WAVE file.");
                        const velk::ReadOnlyFile file(path);
                        const auto size = file.size();
                        if (!size) throw std::runtime_error("The file cannot be read.");
                        velkdev::Json info = velkdev::Json::object();
                        for (const auto& chunk : meta->chunks) {
                            const auto body = velk::WavChunks::payload(meta->data, chunk);
                            // A LIST chunk names its kind in its first four bytes; lists of other
                            // kinds are passed over.
                            if (chunk.tag != fourCC("LIST") || velk::le32(body, 0) != fourCC("INFO")) continue;
                            // The first entry with a given id wins, also across several INFO
                            // lists; later duplicates are dropped.
                            for (const auto& entry : velk::WavChunks::infoEntries(meta->data, chunk))
                                if (!info.contains(entry.id)) info[entry.id] = entry.text;
                        }
                        return velkdev::Json{{"chunks", chunkList(file, *size)}, {"info", info}};
                    });
                });

}  // namespace
