#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Audio/Audio/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/Audio/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Audio/MappedWav.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

class EmbeddingProvider;

// Which way a file was read.
enum class IndexRoad { wav, general, fieldWav, fieldGeneral };

// "wav", "general", "field-wav", "field-general".
std::string_view toString(IndexRoad road);

// One worker's tools and reusable buffers, kept from file to file so indexing
// stops allocating once they are big enough. Never used by two threads at once.
class WorkerContext {
public:
    explicit WorkerContext(const FrontEndConfig& frontEnd) : extractor(frontEnd) {}
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

    LogMelExtractor extractor;
    DescriptorAnalyzer analyzer;
    WavReadBuffer wavBuffer;
    FloatBuffer decodedScratch;  // decoded mono signal at the model's rate
    FloatBuffer preparedScratch;
    FloatBuffer melScratch;
    FloatBuffer powerScratch;
    // The road the last file took, for diagnostics.
    std::optional<IndexRoad> lastRoad;
};

// Turns pending samples into index results.
class IndexingPipeline {
public:
    // Seconds between the loudness windows that long recordings are cut by.
    static constexpr double envelopeHop = 0.05;

    // One file to one result, never touching the library: WAV files the fast
    // reader opens are decoded from their start in the worker's buffers,
    // every other file through the general reader; field recordings (marked
    // as such, or at least 300 s long and not marked regular) are cut into
    // segments embedded one by one. A file that cannot be indexed gives a
    // failure with the reason. Nothing when `isCanceled` stopped a long
    // recording between segments. `fileName` (nothing: from the job's path)
    // is opened relative to `dirFD` when that is 0 or more. Throws only
    // ModelPredictionError.
    static std::optional<IndexResult> embedOne(const IndexJob& job, LogMelExtractor& extractor,
                                               DescriptorAnalyzer& analyzer, const EmbeddingProvider& embedder,
                                               WorkerContext& context, int dirFD,
                                               const std::optional<std::string>& fileName,
                                               const std::function<bool()>& isCanceled);

    // A field recording the fast reader opened, segment by segment. Throws
    // the embedder's errors, and AudioDecodeError::empty when no segment had
    // any sound to embed.
    static std::optional<IndexResult> embedFieldRecordingWav(const IndexJob& job, const MappedWav& wav,
                                                             LogMelExtractor& extractor, DescriptorAnalyzer& analyzer,
                                                             const EmbeddingProvider& embedder,
                                                             WavReadBuffer& wavBuffer,
                                                             const std::function<bool()>& isCanceled);

    // The part of a path after its last "/"; the whole text when it has none.
    static std::string fileName(std::string_view path);
};

}  // namespace velk
