#pragma once

#include <optional>
#include <vector>

#include "VelkCore/Features/Music/Editor/Sonogram.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/WorkerCount.hpp"

namespace velk {

// The whole-sound pictures with the trimmed span drawn as the edit (or the
// rendered effect chain) makes it sound, derived from pictures already in
// memory. The timeline keeps the sound's duration: a slowed span spreads
// over the columns after it, a sped-up span leaves the rest of its width
// empty, and the outside is re-scaled in level where the span's loudness
// changes the picture's top. Pure; degenerate input or a neutral edit gives
// the input back unchanged.
namespace EditedPicture {

// The seconds a trim keeps, within 0 … duration (the whole sound without one).
ClosedRange span(const std::optional<SampleTrim>& trim, double duration);

// `filtered`: the span's peaks through the edit's filters, when it has any
// (WaveformPeaks::compute with the span and edit, the same bin count).
std::vector<float> peaks(const std::vector<float>& input, double duration, ClosedRange span, const SampleEdit& edit,
                         const std::vector<float>* filtered = nullptr);

// The rendered sound's peaks (`content`, `contentDuration` seconds long)
// spliced into the span.
std::vector<float> rendered(const std::vector<float>& input, double duration, ClosedRange span,
                            const std::vector<float>& content, double contentDuration);

Spectrogram spectrogram(const Spectrogram& input, double duration, ClosedRange span, const SampleEdit& edit,
                        WorkerCount workers = {});

// The rendered sound's spectrogram spliced into the span on the input's
// decibel scale. A content of fewer bands than the input gives the input.
Spectrogram renderedSpectrogram(const Spectrogram& input, double duration, ClosedRange span,
                                const Spectrogram& content, double contentDuration, WorkerCount workers = {});

}  // namespace EditedPicture

}  // namespace velk
