/*
 * Turns one audio file into an indexed sample, a failure with a message, or no result when the
 * work is to stay pending. embedOne first tries the mapped WAV reader and falls back to the
 * general decoder when that reader gives nothing. In both cases the job's flags and the file's
 * length then decide between one embedding of the start and one embedding per loud segment,
 * combined into a composite. Descriptors are measured before or together with the model's input,
 * because the preparation depends on what they find. The extractor, the analyzer and the context's
 * scratch buffers are handed down and reused, so a context must not serve two calls at once.
 */
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Decoding/Resampling.hpp"
#include "VelkCore/Features/Audio/FrontEnd/SamplePreprocessor.hpp"
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Features/Library/Index/RecordingSegmenter.hpp"
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Library/Metadata/LocationReader.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"

namespace velk {

// The switch has no default, so a compiler can warn when a new road is not named here; the last
// return covers values outside the enumeration.
std::string_view toString(IndexRoad road) {
    switch (road) {
    case IndexRoad::wav: return "wav";
    case IndexRoad::general: return "general";
    case IndexRoad::fieldWav: return "field-wav";
    case IndexRoad::fieldGeneral: return "field-general";
    }
    return "general";
}

namespace {

// Longest signal the fast road resamples into.
constexpr std::int64_t maxResampledCount = MappedWav::maxResampledCount;

// The field recording flag wins over everything. The regular sample flag only switches off the
// length test, under which a file of exactly the minimum length already counts as long.
bool takesFieldRoad(const IndexJob& job, double seconds) {
    return job.isFieldRecording || (!job.isRegularSample && seconds >= FieldRecording::minimumSeconds);
}

// Frames of the fast reader's file into `into`; only a file cut short since
// it was opened fails.
void decodeFrames(const MappedWav& wav, std::int64_t first, std::int64_t count, float* into) {
    if (!wav.decodePCM(wav.dataOffset + first * wav.blockAlign, count, into)) {
        throw AudioFileError(AudioFileError::Case::read, "the file ended early");
    }
}

// The resampled length of `count` frames: rounded, halves away from zero,
// at least 1.
std::int64_t resampledCount(std::int64_t count, double from, double to) {
    const double out = std::round(to * double(count) / from);
    // The cap is applied while the value is still a double, since converting one too large for the
    // integer is undefined. As an example, 1000 frames from 44100 to 16000 Hz give 362.8, so 363.
    return std::isfinite(out) && out >= 1 ? std::int64_t(std::min(out, double(maxResampledCount))) : 1;
}

// The embedding of a prepared signal through a fresh spectrogram.
std::vector<float> embedPrepared(const std::vector<float>& prepared, LogMelExtractor& extractor,
                                 const EmbeddingProvider& embedder) {
    const FrontEndConfig front = embedder.frontEnd();
    MelSpectrogram mel;
    mel.frames = front.frameCount();
    mel.bands = front.nMels;
    // The extractor writes through a bare pointer, so the buffer must have its full size of frames
    // times bands before the call.
    mel.values.assign(std::size_t(mel.frames * mel.bands), 0.0f);
    const auto valid = extractor.extractInto(prepared.empty() ? nullptr : prepared.data(),
                                             std::int64_t(prepared.size()), mel.values.data());
    mel.validFrames = valid.validFrames;
    mel.validSeconds = valid.validSeconds;
    return checkedEmbedding(embedder.embed(mel), embedder.dimension(), embedder.version());
}

// What the segments of a long recording gather.
struct Segments {
    // The two lists run in step: entries at the same index describe the same span, which is why
    // add() appends to both.
    std::vector<SegmentEmbedding> embeddings;
    std::vector<SegmentDescriptors> descriptors;

