/*
 * Measures sound descriptors for the samples in the store's descriptor backlog and saves them page
 * by page. The shared page loop calls back into this class, which hands the jobs of a page to
 * several workers through a locked queue. Each worker gets the start of a file as samples, from a
 * mapped WAV where one can be opened and from the general decoder otherwise, and passes them to
 * its own analyzer. A file that cannot be read yields an empty result instead of an exception, so
 * one bad file does not stop the page.
 */
#include "VelkCore/Features/Library/Backfill/DescriptorBackfill.hpp"

#include <algorithm>
#include <exception>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/LockedBoxes.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

std::optional<DescriptorBackfill::Signal> wavSignal(const IndexJob& job, const MappedWav& wav,
                                                    WavReadBuffer& wavBuffer, FloatBuffer& decodeBuffer) {
    const std::string name = FileMetadataReader::fileName(job.url.native());
    const double duration = double(wav.totalFrames) / wav.sampleRate;
    DescriptorBackfill::Signal out;
    // The duration is that of the whole file, although only its start is decoded below.
    out.fileDuration = duration;
    if (wav.hasExtraChunks) {
        const WavChunkBytes chunks = wav.extraChunkBytes();
        out.hints = FileDescriptorHints::fromWav(chunks.bytes(), chunks.chunks(), duration, name);
    } else {
        out.hints = FileDescriptorHints::fromFileName(name);
    }
    // The frames of the analysis window, capped at what the file holds. If the window were 10 s, a
    // 44100 Hz file would give 441000 frames, and one of only 1000 frames would give 1000.
    const std::int64_t frames =
        std::clamp<std::int64_t>(AudioTime::frameCount(DescriptorBackfill::analysisSeconds, wav.sampleRate,
                                                       RoundingRule::towardZero),
                                 0, wav.totalFrames);
    try {
        const auto [samples, count] =
            IndexingPipeline::decodeStart(wav, frames, DescriptorBackfill::analysisRate, wavBuffer, decodeBuffer);
        out.samples = samples;
        out.count = count;
    } catch (const AudioFileError& error) {
        // The file was cut short since it was opened: it waits for the next pass.
        Log::indexing().debug("A file was cut short before its descriptors were measured: " + technicalDescription(error));
        return std::nullopt;
    }
    return out;
}

std::optional<DescriptorBackfill::Signal> generalSignal(const IndexJob& job, FloatBuffer& decodeBuffer) {
    // Stays as constructed when the decoder reports an empty file; the count below is then 0, and
    // measure() answers with the quiet record.
    AnalysisAudio audio;
    try {
        audio = AudioDecoder::decodeForAnalysis(job.url, DescriptorBackfill::analysisSeconds,
                                                DescriptorBackfill::analysisRate);
    } catch (const AudioDecodeError& error) {
        // A file that opens but holds no frames is measured as silence.
        if (error.which() != AudioDecodeError::Case::empty) return std::nullopt;
    } catch (const Error& error) {
        // An unreadable file keeps its place in the backlog for the next pass.
        Log::indexing().debug("A file could not be decoded for its descriptors: " + technicalDescription(error));
        return std::nullopt;
    }
    DescriptorBackfill::Signal out;
    out.fileDuration = audio.duration;
    out.hints = FileDescriptorHints::fromURL(job.url, audio.duration);
    out.count = static_cast<std::int64_t>(audio.samples.size());
    // The decoded audio ends with this function, so it is copied into the caller's buffer. The
    // signal only points there and holds until that buffer is used for another job.
    float* into = decodeBuffer.pointer(out.count);
    std::copy(audio.samples.begin(), audio.samples.end(), into);
    out.samples = into;
    return out;
}

}  // namespace

int DescriptorBackfill::defaultWorkerCount() {
    // Leaves two processors free, within 2 to 8 workers: 4 processors give 2, 8 give 6, 16 give 8,
    // and a single one still gives 2.
    return std::clamp(BoundedConcurrency::activeProcessorCount() - 2, 2, 8);
}

DescriptorBackfill::DescriptorBackfill(LibraryStore& store, int workers, std::int64_t batchSize)
    : store_(store), workers_(std::max(workers, 0)), batchSize_(batchSize) {}

