#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/WorkerCount.hpp"

namespace velk {

class CancelToken;

// Minimum and maximum sample values per time slice of an audio file: a peak
// array of 2 × bins floats, (minimum, maximum) per bin over all channels,
// bin k covering frames ceil(k × total / bins) ..< ceil((k + 1) × total / bins).
// Files are read in chunks, never whole; linear PCM files on up to 8
// workers, each owning its own bins, file and buffer. Cancellation gives an
// empty array; open and read errors are thrown (AudioFileError).
namespace WaveformPeaks {

// The bin count of the editor and the library waveform.
inline constexpr std::int64_t zoomBins = 65'536;
// Chunk sizes of the plain and the filtered reads.
inline constexpr std::int64_t plainChunkFrames = 262'144;
inline constexpr std::int64_t filteredChunkFrames = 131'072;
// Below this many frames (or 64 bins) one worker reads.
inline constexpr std::int64_t parallelFrames = 524'288;
inline constexpr std::int64_t parallelBins = 64;
inline constexpr int maximumWorkers = 8;

// The whole file; empty for an empty file, no bins or no channels.
std::vector<float> compute(const std::filesystem::path& url, std::int64_t bins, const CancelToken* cancel = nullptr,
                           WorkerCount workers = {});

// The frames of `span` (seconds) passed through the edit's high-pass and
// low-pass filters, laid over the whole file: bins outside the span stay
// (0, 0). Empty when the edit has no filter or the span holds no frame. A
// low-pass at or above half the rate is left out. Each worker but the first
// lets its filters settle over 8 periods of the lowest corner before it
// measures.
std::vector<float> compute(const std::filesystem::path& url, std::int64_t bins, ClosedRange span,
                           const SampleEdit& edit, const CancelToken* cancel = nullptr, WorkerCount workers = {});

// One (minimum, maximum) pair per picture column over the visible range
// (cut to 0 … duration); empty when nothing is visible.
std::vector<float> columns(const std::vector<float>& peaks, ClosedRange visible, double duration,
                           std::int64_t columns);

}  // namespace WaveformPeaks

}  // namespace velk