    // Measures and embeds one span's mono signal at the model's rate.
    void add(const std::vector<float>& samples, const TimeSpan& span, LogMelExtractor& extractor,
             DescriptorAnalyzer& analyzer, const EmbeddingProvider& embedder) {
        // The length comes from the span and not from the sample count, which has been rounded by
        // decoding and resampling.
        const double seconds = span.end - span.start;
        const double rate = double(embedder.frontEnd().sampleRate);
        float peak = 0;
        // The analysis comes first because it fills in the peak that the preparation below takes.
        // For an empty signal it is not run, and the peak stays 0.
        descriptors.push_back(
            {samples.empty() ? DescriptorAnalyzer::quietRecord()
                             : analyzer.analyze(samples.data(), std::int64_t(samples.size()), rate, seconds,
                                                FileDescriptorHints{}, peak),
             seconds});
        // The true stands where the general road passes "not a loop": a segment is prepared as a
        // non-loop, whatever its descriptors say.
        const auto prepared = SamplePreprocessor::prepare(samples, rate, true, peak);
        embeddings.push_back({span.start, span.end, embedPrepared(prepared, extractor, embedder)});
    }
};

// The spans a long recording is embedded by; a recording with nothing loud
// is represented by its first 10 s.
std::vector<TimeSpan> spansOf(const LoudnessEnvelope& envelope) {
    auto spans = RecordingSegmenter::segments(envelope.levelsDB, envelope.hop, envelope.duration);
    // This keeps the result from being empty. A file sent here by its flag may be shorter than 10
    // s, and its span then ends with the file: 3 s gives 0 to 3, 120 s gives 0 to 10.
    if (spans.empty()) spans.push_back({0, std::min(envelope.duration, RecordingSegmenter::maximumSegmentSeconds)});
    return spans;
}

// A long recording's sample from its segments; places and tags are filled
// by the caller where it reads them.
IndexedSample fieldSample(const IndexJob& job, Segments segments, double duration, double sampleRate, int channels,
                          const EmbeddingProvider& embedder) {
    // Reached with nothing when every span decoded to no samples; a composite needs at least one
    // embedding.
    if (segments.embeddings.empty()) throw AudioDecodeError::empty();
    // Braced initialisers are evaluated from left to right, so the composite is computed from the
    // embeddings before they are moved into the sample. Moving them earlier in the list would
    // leave it an empty vector.
    IndexedSample sample{job.id, duration, sampleRate, channels, FieldRecording::composite(segments.embeddings),
                         std::nullopt, embedder.version(), {}, FieldRecording::aggregate(segments.descriptors),
                         std::move(segments.embeddings), std::nullopt, std::nullopt, false};
    return sample;
}

// Tags from the WAV's own chunks when it has any, the file name filling
// what they leave empty.
FileMetadata wavMetadata(const MappedWav& wav, const WavChunkBytes& chunks, std::string_view name) {
    FileMetadata metadata;
    if (wav.hasExtraChunks) metadata = FileMetadataReader::readWav(chunks.bytes(), chunks.chunks());
    FileMetadataReader::fillFromFileName(metadata, name);
    return metadata;
}

// Cues, place and tags of a WAV read by the fast reader; a transient root's
// files are left for the later pass that reads places and tags.
void addWavFileInfo(IndexedSample& sample, const IndexJob& job, const MappedWav& wav, const WavChunkBytes& chunks,
                    std::string_view name) {
    // The fingerprint and the cues are taken ahead of the early return, so files of a transient
    // root get them too.
    sample.fingerprint = wav.fingerprint();
    if (wav.hasExtraChunks) sample.cues = CueFileReader::readWav(chunks.bytes(), chunks.chunks());
    sample.hasFileInfo = !job.readsCategoryTag;
    if (job.readsCategoryTag) return;
    if (wav.hasExtraChunks) sample.location = LocationReader::readWav(chunks.bytes(), chunks.chunks());
    sample.fileMetadata = wavMetadata(wav, chunks, name);
}

IndexResult fastRoad(const IndexJob& job, const MappedWav& wav, const std::string& name, LogMelExtractor& extractor,
                     DescriptorAnalyzer& analyzer, const EmbeddingProvider& embedder, WorkerContext& context) {
    const FrontEndConfig front = embedder.frontEnd();
    const double duration = double(wav.totalFrames) / wav.sampleRate;
    // The extra chunks are fetched once here and then serve the hints, the cues, the place and the
    // tags.
    const WavChunkBytes chunks = wav.hasExtraChunks ? wav.extraChunkBytes() : WavChunkBytes();
    const auto hints = wav.hasExtraChunks ? FileDescriptorHints::fromWav(chunks.bytes(), chunks.chunks(), duration, name)
                                          : FileDescriptorHints::fromFileName(name);
    // One decoded stretch feeds both the model and the descriptors, so it has to be as long as the
    // longer of their two windows.
    const double seconds = std::max(front.analysisSeconds, DescriptorAnalyzer::analysisSeconds);
    // A short file limits the request: 10 s at 48000 Hz asks for 480000 frames, but a file of
    // 144000 gives just those. The duration above still describes the whole file.
    const std::int64_t frames = std::clamp<std::int64_t>(
        AudioTime::frameCount(seconds, wav.sampleRate, RoundingRule::towardZero), 0, wav.totalFrames);
    // The signal points into decodedScratch, so that buffer must not be requested again until the
    // analysis below has finished.
    const auto [signal, count] =
        IndexingPipeline::decodeStart(wav, frames, double(front.sampleRate), context.wavBuffer, context.decodedScratch,
                                      front.resampler);

    const std::int64_t melCount = front.frameCount() * front.nMels;
    float* mel = context.melScratch.pointer(melCount);
    // Descriptors and spectrogram come from a single call over the signal, with the prepared
    // samples in a scratch buffer of their own.
    const auto fused =
        analyzer.analyzeAndExtractMel(signal, count, duration, extractor, context.preparedScratch, mel, hints);
    auto embedding = checkedEmbedding(
        embedder.embedRawMel(mel, melCount, fused.validFrames, fused.validSeconds, context.powerScratch),
        embedder.dimension(), embedder.version());

    IndexedSample sample{job.id, duration, wav.sampleRate, wav.channels, std::move(embedding), std::nullopt,
                         embedder.version(), {}, fused.descriptors, {}, std::nullopt, std::nullopt, false};
    addWavFileInfo(sample, job, wav, chunks, name);
    return IndexSuccess{std::move(sample)};
}

std::optional<IndexResult> fieldGeneralRoad(const IndexJob& job, AudioFile& file, std::int64_t length,
                                            LogMelExtractor& extractor, DescriptorAnalyzer& analyzer,
                                            const EmbeddingProvider& embedder,
                                            const std::function<bool()>& isCanceled) {
    const FrontEndConfig front = embedder.frontEnd();
    const double modelRate = double(front.sampleRate);
    const auto envelope = AudioDecoder::loudnessEnvelope(file, IndexingPipeline::envelopeHop);
    Segments segments;
    for (const auto& span : spansOf(envelope)) {
        // Asked before each span, since a long recording may have hundreds. Stopping drops the
        // segments gathered so far, and no partial sample is returned.
        if (isCanceled && isCanceled()) return std::nullopt;
        // Read on its own, so a long recording is never decoded whole.
        const auto samples = AudioDecoder::decode(file, span.start, span.end - span.start, modelRate, front.resampler);
        if (samples.empty()) continue;
        segments.add(samples, span, extractor, analyzer, embedder);
    }
    // Duration, rate and channels are those of the source file, although the segments were decoded
    // at the model's rate.
    IndexedSample sample = fieldSample(job, std::move(segments), double(length) / file.sampleRate(),
                                       file.sampleRate(), file.channels(), embedder);
    // Without a mapped WAV the fingerprint and the cues are read through the file's URL. Place and
    // tags are not filled in on this road.
    sample.fingerprint = FileFingerprint::computeURL(job.url);
    sample.cues = CueFileReader::read(job.url);
    return IndexSuccess{std::move(sample)};
}

std::optional<IndexResult> generalRoad(const IndexJob& job, LogMelExtractor& extractor, DescriptorAnalyzer& analyzer,
                                       const EmbeddingProvider& embedder, WorkerContext& context,
                                       const std::function<bool()>& isCanceled) {
    auto file = AudioFile::open(job.url);
    const std::int64_t length = file->length();
    const double rate = file->sampleRate();
    // Written as a negated comparison so that a rate that is not a number is refused too, before
    // the division by it below.
    if (length < 1 || !(rate > 0)) throw AudioDecodeError::empty();
    if (takesFieldRoad(job, double(length) / rate)) {
        // Noted before the work starts, so the road is known even when it ends in an error.
        context.lastRoad = IndexRoad::fieldGeneral;
        return fieldGeneralRoad(job, *file, length, extractor, analyzer, embedder, isCanceled);
    }
    context.lastRoad = IndexRoad::general;
    const FrontEndConfig front = embedder.frontEnd();
    const double modelRate = double(front.sampleRate);
    const auto audio = AudioDecoder::decodeForAnalysis(
        *file, std::max(front.analysisSeconds, DescriptorAnalyzer::analysisSeconds), modelRate, front.resampler);
    const auto hints = FileDescriptorHints::fromURL(job.url, audio.duration);
    // The analysis measures the peak the preparation needs, so the samples are read for it once.
    float peak = 0;
    const auto descriptors =
        audio.samples.empty()
            ? DescriptorAnalyzer::quietRecord()
            : analyzer.analyze(audio.samples.data(), std::int64_t(audio.samples.size()), modelRate, audio.duration,
                               hints, peak);
    // The descriptors decide how the signal is prepared: a detected loop passes false here. The
    // preparation therefore cannot be moved ahead of the analysis.
    const auto prepared = SamplePreprocessor::prepare(audio.samples, modelRate, !descriptors.isLoop, peak);
    auto embedding = embedPrepared(prepared, extractor, embedder);

    IndexedSample sample{job.id, audio.duration, audio.sampleRate, audio.channels, std::move(embedding),
                         FileFingerprint::computeURL(job.url), embedder.version(), CueFileReader::read(job.url),
                         descriptors, {}, std::nullopt, std::nullopt, false};
    return IndexSuccess{std::move(sample)};
}

}  // namespace

// The returned pointer belongs to the caller's buffer `into` and holds only until that buffer is
// reused. Files already at the wanted rate are decoded straight into it, without an intermediate
// copy.
std::pair<const float*, std::int64_t> IndexingPipeline::decodeStart(const MappedWav& wav, std::int64_t frames,
                                                                    double rate, WavReadBuffer& wavBuffer,
                                                                    FloatBuffer& into, Resampler resampler) {
    // No frames gives a pointer from the buffer with a count of 0, so callers have to go by the
    // count.
    if (frames < 1) return {into.pointer(1), 0};
    if (wav.sampleRate == rate) {
        float* signal = into.pointer(frames);
        decodeFrames(wav, 0, frames, signal);
        return {signal, frames};
    }
    const std::int64_t out = resampledCount(frames, wav.sampleRate, rate);
    // The source frames go into a second buffer because the resampler reads them while it writes
    // its output. For example, 480000 frames at 48000 Hz become 160000 at 16000 Hz.
    float* mono = wavBuffer.monoScratch(frames);
    decodeFrames(wav, 0, frames, mono);
    float* signal = into.pointer(out);
    Resampling::into(mono, frames, signal, out, wav.sampleRate, rate, resampler);
    return {signal, out};
}

std::string IndexingPipeline::fileName(std::string_view path) { return FileMetadataReader::fileName(path); }

// An empty result means that the file stays pending, while a failure is recorded against this job
// alone. A ModelPredictionError is the one case passed on deliberately to the caller.
std::optional<IndexResult> IndexingPipeline::embedOne(const IndexJob& job, LogMelExtractor& extractor,
                                                      DescriptorAnalyzer& analyzer, const EmbeddingProvider& embedder,
                                                      WorkerContext& context, int dirFD,
                                                      const std::optional<std::string>& fileName,
                                                      const std::function<bool()>& isCanceled) {
    // Cleared first, so a file that fails before a road is chosen does not report the road of the
    // file before it.
    context.lastRoad.reset();
    // Handlers are tried in order, so the specific errors must stay above std::exception;
    // otherwise a cancellation derived from it would be recorded as a failed file.
    try {
        const std::string name = fileName ? *fileName : IndexingPipeline::fileName(job.url.native());
        if (const auto wav = MappedWav::open(job.url, &context.wavBuffer, dirFD, name)) {
            if (takesFieldRoad(job, double(wav->totalFrames) / wav->sampleRate)) {
                context.lastRoad = IndexRoad::fieldWav;
                return embedFieldRecordingWav(job, *wav, extractor, analyzer, embedder, context.wavBuffer, isCanceled);
            }
            context.lastRoad = IndexRoad::wav;
            return fastRoad(job, *wav, name, extractor, analyzer, embedder, context);
        }
        // Reached when the mapped reader returned nothing, which sends the file to the general
        // decoder and is not an error in itself.
        return generalRoad(job, extractor, analyzer, embedder, context, isCanceled);
    } catch (const CancellationError&) {
        // Stopped inside the model's pass: the file stays pending.
        return std::nullopt;
    } catch (const ModelAnswerError& error) {
        // This file's answer alone was unusable: the file fails, the run goes on.
        return IndexFailure{job.id, error.model() + " could not embed this file: it " + error.message()};
    } catch (const ModelPredictionError&) {
        throw;  // a model failure stops the run; the file stays pending
    } catch (const std::exception& error) {
        // Other standard exceptions, such as the one for a file cut short, end here: the file gets
        // the message and the run can continue.
        return IndexFailure{job.id, error.what()};
    }
}

// Decodes each span straight from the mapped file, so memory follows the longest span and not the
// whole recording.
std::optional<IndexResult> IndexingPipeline::embedFieldRecordingWav(const IndexJob& job, const MappedWav& wav,
                                                                    LogMelExtractor& extractor,
                                                                    DescriptorAnalyzer& analyzer,
                                                                    const EmbeddingProvider& embedder,
                                                                    WavReadBuffer& wavBuffer,
                                                                    const std::function<bool()>& isCanceled) {
    const FrontEndConfig front = embedder.frontEnd();
    const double modelRate = double(front.sampleRate);
    Segments segments;
    for (const auto& span : spansOf(wav.loudnessEnvelope(envelopeHop))) {
        if (isCanceled && isCanceled()) return std::nullopt;
        // The clamp keeps the start within the file, so the frames left after it cannot be
        // negative in the next step.
        const std::int64_t first = std::clamp<std::int64_t>(
            AudioTime::frameCount(span.start, wav.sampleRate, RoundingRule::toNearestOrAwayFromZero), 0,
            wav.totalFrames);
        // Start and length are rounded separately and may together pass the end: a start of 1000.5
        // frames and a length of 499.5 round to 1001 and 500, one too many for a file of 1500. The
        // minimum cuts the count to 499.
        const std::int64_t count =
            std::min(AudioTime::frameCount(span.end - span.start, wav.sampleRate, RoundingRule::toNearestOrAwayFromZero),
                     wav.totalFrames - first);
        if (count < 1) continue;
        std::vector<float> samples;
        if (wav.sampleRate == modelRate) {
            samples.resize(std::size_t(count));
            decodeFrames(wav, first, count, samples.data());
        } else {
            // This scratch buffer is reused for the next span; the resampled result goes into a
            // vector of its own.
            float* mono = wavBuffer.monoScratch(count);
            decodeFrames(wav, first, count, mono);
            // The output length is fixed before resampling, because the resampler is told how many
            // samples to produce.
            samples.resize(std::size_t(resampledCount(count, wav.sampleRate, modelRate)));
            Resampling::into(mono, count, samples.data(), std::int64_t(samples.size()), wav.sampleRate, modelRate,
                             front.resampler);
        }
        segments.add(samples, span, extractor, analyzer, embedder);
    }
    IndexedSample sample = fieldSample(job, std::move(segments), double(wav.totalFrames) / wav.sampleRate,
                                       wav.sampleRate, wav.channels, embedder);
    // Read after the loop, so a cancelled recording does not pay for its tags and cues.
    const WavChunkBytes chunks = wav.hasExtraChunks ? wav.extraChunkBytes() : WavChunkBytes();
    addWavFileInfo(sample, job, wav, chunks, fileName(job.url.native()));
    return IndexSuccess{std::move(sample)};
}

}  // namespace velk
