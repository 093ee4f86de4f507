#pragma once

#include <filesystem>
#include <functional>

#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

class DeepFilterNet;

// Noise-reduced copies of audio files of any rate and channel count.
namespace FileDenoiser {

// Writes a 24-bit CAF copy of `source` (its rate, channels and exact length)
// at `destination`: read 20 seconds at a time, each channel brought to 48 kHz,
// noise-reduced by a stream of its own on `network` and brought back. The copy
// is written under a hidden temporary name beside the destination, flushed,
// checked and renamed into place; on any failure the destination keeps what
// it held and no temporary file remains. `progress` gets fractions up to 1
// after each block; `isCanceled` is asked before each block. Throws
// AudioDecodeError, AudioFileError, DeepFilterError, the network's errors,
// or the file system's. Both callbacks may be empty.
void render(const std::filesystem::path& source, const std::filesystem::path& destination,
            const DeepFilterNet& network, const std::function<void(double)>& progress,
            const std::function<bool()>& isCanceled, FileSystemCalls& calls = FileSystemCalls::live());

}  // namespace FileDenoiser

}  // namespace velk