std::optional<DescriptorBackfill::Signal> DescriptorBackfill::signal(const IndexJob& job, WavReadBuffer& wavBuffer,
                                                                     FloatBuffer& decodeBuffer) {
    // The mapping ends when this statement returns, so the signal must not point into it.
    if (const auto wav = MappedWav::open(job.url, &wavBuffer)) return wavSignal(job, *wav, wavBuffer, decodeBuffer);
    return generalSignal(job, decodeBuffer);
}

std::optional<SoundDescriptors> DescriptorBackfill::measure(const IndexJob& job, DescriptorAnalyzer& analyzer,
                                                            WavReadBuffer& wavBuffer, FloatBuffer& decodeBuffer) {
    try {
        const auto input = signal(job, wavBuffer, decodeBuffer);
        if (!input) return std::nullopt;
        // No frames is a result of its own: the file gets a real record, unlike one that could not
        // be read, which gets none.
        if (input->count < 1) return DescriptorAnalyzer::quietRecord();
        return analyzer.analyze(input->samples, input->count, analysisRate, input->fileDuration, input->hints);
    } catch (const std::exception& error) {
        // The boundary of one file's job: the file stays in the backlog.
        Log::indexing().debug("The descriptors of sample " + std::to_string(job.id) + " were not measured: " +
                              error.what());
        return std::nullopt;
    }
}

IndexRunResult DescriptorBackfill::run(const BackfillRun::ProgressHandler& onProgress,
                                       const std::function<bool()>& isCanceled) {
    BackfillRun::Steps steps;
    steps.backlog = [this] { return store_.derivations().descriptorBacklog(); };
    steps.jobs = [this](std::int64_t limit, std::int64_t afterID) { return store_.derivations().descriptorJobs(limit, afterID); };
    // Borrows isCanceled and this object by reference, which holds because the page loop runs and
    // returns within this call.
    steps.readAndSave = [&](const std::vector<IndexJob>& jobs) {
        const auto results = analyze(jobs, isCanceled);
        store_.derivations().saveDescriptors(results);
        // Empty results count as well, so an unreadable file does not make the page look short.
        // Fewer results than jobs would end the run as not completed.
        return static_cast<std::int64_t>(results.size());
    };
    return BackfillRun::run(steps, batchSize_, onProgress, isCanceled);
}

std::vector<LibraryDerivations::DescriptorSave> DescriptorBackfill::analyze(const std::vector<IndexJob>& jobs,
                                                                      const std::function<bool()>& isCanceled) const {
    // No more workers than jobs: 3 jobs with 8 workers allowed use 3.
    const int width = static_cast<int>(std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(workers_)));
    // With no workers allowed the page yields nothing, and the page loop then stops at the short
    // count.
    if (width == 0) return {};
    const auto canceled = [&] { return isCanceled && isCanceled(); };
    LockedQueue<IndexJob> queue(jobs);
    // One slot for each worker. A worker appends only to its own, so the results need no lock, and
    // they are merged after onWorkers() has returned.
    UnsafeChunkBox<std::vector<LibraryDerivations::DescriptorSave>> slots(static_cast<std::size_t>(width));
    BackfillRun::onWorkers(width, [&](int w) {
        // Each worker keeps its analyzer and buffers from job to job.
        DescriptorAnalyzer analyzer;
        WavReadBuffer wavBuffer;
        FloatBuffer decodeBuffer;
        auto& results = slots[static_cast<std::size_t>(w)];
        // Cancelling is checked before the first job and after each one, not within a job. What a
        // worker has begun is finished and kept, and the rest of the queue is left.
        if (canceled()) return;
        while (const auto job = queue.next()) {
            results.push_back({job->id, measure(*job, analyzer, wavBuffer, decodeBuffer)});
            if (canceled()) break;
        }
    });
    std::vector<LibraryDerivations::DescriptorSave> out;
    out.reserve(jobs.size());
    // The results come out grouped by worker, not in id order; each carries its sample's id, which
    // ties it to its job.
    for (auto& slot : slots.storage()) {
        for (auto& result : slot) out.push_back(std::move(result));
    }
    return out;
}

}  // namespace velk
