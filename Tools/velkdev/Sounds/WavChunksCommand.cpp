#include <array>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace {

using velk::WavChunks::fourCC;

// Every chunk header of the file, read with positioned reads by the program's
// own walk (a chunk running past the end or a bound of the walk stops the
// list), without the audio. `bounded` says whether a bound ended it.
velkdev::Json chunkList(const velk::ReadOnlyFile& file, std::int64_t fileSize, bool& bounded) {
    velkdev::Json chunks = velkdev::Json::array();
    bounded = velk::WavChunks::walk(
        fileSize, [&](std::int64_t at, std::array<std::uint8_t, 8>& h) { return file.readAt(h.data(), 8, at) == 8; },
        [&](const velk::WavChunk& chunk) {
            chunks.push_back(
                {{"id", velk::WavChunks::tagText(chunk.tag)}, {"offset", chunk.headerStart}, {"size", chunk.size}});
            return true;
        });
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
                            if (chunk.tag != fourCC("LIST") || velk::le32(body, 0) != fourCC("INFO")) continue;
                            for (const auto& entry : velk::WavChunks::infoEntries(meta->data, chunk))
                                if (!info.contains(entry.id)) info[entry.id] = entry.text;
                        }
                        bool bounded = false;
                        auto chunks = chunkList(file, *size, bounded);
                        velkdev::Json out{{"chunks", std::move(chunks)}, {"info", info}};
                        if (bounded)
                            out["note"] = "The chunk list stops at " + std::to_string(velk::WavChunks::maxChunks) +
                                          " chunks or at 4 GiB; the rest of the file is not read as chunks.";
                        return out;
                    });
                });

}  // namespace
