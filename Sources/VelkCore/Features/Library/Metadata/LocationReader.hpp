#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace velk {

// Finds the recording place a recorder or editor stored in an audio file: an
// ISO 6709 comment in LIST/INFO, latitude and longitude in XMP or iXML
// markup, or the location entries of MP4, QuickTime, CAF and AAC containers.
// Never throws; anything unreadable gives no place.
namespace LocationReader {

// By the lower-cased extension: WAV names through their metadata chunks,
// "m4a", "mp4", "m4v", "mov", "caf" and "aac" through the container's
// metadata entries; any other file has no place. Blocks while it reads.
std::optional<GeoPoint> read(const std::filesystem::path& url);

// A WAV file's place from its metadata chunks, never its audio.
std::optional<GeoPoint> readWav(const std::filesystem::path& url);

// The place in the chunks of WAV bytes already in memory (each chunk's
// dataStart an offset into `bytes`); the first chunk that gives one wins.
std::optional<GeoPoint> readWav(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks);

// The place in a markup text: separate latitude and longitude values (with
// their reference letters), else a combined value such as "gps".
std::optional<GeoPoint> point(std::string_view markup);

}  // namespace LocationReader

}  // namespace velk
