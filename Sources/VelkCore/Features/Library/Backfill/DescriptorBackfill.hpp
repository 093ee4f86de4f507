#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"
#include "VelkCore/Features/Library/Backfill/BackfillRun.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {

// The pass after indexing that measures sound descriptors again where they
// are missing, were measured by an older analyzer or before the file was last
// indexed (field recordings take theirs from their segments and are left
// out). Batches are measured by parallel workers and saved one transaction
// each.
class DescriptorBackfill {
public:
    static constexpr std::int64_t defaultBatchSize = 200;
    // Rate and length of the signal the descriptors are measured on.
    static constexpr double analysisRate = 32000;
    static constexpr double analysisSeconds = 10;

    // The workers a coordinator gives the pass: P - 2 within 2 ... 8.
    static int defaultWorkerCount();

    // `workers` below 0 count as 0 (nothing is measured).
    DescriptorBackfill(LibraryStore& store, int workers, std::int64_t batchSize = defaultBatchSize);
    DescriptorBackfill(const DescriptorBackfill&) = delete;
    DescriptorBackfill& operator=(const DescriptorBackfill&) = delete;

    // Blocks until the pass is over. `onProgress` and `isCanceled` are called
    // from worker threads too and must be quick and thread-safe. A file that
    // cannot be decoded is saved without descriptors, so it leaves the
    // backlog; `failed` is always 0.
    IndexRunResult run(const BackfillRun::ProgressHandler& onProgress, const std::function<bool()>& isCanceled);

    // What one job is measured on: at most the first 10 s, mono at 32 kHz,
    // in `decodeBuffer`.
    struct Signal {
        const float* samples = nullptr;
        std::int64_t count = 0;
        double fileDuration = 0;  // the whole file, seconds
        FileDescriptorHints hints;
    };
    // WAV files the fast reader opens are decoded from their own bytes;
    // others through the general decoder. Nothing when neither can read it.
    static std::optional<Signal> signal(const IndexJob& job, WavReadBuffer& wavBuffer, FloatBuffer& decodeBuffer);
    // The descriptors of one job with a worker's analyzer and buffers: the
    // silent ones for a file without frames, nothing for one that cannot be
    // read. Never throws.
    static std::optional<SoundDescriptors> measure(const IndexJob& job, DescriptorAnalyzer& analyzer,
                                                   WavReadBuffer& wavBuffer, FloatBuffer& decodeBuffer);

private:
    std::vector<LibraryDerivations::DescriptorSave> analyze(const std::vector<IndexJob>& jobs,
                                                      const std::function<bool()>& isCanceled) const;

    LibraryStore& store_;
    int workers_;
    std::int64_t batchSize_;
};

}  // namespace velk
