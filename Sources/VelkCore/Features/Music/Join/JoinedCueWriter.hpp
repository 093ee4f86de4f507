#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

// Marks each source's stretch in a joined WAV file: a cue point at its start
// named after the source ('labl') and its length as a region ('ltxt' with the
// purpose "rgn "), in the file's 'cue ' chunk and one LIST 'adtl' chunk.
namespace JoinedCueWriter {

// Writes the cues and regions into a file the join exporter wrote, then
// reads them back. Regions come in file order; a region's sourceIndex picks
// its label from `names`. A region without a name at its index, or whose
// length does not fit 32 bits, is refused with JoinError::invalidSettings
// before the file is touched. Throws CueWriteError and the file system's
// errors; JoinError::verificationFailed when the file reads back otherwise.
// The file is replaced through `calls` as the WAV cue writer does.
void write(const std::vector<JoinedRegion>& regions, const std::vector<std::string>& names,
           const std::filesystem::path& to, FileSystemCalls& calls = FileSystemCalls::live());

// The sample lengths of every 'ltxt' sub-chunk of at least 20 bytes in every
// LIST 'adtl' chunk of a whole WAV file, in file order.
std::vector<std::int64_t> regionLengths(std::span<const std::uint8_t> bytes);
// The same over a chunk list whose offsets point into `bytes`.
std::vector<std::int64_t> regionLengths(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks);

}  // namespace JoinedCueWriter

}  // namespace velk
