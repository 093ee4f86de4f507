#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

namespace velk {

struct SegmentDescriptors {
    SoundDescriptors descriptors;
    double seconds;
};

// The single place that decides which samples are field recordings, in memory
// and in SQL, and that combines per-segment results into whole-file results.
namespace FieldRecording {

inline constexpr double minimumSeconds = 300;
inline constexpr std::string_view categoryName = "Field recording";
inline constexpr int segmenterVersion = 1;

bool isFieldRecording(double duration, const std::optional<std::string>& manualCategory, bool regularSample);

// The same rule as an SQL condition over the samples columns; `alias` is a
// table alias of our own statements ("s"), or empty for none.
std::string sqlIs(std::string_view alias);

// The whole-file embedding: the length-weighted mean of the segments, unit length.
std::vector<float> composite(const std::vector<SegmentEmbedding>& segments);

// The whole-file descriptors: time-weighted power of the audible segments.
SoundDescriptors aggregate(const std::vector<SegmentDescriptors>& segments);

}  // namespace FieldRecording

}  // namespace velk
