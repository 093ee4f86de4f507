#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace velk {

// Reads the cue points stored in an audio file: the 'cue ' chunk of RIFF/WAVE
// files with names from LIST 'adtl' 'labl' and 'note' texts, and the 'MARK'
// chunk of AIFF/AIFC files. Never writes, never throws: what cannot be read
// gives an empty list, or the part read before the damage. Results are
// sorted by frame, equal frames in file order.
namespace CueFileReader {

// By the lower-cased extension: "wav", "wave", "bwf" through the metadata
// chunks only; "aif", "aiff", "aifc" through the chunk headers and the MARK
// chunk, read with positioned reads; anything else gives none.
std::vector<FileCue> read(const std::filesystem::path& url);

// The bytes of a whole WAV file.
std::vector<FileCue> readWav(std::span<const std::uint8_t> bytes);
// WAV bytes and their chunk list (each chunk's dataStart an offset into `bytes`).
std::vector<FileCue> readWav(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks);

// The bytes of a whole AIFF or AIFC file.
std::vector<FileCue> readAiff(std::span<const std::uint8_t> bytes);

}  // namespace CueFileReader

}  // namespace velk
